// The findings of a row: their pure rules, and the panel as the page opens and closes it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { detailItems, detailsHeading, hasDetails } from '../../ui/details.js';
import { openPage, settle } from './support/fake_page.js';

const traversal = { location: 'data/inner.zip > ../evil.dll', code: 'name-traversal', sentence: 'Climbs out.' };
const wholeFile = { location: '', code: 'sfx-stub', sentence: 'Something in front.' };
const row = (status, file, more = {}) => ({ status, file, file_type: 'XKTC', size_bytes: 100, ...more });

test('only rows with findings have details to open', () => {
  assert.equal(hasDetails(row('ok', 'a.xktc')), false);
  assert.equal(hasDetails(row('ok', 'a.xktc', { details: [] })), false);
  assert.equal(hasDetails(row('suspicious', 'a.xktc', { details: [traversal] })), true);
});

test('the heading says what the list holds for the row', () => {
  assert.equal(detailsHeading(row('suspicious', 'b/a.xktc')), 'What was found in \u2068b/a.xktc\u2069');
  assert.equal(detailsHeading(row('unreadable', 'd.xktc')), 'Why this file could not be checked: \u2068d.xktc\u2069');
});

test('items keep the order and end with those the row left out', () => {
  const items = detailItems(row('suspicious', 'a.xktc', { details: [traversal, wholeFile], details_left_out: 12 }));
  assert.deepEqual(items, [traversal, wholeFile, { location: '', code: '', sentence: '\u2026 and 12 more findings' }]);
  assert.deepEqual(detailItems(row('ok', 'a.xktc')), []);
  const cut = detailItems(row('suspicious', 'a.xktc', { details: [traversal], details_left_out: 5000, left_out_at_least: true }));
  assert.equal(cut[1].sentence, '\u2026 and at least 5000 more findings');
});

const dataRows = (page) => page.bodyRows().filter((tr) => tr.hasAttribute('aria-rowindex'));

async function checkedPage(rows) {
  const scan = { rows, total: rows.length, cancelled: false, other_types: 0 };
  const page = await openPage({ answers: { version: 'v', pick_folder: 'D:\\Data', scan } });
  await settle();
  page.click('check-folder');
  await settle();
  return page;
}

test('a row with findings opens them by click or Enter, and closes again', async () => {
  const page = await checkedPage([
    row('suspicious', 'evil.xktc', { details: [traversal, wholeFile] }),
    row('ok', 'clean.xktc'),
  ]);
  const [evil, clean] = dataRows(page);
  assert.equal(evil.getAttribute('aria-expanded'), 'false');
  assert.equal(clean.getAttribute('aria-expanded'), null, 'a row without findings opens nothing');
  assert.ok(page.$('details-panel').hidden);

  page.click(evil);
  assert.equal(page.$('details-panel').hidden, false);
  assert.equal(page.$('details-title').textContent, 'What was found in \u2068evil.xktc\u2069');
  const items = page.$('details-list').children;
  assert.deepEqual(items.map((li) => li.textContent), [
    'name-traversaldata/inner.zip > ../evil.dllClimbs out.',
    'sfx-stubthe whole fileSomething in front.',
  ]);
  assert.equal(dataRows(page)[0].getAttribute('aria-expanded'), 'true');

  page.click(evil);
  assert.ok(page.$('details-panel').hidden, 'a second click closes');
  page.$('results-table').focus();
  page.key('results-table', 'Home');
  page.key('results-table', 'Enter');
  assert.equal(page.$('details-panel').hidden, false, 'Enter opens the current row');
  page.key(page.$('details-close'), 'Escape');
  assert.ok(page.$('details-panel').hidden);
  assert.equal(page.doc.activeElement, page.$('results-table'), 'the focus goes back to the list');
  assert.equal(page.$('results-table').getAttribute('aria-activedescendant'), dataRows(page)[0].id, 'on the same row');

  page.click(evil);
  page.click(clean);
  assert.equal(page.$('details-title').textContent, 'What was found in \u2068evil.xktc\u2069', 'the clean row changes nothing');
  page.click('details-close');
  assert.ok(page.$('details-panel').hidden);
});

test('a new check closes the findings of the last one', async () => {
  const page = await checkedPage([row('suspicious', 'evil.xktc', { details: [traversal] })]);
  page.click(dataRows(page)[0]);
  assert.equal(page.$('details-panel').hidden, false);
  page.click('check-folder');
  await settle();
  assert.ok(page.$('details-panel').hidden);
});
