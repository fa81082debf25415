// The page's check flow, driven through its own elements on a small stand-in of
// a browser page (support/fake_page.js) with a bridge that each test scripts.
import test from 'node:test';
import assert from 'node:assert/strict';
import { openPage, settle } from './support/fake_page.js';

const row = (status, file, size = 100) => ({ status, file, file_type: 'XKTC', size_bytes: size });
const result = (rows, more = {}) => ({ rows, total: rows.length, cancelled: false, other_types: 0, ...more });
const folderAnswers = (scan, more = {}) => ({ version: '2026-12-08', pick_folder: 'D:\\Data', scan, ...more });

async function checkedPage(rows, more) {
  const page = await openPage({ answers: folderAnswers(result(rows, more)) });
  await settle();
  page.click('check-folder');
  await settle();
  return page;
}

const dataRows = (page) => page.bodyRows().filter((tr) => tr.hasAttribute('aria-rowindex'));
// Values made inside the page's own context have that context's prototypes.
const plain = (value) => JSON.parse(JSON.stringify(value));
const listedFiles = (page) => dataRows(page).map((tr) => tr.children[1].children[0].textContent);

test('a fresh page shows its start texts', async () => {
  const page = await openPage();
  await settle();
  assert.deepEqual(page.status(), { kind: 'ok', text: '0 files in list' });
  assert.equal(page.$('version').textContent, 'Version 2026-12-08');
  assert.equal(page.bodyRows()[0].textContent, 'Choose a folder or a file, then check it.');
  assert.equal(page.$('command').value, 'kestrix folder <path> -r');
  assert.ok(page.$('counts').classList.contains('fc-counts-hidden'));
  assert.ok(page.$('cancel').hidden && page.$('cli-panel').hidden && page.$('command-row').hidden);
  assert.ok(page.$('export-csv').disabled);
});

test('a page opened outside the app renders and reports only a check', async () => {
  const page = await openPage({ connected: false });
  await settle();
  assert.equal(page.$('version').textContent, 'Version');
  page.click('check-folder');
  await settle();
  assert.deepEqual(page.status(), { kind: 'ok', text: '0 files in list' }, 'no dialog to ask for a path');
  page.key('fc-include', 'Enter');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Choose a folder to check.' });
  page.$('fc-folder').value = 'D:\\Data';
  page.key('fc-folder', 'Enter');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Not connected to the Kestrix Guard app.' });
});

test('Enter with no path asks for one and opens no dialog; Check opens the dialog', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: null } });
  await settle();
  page.key('fc-include', 'Enter');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Choose a folder to check.' });
  assert.equal(page.bridge.count('pick_folder'), 0);
  page.click('check-folder');
  await settle();
  assert.equal(page.bridge.count('pick_folder'), 1);
  assert.equal(page.bridge.count('scan'), 0, 'closing the dialog checks nothing');
  page.click('tab-file');
  page.key('fc-file', 'Enter');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Choose a file to check.' });
});

test('a check sends the form as its request and lists the result worst first', async () => {
  const page = await openPage({ answers: folderAnswers(result([row('ok', 'b10'), row('suspicious', 'b2'), row('ok', 'b2')], { other_types: 3 })) });
  await settle();
  page.input('fc-include', '  *.xktc ');
  page.input('fc-exclude', 'old\\*');
  page.$('fc-recursive').checked = false;
  page.click('check-folder');
  await settle();
  assert.deepEqual(plain(page.bridge.last('scan').args), {
    req: { mode: 'folder', path: 'D:\\Data', include: '*.xktc', exclude: 'old\\*', recursive: false },
    rows_in_events: true,
    packed_rows: true,
  });
  assert.equal(page.bridge.last('pick_folder').args.start, '');
  assert.deepEqual(page.status(), { kind: 'ok', text: '3 files in list, 3 files of other types' });
  assert.deepEqual(listedFiles(page), ['b2', 'b2', 'b10']);
  assert.ok(dataRows(page)[0].classList.contains('selected'));
  assert.deepEqual(dataRows(page).map((tr) => tr.getAttribute('aria-rowindex')), ['2', '3', '4']);
  assert.equal(page.$('results-table').getAttribute('aria-rowcount'), '4');
  assert.equal(page.$('count-ok').textContent, '2');
  assert.ok(page.$('chip-unreadable').disabled);
  assert.ok(!page.$('counts').classList.contains('fc-counts-hidden'));
  assert.equal(page.$('command').value, 'kestrix folder D:\\Data -i "*.xktc" -x "old\\*"');
});

