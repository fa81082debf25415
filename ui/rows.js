// The list's rules: how its rows are held, their order and the slice of them that is drawn.

import { codePointOrderUnit, compareKeys, naturalKey, writeNaturalKey } from './natural_order.js';
import { SEVERITY } from './texts.js';

export const ROW_HEIGHT = 32;
export const OVERSCAN = 20;

export const SORT_KEYS = {
  status: { field: 'status', natural: false },
  file: { field: 'file', natural: true },
  type: { field: 'file_type', natural: true },
  size: { field: 'size_bytes', natural: false },
};

// Statuses by severity, the index a row keeps of its status.
const STATUS_OF_SEVERITY = Object.keys(SEVERITY).sort((a, b) => SEVERITY[a] - SEVERITY[b]);
const NO_SIZE = -1;
const FIRST_CAPACITY = 1024;

function grown(array, capacity) {
  const bigger = new array.constructor(capacity);
  bigger.set(array);
  return bigger;
}

// What a row carries besides its four columns (its findings); only rows with findings have it.
function extrasOf(row) {
  if (!Array.isArray(row.details) || row.details.length === 0) return null;
  const extras = { details: row.details };
  if (row.details_left_out !== undefined) extras.details_left_out = row.details_left_out;
  if (row.left_out_at_least !== undefined) extras.left_out_at_least = row.left_out_at_least;
  return extras;
}

// The names and their sort keys as code units, one after the other in one buffer that the
// table keeps from check to check. A text per name would cost the page its own object and
// header, and a large check's names would wait as garbage, all of them, until the script
// heap is next collected in full: every further check would then hold two lists at once.
class UnitStore {
  constructor() {
    this.units = new Uint8Array(FIRST_CAPACITY * 32);
    this.used = 0;
  }

  room(length) {
    const end = this.used + length;
    if (end > this.units.length) this.units = grown(this.units, Math.max(end, 2 * this.units.length));
  }

  widen() {
    const wide = new Uint16Array(this.units.length);
    wide.set(this.units);
    this.units = wide;
  }

  // Answers where the natural key of `text` (from `from` to `to`, see writeNaturalKey) starts;
  // `used` is where it ends.
  addKey(text, from = 0, to = text.length, asciiLower = false) {
    const at = this.used;
    this.room(3 * (to - from));
    let end = writeNaturalKey(text, this.units, at, from, to, asciiLower);
    if (end < 0) {
      this.widen();
      end = writeNaturalKey(text, this.units, at, from, to, asciiLower);
    }
    this.used = end;
    return at;
  }

  // Answers where `text` from `from` to `to` starts; its end is the answer plus its length.
  add(text, from = 0, to = text.length) {
    const at = this.used;
    this.room(to - from);
    let units = this.units;
    for (let k = from; k < to; k += 1) {
      const u = text.charCodeAt(k);
      // Names beyond Latin-1 are rare: units take one byte each until the first one comes.
      if (u > 0xff && units instanceof Uint8Array) {
        this.widen();
        units = this.units;
      }
      units[at + k - from] = u;
    }
    this.used = at + to - from;
    return at;
  }

  text(at, end) {
    let out = '';
    for (let k = at; k < end; k += UNITS_PER_CALL) {
      out += String.fromCharCode.apply(null, this.units.subarray(k, Math.min(end, k + UNITS_PER_CALL)));
    }
    return out;
  }

  // Plain code-unit order of two stretches, as a sort key wants it.
  compare(a, aEnd, b, bEnd) {
    const units = this.units;
    const n = Math.min(aEnd - a, bEnd - b);
    for (let k = 0; k < n; k += 1) {
      const d = units[a + k] - units[b + k];
      if (d !== 0) return d < 0 ? -1 : 1;
    }
    return aEnd - a < bEnd - b ? -1 : aEnd - a > bEnd - b ? 1 : 0;
  }

  // Code-point order of two stretches of UTF-16.
  compareCodePoints(a, aEnd, b, bEnd) {
    const units = this.units;
    const n = Math.min(aEnd - a, bEnd - b);
    for (let k = 0; k < n; k += 1) {
      const x = units[a + k];
      const y = units[b + k];
      if (x !== y) return codePointOrderUnit(x) < codePointOrderUnit(y) ? -1 : 1;
    }
    return aEnd - a < bEnd - b ? -1 : aEnd - a > bEnd - b ? 1 : 0;
  }
}

