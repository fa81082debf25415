import test from 'node:test';
import assert from 'node:assert/strict';
import { cleanPath, listText, meaningOf, noFilesText, otherTypesText, resultText } from '../../ui/texts.js';

const rows = (n) => Array.from({ length: n }, (_, i) => ({ status: 'ok', file: `f${i}`, file_type: '', size_bytes: 1 }));
const page = (n, otherTypes = 0) => ({ rows: rows(n), otherTypes });

test('listText counts the listed files and the files of other types', () => {
  const cases = [
    [page(0), '0 files in list'],
    [page(1), '1 file in list'],
    [page(12, 3), '12 files in list, 3 files of other types'],
    [page(2, 1), '2 files in list, 1 file of another type'],
  ];
  for (const [state, want] of cases) assert.equal(listText(state), want);
  assert.equal(otherTypesText(0), '0 files of other types');
});

test('resultText tells a cancelled check from a finished one', () => {
  const cases = [
    { result: { cancelled: false, total: 4 }, state: page(4, 2), want: '4 files in list, 2 files of other types' },
    { result: { cancelled: true, total: null }, state: page(0), want: 'Cancelled while looking for files' },
    { result: { cancelled: true }, state: page(0), want: 'Cancelled while looking for files' },
    { result: { cancelled: true, total: 10 }, state: page(3), want: 'Cancelled: 3 of 10 files checked' },
    { result: { cancelled: true, total: 0 }, state: page(0), want: 'Cancelled: 0 of 0 files checked' },
  ];
  for (const c of cases) assert.equal(resultText(c.result, c.state), c.want, c.want);
});

test('noFilesText names the files of other types in brackets', () => {
  assert.equal(noFilesText(0), 'No NORLITH files found in the folder');
  assert.equal(noFilesText(5), 'No NORLITH files found in the folder (5 files of other types)');
  assert.equal(noFilesText(1), 'No NORLITH files found in the folder (1 file of another type)');
});

test('cleanPath drops blanks and the quotes of a copied path', () => {
  const cases = [
    ['', ''],
    ['   ', ''],
    ['"', '"'],
    ['""', ''],
    ['  "D:\\My Data\\x.ktl"  ', 'D:\\My Data\\x.ktl'],
    ['" D:\\Data "', 'D:\\Data'],
    ['"D:\\Data', '"D:\\Data'],
    ['D:\\"odd"', 'D:\\"odd"'],
  ];
  for (const [text, want] of cases) assert.equal(cleanPath(text), want, JSON.stringify(text));
});

test('meaningOf joins label and meaning into a sentence', () => {
  assert.equal(meaningOf('suspicious'), 'Potential risk detected: file may be unsafe.');
  assert.equal(meaningOf('ok'), 'Security check passed: no known vulnerabilities were found.');
});