test('a folder without NORLITH files ends with the no-files error', async () => {
  const cases = [
    { other: 5, want: 'No NORLITH files found in the folder (5 files of other types)' },
    { other: 1, want: 'No NORLITH files found in the folder (1 file of another type)' },
    { other: 0, want: 'No NORLITH files found in the folder' },
  ];
  for (const c of cases) {
    const page = await checkedPage([], { other_types: c.other });
    assert.deepEqual(page.status(), { kind: 'error', text: c.want });
    assert.equal(page.bodyRows()[0].textContent, 'Empty list');
  }
});

test('a failed check empties the list and shows the error text unchanged', async () => {
  const text = 'Invalid pattern "E:\\Other\\*.xktc": not inside the checked folder';
  const answers = [() => result([row('ok', 'a')]), () => Promise.reject(text)];
  const page = await openPage({ answers: folderAnswers(() => answers.shift()()) });
  await settle();
  page.click('check-folder');
  await settle();
  assert.deepEqual(listedFiles(page), ['a']);
  page.click('check-folder');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text });
  assert.equal(page.bodyRows()[0].textContent, 'Choose a folder or a file, then check it.');
  assert.ok(page.$('cancel').hidden);
});

test('while a check runs what it checks is locked and the list stays for reading', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data' } });
  await settle();
  page.click('check-folder');
  await settle();
  const s = page.state();
  assert.ok(s.busy);
  assert.deepEqual(page.status(), { kind: 'busy', text: 'Checking\u2026' });
  assert.equal(page.bodyRows()[0].textContent, 'Empty list');
  const locked = ['fc-folder', 'fc-include', 'fc-exclude', 'fc-recursive', 'tab-file', 'cli-toggle', 'command', 'copy'];
  for (const id of locked) assert.ok(page.$(id).disabled, id);
  assert.ok(page.$('frame-folder').classList.contains('fc-locked'));
  assert.ok(page.$('results-table').takesInput(), 'the list can be scrolled and moved through');
  assert.ok(page.$('sort-file').querySelector('button').disabled, 'the sort waits for the end');
  assert.ok(page.$('app').classList.contains('fc-busy'));
  assert.ok(!page.$('cancel').hidden && page.$('cancel').takesInput());
  assert.ok(page.$('browse-folder').disabled && page.$('check-file').disabled);
  assert.ok(page.$('export-csv').disabled);
  for (const id of ['tab-file', 'sort-file', 'chip-ok', 'check-folder']) page.click(id);
  page.run(({ sortBy, setFilter, setMode, check }) => {
    sortBy('size');
    setFilter('ok');
    setMode('file');
    check('folder');
  });
  assert.equal(s.mode, 'folder');
  assert.equal(s.sortKey, 'status');
  assert.equal(s.filter, null);
  assert.equal(page.bridge.count('scan'), 1);
  page.bridge.last('scan').resolve(result([]));
  await settle();
  for (const id of locked) assert.ok(!page.$(id).disabled, id);
  assert.ok(!page.$('sort-file').querySelector('button').disabled);
  assert.ok(page.$('cancel').hidden);
});