// The units that naturalKey changes: digits, and those from U+D800 up.
const KEY_DIFFERS = /[0-9\uD800-\uFFFF]/;

// String.fromCharCode takes its units as arguments, of which an engine allows only so many.
const UNITS_PER_CALL = 8192;

// The checked rows in columns: numbers in typed arrays, the names and their sort keys in one
// buffer of code units, the few types once each. A large folder gives hundreds of thousands of
// rows, and an object per row would cost the page several times what the rows themselves hold.
export class RowTable {
  constructor() {
    this.clear();
  }

  // The columns keep their room: the next check is likely to fill as much again.
  clear() {
    this.length = 0;
    if (this.severity === undefined) {
      this.severity = new Uint8Array(FIRST_CAPACITY);
      this.size = new Float64Array(FIRST_CAPACITY);
      this.typeId = new Uint32Array(FIRST_CAPACITY);
      // Where row i's name and key lie in the store; a key that is the name itself shares it.
      this.nameAt = new Uint32Array(FIRST_CAPACITY);
      this.nameEnd = new Uint32Array(FIRST_CAPACITY);
      this.keyAt = new Uint32Array(FIRST_CAPACITY);
      this.keyEnd = new Uint32Array(FIRST_CAPACITY);
      this.store = new UnitStore();
    }
    this.store.used = 0;
    this.types = [];
    this.typeKeys = [];
    this.typeIds = new Map();
    this.extras = new Map();
    this.counts = [0, 0, 0, 0];
  }

  push(row) {
    const file = String(row.file ?? '');
    const i = this.pushNumbers(row.status, row.size_bytes, this.typeIdOf(String(row.file_type ?? '')));
    const at = this.store.add(file);
    this.nameAt[i] = at;
    this.nameEnd[i] = at + file.length;
    // Most names need a key of their own (their numbers); one without digits, capitals or
    // units that move is its own key. The key is written as units, never made as a text.
    const lowered = file.toLowerCase();
    if (lowered === file && !KEY_DIFFERS.test(file)) {
      this.keyAt[i] = at;
      this.keyEnd[i] = at + file.length;
    } else {
      this.keyAt[i] = this.store.addKey(lowered);
      this.keyEnd[i] = this.store.used;
    }
    this.pushExtras(i, row);
  }

  // A row whose name is `text` from `from` to `to`, as packed rows give it: no text is made
  // for a name that is plain ASCII, which most are.
  pushPacked(status, size, typeId, text, from, to, findings) {
    const i = this.pushNumbers(status, size, typeId);
    const at = this.store.add(text, from, to);
    this.nameAt[i] = at;
    this.nameEnd[i] = at + to - from;
    let ascii = true;
    let plain = true;
    for (let k = from; k < to && ascii; k += 1) {
      const u = text.charCodeAt(k);
      if (u > 0x7f) ascii = false;
      else if ((u >= 0x41 && u <= 0x5a) || (u >= 0x30 && u <= 0x39)) plain = false;
    }
    if (ascii && plain) {
      this.keyAt[i] = at;
      this.keyEnd[i] = at + to - from;
    } else {
      this.keyAt[i] = ascii ? this.store.addKey(text, from, to, true) : this.store.addKey(text.slice(from, to).toLowerCase());
      this.keyEnd[i] = this.store.used;
    }
    if (findings !== undefined) this.pushExtras(i, findings);
  }

  pushNumbers(status, size, typeId) {
    const i = this.length;
    if (i === this.severity.length) {
      for (const column of ['severity', 'size', 'typeId', 'nameAt', 'nameEnd', 'keyAt', 'keyEnd']) {
        this[column] = grown(this[column], 2 * i);
      }
    }
    const severity = SEVERITY[status] ?? SEVERITY.unreadable;
    this.severity[i] = severity;
    this.counts[severity] += 1;
    this.size[i] = typeof size === 'number' ? size : NO_SIZE;
    this.typeId[i] = typeId;
    this.length = i + 1;
    return i;
  }

  pushExtras(i, row) {
    const extras = extrasOf(row);
    if (extras !== null) this.extras.set(i, extras);
  }

