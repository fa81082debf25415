// Paths from outside the page: a drop on the window, a start on paths, a second start.
import test from 'node:test';
import assert from 'node:assert/strict';
import { NOT_LOCAL, openPlan } from '../../ui/drop.js';
import { openPage, settle } from './support/fake_page.js';

const plain = (value) => JSON.parse(JSON.stringify(value));
const result = (rows, more = {}) => ({ rows, total: rows.length, cancelled: false, other_types: 0, ...more });

test('an open event asks for one folder or one file, or says why it checks nothing', () => {
  const cases = [
    { name: 'a folder', event: { items: [{ path: '/data/batch', folder: true }], refused: null }, want: { mode: 'folder', path: '/data/batch' } },
    { name: 'a file', event: { items: [{ path: '/data/a.xktc', folder: false }], refused: null }, want: { mode: 'file', path: '/data/a.xktc' } },
    { name: 'a refusal of the window', event: { items: [], refused: 'no' }, want: { refused: 'no' } },
    {
      name: 'several paths',
      event: { items: [{ path: '/a', folder: true }, { path: '/b.xktc', folder: false }, { path: '/c', folder: true }] },
      want: { refused: 'The window checks one folder or one file at a time; 3 were given.' },
    },
    { name: 'nothing usable', event: { items: [{ path: '' }, null] }, want: { refused: NOT_LOCAL } },
    { name: 'no event at all', event: null, want: { refused: NOT_LOCAL } },
  ];
  for (const c of cases) assert.deepEqual(openPlan(c.event), c.want, c.name);
});

test('an opened folder or file is checked at once in its mode', async () => {
  const page = await openPage({ answers: { version: 'v', scan: result([]) } });
  await settle();
  page.bridge.emit('open-paths', { items: [{ path: '/data/batch', folder: true }], refused: null });
  await settle();
  assert.deepEqual(plain(page.bridge.last('scan').args.req), {
    mode: 'folder', path: '/data/batch', include: '*.*', exclude: '', recursive: true,
  });
  page.bridge.emit('open-paths', { items: [{ path: '/data/x.ktl', folder: false }], refused: null });
  await settle();
  assert.equal(page.state().mode, 'file');
  assert.ok(page.$('tab-file').classList.contains('active') && !page.$('frame-file').hidden);
  assert.equal(page.$('fc-file').value, '/data/x.ktl');
  assert.equal(page.bridge.last('scan').args.req.mode, 'file');
  assert.equal(page.bridge.last('scan').args.req.path, '/data/x.ktl');
  assert.match(page.$('command').value, /^kestrix file /);
});

test('an open while a check runs cancels that check first, then checks the new path', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: '/data', cancel_scan: null } });
  await settle();
  page.click('check-folder');
  await settle();
  page.bridge.emit('open-paths', { items: [{ path: '/mail/a.xktc', folder: false }], refused: null });
  await settle();
  assert.equal(page.bridge.count('cancel_scan'), 1);
  assert.equal(page.bridge.count('scan'), 1, 'the new check waits for the old one to end');
  page.bridge.last('scan').resolve({ rows: [], total: null, cancelled: true, other_types: 0 });
  await settle();
  await settle();
  assert.equal(page.bridge.count('scan'), 2);
  assert.deepEqual(plain(page.bridge.last('scan').args.req).path, '/mail/a.xktc');
  assert.ok(page.state().busy);
});

test('a refused drop says why and changes nothing else', async () => {
  const page = await openPage({ answers: { version: 'v', pick_folder: '/data', scan: result([{ status: 'ok', file: 'a.xktc', file_type: 'XKTC', size_bytes: 1 }]) } });
  await settle();
  page.click('check-folder');
  await settle();
  page.bridge.emit('open-paths', { items: [], refused: NOT_LOCAL });
  await settle();
  assert.deepEqual(page.status(), { kind: 'error', text: NOT_LOCAL });
  assert.equal(page.bridge.count('scan'), 1);
  assert.equal(page.state().rows.length, 1);
  assert.equal(page.$('fc-folder').value, '/data');
});

test('while something is dragged over the window a frame says what a drop does', async () => {
  const page = await openPage();
  await settle();
  const frame = page.$('fc-drop');
  assert.ok(frame.hidden);
  page.bridge.emit('drop-hover', { over: true, files: true });
  assert.ok(!frame.hidden && !frame.classList.contains('fc-drop-refused'));
  assert.equal(page.$('fc-drop-text').textContent, 'Drop a folder or a file to check it');
  page.bridge.emit('drop-hover', { over: false, files: false });
  assert.ok(frame.hidden);
  page.bridge.emit('drop-hover', { over: true, files: false });
  assert.ok(frame.classList.contains('fc-drop-refused'));
  assert.equal(page.$('fc-drop-text').textContent, NOT_LOCAL);
});