test('rows of progress events are shown at most every 300 ms, and late events change nothing', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data' } });
  await settle();
  page.click('check-folder');
  await settle();
  page.bridge.emit('scan-progress', { done: 1, total: 3, rows: [row('ok', 'a')] });
  page.bridge.emit('scan-progress', JSON.stringify({ done: 2, total: 3, rows: [row('ok', 'b')] }));
  assert.deepEqual(page.status(), { kind: 'busy', text: 'Checking\u2026 2 of 3' });
  assert.equal(page.state().rows.length, 2);
  assert.equal(dataRows(page).length, 0, 'not drawn before the timer');
  assert.equal(page.pendingTimers(), 1);
  page.advance(299);
  assert.equal(dataRows(page).length, 0);
  page.advance(1);
  assert.deepEqual(listedFiles(page), ['a', 'b']);
  page.bridge.last('scan').resolve(result([row('ok', 'a'), row('ok', 'b'), row('ok', 'c')]));
  await settle();
  page.bridge.emit('scan-progress', { done: 3, total: 3, rows: [row('suspicious', 'late')] });
  assert.deepEqual(listedFiles(page), ['a', 'b', 'c']);
  assert.deepEqual(page.status(), { kind: 'ok', text: '3 files in list' });
});

test('cancelling after 3 of 10 files keeps them and counts the rest as not checked', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', cancel_scan: null } });
  await settle();
  page.click('check-folder');
  await settle();
  const three = [row('ok', 'a'), row('unreadable', 'b'), row('ok', 'c')];
  page.bridge.emit('scan-progress', { done: 3, total: 10, rows: three });
  page.click('cancel');
  await settle();
  assert.deepEqual(page.status(), { kind: 'busy', text: 'Cancelling\u2026' });
  assert.ok(page.$('cancel').disabled);
  assert.equal(page.bridge.count('cancel_scan'), 1);
  page.bridge.emit('scan-progress', { done: 3, total: 10, rows: [] });
  assert.equal(page.status().text, 'Cancelling\u2026');
  page.bridge.last('scan').resolve({ rows: three, total: 10, cancelled: true, other_types: 4 });
  await settle();
  assert.deepEqual(page.status(), { kind: 'warn', text: 'Cancelled: 3 of 10 files checked' });
  assert.equal(page.$('count-not-checked').textContent, '7');
  assert.ok(!page.$('chip-not-checked').hidden);
  assert.equal(page.state().otherTypes, 0, 'a cancelled check does not count other types');
  page.click('check-folder');
  await settle();
  page.bridge.last('scan').resolve(result(three));
  await settle();
  assert.ok(page.$('chip-not-checked').hidden);
});

test('cancelling while files are looked for ends with an empty list', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', cancel_scan: null } });
  await settle();
  page.click('check-folder');
  await settle();
  page.click('cancel');
  page.bridge.last('scan').resolve({ rows: [], total: null, cancelled: true, other_types: 0 });
  await settle();
  assert.deepEqual(page.status(), { kind: 'warn', text: 'Cancelled while looking for files' });
  assert.ok(page.$('chip-not-checked').hidden);
  assert.equal(page.bodyRows()[0].textContent, 'Empty list');
});

test('a failing cancel shows its error text', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', cancel_scan: () => Promise.reject('gone') } });
  await settle();
  page.click('check-folder');
  await settle();
  page.click('cancel');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'gone' });
});

test('browsing to another path empties the list, the same path keeps it', async () => {
  let chosen = 'D:\\Data';
  const page = await openPage({ answers: folderAnswers(result([row('ok', 'a')]), { pick_folder: () => chosen }) });
  await settle();
  page.click('check-folder');
  await settle();
  page.click('browse-folder');
  await settle();
  assert.equal(page.bridge.last('pick_folder').args.start, 'D:\\Data');
  assert.deepEqual(listedFiles(page), ['a']);
  chosen = 'D:\\Other';
  page.click('path-line-folder');
  await settle();
  assert.equal(page.$('fc-folder').value, 'D:\\Other');
  assert.equal(page.$('command').value, 'kestrix folder D:\\Other -r');
  assert.equal(listedFiles(page).length, 0);
  assert.deepEqual(page.status(), { kind: 'ok', text: '0 files in list' });
  assert.equal(page.bridge.count('scan'), 1, 'browsing checks nothing');
});

