'use strict';

// The page of the Kestrix Guard window. The pure functions at the top are also
// loaded by the Node tests; everything that touches the page starts in init().

// ---------------------------------------------------------------------------
// Status vocabulary

const LABELS = {
  suspicious: 'Potential risk detected',
  unreadable: 'Check not possible',
  not_supported: 'Check not required',
  ok: 'Security check passed',
};

const MEANINGS = {
  suspicious: 'file may be unsafe',
  unreadable: 'file is damaged, locked or not valid',
  not_supported: 'nothing to check in this file',
  ok: 'no known vulnerabilities were found',
};

const SEVERITY = { suspicious: 0, unreadable: 1, not_supported: 2, ok: 3 };

const DOT_COLOURS = {
  suspicious: 'var(--error-main)',
  unreadable: 'var(--warning-dark)',
  not_supported: 'var(--disabled-fg)',
  ok: 'var(--success-main)',
};

// The count buttons, worst first; the info panel lists the statuses in the same order.
const COUNTS = [
  { status: 'suspicious', chip: 'chip-suspicious', count: 'count-suspicious' },
  { status: 'unreadable', chip: 'chip-unreadable', count: 'count-unreadable' },
  { status: 'ok', chip: 'chip-ok', count: 'count-ok' },
  { status: 'not_supported', chip: 'chip-not-supported', count: 'count-not-supported' },
];

const ROW_HEIGHT = 32;
const OVERSCAN = 20;
const PROGRESS_REDRAW_MS = 300;

function meaningOf(status) {
  return LABELS[status] + ': ' + MEANINGS[status] + '.';
}

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// ---------------------------------------------------------------------------
// Sizes and order

function formatSize(bytes) {
  if (bytes === null || bytes === undefined) return '\u2014';
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1024 * 1024) return Math.round(bytes / 1024) + ' KB';
  if (bytes < 1024 * 1024 * 1024) return (bytes / (1024 * 1024)).toFixed(1) + ' MB';
  return (bytes / (1024 * 1024 * 1024)).toFixed(1) + ' GB';
}

const isDigitUnit = (u) => u >= 0x30 && u <= 0x39;

// UTF-16 code units order like code points except where a surrogate meets a unit
// from U+E000 to U+FFFF; moving both ranges fixes that at the first difference.
function codePointOrderUnit(u) {
  if (u < 0xd800) return u;
  return u >= 0xe000 ? u - 0x800 : u + 0x2000;
}

function compareUnits(x, y) {
  const cx = codePointOrderUnit(x);
  const cy = codePointOrderUnit(y);
  return cx < cy ? -1 : cx > cy ? 1 : 0;
}

function digitRunEnd(text, start) {
  let end = start;
  while (end < text.length && isDigitUnit(text.charCodeAt(end))) end += 1;
  return end;
}

function skipZeros(text, start, end) {
  while (start < end && text.charCodeAt(start) === 0x30) start += 1;
  return start;
}

