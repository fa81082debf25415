// The list under load and by keyboard: rows taken in by parts, a result that repeats only
// what the events did not bring, the current row moved by the keys, and the status bar's
// messages giving way to the count again.
import test from 'node:test';
import assert from 'node:assert/strict';
import { middleCut } from '../../ui/list_view.js';
import { naturalCompare } from '../../ui/natural_order.js';
import { RowTable, sortedRows } from '../../ui/rows.js';
import { openPage, settle } from './support/fake_page.js';
import { packed, packedBytes } from './support/packed.js';

const row = (status, file, more = {}) => ({ status, file, file_type: 'XKTC', size_bytes: 100, ...more });
const many = (n, from = 0) => Array.from({ length: n }, (_, i) => row(i % 100 === 0 ? 'suspicious' : 'ok', `f${from + i}.xktc`));

async function checkingPage(answers = {}) {
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', cancel_scan: null, ...answers } });
  await settle();
  page.click('check-folder');
  await settle();
  return page;
}

test('a large batch is taken in by parts, the progress and the counts agreeing at each', async () => {
  const page = await checkingPage();
  page.bridge.emit('scan-progress', { done: 2500, total: 9000, rows: many(2500) });
  const seen = [];
  for (let part = 0; part < 3; part += 1) {
    seen.push([page.state().rows.length, page.status().text, page.$('count-ok').textContent]);
    page.advance(0);
  }
  assert.deepEqual(seen, [
    [1000, 'Checking\u2026 1,000 of 9,000', '990'],
    [2000, 'Checking\u2026 2,000 of 9,000', '1,980'],
    [2500, 'Checking\u2026 2,500 of 9,000', '2,475'],
  ]);
});

test('rows packed in columns are listed as the backend sent them', async () => {
  const finding = { details: [{ location: 'a > b', code: 'name-traversal', sentence: 'Out.' }], details_left_out: 2 };
  const cases = [
    { name: 'plain names', rows: [row('ok', 'a1.xktc'), row('ok', 'b.xktc', { size_bytes: null })] },
    { name: 'names with commas, digits and capitals', rows: [row('ok', 'x,1,2,'), row('unreadable', 'Dir/File10.XKTC')] },
    { name: 'names beyond ASCII and a surrogate pair', rows: [row('ok', 'é,日本'), row('ok', '\u{1F600}9'), row('ok', 'Ünï')] },
    { name: 'names that repeat the folders of the one before',
      rows: [row('ok', 'd/sub/a1'), row('ok', 'd/sub/a2'), row('ok', 'd/sub/b/\u00e9'), row('ok', 'd/sub/b/\u00e8'),
        row('ok', 'd/sub/b/\u{1F600}1'), row('ok', 'd/sub/b/\u{1F601}'), row('ok', 'd/sub'), row('ok', 'x')] },
    { name: 'a row with findings among others', rows: [row('ok', 'a'), row('suspicious', 'evil.xktc', finding), row('ok', 'b')] },
    { name: 'no rows', rows: [] },
    { name: 'more rows than the page takes in at once', rows: many(2500) },
    { name: 'batches that wait together, more than the page\'s first buffer holds', rows: many(12000), parts: 4 },
  ];
  for (const c of cases) {
    for (const [form, pack] of [['text', packed], ['bytes', packedBytes]]) {
      const page = await checkingPage();
      const parts = c.parts ?? 1;
      const size = Math.ceil(c.rows.length / parts);
      for (let part = 0; part < parts; part += 1) {
        const rows = c.rows.slice(part * size, (part + 1) * size);
        const batch = pack(rows);
        page.bridge.emit('scan-progress', { done: part * size + rows.length, total: c.rows.length, ...batch });
        // The window's bridge lets go of an event's bytes once its listeners have run.
        if (typeof batch.packed !== 'string') batch.packed.fill(0x2c);
      }
      page.bridge.last('scan').resolve({ rows: [], total: c.rows.length, cancelled: false, other_types: 0, rows_sent: c.rows.length });
      await settle();
      const table = page.state().rows;
      const got = Array.from({ length: table.length }, (_, i) => JSON.parse(JSON.stringify(table.row(i))));
      assert.deepEqual(got, c.rows, `${c.name}, ${form}`);
      assert.deepEqual(sortedRows(got, 'file', 1), sortedRows(c.rows, 'file', 1), `${c.name}, ${form}`);
    }
  }
});