test('switching tabs keeps the result and rebuilds the command', async () => {
  const page = await checkedPage([row('ok', 'a')]);
  page.click('tab-file');
  assert.ok(page.$('frame-folder').hidden && !page.$('frame-file').hidden);
  assert.equal(page.$('tab-file').getAttribute('aria-selected'), 'true');
  assert.ok(page.$('tab-file').classList.contains('active'));
  assert.deepEqual(listedFiles(page), ['a']);
  assert.equal(page.$('command').value, 'kestrix file <path>');
  page.key('tabs', 'ArrowLeft');
  assert.equal(page.state().mode, 'folder');
});

test('while the form no longer says what the rows come from, the bar names their command', async () => {
  const page = await checkedPage([row('ok', 'a')]);
  const source = page.$('command-source');
  const checked = page.$('command').value;
  assert.ok(source.hidden, 'the command shown is the rows\u2019 own');
  const steps = [
    { act: () => page.click('tab-file'), shown: true },
    { act: () => page.key('tabs', 'ArrowLeft'), shown: false },
    { act: () => page.input('fc-exclude', '*.tmp'), shown: true },
    { act: () => page.input('fc-exclude', ''), shown: false },
  ];
  for (const [i, step] of steps.entries()) {
    step.act();
    assert.equal(source.hidden, !step.shown, 'step ' + i);
    assert.equal(source.textContent, step.shown ? 'List from: ' + checked : '', 'step ' + i);
  }
  page.click('tab-file');
  page.click('tab-folder');
  page.input('fc-exclude', '*.tmp');
  page.click('check-folder');
  await settle();
  assert.ok(source.hidden, 'a new check makes the rows the form\u2019s again');
  page.input('fc-folder', '');
  assert.ok(!source.hidden, 'a typed path leaves the rows, and they are not of it');
  page.key('fc-folder', 'Enter');
  await settle();
  assert.ok(source.hidden, 'no rows, nothing to name');
});

test('a count filters the list, and Export still sends every row in the shown order', async () => {
  const rows = [row('ok', 'a'), row('unreadable', 'u3'), row('unreadable', 'u1'), row('suspicious', 's'), row('unreadable', 'u2')];
  const page = await checkedPage(rows, {});
  page.bridge.calls.length = 0;
  assert.equal(page.$('chip-not-supported').disabled, true);
  assert.equal(page.$('chip-not-supported').getAttribute('title'), null);
  assert.equal(page.$('chip-unreadable').title, 'Click to list only these files.');
  page.click('chip-unreadable');
  assert.deepEqual(listedFiles(page), ['u1', 'u2', 'u3']);
  assert.equal(page.$('chip-unreadable').getAttribute('aria-pressed'), 'true');
  assert.equal(page.$('chip-unreadable').title, 'Click to list all files again.');
  assert.equal(page.$('count-ok').textContent, '1', 'counts count every row');
  page.click(page.$('sort-file').querySelector('button'));
  page.click('export-csv');
  await settle();
  const exported = page.bridge.last('export_csv');
  assert.deepEqual(plain(exported.args.rows.map((r) => r.file)), ['a', 's', 'u1', 'u2', 'u3']);
  assert.equal(exported.args.start, 'D:\\Data');
  exported.resolve('D:\\Data\\kestrix-report.csv');
  await settle();
  assert.deepEqual(page.status(), { kind: 'ok', text: 'Saved \u2068D:\\Data\\kestrix-report.csv\u2069' });
  page.click('chip-unreadable');
  assert.equal(listedFiles(page).length, 5);
});

test('a closed save dialog changes nothing, a failed export shows its text', async () => {
  const page = await checkedPage([row('ok', 'a')]);
  page.click('export-csv');
  await settle();
  page.bridge.last('export_csv').resolve(null);
  await settle();
  assert.deepEqual(page.status(), { kind: 'ok', text: '1 file in list' });
  page.click('export-csv');
  await settle();
  page.bridge.last('export_csv').reject('Cannot save D:\\x.csv: Permission denied');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Cannot save D:\\x.csv: Permission denied' });
});

