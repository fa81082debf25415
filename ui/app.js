// The page of the Kestrix Guard window: the form, the check, the panels and the wiring
// of the page's elements. Its rules live in modules of their own, which the Node tests
// load as well; everything that touches the page starts in init().

import { bridge, errorText, parsedObject, platform } from './bridge.js';
import { commandFor, commandNote, examplesOf } from './command.js';
import { closeDetails, wireDetails } from './details.js';
import { $, drawIcon, element, STATUS_ICONS } from './dom.js';
import { isolatedName, visibleText } from './names.js';
import { renderCounts, renderRows, renderWindow, requestRedraw, setFilter, sortBy, statusChip } from './list_view.js';
import { SORT_KEYS, sortedRows } from './rows.js';
import { state } from './state.js';
import { COUNTS, MEANINGS, capitalised, cleanPath, listText, noFilesText, resultText } from './texts.js';

const PROGRESS_REDRAW_MS = 300;

// Status bar

// `name`, when given, follows the text as a name of its own.
function setStatus(kind, text, name = '') {
  const icon = STATUS_ICONS[kind];
  const svg = $('status-icon');
  drawIcon(svg, icon);
  svg.style.color = icon.colour;
  svg.setAttribute('class', 'fc-status-icon fc-status-' + kind);
  // Error texts name paths, which may hold anything.
  $('status-text').textContent = visibleText(text) + (name === '' ? '' : isolatedName(name));
}

// The form

function pathField(mode) {
  return $(mode === 'folder' ? 'fc-folder' : 'fc-file');
}

// The path each dialog gave, exactly, beside the text its field shows. A text field drops line
// breaks and the field shows controls as symbols, so the field's value is not the path: while
// it still shows what was picked, the check gets the picked path itself.
const picked = { folder: null, file: null };

function remember(mode, path) {
  const shown = visibleText(path);
  picked[mode] = { path, shown };
  pathField(mode).value = shown;
}

function formPath(mode) {
  const value = pathField(mode).value;
  const choice = picked[mode];
  return choice !== null && value === choice.shown ? choice.path : cleanPath(value);
}

function currentRequest() {
  return {
    mode: state.mode,
    path: formPath(state.mode),
    include: $('fc-include').value.trim(),
    exclude: $('fc-exclude').value.trim(),
    recursive: $('fc-recursive').checked,
  };
}

export function setMode(mode) {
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
    chosen = await b.invoke(mode === 'folder' ? 'pick_folder' : 'pick_file', { start: formPath(mode) });
  } catch (error) {
    setStatus('error', errorText(error));
    return false;
  }
  if (chosen === null || chosen === undefined || chosen === '') return false;
  const differs = chosen !== formPath(mode);
  remember(mode, chosen);
  buildCommand();
  if (differs) clearList();
  return true;
}

export async function check(mode) {
  if (state.busy) return;
  if (pathField(mode).value.trim() === '') {
    if (!(await browse(mode))) return;
  }
  await runCheck();
}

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
  if (result.cancelled) setStatus('warn', resultText(result, state));
  else if (state.rows.length === 0) setStatus('error', noFilesText(state.otherTypes));
  else setStatus('ok', resultText(result, state));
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
  closeDetails();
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
  setStatus('ok', listText(state));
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
  const start = formPath(state.mode);
  try {
    const saved = await b.invoke('export_csv', { rows, start });
    if (saved !== null && saved !== undefined && saved !== '') setStatus('ok', 'Saved ', saved);
  } catch (error) {
    setStatus('error', errorText(error));
  }
}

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

// Command-line panel

// The command as copied; the field shows it with its controls as symbols.
let fullCommand = '';

function buildCommand() {
  const req = currentRequest();
  const field = $('command');
  fullCommand = commandFor(req, platform());
  field.value = visibleText(fullCommand);
  field.title = visibleText(fullCommand);
  field.scrollLeft = 0;
  if (typeof field.setSelectionRange === 'function' && document.activeElement !== field) {
    field.setSelectionRange(0, 0);
  }
  const note = $('command-note');
  note.textContent = commandNote(req, platform());
  note.hidden = note.textContent === '';
}

function fillExamples() {
  const block = $('examples');
  examplesOf(platform()).forEach(({ comment, command }, i) => {
    if (i > 0) block.appendChild(document.createTextNode('\n\n'));
    block.appendChild(element('span', 'fc-comment', comment));
    block.appendChild(document.createTextNode('\n' + command));
  });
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
    await navigator.clipboard.writeText(fullCommand);
    setStatus('ok', 'Command copied');
  } catch (error) {
    setStatus('error', 'Could not copy the command: ' + errorText(error));
  }
}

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
  wireDetails();
  connect();
  fillStatusHelp();
  fillExamples();
  renderRows();
  buildCommand();
  setStatus('ok', listText(state));
}

if (typeof document !== 'undefined') {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
}
