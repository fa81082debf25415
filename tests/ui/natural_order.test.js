// The page orders file names exactly as the scan driver orders its file list; the
// shared table of cases is read by the engine's tests as well.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { naturalCompare } from '../../ui/natural_order.js';
import { sortedRows } from '../../ui/rows.js';

const sharedTable = path.join(import.meta.dirname, '..', 'data', 'natural_order.json');

const row = (file) => ({ status: 'ok', file, file_type: '', size_bytes: 1 });

// The list sorts by keys made once per row; they must give the same order as the comparison.
function expectOrder(a, b, want) {
  assert.equal(naturalCompare(a, b), want, `${JSON.stringify(a)} vs ${JSON.stringify(b)}`);
  assert.equal(naturalCompare(b, a), -want || 0, `${JSON.stringify(b)} vs ${JSON.stringify(a)}`);
  if (want === 0) return;
  const first = want < 0 ? a : b;
  for (const pair of [[a, b], [b, a]]) {
    const sorted = sortedRows(pair.map(row), 'file', 1).map((r) => r.file);
    assert.equal(sorted[0], first, `sorting ${JSON.stringify(pair)}`);
  }
}

test('naturalCompare agrees with the shared table of the engine order', (t) => {
  if (!fs.existsSync(sharedTable)) {
    t.skip(`${sharedTable} is not there yet`);
    return;
  }
  const { pairs } = JSON.parse(fs.readFileSync(sharedTable, 'utf8'));
  assert.ok(Array.isArray(pairs) && pairs.length > 0, 'the table holds pairs');
  for (const { a, b, want } of pairs) expectOrder(a, b, want);
});

// Cases that depend on how JavaScript strings are stored (UTF-16) rather than on the order itself.
test('naturalCompare orders by code point, not by UTF-16 unit', () => {
  const cases = [
    // U+1F600 is stored as surrogates (0xD83D...), which sort below U+FFFD as units.
    { a: '\uFFFD', b: '\u{1F600}', want: -1 },
    { a: 'a\uE000', b: 'a\u{10000}', want: -1 },
    { a: '\u{1F600}1', b: '\u{1F600}01', want: 1 },
  ];
  for (const c of cases) expectOrder(c.a, c.b, c.want);
});

test('naturalCompare handles the orders a user sees most', () => {
  const cases = [
    { a: 'b2', b: 'b10', want: -1 },
    { a: 'a', b: 'a0', want: -1 },
    { a: 'x01', b: 'x1', want: -1 },
    { a: 'File1', b: 'file1', want: -1 },
    { a: 'sub', b: 'Sub\\a', want: -1 },
    { a: 'scan007', b: 'scan7', want: -1 },
    { a: 'é', b: 'f', want: 1 },
    { a: 'É', b: 'e', want: 1 },
    { a: 'file2.xktc', b: 'file10.xktc', want: -1 },
    { a: 'a00', b: 'a0', want: 1 },
    { a: 'a99999999999999999999', b: 'a100000000000000000000', want: -1 },
    { a: 'same', b: 'same', want: 0 },
    { a: '', b: '', want: 0 },
    { a: '', b: 'a', want: -1 },
    { a: 'a0', b: 'a/', want: 1 },
    { a: 'a9', b: 'a:', want: -1 },
    { a: 'a1b', b: 'a1', want: 1 },
    { a: 'a000', b: 'a0', want: 1 },
    { a: 'a0b', b: 'a00a', want: 1 },
  ];
  for (const c of cases) expectOrder(c.a, c.b, c.want);
});