test('sort headers toggle the direction and show it', async () => {
  const page = await checkedPage([row('ok', 'a'), row('suspicious', 'b')]);
  const status = page.$('sort-status');
  assert.equal(status.getAttribute('aria-sort'), 'ascending');
  assert.equal(status.querySelector('.fc-caret').textContent, '\u25be');
  page.click(status.querySelector('button'));
  assert.deepEqual(listedFiles(page), ['a', 'b']);
  assert.equal(status.getAttribute('aria-sort'), 'descending');
  assert.equal(status.querySelector('.fc-caret').textContent, '\u25b4');
  page.click(page.$('sort-size').querySelector('button'));
  assert.equal(status.getAttribute('aria-sort'), null);
  assert.equal(status.querySelector('.fc-caret').textContent, '');
  assert.equal(page.state().sortDir, 1);
});

test('the list puts only the visible slice and its spacers into the page', async () => {
  const rows = Array.from({ length: 10000 }, (_, i) => row('ok', `f${String(i).padStart(5, '0')}`));
  const page = await checkedPage(rows);
  const body = () => page.bodyRows();
  assert.equal(dataRows(page).length, 33);
  assert.equal(body().at(-1).children[0].style.height, 9967 * 32 + 'px');
  page.$('table-scroll').scrollTop = 3200;
  page.$('table-scroll').listeners.scroll[0]();
  page.resize();
  assert.equal(page.pendingFrames(), 1, 'scroll and resize ask for one frame');
  page.frame();
  assert.equal(body()[0].children[0].style.height, '2560px');
  assert.equal(body()[1].children[0].style.height, '0px');
  assert.ok(body()[0].getAttribute('aria-hidden') === 'true');
  assert.equal(dataRows(page)[0].getAttribute('aria-rowindex'), '82');
  assert.equal(dataRows(page).length, 53);
  const before = body()[2];
  page.$('table-scroll').scrollTop = 3210;
  page.resize();
  page.frame();
  assert.equal(body()[2], before, 'the same slice is not rebuilt');
  page.$('table-scroll').scrollTop = 3232;
  page.resize();
  page.frame();
  assert.equal(body()[0].children[0].style.height, 81 * 32 + 'px');
  assert.ok(body()[1].children.length === 4, 'an odd first row needs no second spacer');
});

test('a drawn row that scrolls on to another row shows only that row, nothing of the one before', async () => {
  // Worst first: 60 suspicious rows with long names and findings, then short clean ones, so
  // that scrolling puts clean rows where suspicious ones were drawn.
  const finding = { location: 'a > ../b.dll', code: 'name-traversal', sentence: 'Climbs out.' };
  const rows = [
    ...Array.from({ length: 60 }, (_, i) =>
      ({ ...row('suspicious', `deep/folder/with/a/long/name/${String(i).padStart(3, '0')}.xktc`), details: [finding] })),
    ...Array.from({ length: 200 }, (_, i) => row('ok', `o${String(i).padStart(3, '0')}.xktc`)),
  ];
  const page = await checkedPage(rows);
  const shows = (tr) => {
    const name = tr.children[1].children[0];
    return {
      selected: tr.classList.contains('selected'),
      openable: tr.classList.contains('fc-openable'),
      details: tr.dataset.details,
      expanded: tr.getAttribute('aria-expanded'),
      cut: name.classList.contains('fc-file-cut'),
      parts: name.children.length,
      name: name.textContent,
      label: tr.children[0].textContent,
      reveal: tr.querySelector('.fc-reveal').dataset.index,
    };
  };
  const want = (index) => {
    const r = rows[index];
    const bad = r.status === 'suspicious';
    return {
      selected: bad,
      openable: bad,
      details: bad ? String(index) : undefined,
      expanded: bad ? 'false' : null,
      cut: bad,
      parts: bad ? 2 : 0,
      name: r.file,
      label: bad ? 'Potential risk detected' : 'Security check passed',
      reveal: String(index),
    };
  };
  for (const scrollTop of [0, 40 * 32, 100 * 32, 0]) {
    page.$('table-scroll').scrollTop = scrollTop;
    page.resize();
    page.frame();
    for (const tr of dataRows(page)) {
      assert.deepEqual(shows(tr), want(Number(tr.dataset.row)), `row ${tr.dataset.row} at ${scrollTop}`);
    }
  }
});