  typeIdOf(type) {
    let id = this.typeIds.get(type);
    if (id === undefined) {
      id = this.types.length;
      this.types.push(type);
      this.typeKeys.push(naturalKey(type.toLowerCase()));
      this.typeIds.set(type, id);
    }
    return id;
  }

  // Keeps the first `length` rows.
  truncate(length) {
    if (length >= this.length) return;
    for (let i = length; i < this.length; i += 1) {
      this.counts[this.severity[i]] -= 1;
      this.extras.delete(i);
    }
    // Rows are stored in their order, so what the kept ones use ends where the next one began.
    this.store.used = this.nameAt[length];
    this.length = length;
  }

  file(i) {
    return this.store.text(this.nameAt[i], this.nameEnd[i]);
  }

  // The natural order of the names of rows p and q; the unchanged names break a tie.
  compareFiles(p, q) {
    const store = this.store;
    const c = store.compare(this.keyAt[p], this.keyEnd[p], this.keyAt[q], this.keyEnd[q]);
    return c !== 0 ? c : store.compareCodePoints(this.nameAt[p], this.nameEnd[p], this.nameAt[q], this.nameEnd[q]);
  }

  // Whether row i holds what `row` says.
  holds(i, row) {
    if (this.file(i) !== row.file || this.status(i) !== row.status) return false;
    if (this.types[this.typeId[i]] !== row.file_type || this.sizeOf(i) !== (row.size_bytes ?? null)) return false;
    const mine = this.extras.get(i) ?? null;
    const theirs = extrasOf(row);
    return mine === null || theirs === null ? mine === theirs : JSON.stringify(mine) === JSON.stringify(theirs);
  }

  // Makes the table hold `rows`, keeping the rows it already has in that order; answers the
  // number kept, so that the order of those rows need not be made again.
  replace(rows) {
    let kept = 0;
    while (kept < this.length && kept < rows.length && this.holds(kept, rows[kept])) kept += 1;
    this.truncate(kept);
    for (let i = kept; i < rows.length; i += 1) this.push(rows[i]);
    return kept;
  }

  status(i) {
    return STATUS_OF_SEVERITY[this.severity[i]];
  }

  sizeOf(i) {
    return this.size[i] === NO_SIZE ? null : this.size[i];
  }

  countOf(status) {
    return this.counts[SEVERITY[status]];
  }

  hasDetails(i) {
    return this.extras.has(i);
  }

  // Row i as the backend sent it.
  row(i) {
    const row = { status: this.status(i), file: this.file(i), file_type: this.types[this.typeId[i]], size_bytes: this.sizeOf(i) };
    const extras = this.extras.get(i);
    return extras === undefined ? row : Object.assign(row, extras);
  }
}

// Rows as the backend packs them for a page that reads them in columns: a table of texts (the
// statuses and types) and one record per row, "status,type,size,units,name", with indices into
// the table, the size empty for none and the name's length in units; rows with findings also
// come whole, by their index in the batch. Read a part at a time: `batch` keeps its place.
const COMMA = 0x2c;
const ZERO = 0x30;

export function packedBatch(event) {
  if (typeof event.packed !== 'string' || !Array.isArray(event.texts)) return null;
  const findings = new Map();
  if (Array.isArray(event.findings)) for (const [k, row] of event.findings) findings.set(k, row);
  return { packed: event.packed, texts: event.texts, findings, typeIds: [], pos: 0, row: 0 };
}

// The number before the next comma, or null when there is none; -1 past the end.
function packedNumber(batch) {
  const text = batch.packed;
  let n = 0;
  let digits = 0;
  for (;;) {
    if (batch.pos >= text.length) return -1;
    const c = text.charCodeAt(batch.pos++);
    if (c === COMMA) break;
    if (c < ZERO || c > ZERO + 9) return -1;
    n = n * 10 + c - ZERO;
    digits += 1;
  }
  return digits === 0 ? null : n;
}

