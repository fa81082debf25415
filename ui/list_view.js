// The results list: its rows (only those in view are drawn), the count buttons, the sort
// headers and the keyboard. The list is one stop in the tab order with a current row, as
// the grid pattern of the WAI-ARIA practices has it: the arrows, Page Up and Page Down, Home
// and End move that row and keep it in view, Enter opens its findings and Ctrl+Enter shows
// its file in its folder.

import { toggleDetails } from './details.js';
import { isolatedName, visibleText } from './names.js';
import { $, drawIcon, element, OPEN_FOLDER_ICON, svgElement } from './dom.js';
import { ROW_HEIGHT, SORT_KEYS, visibleRange } from './rows.js';
import { refreshView, setField, setListFilter, setListSort, state } from './state.js';
import { COUNTS, LABELS, formatCount, formatSize, meaningOf } from './texts.js';

const DOT_COLOURS = {
  suspicious: 'var(--error-main)',
  unreadable: 'var(--warning-dark)',
  not_supported: 'var(--disabled-fg)',
  ok: 'var(--success-main)',
};

export const SHOW_IN_FOLDER_KEYS = 'Control+Enter';

// What the list asks of the page: to show a row's file in its folder.
let showFile = () => {};

export function onShowInFolder(show) {
  showFile = show;
}

export function renderRows() {
  refreshView();
  $('results-table').setAttribute('aria-rowcount', String(state.view.length + 1));
  renderWindow();
  renderCounts();
  renderSortHeaders();
}

function spacerRow(height) {
  const tr = element('tr', 'fc-spacer');
  tr.setAttribute('aria-hidden', 'true');
  const td = element('td');
  td.colSpan = 4;
  td.style.height = height + 'px';
  tr.appendChild(td);
  return tr;
}

export function statusChip(status, dotSize) {
  const chip = element('span', 'fc-chip');
  const dot = element('span', 'fc-dot');
  dot.style.background = DOT_COLOURS[status];
  dot.style.width = dot.style.height = dotSize + 'px';
  chip.appendChild(dot);
  chip.appendChild(element('span', 'fc-chip-label', LABELS[status]));
  return chip;
}

function revealButton(index) {
  const button = element('button', 'fc-reveal');
  button.type = 'button';
  button.title = 'Show the file in its folder';
  button.setAttribute('aria-keyshortcuts', SHOW_IN_FOLDER_KEYS);
  // The list is one tab stop; the keyboard reaches this through Ctrl+Enter on the current row.
  button.tabIndex = -1;
  button.dataset.index = String(index);
  const svg = svgElement('fc-reveal-icon');
  drawIcon(svg, OPEN_FOLDER_ICON);
  button.appendChild(svg);
  button.appendChild(element('span', null, 'Show in folder'));
  return button;
}

// A long name loses its middle, not its end: the extension says what a file is. The end kept is
// the extension and a few characters before it; the start gives way to the width first.
const TAIL_MIN = 12;
const TAIL_MAX = 32;

export function middleCut(text) {
  if (text.length <= TAIL_MIN * 2) return null;
  const dot = text.lastIndexOf('.');
  const extension = dot > text.lastIndexOf('/') && dot > text.lastIndexOf('\\') ? text.length - dot : 0;
  const tail = Math.min(TAIL_MAX, Math.max(TAIL_MIN, extension + 8));
  let cut = text.length - tail;
  // Never between the two halves of a surrogate pair.
  const unit = text.charCodeAt(cut);
  if (unit >= 0xdc00 && unit <= 0xdfff) cut -= 1;
  return { head: text.slice(0, cut), tail: text.slice(cut) };
}

function rowId(index) {
  return 'fc-row-' + index;
}

// A row with findings opens them: by click, or by Enter while it is the current row.
function markOpenable(tr, index) {
  tr.dataset.details = String(index);
  tr.classList.add('fc-openable');
  tr.setAttribute('aria-expanded', String(state.opened === index));
  tr.setAttribute('aria-controls', 'details-panel');
}

// The rows drawn are a pool of elements refilled in place: a check redraws the list several
// times a second and every scroll does, and new elements each time were garbage that the page's
// heap kept until its next full collection.
const rowPool = [];

function pooledRow(k) {
  if (k < rowPool.length) return rowPool[k];
  const tr = element('tr');
  const statusCell = element('td', 'fc-cell-status');
  const chip = statusChip('ok', 12);
  statusCell.appendChild(chip);
  const file = element('td', 'fc-cell-file');
  const name = element('span', 'fc-file-name');
  const button = revealButton(0);
  file.appendChild(name);
  file.appendChild(button);
  const type = element('td', 'fc-cell-type');
  const size = element('td', 'fc-cell-size');
  tr.appendChild(statusCell);
  tr.appendChild(file);
  tr.appendChild(type);
  tr.appendChild(size);
  const entry = {
    tr,
    statusCell,
    dot: chip.children[0],
    label: chip.children[1],
    name,
    head: element('span', 'fc-file-head'),
    tail: element('span', 'fc-file-tail'),
    button,
    type,
    size,
  };
  rowPool.push(entry);
  return entry;
}