test('a row reveals its file in the folder of the checked request', async () => {
  const page = await checkedPage([row('ok', 'sub\\a.xktc')]);
  const button = dataRows(page)[0].querySelector('.fc-reveal');
  assert.equal(button.title, 'Show the file in its folder');
  page.click(button);
  await settle();
  const call = page.bridge.last('show_in_folder');
  assert.deepEqual(plain(call.args), { req: plain(page.state().checkedReq), file: 'sub\\a.xktc' });
  call.reject('Not found: D:\\Data\\sub\\a.xktc');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Not found: D:\\Data\\sub\\a.xktc' });
});

test('the status help opens from its button and closes with Escape or a click elsewhere', async () => {
  const page = await openPage();
  await settle();
  const list = page.$('status-help-list');
  assert.deepEqual(plain(list.querySelectorAll('dd').map((dd) => dd.textContent)), [
    'File may be unsafe',
    'File is damaged, locked or not valid',
    'No known vulnerabilities were found',
    'Nothing to check in this file',
  ]);
  page.click('status-info');
  assert.ok(!page.$('status-help').hidden);
  assert.equal(page.$('status-info').getAttribute('aria-expanded'), 'true');
  page.click('status-help');
  assert.ok(!page.$('status-help').hidden, 'a click inside keeps it open');
  page.key('fc-include', 'Escape');
  assert.ok(page.$('status-help').hidden);
  assert.equal(page.doc.activeElement, page.$('status-info'));
  page.click('status-info');
  page.click('table-scroll');
  assert.ok(page.$('status-help').hidden);
});

test('the command-line toggle shows panel and command together; close returns the focus', async () => {
  const page = await openPage();
  await settle();
  page.click('cli-toggle');
  assert.ok(!page.$('cli-panel').hidden && !page.$('command-row').hidden);
  assert.equal(page.$('cli-toggle').getAttribute('aria-pressed'), 'true');
  page.click('cli-close');
  assert.ok(page.$('cli-panel').hidden && page.$('command-row').hidden);
  assert.ok(!page.$('cli-toggle').classList.contains('active'));
  assert.equal(page.doc.activeElement, page.$('cli-toggle'));
});

test('the command note shows only when the command needs one shell', async () => {
  const page = await openPage();
  await settle();
  assert.ok(page.$('command-note').hidden);
  page.input('fc-exclude', '%TEMP%\\*');
  assert.equal(page.$('command-note').textContent, 'PowerShell only: cmd.exe would expand %\u2026%');
  assert.ok(!page.$('command-note').hidden);
  assert.equal(page.$('command').title, 'kestrix folder <path> -r -x "%TEMP%\\*"');
  page.click('tab-file');
  assert.ok(page.$('command-note').hidden);
});

// The panel's examples as a reader sees them: comment lines and commands.
const examplesShown = (page) => page.$('examples').textContent.split('\n').filter((line) => line !== '');

test('on a POSIX window the command is quoted for a POSIX shell and needs no note', async () => {
  const page = await openPage({ platform: 'posix', answers: { version: 'v', pick_folder: "/home/me/it's$" } });
  await settle();
  page.click('check-folder');
  await settle();
  assert.equal(page.$('command').value, "kestrix folder '/home/me/it'\\''s$' -r");
  page.input('fc-exclude', '%TEMP%\\*');
  assert.equal(page.$('command').value, "kestrix folder '/home/me/it'\\''s$' -r -x '%TEMP%\\*'");
  assert.ok(page.$('command-note').hidden);
  page.input('fc-folder', '-x');
  assert.equal(page.$('command').value, "kestrix folder ./-x -r -x '%TEMP%\\*'");
  assert.ok(page.$('command-note').hidden);
  assert.equal(examplesShown(page)[1], 'kestrix folder ~/data/batch_2026-11 -r -o report.csv');
});