test('a packed batch that does not read as one is dropped, and the check says rows are missing', async () => {
  const good = packed([row('ok', 'a'), row('ok', 'b')]);
  const cases = [
    { name: 'a name longer than the batch', packed: '0,1,5,0,99,abc' },
    { name: 'a text that is not in the table', packed: '7,1,5,0,1,a' },
    { name: 'a record cut short', packed: '0,1,5' },
    { name: 'more shared than the name before has', packed: '0,1,5,0,1,a0,1,5,2,1,b', rows: 2 },
    { name: 'a name shared with no name before it', packed: '0,1,5,1,1,a' },
    { name: 'a letter for a number', packed: '0,x,5,0,1,a' },
  ];
  // As bytes, a name must also be the UTF-8 of as many units as its record says.
  const bytes = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? Array.from(new TextEncoder().encode(p)) : p)));
  cases.push(
    ...cases.map((c) => ({ ...c, name: `${c.name}, as bytes`, packed: new TextEncoder().encode(c.packed) })),
    { name: 'a name of fewer units than its record says', packed: bytes('0,1,5,0,3,\u00e9a') },
    { name: 'a sequence cut short at the end', packed: bytes('0,1,5,0,1,', [0xe6, 0x97]) },
    { name: 'a continuation byte that begins a unit', packed: bytes('0,1,5,0,1,', [0x80]) },
    { name: 'a lead byte without its continuation', packed: bytes('0,1,5,0,2,', [0xc3, 0x41]) },
    { name: 'an overlong form', packed: bytes('0,1,5,0,1,', [0xc0, 0xaf]) },
    { name: 'a surrogate in UTF-8', packed: bytes('0,1,5,0,1,', [0xed, 0xa0, 0x80]) },
    { name: 'beyond U+10FFFF', packed: bytes('0,1,5,0,2,', [0xf4, 0x90, 0x80, 0x80]) },
    { name: 'a pair of units where the record has room for one', packed: bytes('0,1,5,0,1,', [0xf0, 0x9f, 0x98, 0x80]) },
  );
  for (const c of cases) {
    const page = await checkingPage();
    const total = 2 + (c.rows ?? 1);
    page.bridge.emit('scan-progress', { done: 2, total, ...good });
    page.bridge.emit('scan-progress', { done: total, total, texts: good.texts, packed: c.packed, findings: [] });
    page.bridge.last('scan').resolve({ rows: [], total, cancelled: false, other_types: 0, rows_sent: total });
    await settle();
    assert.deepEqual(page.status(), { kind: 'error', text: 'Some rows of the check did not reach the window; please check again.' }, c.name);
  }
});

test('a result that names the rows the events sent adds only the others', async () => {
  const cases = [
    { name: 'all sent', sent: 3, rest: [], want: { kind: 'ok', text: '3 files in list' }, rows: 3 },
    { name: 'the last after the events', sent: 3, rest: [row('ok', 'd')], want: { kind: 'ok', text: '4 files in list' }, rows: 4 },
    { name: 'an event missing', sent: 5, rest: [], rows: 0,
      want: { kind: 'error', text: 'Some rows of the check did not reach the window; please check again.' } },
  ];
  for (const c of cases) {
    const page = await checkingPage();
    page.bridge.emit('scan-progress', { done: 3, total: 4, rows: [row('ok', 'a'), row('ok', 'b'), row('ok', 'c')] });
    page.bridge.last('scan').resolve({ rows: c.rest, total: c.rows, cancelled: false, other_types: 0, rows_sent: c.sent });
    await settle();
    assert.deepEqual(page.status(), c.want, c.name);
    assert.equal(page.state().rows.length, c.rows, c.name);
  }
});

test('the list is one tab stop whose current row the keys move, open and show', async () => {
  const page = await checkingPage({ show_in_folder: null });
  const rows = many(200);
  rows[0] = row('suspicious', 'f0.xktc', { details: [{ location: '', code: 'sfx-stub', sentence: 'In front.' }] });
  page.bridge.last('scan').resolve({ rows, total: 200, cancelled: false, other_types: 0 });
  await settle();
  const table = page.$('results-table');
  assert.equal(table.getAttribute('role'), 'grid');
  assert.equal(table.tabIndex, 0);
  assert.ok(page.bodyRows().every((tr) => tr.querySelector('.fc-reveal') === null || tr.querySelector('.fc-reveal').tabIndex === -1),
    'the rows\u2019 buttons are no tab stops of their own');
  table.focus();
  const current = () => {
    const tr = page.doc.getElementById(table.getAttribute('aria-activedescendant'));
    return tr ? Number(tr.getAttribute('aria-rowindex')) - 2 : null;
  };
  const moves = [
    ['End', 199], ['ArrowUp', 198], ['Home', 0], ['PageDown', 11], ['ArrowDown', 12], ['PageUp', 1], ['ArrowUp', 0], ['ArrowUp', 0],
  ];
  for (const [key, want] of moves) {
    page.key(table, key);
    assert.equal(current(), want, key);
  }
  page.key(table, 'End');
  assert.ok(page.$('table-scroll').scrollTop > 0, 'End scrolls the last row into view');
  page.key(table, 'Home');
  assert.equal(page.$('table-scroll').scrollTop, 0);
  page.key(table, 'Enter');
  assert.equal(page.$('details-panel').hidden, false, 'Enter opens the findings of the current row');
  page.key(table, 'Enter', { ctrlKey: true });
  await settle();
  assert.equal(page.bridge.last('show_in_folder').args.file, 'f0.xktc', 'Ctrl+Enter shows its file');
});