function fillRow(entry, index, i) {
  const rows = state.rows;
  const status = rows.status(index);
  const tr = entry.tr;
  tr.id = rowId(index);
  tr.dataset.row = String(index);
  tr.setAttribute('aria-rowindex', String(i + 2));
  tr.className = status === 'suspicious' ? 'selected' : '';
  if (index === state.current) tr.classList.add('fc-current');
  if (rows.hasDetails(index)) markOpenable(tr, index);
  else {
    delete tr.dataset.details;
    tr.removeAttribute('aria-expanded');
    tr.removeAttribute('aria-controls');
  }
  entry.statusCell.title = meaningOf(status);
  entry.dot.style.background = DOT_COLOURS[status];
  entry.label.textContent = LABELS[status];
  const text = visibleText(rows.file(index));
  const cut = middleCut(text);
  const name = entry.name;
  name.title = isolatedName(rows.file(index));
  if (cut === null) {
    name.className = 'fc-file-name';
    name.textContent = text;
  } else {
    // The start gives way first and the end (the extension) last; the full name is the tooltip.
    name.className = 'fc-file-name fc-file-cut';
    entry.head.textContent = cut.head;
    entry.tail.textContent = cut.tail;
    name.replaceChildren(entry.head, entry.tail);
  }
  entry.button.dataset.index = String(index);
  entry.type.textContent = rows.types[rows.typeId[index]];
  entry.size.textContent = formatSize(rows.sizeOf(index));
  return tr;
}

function emptyRow() {
  const tr = element('tr', 'fc-empty');
  const td = element('td', null, state.checked ? 'Empty list' : 'Choose a folder or a file, then check it.');
  td.colSpan = 4;
  tr.appendChild(td);
  return tr;
}

export function renderWindow() {
  const body = $('rows');
  const view = state.view;
  const total = view.length;
  if (total === 0) {
    setField('shown', null);
    body.replaceChildren(emptyRow());
    markCurrent();
    return;
  }
  const scroll = $('table-scroll');
  const { first, last } = visibleRange(scroll.scrollTop, scroll.clientHeight, total);
  const shown = state.shown;
  if (shown && shown.first === first && shown.last === last) return;
  setField('shown', { first, last });
  const fragment = document.createDocumentFragment();
  if (first > 0) {
    fragment.appendChild(spacerRow(first * ROW_HEIGHT));
    // Stripes fall on even-numbered rows of the body; a second spacer keeps them on the same data rows.
    if (first % 2 === 0) fragment.appendChild(spacerRow(0));
  }
  for (let i = first; i < last; i += 1) fragment.appendChild(fillRow(pooledRow(i - first), view[i], i));
  if (last < total) fragment.appendChild(spacerRow((total - last) * ROW_HEIGHT));
  body.replaceChildren(fragment);
  markCurrent();
}

export function renderCounts() {
  const rows = state.rows;
  // While a check runs the counts go with the progress; a count still lists its files then.
  for (const c of COUNTS) {
    const n = rows.countOf(c.status);
    $(c.count).textContent = formatCount(n);
    const chip = $(c.chip);
    const active = state.filter === c.status;
    chip.disabled = n === 0 || state.busy;
    chip.classList.toggle('active', active);
    chip.setAttribute('aria-pressed', String(active));
    if (n === 0) chip.removeAttribute('title');
    else if (state.busy) chip.title = 'Available when the check has ended.';
    else chip.title = active ? 'Click to list all files again.' : 'Click to list only these files.';
  }
  $('count-not-checked').textContent = formatCount(state.notChecked);
  $('chip-not-checked').hidden = state.notChecked === 0;
  $('counts').classList.toggle('fc-counts-hidden', !state.checked);
  $('export-csv').disabled = rows.length === 0 || state.busy;
}

export function renderSortHeaders() {
  for (const key of Object.keys(SORT_KEYS)) {
    const th = $('sort-' + key);
    const button = th.querySelector('button');
    const caret = th.querySelector('.fc-caret');
    const active = key === state.sortKey;
    button.classList.toggle('active', active);
    button.disabled = state.busy;
    th.classList.toggle('active', active);
    caret.textContent = active ? (state.sortDir === 1 ? '\u25be' : '\u25b4') : '';
    if (active) th.setAttribute('aria-sort', state.sortDir === 1 ? 'ascending' : 'descending');
    else th.removeAttribute('aria-sort');
  }
}

