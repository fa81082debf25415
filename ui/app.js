// The page of the Kestrix Guard window: the form, the check, the panels and the wiring
// of the page's elements. Its rules live in modules of their own, which the Node tests
// load as well; everything that touches the page starts in init().

import { bridge, errorText, parsedObject, platform } from './bridge.js';
import { commandFor, commandNote, examplesOf } from './command.js';
import { closeDetails, wireDetails } from './details.js';
import { $, drawIcon, element, STATUS_ICONS } from './dom.js';
import { openPlan, showDropHover } from './drop.js';
import { isolatedName, visibleText } from './names.js';
import {
  onShowInFolder,
  renderCounts,
  renderRows,
  renderSortHeaders,
  renderWindow,
  requestRedraw,
  setFilter,
  sortBy,
  statusChip,
  wireList,
} from './list_view.js';
import { SORT_KEYS } from './rows.js';
import {
  addLastRows,
  clearRows,
  exportOrder,
  queuePacked,
  queueRows,
  replaceRows,
  setField,
  setListFilter,
  state,
  takeQueued,
} from './state.js';
import { COUNTS, MEANINGS, capitalised, cleanPath, formatCount, listText, noFilesText, resultText } from './texts.js';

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

// What the status bar says of the list (a check's result, its failure, the count); messages of
// other actions (copied, saved, their errors) give way to it again after a few seconds.
const MESSAGE_MS = 6000;
let listStatus = { kind: 'ok', text: '' };
let messageTimer = null;

function setListStatus(kind, text) {
  if (messageTimer !== null) clearTimeout(messageTimer);
  messageTimer = null;
  listStatus = { kind, text };
  setStatus(kind, text);
}

