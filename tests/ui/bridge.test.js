import test from 'node:test';
import assert from 'node:assert/strict';
import { bridge, errorText, parsedObject, platform } from '../../ui/bridge.js';

test('parsedObject parses JSON text and passes other values through', () => {
  const result = { rows: [], total: 0 };
  assert.equal(parsedObject(result), result);
  assert.deepEqual(parsedObject('{"done":1,"total":2}'), { done: 1, total: 2 });
  assert.equal(parsedObject('not json'), null);
  assert.equal(parsedObject(undefined), undefined);
});

test('errorText shows a rejection as the text it carries', () => {
  const cases = [
    ['Path not found or not readable: /x', 'Path not found or not readable: /x'],
    [new Error('gone'), 'gone'],
    [{ message: 'from elsewhere' }, 'from elsewhere'],
    [42, '42'],
    [undefined, 'undefined'],
  ];
  for (const [error, want] of cases) assert.equal(errorText(error), want, want);
});

test('the bridge and its platform come from the global the window injects', (t) => {
  t.after(() => delete globalThis.kestrix);
  const cases = [
    { injected: undefined, connected: false, platform: 'windows' },
    { injected: { listen() {} }, connected: false, platform: 'windows' },
    { injected: { invoke() {} }, connected: true, platform: 'windows' },
    { injected: { invoke() {}, platform: 'posix' }, connected: true, platform: 'posix' },
    { injected: { invoke() {}, platform: 'amiga' }, connected: true, platform: 'windows' },
  ];
  for (const c of cases) {
    globalThis.kestrix = c.injected;
    assert.equal(bridge() !== null, c.connected, JSON.stringify(c.injected));
    assert.equal(platform(), c.platform, JSON.stringify(c.injected));
  }
});
