// Names someone else chose, as the page shows them and as its checks and commands use them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { isolatedName, visibleText } from '../../ui/names.js';
import { openPage, settle } from './support/fake_page.js';

const RLO = '\u202e';

test('controls show as symbols and marks of bidirectional text by their codes', () => {
  const cases = [
    ['scan.xktc', 'scan.xktc'],
    ['sub\nA', 'sub\u240aA'],
    ['a\r\tb\u0000', 'a\u240d\u2409b\u2400'],
    ['del\u007f', 'del\u2421'],
    ['evil\u001b[2J\u0007', 'evil\u241b[2J\u2407'],
    ['c1\u0085\u009b', 'c1\u27e8U+0085\u27e9\u27e8U+009B\u27e9'],
    [`risk_${RLO}cod.xktc`, 'risk_\u27e8U+202E\u27e9cod.xktc'],
    ['a\u2066b\u2069\u200f\u061c\u2028', 'a\u27e8U+2066\u27e9b\u27e8U+2069\u27e9\u27e8U+200F\u27e9\u27e8U+061C\u27e9\u27e8U+2028\u27e9'],
    ['Prüfung_日本_\u05e9\u05dc\u05d5\u05dd.xktc', 'Prüfung_日本_\u05e9\u05dc\u05d5\u05dd.xktc'],
  ];
  for (const [name, want] of cases) {
    assert.equal(visibleText(name), want, JSON.stringify(name));
    assert.equal(isolatedName(name), '\u2068' + want + '\u2069', JSON.stringify(name));
  }
});

const hostile = `/data/sub\nA/risk_${RLO}cod.xktc`;
const rows = [
  { status: 'suspicious', file: `risk_${RLO}cod.xktc`, file_type: 'XKTC', size_bytes: 10, details: [{ location: 'a', code: 'name-traversal', sentence: 'S.' }] },
  { status: 'ok', file: 'two\nlines.xktc', file_type: 'XKTC', size_bytes: 10 },
];
const result = { rows, total: rows.length, cancelled: false, other_types: 0 };

async function pickedAndChecked(mode) {
  const page = await openPage({
    platform: 'posix',
    answers: { version: 'v', pick_folder: '/data/sub\nA', pick_file: hostile, scan: result },
    clipboard: { writeText: async (t) => page.copied.push(t) },
  });
  page.copied = [];
  await settle();
  if (mode === 'file') page.click('tab-file');
  page.click('check-' + mode);
  await settle();
  return page;
}

test('a picked path reaches the check exactly as the dialog gave it', async () => {
  for (const [mode, path] of [['folder', '/data/sub\nA'], ['file', hostile]]) {
    const page = await pickedAndChecked(mode);
    const field = page.$(mode === 'folder' ? 'fc-folder' : 'fc-file');
    assert.equal(field.value, visibleText(path), mode + ': the field shows the path with visible symbols');
    assert.equal(page.bridge.last('scan').args.req.path, path, mode);
    // Checked again without touching the field: still the picked path.
    page.click('check-' + mode);
    await settle();
    assert.equal(page.bridge.last('scan').args.req.path, path, mode + ', checked again');
    // A path typed over it is the user's own.
    page.input(mode === 'folder' ? 'fc-folder' : 'fc-file', '/typed');
    page.click('check-' + mode);
    await settle();
    assert.equal(page.bridge.last('scan').args.req.path, '/typed', mode + ', typed');
  }
});

test('the equivalent command quotes line breaks and marks as $\'\u2026\' and copies what it shows', async () => {
  const page = await pickedAndChecked('file');
  const want = "kestrix file '/data/sub'$'\\n''A/risk_'$'\\342\\200\\256''cod.xktc'";
  assert.equal(page.$('command').value, want);
  assert.equal(page.$('command').title, want);
  page.click('copy');
  await settle();
  assert.deepEqual(page.copied, [want]);
});

test('names in the list, tooltips, findings and status never hold a raw control or mark', async () => {
  const page = await pickedAndChecked('folder');
  const names = page.bodyRows().filter((tr) => tr.hasAttribute('aria-rowindex')).map((tr) => tr.children[1].children[0]);
  assert.deepEqual(names.map((el) => el.textContent), ['risk_\u27e8U+202E\u27e9cod.xktc', 'two\u240alines.xktc']);
  assert.deepEqual(names.map((el) => el.title), ['\u2068risk_\u27e8U+202E\u27e9cod.xktc\u2069', '\u2068two\u240alines.xktc\u2069']);
  page.click(names[0].parentNode.parentNode);
  await settle();
  assert.equal(page.$('details-title').textContent, 'What was found in \u2068risk_\u27e8U+202E\u27e9cod.xktc\u2069');
});

test('an error text that names a path shows its controls as symbols', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: '/x\u001b]0;t\u0007', scan: () => Promise.reject('Path not found: /x\u001b]0;t\u0007') } });
  await settle();
  page.click('check-folder');
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: 'Path not found: /x\u241b]0;t\u2407' });
});
