import test from 'node:test';
import assert from 'node:assert/strict';
import { commandFor, quoteArg, shellNote } from '../../ui/command.js';

const folder = (path, more = {}) => ({ mode: 'folder', path, include: '*.*', exclude: '', recursive: true, ...more });
const file = (path, more = {}) => ({ mode: 'file', path, include: '*.*', exclude: '', recursive: true, ...more });

test('quoteArg leaves plain values bare and quotes the rest for both shells', () => {
  const cases = [
    ['D:\\Data\\Batch_2026-11', 'D:\\Data\\Batch_2026-11'],
    ['D:\\Données\\Läufe', 'D:\\Données\\Läufe'],
    ['/home/me/data~1', '/home/me/data~1'],
    ['D:\\My Data', '"D:\\My Data"'],
    ['D:\\My Data\\', '"D:\\My Data\\\\"'],
    ['D:\\My Data\\\\', '"D:\\My Data\\\\\\\\"'],
    ['*.xktc;*.xktt', '"*.xktc;*.xktt"'],
    ['%TEMP%\\*', '"%TEMP%\\*"'],
    ["D:\\it's", '"D:\\it\'s"'],
    ['a&b|c', '"a&b|c"'],
    ['D:\\a$\\', "'D:\\a$'"],
    ["D:\\it's$", "'D:\\it''s$'"],
    ['D:\\\u2018q\u2019\u201a\u201b`', "'D:\\\u2018\u2018q\u2019\u2019\u201a\u201a\u201b\u201b`'"],
    ['', '""'],
  ];
  for (const [value, want] of cases) assert.equal(quoteArg(value), want, value);
});

// A double quote or a line break would end cmd's quoting, and the rest of the
// value would run as commands of its own when the line is pasted.
test('quoteArg keeps values that would break out of double quotes inside single quotes', () => {
  const cases = [
    ['x" & calc & "', "'x\" & calc & \"'"],
    ['x\u201d; calc; \u201c', "'x\u201d; calc; \u201c'"],
    ['D:\\a\nrmdir D:\\', "'D:\\a\nrmdir D:'"],
  ];
  for (const [value, want] of cases) {
    assert.equal(quoteArg(value), want, JSON.stringify(value));
    assert.equal(shellNote(folder(value)), 'PowerShell only', JSON.stringify(value));
  }
});

test('shellNote names the one shell the command works in', () => {
  const cases = [
    { req: folder(''), want: '' },
    { req: folder('D:\\Data', { exclude: 'backup\\*' }), want: '' },
    { req: folder('D:\\a$\\'), want: 'PowerShell only' },
    { req: folder('D:\\Data', { include: 'a`b' }), want: 'PowerShell only' },
    { req: folder('D:\\Data', { exclude: '%TEMP%\\*' }), want: 'PowerShell only: cmd.exe would expand %\u2026%' },
    { req: folder('D:\\100%'), want: '' },
    { req: folder('D:\\%%'), want: '' },
    { req: folder('D:\\%a%$', { exclude: '%TEMP%' }), want: 'PowerShell only' },
    { req: file('D:\\x.ktl', { exclude: '$x', include: '%TEMP%' }), want: '' },
    { req: file('D:\\%USERPROFILE%\\x.ktl'), want: 'PowerShell only: cmd.exe would expand %\u2026%' },
  ];
  for (const c of cases) assert.equal(shellNote(c.req), c.want, JSON.stringify(c.req));
});

test('commandFor writes the command line that does the same check', () => {
  const cases = [
    { req: folder(''), want: 'kestrix folder <path> -r' },
    { req: folder('D:\\Data', { recursive: false }), want: 'kestrix folder D:\\Data' },
    { req: folder('D:\\Data', { recursive: false, include: '*.xktc;*.xktt' }), want: 'kestrix folder D:\\Data -i "*.xktc;*.xktt"' },
    { req: folder('D:\\Data', { include: '' }), want: 'kestrix folder D:\\Data -r' },
    { req: folder('D:\\My Data\\'), want: 'kestrix folder "D:\\My Data\\\\" -r' },
    { req: folder('D:\\a$\\'), want: "kestrix folder 'D:\\a$' -r" },
    { req: folder("D:\\it's$"), want: "kestrix folder 'D:\\it''s$' -r" },
    { req: folder('D:\\Data', { exclude: '%TEMP%\\*' }), want: 'kestrix folder D:\\Data -r -x "%TEMP%\\*"' },
    { req: folder('D:\\Data', { include: 'a.xktc', exclude: 'old' }), want: 'kestrix folder D:\\Data -r -i a.xktc -x old' },
    { req: file(''), want: 'kestrix file <path>' },
    { req: file('D:\\Projects\\housing.ktl', { exclude: '$x', include: '*.xktc' }), want: 'kestrix file D:\\Projects\\housing.ktl' },
  ];
  for (const c of cases) assert.equal(commandFor(c.req), c.want, JSON.stringify(c.req));
});
