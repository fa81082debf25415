import test from 'node:test';
import assert from 'node:assert/strict';
import { ListOrder, RowTable, packedBatch, sortedRows, takePacked, visibleRange } from '../../ui/rows.js';
import { formatSize } from '../../ui/texts.js';
import { packed, packedBytes } from './support/packed.js';

test('formatSize picks the unit and its rounding', () => {
  const cases = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1535, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [1024 ** 3 - 1, '1024.0 MB'],
    [1024 ** 3, '1.0 GB'],
    [5 * 1024 ** 4, '5120.0 GB'],
    [null, '\u2014'],
    [undefined, '\u2014'],
  ];
  for (const [bytes, want] of cases) assert.equal(formatSize(bytes), want, String(bytes));
});

const row = (status, file, size, type = 'XKTC') => ({ status, file, file_type: type, size_bytes: size });
const files = (rows) => rows.map((r) => r.file);

test('sortedRows by size puts missing sizes first ascending and last descending', () => {
  const rows = [row('ok', 'c', 10), row('ok', 'a', null), row('ok', 'b', 0), row('ok', 'd', 10)];
  assert.deepEqual(files(sortedRows(rows, 'size', 1)), ['a', 'b', 'c', 'd']);
  assert.deepEqual(files(sortedRows(rows, 'size', -1)), ['c', 'd', 'b', 'a']);
});

test('sortedRows keeps ties in ascending file order in both directions', () => {
  const rows = [row('ok', 'f10', 5), row('ok', 'F2', 5), row('ok', 'f2', 5), row('ok', 'f1', 5)];
  const want = ['f1', 'F2', 'f2', 'f10'];
  assert.deepEqual(files(sortedRows(rows, 'size', 1)), want);
  assert.deepEqual(files(sortedRows(rows, 'size', -1)), want);
  assert.deepEqual(files(sortedRows(rows, 'type', -1)), want);
});

test('sortedRows by status lists the worst first, and reversed the best first', () => {
  const rows = [row('ok', 'a', 1), row('not_supported', 'b', 1), row('suspicious', 'c', 1), row('unreadable', 'd', 1)];
  assert.deepEqual(files(sortedRows(rows, 'status', 1)), ['c', 'd', 'b', 'a']);
  assert.deepEqual(files(sortedRows(rows, 'status', -1)), ['a', 'b', 'd', 'c']);
});

test('sortedRows orders file and type columns naturally and leaves its input alone', () => {
  const rows = [row('ok', 'scan10.xktc', 1, 'XKTC'), row('ok', 'scan9.ktl', 1, 'KTL'), row('ok', 'Scan9.xktb', 1, '')];
  const before = files(rows);
  assert.deepEqual(files(sortedRows(rows, 'file', 1)), ['scan9.ktl', 'Scan9.xktb', 'scan10.xktc']);
  assert.deepEqual(files(sortedRows(rows, 'file', -1)), ['scan10.xktc', 'Scan9.xktb', 'scan9.ktl']);
  assert.deepEqual(files(sortedRows(rows, 'type', 1)), ['Scan9.xktb', 'scan9.ktl', 'scan10.xktc']);
  assert.deepEqual(files(rows), before);
});

test('an order brought up to date batch by batch is the order of all the rows at once', () => {
  const statuses = ['ok', 'suspicious', 'not_supported', 'unreadable'];
  // Names, sizes and statuses that come in no order, with ties in every column.
  const rows = Array.from({ length: 300 }, (_, i) =>
    row(statuses[(i * 7) % 4], `f${(i * 37) % 101}`, (i * 13) % 17 === 0 ? null : (i * 13) % 29, i % 3 ? 'XKTC' : 'KTL'));
  const cases = [
    { name: 'one row a batch', batches: [1] },
    { name: 'batches of uneven sizes', batches: [5, 1, 40, 2, 97] },
    { name: 'a first batch larger than the rest', batches: [250, 3] },
  ];
  for (const { name, batches } of cases) {
    for (const [key, dir, filter] of [['status', 1, null], ['file', -1, null], ['size', 1, 'ok'], ['type', -1, null]]) {
      const table = new RowTable();
      const order = new ListOrder(table);
      order.set(key, dir, filter);
      // Another check's order before, longer than this one's first batches.
      for (const r of rows) table.push(r);
      order.update();
      table.clear();
      order.reset();
      let at = 0;
      for (let b = 0; at < rows.length; b += 1) {
        const end = Math.min(rows.length, at + batches[b % batches.length]);
        for (; at < end; at += 1) table.push(rows[at]);
        const listed = rows.slice(0, at).filter((r) => filter === null || r.status === filter);
        const got = Array.from(order.update(), (i) => table.file(i));
        assert.deepEqual(got, files(sortedRows(listed, key, dir)), `${name}, ${key} ${dir} ${filter}, ${at} rows`);
      }
    }
  }
});