function setMessage(kind, text, name = '') {
  setStatus(kind, text, name);
  const shown = $('status-text').textContent;
  if (messageTimer !== null) clearTimeout(messageTimer);
  messageTimer = setTimeout(() => {
    messageTimer = null;
    if (!state.busy && $('status-text').textContent === shown) setStatus(listStatus.kind, listStatus.text);
  }, MESSAGE_MS);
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
  setField('mode', mode);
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
  let chosen;
  try {
    chosen = await b.invoke(mode === 'folder' ? 'pick_folder' : 'pick_file', { start: formPath(mode) });
  } catch (error) {
    setMessage('error', errorText(error));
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

// Settles when the running check has ended, so that a check asked for from outside can wait.
let checkEnded = Promise.resolve();

async function runCheck() {
  const req = currentRequest();
  if (req.path === '') {
    dropRows();
    setListStatus('error', req.mode === 'folder' ? 'Choose a folder to check.' : 'Choose a file to check.');
    return;
  }
  const b = bridge();
  if (!b) {
    setListStatus('error', 'Not connected to the Kestrix Guard app.');
    return;
  }
  setBusy(true);
  let ended;
  checkEnded = new Promise((resolve) => {
    ended = resolve;
  });
  setListStatus('busy', 'Checking\u2026');
  dropRows();
  setField('checked', true);
  setField('checkedReq', req);
  buildCommand();
  // Until the first rows arrive the list is the (empty) result of this check, not a hint to start one.
  renderWindow();
  try {
    // The page keeps the rows of the events, so the result need not repeat them; it reads them
    // in columns.
    const result = parsedObject(await b.invoke('scan', { req, rows_in_events: true, packed_rows: true }));
    finishCheck(result);
  } catch (error) {
    stopIntake();
    cancelRedraw();
    dropRows();
    setListStatus('error', errorText(error));
  } finally {
    setBusy(false);
    ended();
  }
}

// Paths dropped on the window or given to it at its start: one folder or one file is checked
// at once, in its mode; a check that runs is cancelled first, as "Cancel" would.
async function openPaths(payload) {
  const plan = openPlan(parsedObject(payload));
  if (plan.refused) {
    setMessage('error', plan.refused);
    return;
  }
  while (state.busy) {
    await cancelCheck();
    await checkEnded;
  }
  setMode(plan.mode);
  remember(plan.mode, plan.path);
  buildCommand();
  await runCheck();
}

function cancelRedraw() {
  if (state.renderTimer !== null) {
    clearTimeout(state.renderTimer);
    setField('renderTimer', null);
  }
}

function finishCheck(result) {
  stopIntake();
  if (!result || typeof result !== 'object') throw new Error('The check ended without a result.');
  cancelRedraw();
  const rows = Array.isArray(result.rows) ? result.rows : [];
  if (typeof result.rows_sent !== 'number') replaceRows(rows);
  else if (!addLastRows(result.rows_sent, rows)) {
    throw new Error('Some rows of the check did not reach the window; please check again.');
  }
  const total = result.total === null || result.total === undefined ? state.rows.length : result.total;
  setField('notChecked', result.cancelled ? Math.max(0, total - state.rows.length) : 0);
  setField('otherTypes', result.cancelled ? 0 : result.other_types || 0);
  setField('checked', true);
  $('table-scroll').scrollTop = 0;
  renderRows();
  if (result.cancelled) setListStatus('warn', resultText(result, state));
  else if (state.rows.length === 0) setListStatus('error', noFilesText(state.otherTypes));
  else setListStatus('ok', resultText(result, state));
}

function onProgress(payload) {
  if (!state.busy) return;
  const event = parsedObject(payload);
  if (!event || typeof event !== 'object') return;
  progressTotal = event.total;
  if (!queuePacked(event) && Array.isArray(event.rows)) queueRows(event.rows);
  if (intakeTimer === null) takeRowsIn();
}

// A fast check sends thousands of rows per event; they are taken in a part at a time, each
// part a short task, so that a click (on "Cancel" above all) never waits long for the page.
const INTAKE_ROWS = 1000;
let intakeTimer = null;
let progressTotal = 0;

function stopIntake() {
  if (intakeTimer !== null) clearTimeout(intakeTimer);
  intakeTimer = null;
}

function takeRowsIn() {
  intakeTimer = null;
  if (!state.busy) return;
  const more = takeQueued(INTAKE_ROWS);
  if (more) intakeTimer = setTimeout(takeRowsIn, 0);
  // The progress counts the rows taken in, so that it and the counts above the list agree.
  if (!state.cancelling) {
    setStatus('busy', 'Checking\u2026 ' + formatCount(state.rows.length) + ' of ' + formatCount(progressTotal));
  }
  renderCounts();
  // The list itself is re-sorted at most every 300 ms.
  if (state.renderTimer === null) {
    setField(
      'renderTimer',
      setTimeout(() => {
        setField('renderTimer', null);
        if (state.busy) renderRows();
      }, PROGRESS_REDRAW_MS),
    );
  }
}

// What a running check holds fixed: what it checks and how, and the tabs that would show
// another form. They are disabled, so they look it; the list stays for reading (scrolling, the
// keyboard, the findings of finished rows), while its sort and its counts wait for the end.
const BUSY_DISABLED = [
  'browse-folder',
  'check-folder',
  'browse-file',
  'check-file',
  'fc-folder',
  'fc-file',
  'fc-include',
  'fc-exclude',
  'fc-recursive',
  'tab-folder',
  'tab-file',
  'cli-toggle',
  'command',
  'copy',
];
const BUSY_LOCKED_AREAS = ['frame-folder', 'frame-file', 'tabs', 'command-row'];

function inList(node) {
  return $('results-table').contains(node) || $('details-panel').contains(node);
}

function setBusy(busy) {
  setField('busy', busy);
  setField('cancelling', false);
  for (const id of BUSY_DISABLED) $(id).disabled = busy;
  for (const id of BUSY_LOCKED_AREAS) $(id).classList.toggle('fc-locked', busy);
  $('app').classList.toggle('fc-busy', busy);
  const cancel = $('cancel');
  cancel.hidden = !busy;
  cancel.disabled = false;
  const focused = document.activeElement;
  if (busy && focused && typeof focused.blur === 'function' && !inList(focused)) focused.blur();
  renderCounts();
  renderSortHeaders();
}

async function cancelCheck() {
  const b = bridge();
  if (!state.busy || state.cancelling || !b) return;
  setField('cancelling', true);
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
  clearRows();
  setField('notChecked', 0);
  setField('otherTypes', 0);
  setField('checked', false);
  setField('checkedReq', null);
  buildCommand();
  setListFilter(null);
  $('table-scroll').scrollTop = 0;
  renderRows();
}

function clearList() {
  dropRows();
  setListStatus('ok', listText(state));
}

// `index` is a row of the page's table.
async function showInFolder(index) {
  const b = bridge();
  if (!b || state.checkedReq === null || index === null || index >= state.rows.length) return;
  try {
    await b.invoke('show_in_folder', { req: state.checkedReq, file: state.rows.file(index) });
  } catch (error) {
    setMessage('error', errorText(error));
  }
}

async function exportCsv() {
  const b = bridge();
  if (!b || state.rows.length === 0) return;
  const table = state.rows;
  const rows = Array.from(exportOrder(), (i) => table.row(i));
  const start = formPath(state.mode);
  try {
    const saved = await b.invoke('export_csv', { rows, start });
    if (saved !== null && saved !== undefined && saved !== '') setMessage('ok', 'Saved ', saved);
  } catch (error) {
    setMessage('error', errorText(error));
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
  // Its tooltip would lie over the legend it has opened.
  if (open) button.removeAttribute('title');
  else button.title = 'What the statuses mean';
  button.classList.toggle('active', open);
  button.setAttribute('aria-expanded', String(open));
}

function helpOpen() {
  return !$('status-help').hidden;
}

// Command-line panel

// The command as copied; the field shows it with its controls as symbols.
let fullCommand = '';
// How the user runs this program, as the window finds it on the PATH.
let programName = 'kestrix';

function buildCommand() {
  const req = currentRequest();
  const field = $('command');
  fullCommand = commandFor(req, platform(), programName);
  field.value = visibleText(fullCommand);
  field.title = visibleText(fullCommand);
  field.scrollLeft = 0;
  if (typeof field.setSelectionRange === 'function' && document.activeElement !== field) {
    field.setSelectionRange(0, 0);
  }
  const note = $('command-note');
  note.textContent = commandNote(req, platform());
  note.hidden = note.textContent === '';
  // The list keeps the rows of the last check when the form moves on (another tab, another
  // pattern): then the command shown is not theirs, and the bar names the one that is.
  const source = $('command-source');
  const checked = state.checkedReq === null ? '' : commandFor(state.checkedReq, platform(), programName);
  source.textContent = checked === '' || checked === fullCommand ? '' : 'List from: ' + visibleText(checked);
  source.title = source.textContent;
  source.hidden = source.textContent === '';
}

// A long command wraps between its arguments, never inside one, and an option stays with
// its value ("-o report.csv"); copied, it is the same text.
function commandElements(command) {
  const parts = [];
  const words = command.split(' ');
  for (let i = 0; i < words.length; i += 1) {
    let text = words[i];
    if (text.startsWith('-') && i + 1 < words.length && !words[i + 1].startsWith('-')) text += ' ' + words[++i];
    if (parts.length > 0) parts.push(document.createTextNode(' '));
    parts.push(element('span', 'fc-arg', text));
  }
  return parts;
}

function fillExamples() {
  const block = $('examples');
  examplesOf(platform()).forEach(({ comment, command }, i) => {
    if (i > 0) block.appendChild(document.createTextNode('\n\n'));
    block.appendChild(element('span', 'fc-comment', comment));
    block.appendChild(document.createTextNode('\n'));
    for (const part of commandElements(command)) block.appendChild(part);
  });
}

function setCli(shown) {
  $('cli-panel').hidden = !shown;
  $('command-row').hidden = !shown;
  $('fc-main').classList.toggle('fc-cli-open', shown);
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
    setMessage('ok', 'Command copied');
  } catch (error) {
    setMessage('error', 'Could not copy the command: ' + errorText(error));
  }
}

// Start

function wireForm() {
  for (const mode of ['folder', 'file']) {
    $('tab-' + mode).addEventListener('click', () => setMode(mode));
    $('browse-' + mode).addEventListener('click', () => browse(mode));
    // The path can be typed or pasted into its field; a click elsewhere on the line opens the dialog.
    $('path-line-' + mode).addEventListener('click', (event) => {
      if (event.target !== pathField(mode)) browse(mode);
    });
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
  wireList();
  onShowInFolder(showInFolder);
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
  Promise.resolve()
    .then(() => b.invoke('program'))
    .then((name) => {
      if (typeof name !== 'string' || name === '' || name === programName) return;
      programName = name;
      buildCommand();
    })
    .catch(() => {});
  if (typeof b.listen === 'function') {
    b.listen('scan-progress', onProgress);
    b.listen('open-paths', openPaths);
    b.listen('drop-hover', (payload) => showDropHover(parsedObject(payload)));
  }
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
  setListStatus('ok', listText(state));
}

if (typeof document !== 'undefined') {
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', init);
  else init();
}