export function sortBy(key) {
  if (state.busy) return;
  setListSort(key, key === state.sortKey ? -state.sortDir : 1);
  renderRows();
  keepCurrentInView();
}

export function setFilter(status) {
  if (state.busy) return;
  setListFilter(state.filter === status ? null : status);
  $('table-scroll').scrollTop = 0;
  renderRows();
}

let redrawPending = false;

export function requestRedraw() {
  if (redrawPending) return;
  redrawPending = true;
  requestAnimationFrame(() => {
    redrawPending = false;
    renderWindow();
  });
}

// The current row

function currentPosition() {
  return state.current === null ? -1 : state.view.indexOf(state.current);
}

// The current row is marked where it is drawn; the list tells assistive technology which it is.
function markCurrent() {
  const table = $('results-table');
  const old = $('rows').querySelector('tr.fc-current');
  if (old && Number(old.dataset.row) !== state.current) old.classList.remove('fc-current');
  const tr = state.current === null ? null : $(rowId(state.current));
  if (tr && Number(tr.dataset.row) === state.current) {
    tr.classList.add('fc-current');
    table.setAttribute('aria-activedescendant', tr.id);
  } else table.removeAttribute('aria-activedescendant');
}

function headerHeight() {
  const head = $('results-table').querySelector('thead');
  return (head && head.offsetHeight) || 0;
}

// Scrolls so that the row at `position` of the view is wholly under the sticky header.
function scrollTo(position) {
  const scroll = $('table-scroll');
  const head = headerHeight();
  const top = head + position * ROW_HEIGHT;
  if (top - head < scroll.scrollTop) scroll.scrollTop = top - head;
  else if (top + ROW_HEIGHT > scroll.scrollTop + scroll.clientHeight) scroll.scrollTop = top + ROW_HEIGHT - scroll.clientHeight;
}

function keepCurrentInView() {
  const position = currentPosition();
  if (position >= 0 && document.activeElement === $('results-table')) {
    scrollTo(position);
    renderWindow();
  }
}

export function moveCurrent(position) {
  const view = state.view;
  if (view.length === 0) return;
  const p = Math.max(0, Math.min(view.length - 1, position));
  setField('current', view[p]);
  scrollTo(p);
  // Drawn at once, not on the scroll event: the next key must find the row it moved to.
  renderWindow();
  markCurrent();
}

function pageRows() {
  return Math.max(1, Math.floor(($('table-scroll').clientHeight - headerHeight()) / ROW_HEIGHT) - 1);
}

const MOVES = {
  ArrowDown: (p) => p + 1,
  ArrowUp: (p) => p - 1,
  PageDown: (p) => p + pageRows(),
  PageUp: (p) => p - pageRows(),
  Home: () => 0,
  End: () => Infinity,
};

function onListKey(event) {
  if (event.target !== $('results-table')) return;
  const view = state.view;
  if (view.length === 0) return;
  const position = currentPosition();
  const move = MOVES[event.key];
  if (move && !event.altKey && !event.metaKey) {
    event.preventDefault();
    // Without a current row yet, an arrow picks the first one; the other keys go where they say.
    if (position >= 0) moveCurrent(move(position));
    else moveCurrent(event.key === 'ArrowDown' || event.key === 'ArrowUp' ? 0 : move(0));
    return;
  }
  if (event.key !== 'Enter' || position < 0) return;
  event.preventDefault();
  if (event.ctrlKey) showFile(state.current);
  else if (state.rows.hasDetails(state.current)) toggleDetails(state.current);
}

function onListFocus() {
  if (state.view.length === 0) return;
  if (currentPosition() < 0) {
    // The first row in view, so that the focus does not make the list jump.
    const scroll = $('table-scroll');
    moveCurrent(Math.ceil(Math.max(0, scroll.scrollTop) / ROW_HEIGHT));
  } else markCurrent();
}

export function wireList() {
  const table = $('results-table');
  table.setAttribute('role', 'grid');
  table.setAttribute('aria-readonly', 'true');
  table.setAttribute('aria-keyshortcuts', SHOW_IN_FOLDER_KEYS);
  table.tabIndex = 0;
  table.addEventListener('keydown', onListKey);
  table.addEventListener('focus', onListFocus);
  $('rows').addEventListener('click', (event) => {
    const tr = event.target.closest('tr');
    if (!tr || tr.dataset.row === undefined) return;
    setField('current', Number(tr.dataset.row));
    markCurrent();
    const button = event.target.closest('.fc-reveal');
    if (button) showFile(Number(button.dataset.index));
  });
}
