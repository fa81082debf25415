// What the page holds between events. Everything is read through `state` and changed only
// through the functions below, which keep the list's display order (its cache) right: the
// order is made again only when the rows, the sort or the filter changed, and rows that
// arrive during a check are merged into it.

import { ListOrder, RowTable, packedBatch, takePacked } from './rows.js';

const table = new RowTable();
const order = new ListOrder(table);

const fields = {
  mode: 'folder',
  shown: null,
  notChecked: 0,
  checked: false,
  otherTypes: 0,
  checkedReq: null,
  busy: false,
  cancelling: false,
  renderTimer: null,
  // A row index of the table (not of the view): the row whose findings are open.
  opened: null,
  // A row index of the table: the list's current row for the keyboard, or null.
  current: null,
};

// Fields that nothing else depends on; set them with `setField`.
const PLAIN = new Set(Object.keys(fields));

let view = order.view;

export const state = {
  get rows() {
    return table;
  },
  // The display order as the list last drew it: row indices of `rows`.
  get view() {
    return view;
  },
  get sortKey() {
    return order.key;
  },
  get sortDir() {
    return order.dir;
  },
  get filter() {
    return order.filter;
  },
};
for (const name of PLAIN) Object.defineProperty(state, name, { get: () => fields[name], enumerable: true });
Object.freeze(state);

export function setField(name, value) {
  if (!PLAIN.has(name)) throw new Error('not a plain field of the page: ' + name);
  fields[name] = value;
}

// Brings the display order up to date with the rows, the sort and the filter; the slice
// drawn from the order before is no longer the list's.
export function refreshView() {
  view = order.update();
  fields.shown = null;
  return view;
}

// Rows of progress events wait here, batch by batch, until the page takes them into the
// table a part at a time, so that input is handled between the parts of a large batch.
const queue = [];
let queueAt = 0;

export function queueRows(rows) {
  if (rows.length > 0) queue.push(rows);
}

// Records that came as bytes wait in one buffer that the page keeps from check to check: the
// bytes an event brings are the bridge's, which lets go of them at once (see the window's
// bridge), so that no check leaves its events' buffers behind for the script heap to collect.
let inbox = new Uint8Array(64 * 1024);
let inboxUsed = 0;

function kept(bytes) {
  if (queue.length === 0) inboxUsed = 0;
  if (inboxUsed + bytes.length > inbox.length) {
    // Batches that wait keep the buffer before as long as they need it.
    inbox = new Uint8Array(Math.max(2 * inbox.length, inboxUsed + bytes.length));
    inboxUsed = 0;
  }
  const copy = inbox.subarray(inboxUsed, inboxUsed + bytes.length);
  copy.set(bytes);
  inboxUsed += bytes.length;
  return copy;
}

// The rows of an event in columns (see packedBatch); answers whether the event had them so.
export function queuePacked(event) {
  if (Number.isSafeInteger(event.total)) table.expect(event.total);
  const batch = packedBatch(event);
  if (batch === null) return false;
  if (batch.packed.length === 0) return true;
  if (typeof batch.packed !== 'string') batch.packed = kept(batch.packed);
  queue.push(batch);
  return true;
}

// Takes up to `limit` waiting rows into the table; answers whether rows still wait.
export function takeQueued(limit) {
  let taken = 0;
  while (queue.length > 0 && taken < limit) {
    const batch = queue[0];
    if (!Array.isArray(batch)) {
      taken += takePacked(table, batch, limit - taken);
      if (batch.pos >= batch.packed.length) queue.shift();
      continue;
    }
    const end = Math.min(batch.length, queueAt + limit - taken);
    for (let i = queueAt; i < end; i += 1) table.push(batch[i]);
    taken += end - queueAt;
    if (end === batch.length) {
      queue.shift();
      queueAt = 0;
    } else queueAt = end;
  }
  return queue.length > 0;
}

function dropQueued() {
  queue.length = 0;
  queueAt = 0;
}

// The rows of a check's result; those that the events brought already keep their place.
export function replaceRows(rows) {
  dropQueued();
  order.reset(table.replace(rows));
}

// The rows of a result that the events did not bring; answers false when the events did not
// bring the `sent` rows before them (then the list would not be the check's).
export function addLastRows(sent, rows) {
  takeQueued(Infinity);
  if (table.length !== sent) return false;
  for (const row of rows) table.push(row);
  return true;
}

export function clearRows() {
  dropQueued();
  table.clear();
  order.reset();
  fields.opened = null;
  fields.current = null;
}

export function setListSort(key, dir) {
  order.set(key, dir, order.filter);
}

export function setListFilter(status) {
  order.set(order.key, order.dir, status);
}

// Every row in the list's sort order, also those the filter leaves out (what an export writes).
export function exportOrder() {
  // The order is merged in place: the list must draw from what it now holds.
  if (order.filter === null) return refreshView();
  const all = new ListOrder(table);
  all.set(order.key, order.dir, null);
  return all.update();
}