// Compares two digit runs by value: fewer significant digits is smaller, then digit by digit.
function compareDigitRuns(a, aStart, aEnd, b, bStart, bEnd) {
  const as = skipZeros(a, aStart, aEnd);
  const bs = skipZeros(b, bStart, bEnd);
  if (aEnd - as !== bEnd - bs) return aEnd - as < bEnd - bs ? -1 : 1;
  for (let k = 0; k < aEnd - as; k += 1) {
    const d = a.charCodeAt(as + k) - b.charCodeAt(bs + k);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

function compareCodePoints(a, b) {
  const n = Math.min(a.length, b.length);
  for (let k = 0; k < n; k += 1) {
    const x = a.charCodeAt(k);
    const y = b.charCodeAt(k);
    if (x !== y) return compareUnits(x, y);
  }
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// The natural order on texts that are already lower-cased (la, lb), with the
// unchanged texts (a, b) for the final tie-break. Sorting calls this with the
// lower-cased forms computed once per row instead of once per comparison.
function compareNatural(la, lb, a, b) {
  let i = 0;
  let j = 0;
  while (i < la.length && j < lb.length) {
    const x = la.charCodeAt(i);
    const y = lb.charCodeAt(j);
    if (isDigitUnit(x) && isDigitUnit(y)) {
      const ie = digitRunEnd(la, i);
      const je = digitRunEnd(lb, j);
      const c = compareDigitRuns(la, i, ie, lb, j, je);
      if (c !== 0) return c;
      i = ie;
      j = je;
    } else if (x !== y) {
      return compareUnits(x, y);
    } else {
      i += 1;
      j += 1;
    }
  }
  const aLeft = i < la.length;
  const bLeft = j < lb.length;
  if (aLeft !== bLeft) return aLeft ? 1 : -1;
  return compareCodePoints(a, b);
}

function naturalCompare(a, b) {
  return compareNatural(a.toLowerCase(), b.toLowerCase(), a, b);
}

// A text whose plain code-unit order is the natural order of the lower-cased text
// it was made from, so that a sort compares each pair with one native comparison.
// Any digit stands in the same place against any other character (digits are a
// contiguous range), so a run becomes the digit "0", its number of significant
// digits as one unit, and those digits: fewer digits sort first, then by digit.
// Units from U+D800 up are moved as in codePointOrderUnit.
const KEY_RUN_LENGTH_MAX = 0xd7ff;

function naturalKey(lowered) {
  const units = [];
  for (let k = 0; k < lowered.length; ) {
    const u = lowered.charCodeAt(k);
    if (isDigitUnit(u)) {
      const end = digitRunEnd(lowered, k);
      const first = skipZeros(lowered, k, end);
      units.push(0x30, Math.min(end - first, KEY_RUN_LENGTH_MAX));
      for (let d = first; d < end; d += 1) units.push(lowered.charCodeAt(d));
      k = end;
    } else {
      units.push(codePointOrderUnit(u));
      k += 1;
    }
  }
  let key = '';
  for (let k = 0; k < units.length; k += 4096) key += String.fromCharCode.apply(null, units.slice(k, k + 4096));
  return key;
}

function compareKeys(ka, kb, a, b) {
  if (ka !== kb) return ka < kb ? -1 : 1;
  return compareCodePoints(a, b);
}

const SORT_KEYS = {
  status: { field: 'status', natural: false },
  file: { field: 'file', natural: true },
  type: { field: 'file_type', natural: true },
  size: { field: 'size_bytes', natural: false },
};

function keyValue(row, key) {
  if (key === 'status') return SEVERITY[row.status];
  if (key === 'size') return row.size_bytes === null || row.size_bytes === undefined ? -1 : row.size_bytes;
  return row[SORT_KEYS[key].field];
}

// Rows never change once checked, so their keys are made once: while a check runs the
// list is re-sorted again and again, and each time only the new rows need keys.
const fileKeys = new WeakMap();
const textKeys = new Map();

function fileKeyOf(row) {
  let key = fileKeys.get(row);
  if (key === undefined) {
    key = naturalKey(row.file.toLowerCase());
    fileKeys.set(row, key);
  }
  return key;
}

// Types are few (one per extension); their keys are kept by text.
function textKeyOf(text) {
  let key = textKeys.get(text);
  if (key === undefined) {
    key = naturalKey(text.toLowerCase());
    if (textKeys.size < 10000) textKeys.set(text, key);
  }
  return key;
}

// A sorted copy; rows that compare equal stay in ascending file order whatever the direction.
function sortedRows(rows, key, dir) {
  const natural = SORT_KEYS[key].natural;
  const items = rows.map((row, index) => {
    const value = keyValue(row, key);
    const fileKey = fileKeyOf(row);
    return {
      row,
      index,
      value,
      valueKey: natural ? (key === 'file' ? fileKey : textKeyOf(value)) : null,
      fileKey,
    };
  });
  items.sort((p, q) => {
    let c;
    if (natural) c = compareKeys(p.valueKey, q.valueKey, p.value, q.value);
    else c = p.value < q.value ? -1 : p.value > q.value ? 1 : 0;
    if (c !== 0) return dir * c;
    c = compareKeys(p.fileKey, q.fileKey, p.row.file, q.row.file);
    return c !== 0 ? c : p.index - q.index;
  });
  return items.map((item) => item.row);
}

function visibleRange(scrollTop, viewHeight, total) {
  const first = Math.max(0, Math.min(total, Math.floor(scrollTop / ROW_HEIGHT)) - OVERSCAN);
  const last = Math.min(total, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  // An overscrolled (negative) position must not give a slice that ends before it starts.
  return { first, last: Math.max(first, last) };
}

// ---------------------------------------------------------------------------
// Texts of the result

function plural(n, one, many) {
  return n === 1 ? one : many;
}

function otherTypesText(n) {
  return n === 1 ? '1 file of another type' : n + ' files of other types';
}

function listText(s = state) {
  let text = s.rows.length + ' ' + plural(s.rows.length, 'file', 'files') + ' in list';
  if (s.otherTypes !== 0) text += ', ' + otherTypesText(s.otherTypes);
  return text;
}

function resultText(result, s = state) {
  if (!result.cancelled) return listText(s);
  if (result.total === null || result.total === undefined) return 'Cancelled while looking for files';
  return 'Cancelled: ' + s.rows.length + ' of ' + result.total + ' files checked';
}

function noFilesText(otherTypes) {
  let text = 'No NORLITH files found in the folder';
  if (otherTypes !== 0) text += ' (' + otherTypesText(otherTypes) + ')';
  return text;
}

function cleanPath(text) {
  let path = text.trim();
  if (path.length > 1 && path.startsWith('"') && path.endsWith('"')) path = path.slice(1, -1).trim();
  return path;
}

// ---------------------------------------------------------------------------
// The equivalent command

// PowerShell expands $name and takes the backtick as an escape inside double quotes.
const POWERSHELL_ONLY = /[$`]/u;
// cmd.exe expands %name% even inside double quotes, and nothing quotes it.
const CMD_EXPANDS = /%[^%]+%/u;
// A double quote (PowerShell also ends a double-quoted string at the typographic
// ones) or a control character would close the double quotes or end the command
// line in cmd.exe, turning the rest of the value into commands of its own. Only
// PowerShell's single quotes hold such a value safely.
const BREAKS_DOUBLE_QUOTES = /["\u201c\u201d\u201e\u0000-\u001f\u007f]/u;
const PLAIN_ARG = /^[\p{L}\p{N}_\-.:~\\/]+$/u;
const SINGLE_QUOTES = /['\u2018\u2019\u201a\u201b]/gu;

function needsPowerShell(value) {
  return POWERSHELL_ONLY.test(value) || BREAKS_DOUBLE_QUOTES.test(value);
}

function quoteArg(value) {
  // An empty value left bare would vanish from the command line.
  if (value === '') return '""';
  if (PLAIN_ARG.test(value)) return value;
  if (needsPowerShell(value)) {
    // Windows PowerShell 5.1 passes a trailing backslash on, where it escapes the closing quote.
    const trimmed = value.replace(/\\+$/u, '');
    return "'" + trimmed.replace(SINGLE_QUOTES, (q) => q + q) + "'";
  }
  const trailing = /\\+$/u.exec(value);
  const doubled = trailing ? value + trailing[0] : value;
  return '"' + doubled + '"';
}

function shellValues(req) {
  const values = [req.path];
  if (req.mode === 'folder') values.push(req.include, req.exclude);
  return values.filter((v) => v !== '');
}

function shellNote(req) {
  const values = shellValues(req);
  if (values.some(needsPowerShell)) return 'PowerShell only';
  if (values.some((v) => CMD_EXPANDS.test(v))) return 'PowerShell only: cmd.exe would expand %\u2026%';
  return '';
}

function commandFor(req) {
  const path = req.path === '' ? '<path>' : quoteArg(req.path);
  if (req.mode === 'file') return 'kestrix file ' + path;
  let command = 'kestrix folder ' + path;
  if (req.recursive) command += ' -r';
  if (req.include !== '' && req.include !== '*.*') command += ' -i ' + quoteArg(req.include);
  if (req.exclude !== '') command += ' -x ' + quoteArg(req.exclude);
  return command;
}

// ---------------------------------------------------------------------------
// Page state

const state = {
  mode: 'folder',
  rows: [],
  view: [],
  shown: null,
  notChecked: 0,
  checked: false,
  otherTypes: 0,
  checkedReq: null,
  sortKey: 'status',
  sortDir: 1,
  busy: false,
  cancelling: false,
  renderTimer: null,
  filter: null,
};

const BRIDGE_NAME = 'kestrix';

function bridge() {
  const b = globalThis[BRIDGE_NAME];
  return b && typeof b.invoke === 'function' ? b : null;
}

function errorText(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error);
}

// The bridge may hand over an object result or payload as JSON text. Only those
// are parsed: a text result such as a chosen path ("null", "42") must stay text.
function parsedObject(value) {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return null;
  }
}

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------
// Icons: our own 24 x 24 drawings

const SVG_NS = 'http://www.w3.org/2000/svg';

const STATUS_ICONS = {
  ok: { colour: 'var(--normal-fg)', paths: ['M4.5 12.5l5 5 10-11'], stroke: true },
  error: {
    colour: 'var(--error-main)',
    paths: ['M12 2a10 10 0 1 0 0 20a10 10 0 1 0 0-20zM10.75 6.5h2.5v7.5h-2.5zM10.75 15.5h2.5v2.5h-2.5z'],
    stroke: false,
  },
  warn: {
    colour: 'var(--warning-dark)',
    paths: ['M12 2.5L1.5 21h21zM10.9 9h2.2v6.5h-2.2zM10.9 16.8h2.2v2.2h-2.2z'],
    stroke: false,
  },
  busy: {
    colour: 'var(--tessera-active)',
    paths: ['M19 10a7.5 7.5 0 0 0-13.2-2.8', 'M5 14a7.5 7.5 0 0 0 13.2 2.8', 'M5.2 3.5v4.2h4.2', 'M18.8 20.5v-4.2h-4.2'],
    stroke: true,
  },
};

function drawIcon(svg, icon) {
  while (svg.firstChild) svg.removeChild(svg.firstChild);
  for (const d of icon.paths) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    if (icon.stroke) {
      path.setAttribute('fill', 'none');
      path.setAttribute('stroke', 'currentColor');
      path.setAttribute('stroke-width', '2.2');
      path.setAttribute('stroke-linecap', 'round');
      path.setAttribute('stroke-linejoin', 'round');
    } else {
      path.setAttribute('fill', 'currentColor');
      path.setAttribute('fill-rule', 'evenodd');
    }
    svg.appendChild(path);
  }
}

// ---------------------------------------------------------------------------
// Status bar

function setStatus(kind, text) {
  const icon = STATUS_ICONS[kind];
  const svg = $('status-icon');
  drawIcon(svg, icon);
  svg.style.color = icon.colour;
  svg.setAttribute('class', 'fc-status-icon fc-status-' + kind);
  $('status-text').textContent = text;
}

// ---------------------------------------------------------------------------
// The form

function pathField(mode) {
  return $(mode === 'folder' ? 'fc-folder' : 'fc-file');
}

function currentRequest() {
  return {
    mode: state.mode,
    path: cleanPath(pathField(state.mode).value),
    include: $('fc-include').value.trim(),
    exclude: $('fc-exclude').value.trim(),
    recursive: $('fc-recursive').checked,
  };
}

function setMode(mode) {
  if (state.busy) return;
  state.mode = mode;
  for (const m of ['folder', 'file']) {
    const tab = $('tab-' + m);
    const selected = m === mode;
    tab.classList.toggle('active', selected);
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    $('frame-' + m).hidden = !selected;
  }
  buildCommand();
}

async function browse(mode) {
  const b = bridge();
  if (!b || state.busy) return false;
  const field = pathField(mode);
  let chosen;
  try {
    chosen = await b.invoke(mode === 'folder' ? 'pick_folder' : 'pick_file', { start: field.value });
  } catch (error) {
    setStatus('error', errorText(error));
    return false;
  }
  if (chosen === null || chosen === undefined || chosen === '') return false;
  const differs = chosen !== cleanPath(field.value);
  field.value = chosen;
  buildCommand();
  if (differs) clearList();
  return true;
}

async function check(mode) {
  if (state.busy) return;
  if (pathField(mode).value.trim() === '') {
    if (!(await browse(mode))) return;
  }
  await runCheck();
}

// ---------------------------------------------------------------------------
// The check

async function runCheck() {
  const req = currentRequest();
  if (req.path === '') {
    dropRows();
    setStatus('error', req.mode === 'folder' ? 'Choose a folder to check.' : 'Choose a file to check.');
    return;
  }
  const b = bridge();
  if (!b) {
    setStatus('error', 'Not connected to the Kestrix Guard app.');
    return;
  }
  setBusy(true);
  setStatus('busy', 'Checking\u2026');
  dropRows();
  state.checked = true;
  state.checkedReq = req;
  // Until the first rows arrive the list is the (empty) result of this check, not a hint to start one.
  renderWindow();
  try {
    const result = parsedObject(await b.invoke('scan', { req }));
    finishCheck(result);
  } catch (error) {
    cancelRedraw();
    dropRows();
    setStatus('error', errorText(error));
  } finally {
    setBusy(false);
  }
}

function cancelRedraw() {
  if (state.renderTimer !== null) {
    clearTimeout(state.renderTimer);
    state.renderTimer = null;
  }
}

function finishCheck(result) {
  if (!result || typeof result !== 'object') throw new Error('The check ended without a result.');
  cancelRedraw();
  state.rows = Array.isArray(result.rows) ? result.rows : [];
  const total = result.total === null || result.total === undefined ? state.rows.length : result.total;
  state.notChecked = result.cancelled ? Math.max(0, total - state.rows.length) : 0;
  state.otherTypes = result.cancelled ? 0 : result.other_types || 0;
  state.checked = true;
  $('table-scroll').scrollTop = 0;
  renderRows();
  if (result.cancelled) setStatus('warn', resultText(result));
  else if (state.rows.length === 0) setStatus('error', noFilesText(state.otherTypes));
  else setStatus('ok', resultText(result));
}

function onProgress(payload) {
  if (!state.busy) return;
  const event = parsedObject(payload);
  if (!event || typeof event !== 'object') return;
  if (!state.cancelling) setStatus('busy', 'Checking\u2026 ' + event.done + ' of ' + event.total);
  // One push per row: spreading a large batch into push() can exceed the argument limit.
  for (const row of event.rows || []) state.rows.push(row);
  if (state.renderTimer === null) {
    state.renderTimer = setTimeout(() => {
      state.renderTimer = null;
      if (state.busy) renderRows();
    }, PROGRESS_REDRAW_MS);
  }
}

const BUSY_BUTTONS = ['browse-folder', 'check-folder', 'browse-file', 'check-file'];
const BUSY_INERT = ['fc-header', 'fc-main', 'command', 'copy'];

function setBusy(busy) {
  state.busy = busy;
  state.cancelling = false;
  for (const id of BUSY_BUTTONS) $(id).disabled = busy;
  for (const id of BUSY_INERT) {
    if (busy) $(id).setAttribute('inert', '');
    else $(id).removeAttribute('inert');
  }
  $('app').classList.toggle('fc-busy', busy);
  const cancel = $('cancel');
  cancel.hidden = !busy;
  cancel.disabled = false;
  if (busy && document.activeElement && typeof document.activeElement.blur === 'function') {
    document.activeElement.blur();
  }
  renderCounts();
}

async function cancelCheck() {
  const b = bridge();
  if (!state.busy || state.cancelling || !b) return;
  state.cancelling = true;
  $('cancel').disabled = true;
  setStatus('busy', 'Cancelling\u2026');
  try {
    await b.invoke('cancel_scan');
  } catch (error) {
    setStatus('error', errorText(error));
  }
}

function dropRows() {
  state.rows = [];
  state.notChecked = 0;
  state.otherTypes = 0;
  state.checked = false;
  state.checkedReq = null;
  state.filter = null;
  $('table-scroll').scrollTop = 0;
  renderRows();
}

function clearList() {
  dropRows();
  setStatus('ok', listText());
}

async function showInFolder(row) {
  const b = bridge();
  if (!b || state.checkedReq === null) return;
  try {
    await b.invoke('show_in_folder', { req: state.checkedReq, file: row.file });
  } catch (error) {
    setStatus('error', errorText(error));
  }
}

async function exportCsv() {
  const b = bridge();
  if (!b || state.rows.length === 0) return;
  const rows = sortedRows(state.rows, state.sortKey, state.sortDir);
  const start = cleanPath(pathField(state.mode).value);
  try {
    const saved = await b.invoke('export_csv', { rows, start });
    if (saved !== null && saved !== undefined && saved !== '') setStatus('ok', 'Saved ' + saved);
  } catch (error) {
    setStatus('error', errorText(error));
  }
}

// ---------------------------------------------------------------------------
// Results list

function renderRows() {
  const listed = state.filter === null ? state.rows : state.rows.filter((r) => r.status === state.filter);
  state.view = sortedRows(listed, state.sortKey, state.sortDir);
  state.shown = null;
  $('results-table').setAttribute('aria-rowcount', String(state.view.length + 1));
  renderWindow();
  renderCounts();
  renderSortHeaders();
}

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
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

function statusChip(status, dotSize) {
  const chip = element('span', 'fc-chip');
  const dot = element('span', 'fc-dot');
  dot.style.background = DOT_COLOURS[status];
  dot.style.width = dot.style.height = dotSize + 'px';
  chip.appendChild(dot);
  chip.appendChild(element('span', 'fc-chip-label', LABELS[status]));
  return chip;
}

const OPEN_FOLDER_ICON = {
  paths: ['M3 6.5h6l2 2h8.5v2.5', 'M3 6.5v12h15.5l3-7.5h-15l-3 7.5'],
  stroke: true,
};

function revealButton(index) {
  const button = element('button', 'fc-reveal');
  button.type = 'button';
  button.title = 'Show the file in its folder';
  button.dataset.index = String(index);
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', 'fc-reveal-icon');
  drawIcon(svg, OPEN_FOLDER_ICON);
  button.appendChild(svg);
  button.appendChild(element('span', null, 'Show in folder'));
  return button;
}

function rowElement(row, i) {
  const tr = element('tr');
  tr.setAttribute('aria-rowindex', String(i + 2));
  if (row.status === 'suspicious') tr.className = 'selected';
  const status = element('td', 'fc-cell-status');
  status.title = meaningOf(row.status);
  status.appendChild(statusChip(row.status, 12));
  const file = element('td', 'fc-cell-file');
  const name = element('span', 'fc-file-name', row.file);
  name.title = row.file;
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

function renderWindow() {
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

function statusCounts(rows) {
  const counts = { suspicious: 0, unreadable: 0, not_supported: 0, ok: 0 };
  for (const r of rows) if (Object.hasOwn(counts, r.status)) counts[r.status] += 1;
  return counts;
}

function renderCounts() {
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

function sortBy(key) {
  if (state.busy) return;
  state.sortDir = key === state.sortKey ? -state.sortDir : 1;
  state.sortKey = key;
  renderRows();
}

function setFilter(status) {
  if (state.busy) return;
  state.filter = state.filter === status ? null : status;
  $('table-scroll').scrollTop = 0;
  renderRows();
}

let redrawPending = false;

function requestRedraw() {
  if (redrawPending) return;
  redrawPending = true;
  requestAnimationFrame(() => {
    redrawPending = false;
    renderWindow();
  });
}

// ---------------------------------------------------------------------------
// Status help

function fillStatusHelp() {
  const list = $('status-help-list');
  for (const c of COUNTS) {
    const term = element('dt');
    term.appendChild(statusChip(c.status, 10));
    list.appendChild(term);
    list.appendChild(element('dd', null, capitalised(MEANINGS[c.status])));
  }
}

function setHelp(open) {
  $('status-help').hidden = !open;
  const button = $('status-info');
  button.classList.toggle('active', open);
  button.setAttribute('aria-expanded', String(open));
}

function helpOpen() {
  return !$('status-help').hidden;
}

// ---------------------------------------------------------------------------
// Command-line panel

function buildCommand() {
  const req = currentRequest();
  const field = $('command');
  const command = commandFor(req);
  field.value = command;
  field.title = command;
  field.scrollLeft = 0;
  if (typeof field.setSelectionRange === 'function' && document.activeElement !== field) {
    field.setSelectionRange(0, 0);
  }
  const note = $('command-note');
  note.textContent = shellNote(req);
  note.hidden = note.textContent === '';
}

function setCli(shown) {
  $('cli-panel').hidden = !shown;
  $('command-row').hidden = !shown;
  const toggle = $('cli-toggle');
  toggle.classList.toggle('active', shown);
  toggle.setAttribute('aria-pressed', String(shown));
  toggle.setAttribute('aria-expanded', String(shown));
}

async function copyCommand() {
  try {
    if (!globalThis.navigator || !navigator.clipboard || typeof navigator.clipboard.writeText !== 'function') {
      throw new Error('the clipboard is not available');
    }
    await navigator.clipboard.writeText($('command').value);
    setStatus('ok', 'Command copied');
  } catch (error) {
    setStatus('error', 'Could not copy the command: ' + errorText(error));
  }
}

// ---------------------------------------------------------------------------
// Start

function wireForm() {
  for (const mode of ['folder', 'file']) {
    $('tab-' + mode).addEventListener('click', () => setMode(mode));
    $('browse-' + mode).addEventListener('click', () => browse(mode));
    $('path-line-' + mode).addEventListener('click', () => browse(mode));
    $('check-' + mode).addEventListener('click', () => check(mode));
  }
  // Arrow keys move between the two tabs, as in any tab list.
  $('tabs').addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight' && event.key !== 'Home' && event.key !== 'End') return;
    event.preventDefault();
    const next = event.key === 'Home' ? 'folder' : event.key === 'End' ? 'file' : state.mode === 'folder' ? 'file' : 'folder';
    setMode(next);
    $('tab-' + next).focus();
  });
  for (const id of ['fc-folder', 'fc-file', 'fc-include', 'fc-exclude', 'fc-recursive']) {
    $(id).addEventListener('input', buildCommand);
    $(id).addEventListener('change', buildCommand);
  }
  for (const id of ['fc-folder', 'fc-file', 'fc-include', 'fc-exclude']) {
    $(id).addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || state.busy) return;
      event.preventDefault();
      runCheck();
    });
  }
}

function wireResults() {
  for (const c of COUNTS) $(c.chip).addEventListener('click', () => setFilter(c.status));
  $('status-info').addEventListener('click', () => setHelp(!helpOpen()));
  document.addEventListener('click', (event) => {
    if (helpOpen() && !$('results-title-area').contains(event.target)) setHelp(false);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && helpOpen()) {
      setHelp(false);
      $('status-info').focus();
    }
  });
  for (const key of Object.keys(SORT_KEYS)) {
    $('sort-' + key).querySelector('button').addEventListener('click', () => sortBy(key));
  }
  $('table-scroll').addEventListener('scroll', requestRedraw, { passive: true });
  window.addEventListener('resize', requestRedraw);
  $('rows').addEventListener('click', (event) => {
    const button = event.target.closest('.fc-reveal');
    if (button) showInFolder(state.view[Number(button.dataset.index)]);
  });
  $('export-csv').addEventListener('click', exportCsv);
}

function wireCli() {
  $('copy').addEventListener('click', copyCommand);
  $('cli-toggle').addEventListener('click', () => setCli($('cli-panel').hidden));
  $('cli-close').addEventListener('click', () => {
    setCli(false);
    $('cli-toggle').focus();
  });
  $('cancel').addEventListener('click', cancelCheck);
}

function connect() {
  const b = bridge();
  if (!b) return;
  Promise.resolve()
    .then(() => b.invoke('version'))
    .then((version) => {
      $('version').textContent = 'Version ' + version;
    })
    .catch(() => {});
  if (typeof b.listen === 'function') b.listen('scan-progress', onProgress);
}

function init() {
  wireForm();
  wireResults();
  wireCli();
  connect();
  fillStatusHelp();
  renderRows();
  buildCommand();
  setStatus('ok', listText());
}

if (typeof document !== 'undefined') {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
}

if (typeof module !== 'undefined') {
  module.exports = {
    LABELS,
    MEANINGS,
    SEVERITY,
    ROW_HEIGHT,
    OVERSCAN,
    meaningOf,
    formatSize,
    naturalCompare,
    naturalKey,
    sortedRows,
    visibleRange,
    otherTypesText,
    listText,
    resultText,
    noFilesText,
    cleanPath,
    quoteArg,
    shellNote,
    commandFor,
    POWERSHELL_ONLY,
    CMD_EXPANDS,
  };
}
