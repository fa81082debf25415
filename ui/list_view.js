// The results list: its rows (only those in view are drawn), the count buttons and the sort headers.

import { hasDetails } from './details.js';
import { $, drawIcon, element, OPEN_FOLDER_ICON, svgElement } from './dom.js';
import { ROW_HEIGHT, SORT_KEYS, sortedRows, statusCounts, visibleRange } from './rows.js';
import { isolatedName, visibleText } from './names.js';
import { state } from './state.js';
import { COUNTS, LABELS, formatSize, meaningOf } from './texts.js';

const DOT_COLOURS = {
  suspicious: 'var(--error-main)',
  unreadable: 'var(--warning-dark)',
  not_supported: 'var(--disabled-fg)',
  ok: 'var(--success-main)',
};

export function renderRows() {
  const listed = state.filter === null ? state.rows : state.rows.filter((r) => r.status === state.filter);
  state.view = sortedRows(listed, state.sortKey, state.sortDir);
  state.shown = null;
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
  button.dataset.index = String(index);
  const svg = svgElement('fc-reveal-icon');
  drawIcon(svg, OPEN_FOLDER_ICON);
  button.appendChild(svg);
  button.appendChild(element('span', null, 'Show in folder'));
  return button;
}

// A row with findings opens them: by click, or by Enter once it has the focus.
function markOpenable(tr, row, i) {
  tr.dataset.details = String(i);
  tr.tabIndex = 0;
  tr.classList.add('fc-openable');
  tr.setAttribute('aria-expanded', String(state.opened === row));
  tr.setAttribute('aria-controls', 'details-panel');
  tr.title = 'Click or press Enter to see what was found';
}

function rowElement(row, i) {
  const tr = element('tr');
  tr.setAttribute('aria-rowindex', String(i + 2));
  if (row.status === 'suspicious') tr.className = 'selected';
  if (hasDetails(row)) markOpenable(tr, row, i);
  const status = element('td', 'fc-cell-status');
  status.title = meaningOf(row.status);
  status.appendChild(statusChip(row.status, 12));
  const file = element('td', 'fc-cell-file');
  const name = element('span', 'fc-file-name', visibleText(row.file));
  name.title = isolatedName(row.file);
  file.appendChild(name);
  file.appendChild(revealButton(i));
  tr.appendChild(status);
  tr.appendChild(file);
  tr.appendChild(element('td', 'fc-cell-type', row.file_type));
  tr.appendChild(element('td', 'fc-cell-size', formatSize(row.size_bytes)));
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
  const total = state.view.length;
  if (total === 0) {
    state.shown = null;
    body.replaceChildren(emptyRow());
    return;
  }
  const scroll = $('table-scroll');
  const { first, last } = visibleRange(scroll.scrollTop, scroll.clientHeight, total);
  if (state.shown && state.shown.first === first && state.shown.last === last) return;
  state.shown = { first, last };
  const fragment = document.createDocumentFragment();
  if (first > 0) {
    fragment.appendChild(spacerRow(first * ROW_HEIGHT));
    // Stripes fall on even-numbered rows of the body; a second spacer keeps them on the same data rows.
    if (first % 2 === 0) fragment.appendChild(spacerRow(0));
  }
  for (let i = first; i < last; i += 1) fragment.appendChild(rowElement(state.view[i], i));
  if (last < total) fragment.appendChild(spacerRow((total - last) * ROW_HEIGHT));
  body.replaceChildren(fragment);
}

export function renderCounts() {
  const counts = statusCounts(state.rows);
  for (const c of COUNTS) {
    const n = counts[c.status];
    $(c.count).textContent = String(n);
    const chip = $(c.chip);
    const active = state.filter === c.status;
    chip.disabled = n === 0;
    chip.classList.toggle('active', active);
    chip.setAttribute('aria-pressed', String(active));
    if (n === 0) chip.removeAttribute('title');
    else chip.title = active ? 'Click to list all files again.' : 'Click to list only these files.';
  }
  $('count-not-checked').textContent = String(state.notChecked);
  $('chip-not-checked').hidden = state.notChecked === 0;
  $('counts').classList.toggle('fc-counts-hidden', !state.checked);
  $('export-csv').disabled = state.rows.length === 0 || state.busy;
}

function renderSortHeaders() {
  for (const key of Object.keys(SORT_KEYS)) {
    const th = $('sort-' + key);
    const button = th.querySelector('button');
    const caret = th.querySelector('.fc-caret');
    const active = key === state.sortKey;
    button.classList.toggle('active', active);
    th.classList.toggle('active', active);
    caret.textContent = active ? (state.sortDir === 1 ? '\u25be' : '\u25b4') : '';
    if (active) th.setAttribute('aria-sort', state.sortDir === 1 ? 'ascending' : 'descending');
    else th.removeAttribute('aria-sort');
  }
}

export function sortBy(key) {
  if (state.busy) return;
  state.sortDir = key === state.sortKey ? -state.sortDir : 1;
  state.sortKey = key;
  renderRows();
}

export function setFilter(status) {
  if (state.busy) return;
  state.filter = state.filter === status ? null : status;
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