test('the command names the program as the window says the user can run it', async () => {
  const cases = [
    { program: "/opt/it's/kestrix", want: "'/opt/it'\\''s/kestrix' folder <path> -r" },
    { program: '/usr/local/bin/kestrix', want: '/usr/local/bin/kestrix folder <path> -r' },
    { program: 'kestrix', want: 'kestrix folder <path> -r' },
    { program: () => Promise.reject(new Error('Unknown command')), want: 'kestrix folder <path> -r' },
    { program: 42, want: 'kestrix folder <path> -r' },
  ];
  for (const c of cases) {
    const page = await openPage({ platform: 'posix', answers: { version: 'v', program: c.program, pick_file: '/p/a.ktl' } });
    await settle();
    assert.equal(page.$('command').value, c.want, String(c.program));
  }
  const page = await openPage({ platform: 'posix', answers: { version: 'v', program: '/opt/kestrix', pick_file: '/p/a.ktl' } });
  await settle();
  page.click('tab-file');
  page.click('browse-file');
  await settle();
  assert.equal(page.$('command').value, '/opt/kestrix file /p/a.ktl');
});

test('the panel shows its four examples, each under its comment, with the platform\u2019s paths', async () => {
  const comments = [
    '# Check a whole batch, save the CSV report',
    '# Check one file',
    '# Check a project with its [kt-project] and [kt-data] folders',
    '# List a whole folder tree in the terminal',
  ];
  const cases = [
    { platform: undefined, commands: ['kestrix folder D:\\Data\\Batch_2026-11 -r -o report.csv', 'kestrix file D:\\Data\\housing_v3.xktc',
                                      'kestrix file D:\\Projects\\housing.ktl', 'kestrix folder D:\\Data -r'] },
    { platform: 'posix', commands: ['kestrix folder ~/data/batch_2026-11 -r -o report.csv', 'kestrix file ~/data/housing_v3.xktc',
                                    'kestrix file ~/projects/housing.ktl', 'kestrix folder ~/data -r'] },
  ];
  for (const c of cases) {
    const page = await openPage({ platform: c.platform });
    await settle();
    assert.deepEqual(examplesShown(page), comments.flatMap((comment, i) => [comment, c.commands[i]]), String(c.platform));
    const spans = page.$('examples').children;
    const commentSpans = spans.filter((el) => el.className === 'fc-comment');
    assert.deepEqual(commentSpans.map((el) => el.textContent), comments);
    // A line breaks only between arguments, and an option stays with its value.
    const args = spans.filter((el) => el.className === 'fc-arg').map((el) => el.textContent);
    assert.deepEqual(args.slice(0, 5), ['kestrix', 'folder', c.commands[0].split(' ')[2], '-r', '-o report.csv']);
    assert.equal(page.$('examples').textContent.split('\n\n').length, 4, 'an empty line between examples');
  }
});

test('copying the command reports success or the clipboard error', async () => {
  const copied = [];
  const cases = [
    { clipboard: { writeText: async (t) => copied.push(t) }, want: { kind: 'ok', text: 'Command copied' } },
    { clipboard: { writeText: async () => Promise.reject(new Error('denied')) }, want: { kind: 'error', text: 'Could not copy the command: denied' } },
    { clipboard: undefined, want: { kind: 'error', text: 'Could not copy the command: the clipboard is not available' } },
  ];
  for (const c of cases) {
    const page = await openPage({ clipboard: c.clipboard });
    await settle();
    page.click('copy');
    await settle();
    assert.deepEqual(page.status(), c.want);
  }
  assert.deepEqual(copied, ['kestrix folder <path> -r']);
});