test('a table that expects a count keeps every row, also those beyond the count or the names\' room', () => {
  const cases = [
    { name: 'fewer rows than expected', expected: 5000, rows: 1500, long: 0 },
    { name: 'as many as expected, the later names longer', expected: 3000, rows: 3000, long: 2000 },
    { name: 'more than expected', expected: 1024, rows: 2600, long: 1100 },
  ];
  for (const { name, expected, rows, long } of cases) {
    const table = new RowTable();
    table.expect(expected);
    const made = Array.from({ length: rows }, (_, i) => row('ok', (i >= long && long > 0 ? 'deep/'.repeat(30) : '') + `f${i}`, i));
    made.forEach((r, i) => {
      table.push(r);
      if (i % 500 === 0) table.expect(expected);
    });
    assert.equal(table.length, rows, name);
    for (const i of [0, long, rows - 1]) assert.equal(table.file(i), made[i].file, `${name}, row ${i}`);
    assert.deepEqual(files(Array.from(new ListOrder(table).update(), (i) => made[i])), files(sortedRows(made, 'status', 1)), name);
  }
});

test('names read in packed order the same as names given whole, ASCII or not', () => {
  // Digit runs with and without leading zeros, capitals, prefixes, and names beyond ASCII
  // (whose keys are kept) among names in ASCII (whose keys are read from the name).
  const parts = ['a', 'B', 'a0', '00', '007', '7', '10', '9', 'z', '_', '.', '/', '\u00e9', '\u00c9', '\u4e2d', '\ud83d\ude00', '\uff21', ''];
  const names = [];
  for (let n = 0; n < 400; n += 1) {
    let name = '';
    for (let k = 0; k < 1 + (n % 5); k += 1) name += parts[(n * 7 + k * 13 + ((n * k) % 11)) % parts.length];
    names.push(name);
  }
  names.push('', '0', '00', 'a', 'A', 'a1', 'a01', 'a1b', 'a01b', 'a10', 'a9z', 'a9\u00e9', 'a\u00e9', '\u00e9');
  const rows = names.map((file) => row('ok', file, 1));
  // Packed as the backend packs them, each name after the one before it, as a text and as the
  // UTF-8 bytes that the window's events bring.
  for (const [form, pack] of [['text', packed], ['bytes', packedBytes]]) {
    const table = new RowTable();
    takePacked(table, packedBatch(pack(rows)), Infinity);
    assert.deepEqual(Array.from({ length: table.length }, (_, i) => table.file(i)), names, form);
    for (const dir of [1, -1]) {
      const order = new ListOrder(table);
      order.set('file', dir, null);
      const got = Array.from(order.update(), (i) => table.file(i));
      assert.deepEqual(got, files(sortedRows(rows, 'file', dir)), `${form}, direction ${dir}`);
    }
  }
});

test('visibleRange covers the view and twenty rows on either side', () => {
  const cases = [
    { name: 'top of 10,000 rows', args: [0, 400, 10000], want: { first: 0, last: 33 } },
    { name: 'row 100 of 10,000', args: [3200, 400, 10000], want: { first: 80, last: 133 } },
    { name: 'part of a row in view', args: [3220, 400, 10000], want: { first: 80, last: 134 } },
    { name: 'bottom of the list', args: [319600, 400, 10000], want: { first: 9967, last: 10000 } },
    { name: 'fewer rows than the view', args: [0, 400, 5], want: { first: 0, last: 5 } },
    { name: 'a position beyond the end', args: [1e6, 400, 10], want: { first: 0, last: 10 } },
    { name: 'an overscrolled negative position', args: [-2000, 400, 100], want: { first: 0, last: 0 } },
    { name: 'a list without height', args: [0, 0, 100], want: { first: 0, last: 20 } },
  ];
  for (const c of cases) assert.deepEqual(visibleRange(...c.args), c.want, c.name);
});