test('a message of another action gives way to the list\u2019s status after a few seconds', async () => {
  const copied = [];
  const page = await openPage({ clipboard: { writeText: async (t) => copied.push(t) } });
  await settle();
  page.click('copy');
  await settle();
  assert.deepEqual(page.status(), { kind: 'ok', text: 'Command copied' });
  page.advance(5999);
  assert.equal(page.status().text, 'Command copied');
  page.advance(1);
  assert.deepEqual(page.status(), { kind: 'ok', text: '0 files in list' });
});

test('a long name loses its middle, and its end with the extension stays', () => {
  const cases = [
    ['short.xktc', null],
    ['batch/unpacks_outside_of_the_folder.xktc', { head: 'batch/unpacks_outside_of_th', tail: 'e_folder.xktc' }],
    ['a/very/long/folder/name/without/any/extension', { head: 'a/very/long/folder/name/witho', tail: 'ut/any/extension'.slice(-12) }],
  ];
  for (const [name, want] of cases) {
    const cut = middleCut(name);
    if (want === null) assert.equal(cut, null, name);
    else {
      assert.equal(cut.head + cut.tail, name, name);
      assert.ok(cut.tail.endsWith(name.slice(name.lastIndexOf('.') > 0 ? name.lastIndexOf('.') : -4)), name);
      assert.ok(cut.tail.length >= 12, name);
    }
  }
});

// Names live as code units in one buffer that the table keeps from check to check: one byte a
// unit until a unit beyond Latin-1 comes, then two; cleared or cut, the buffer is written again.
test('names held as code units come back as they were given and sort as texts do', () => {
  const cases = [
    { name: 'plain and Latin-1', files: ['b', 'é.xktc', 'A10', 'a9', 'Ä'] },
    { name: 'beyond Latin-1 after the first rows', files: ['a2', 'a10', '日本.xktc', 'z', 'ß'] },
    { name: 'surrogate pairs against high units', files: ['\u{1F600}', '\uFF5E', 'x\uD800', 'x', '\uE000'] },
    { name: 'an empty name and a long one', files: ['', 'n'.repeat(20000) + '1', 'n'.repeat(20000) + '02'] },
    { name: 'a run of more digits than a byte counts', files: ['a' + '7'.repeat(256), 'a' + '7'.repeat(255) + '8', 'a8'] },
    { name: 'capitals without digits', files: ['B.XKTC', 'a.xktc', 'A.xktc'] },
  ];
  const table = new RowTable();
  for (const c of cases) {
    table.clear();
    for (const file of ['left', 'over', 'from', 'before']) table.push(row('ok', file));
    table.truncate(1);
    for (const file of c.files) table.push(row('ok', file));
    const got = Array.from({ length: table.length }, (_, i) => table.file(i));
    assert.deepEqual(got, ['left', ...c.files], c.name);
    const rows = c.files.map((file) => row('ok', file));
    const want = [...c.files].sort((a, b) => naturalCompare(a, b));
    assert.deepEqual(sortedRows(rows, 'file', 1).map((r) => r.file), want, c.name);
  }
});

test('rows held in columns give back the rows they were given, in the same sort', () => {
  const rows = [
    row('ok', 'b10', { size_bytes: null }),
    row('unreadable', 'b2', { details: [{ location: 'x', code: 'c', sentence: 's' }], details_left_out: 3 }),
    row('suspicious', 'a', { file_type: 'KTL' }),
  ];
  const table = new RowTable();
  for (const r of rows) table.push(r);
  assert.deepEqual(JSON.parse(JSON.stringify([0, 1, 2].map((i) => table.row(i)))), rows);
  assert.equal(table.replace([rows[0], row('ok', 'other')]), 1, 'only the rows that still agree are kept');
  assert.equal(table.length, 2);
  assert.deepEqual(table.counts, [0, 0, 0, 2]);
  assert.deepEqual(sortedRows(rows, 'type', 1).map((r) => r.file), ['a', 'b2', 'b10']);
});