// Takes up to `limit` rows of `batch` into `table`; answers how many. A batch that does not
// read as one is dropped whole from there on: the check's count then tells the page so.
export function takePacked(table, batch, limit) {
  let taken = 0;
  const text = batch.packed;
  while (taken < limit && batch.pos < text.length) {
    const status = packedNumber(batch);
    const type = packedNumber(batch);
    const size = packedNumber(batch);
    const units = packedNumber(batch);
    const from = batch.pos;
    if (status === null || status < 0 || type === null || type < 0 || size === -1 || units === null || units < 0 ||
        from + units > text.length || batch.texts[status] === undefined || batch.texts[type] === undefined) {
      batch.pos = text.length;
      break;
    }
    let typeId = batch.typeIds[type];
    if (typeId === undefined) typeId = batch.typeIds[type] = table.typeIdOf(String(batch.texts[type]));
    batch.pos = from + units;
    table.pushPacked(batch.texts[status], size, typeId, text, from, batch.pos, batch.findings.get(batch.row));
    batch.row += 1;
    taken += 1;
  }
  return taken;
}

// The order of a sort key and direction over the rows of a table, as a comparison of two
// row indices: rows that compare equal are in ascending file order whatever the direction,
// and rows equal in every way keep the order they came in.
function comparison(table, key, dir) {
  const byFile = (p, q) => {
    const c = table.compareFiles(p, q);
    return c !== 0 ? c : p - q;
  };
  if (key === 'file') return (p, q) => dir * byFile(p, q);
  let value;
  if (key === 'status') value = (p, q) => table.severity[p] - table.severity[q];
  else if (key === 'size') value = (p, q) => table.size[p] - table.size[q];
  else {
    value = (p, q) => {
      const a = table.typeId[p];
      const b = table.typeId[q];
      return a === b ? 0 : compareKeys(table.typeKeys[a], table.typeKeys[b], table.types[a], table.types[b]);
    };
  }
  return (p, q) => {
    const c = value(p, q);
    return c !== 0 ? (c < 0 ? -dir : dir) : byFile(p, q);
  };
}

function listedFrom(table, start, severity) {
  const out = [];
  for (let i = start; i < table.length; i += 1) if (severity === null || table.severity[i] === severity) out.push(i);
  return out;
}

// Two sorted runs of row indices into one.
function merged(old, fresh, compare) {
  const out = new Int32Array(old.length + fresh.length);
  let i = 0;
  let j = 0;
  let k = 0;
  while (i < old.length && j < fresh.length) out[k++] = compare(fresh[j], old[i]) < 0 ? fresh[j++] : old[i++];
  while (i < old.length) out[k++] = old[i++];
  while (j < fresh.length) out[k++] = fresh[j++];
  return out;
}

// The display order of a table: the indices of its listed rows, filtered and sorted. While a
// check runs it is brought up to date again and again; rows that came since the last time
// are sorted on their own and merged in, so that each update costs little more than a pass.
export class ListOrder {
  constructor(table) {
    this.table = table;
    this.key = 'status';
    this.dir = 1;
    this.filter = null;
    this.view = new Int32Array(0);
    this.upTo = 0;
  }

  // The order must be made again from the start (another sort or filter, other rows).
  reset(keptRows = 0) {
    if (keptRows < this.upTo) {
      this.view = new Int32Array(0);
      this.upTo = 0;
    }
  }

  set(key, dir, filter) {
    if (key === this.key && dir === this.dir && filter === this.filter) return;
    this.key = key;
    this.dir = dir;
    this.filter = filter;
    this.reset();
  }

  update() {
    const table = this.table;
    if (this.upTo > table.length) this.reset();
    if (this.upTo === table.length) return this.view;
    const compare = comparison(table, this.key, this.dir);
    const severity = this.filter === null ? null : SEVERITY[this.filter];
    const fresh = Int32Array.from(listedFrom(table, this.upTo, severity)).sort(compare);
    this.view = this.view.length === 0 ? fresh : merged(this.view, fresh, compare);
    this.upTo = table.length;
    return this.view;
  }
}

// A sorted copy of rows given as objects (the export and the tests take rows that way).
export function sortedRows(rows, key, dir) {
  const table = new RowTable();
  for (const row of rows) table.push(row);
  const order = new ListOrder(table);
  order.set(key, dir, null);
  return Array.from(order.update(), (i) => rows[i]);
}

export function visibleRange(scrollTop, viewHeight, total) {
  const first = Math.max(0, Math.min(total, Math.floor(scrollTop / ROW_HEIGHT)) - OVERSCAN);
  const last = Math.min(total, Math.ceil((scrollTop + viewHeight) / ROW_HEIGHT) + OVERSCAN);
  // An overscrolled (negative) position must not give a slice that ends before it starts.
  return { first, last: Math.max(first, last) };
}
