// The list's rules: the order of its rows and the slice of them that is drawn.

import { compareKeys, naturalKey } from './natural_order.js';
import { SEVERITY } from './texts.js';

export const ROW_HEIGHT = 32;
export const OVERSCAN = 20;

export const SORT_KEYS = {
  status: { field: 'status', natural: false },
  file: { field: 'file', natural: true },
  type: { field: 'file_type', natural: true },
  size: { field: 'size_bytes', natural: false },
};

function keyValue(row, key) {
  if (key === 'status') return SEVERITY[row.status];
  if (key === 'size') return row.size_bytes === null || row.size_bytes === undefined ? -1 : row.size_bytes;
  return row[SORT_KEYS[key].field];
}

// Rows never change once checked, so their keys are made once: while a check runs the
// list is re-sorted again and again, and each time only the new rows need keys.
const fileKeys = new WeakMap();
const textKeys = new Map();

function fileKeyOf(row) {
  let key = fileKeys.get(row);
  if (key === undefined) {
    key = naturalKey(row.file.toLowerCase());
    fileKeys.set(row, key);
  }
  return key;
}

// Types are few (one per extension); their keys are kept by text.
function textKeyOf(text) {
  let key = textKeys.get(text);
  if (key === undefined) {
    key = naturalKey(text.toLowerCase());
    if (textKeys.size < 10000) textKeys.set(text, key);
  }
  return key;
}

// A sorted copy; rows that compare equal stay in ascending file order whatever the direction.
export function sortedRows(rows, key, dir) {
  const natural = SORT_KEYS[key].natural;
  const items = rows.map((row, index) => {
    const value = keyValue(row, key);
    const fileKey = fileKeyOf(row);
    return {
      row,
      index,
      value,
      valueKey: natural ? (key === 'file' ? fileKey : textKeyOf(value)) : null,
      fileKey,
    };
  });
  items.sort((p, q) => {
    let c;
    if (natural) c = compareKeys(p.valueKey, q.valueKey, p.value, q.value);
    else c = p.value < q.value ? -1 : p.value > q.value ? 1 : 0;
    if (c !== 0) return dir * c;
    c = compareKeys(p.fileKey, q.fileKey, p.row.file, q.row.file);
    return c !== 0 ? c : p.index - q.index;
  });
  return items.map((item) => item.row);
}

export function visibleRange(scrollTop, viewHeight, total) {
  const first = Math.max(0, Math.min(total, Math.floor(scrollTop / ROW_HEIGHT)) - OVERSCAN);
  const last = Math.min(total, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  // An overscrolled (negative) position must not give a slice that ends before it starts.
  return { first, last: Math.max(first, last) };
}

export function statusCounts(rows) {
  const counts = { suspicious: 0, unreadable: 0, not_supported: 0, ok: 0 };
  for (const r of rows) if (Object.hasOwn(counts, r.status)) counts[r.status] += 1;
  return counts;
}
