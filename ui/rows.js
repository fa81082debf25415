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
    // Where the units are expected to end (see RowTable.expect), or 0 when nobody knows.
    this.expectedEnd = 0;
  }

  room(length) {
    const end = this.used + length;
    if (end <= this.units.length) return;
    // Grown to what the check is expected to need, at once: each doubling on the way would
    // leave the buffer before it as garbage, as large as all the buffers before it together.
    const capacity = this.expectedEnd > end ? this.expectedEnd : Math.max(end, 2 * this.units.length);
    this.units = grown(this.units, capacity);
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

  // Answers where a name starts that repeats `shared` units from `prefixAt` and goes on with
  // `text` from `from` to `to`.
  addAfter(prefixAt, shared, text, from, to) {
    const at = this.used;
    this.room(shared + to - from);
    this.units.copyWithin(at, prefixAt, prefixAt + shared);
    this.used = at + shared;
    this.add(text, from, to);
    return at;
  }

  // The same with the rest of the name as `units` UTF-16 units of the UTF-8 in `bytes` from
  // `from`, written as units straight from the bytes; answers where those bytes end, or -1
  // when they are no such UTF-8 (nothing is added then).
  addAfterUtf8(prefixAt, shared, bytes, from, units) {
    const at = this.used;
    this.room(shared + units);
    this.units.copyWithin(at, prefixAt, prefixAt + shared);
    let out = this.units;
    let k = at + shared;
    const end = k + units;
    let p = from;
    while (k < end) {
      if (p >= bytes.length) return -1;
      let u = bytes[p++];
      if (u >= 0x80) {
        const more = u >= 0xf0 ? 3 : u >= 0xe0 ? 2 : u >= 0xc2 ? 1 : 0;
        if (more === 0 || u > 0xf4 || p + more > bytes.length) return -1;
        u &= 0x3f >> more;
        for (let m = 0; m < more; m += 1) {
          const c = bytes[p++];
          if ((c & 0xc0) !== 0x80) return -1;
          u = (u << 6) | (c & 0x3f);
        }
        // Overlong forms, surrogates and what lies beyond U+10FFFF are no UTF-8.
        if ((more === 2 && (u < 0x800 || (u >= 0xd800 && u <= 0xdfff))) || (more === 3 && (u < 0x10000 || u > 0x10ffff))) {
          return -1;
        }
        if (u > 0xff && out instanceof Uint8Array) {
          this.widen();
          out = this.units;
        }
        if (u > 0xffff) {
          if (k + 2 > end) return -1;
          u -= 0x10000;
          out[k++] = 0xd800 + (u >> 10);
          u = 0xdc00 + (u & 0x3ff);
        }
      }
      out[k++] = u;
    }
    this.used = end;
    return p;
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

// The key of a row whose name is ASCII: read from the name itself (see compareKeyStretches).
const KEY_FROM_NAME = 0xffffffff;
const isDigitUnit = (u) => u >= 0x30 && u <= 0x39;

const asciiLower = (u) => (u >= 0x41 && u <= 0x5a ? u + 0x20 : u);

// The order of two natural keys in `units`, each either kept (as writeNaturalKey writes it) or
// read from an ASCII name (`aName`, `bName`): the order of the units, a digit run taken whole
// (its digits without leading zeros: fewer first, then digit by digit) against the other
// key's run, and as the unit "0" against any other unit.
function compareKeyUnits(units, i, aEnd, aName, j, bEnd, bName) {
  while (i < aEnd && j < bEnd) {
    let x = units[i];
    let y = units[j];
    const aRun = aName ? isDigitUnit(x) : x === ZERO;
    const bRun = bName ? isDigitUnit(y) : y === ZERO;
    if (aRun && bRun) {
      // Where each run's significant digits lie: a kept key holds them after "0" and a count.
      let a0 = aName ? i : i + 2;
      let b0 = bName ? j : j + 2;
      if (aName) while (a0 < aEnd && units[a0] === ZERO) a0 += 1;
      if (bName) while (b0 < bEnd && units[b0] === ZERO) b0 += 1;
      let a1 = a0;
      let b1 = b0;
      while (a1 < aEnd && isDigitUnit(units[a1])) a1 += 1;
      while (b1 < bEnd && isDigitUnit(units[b1])) b1 += 1;
      if (a1 - a0 !== b1 - b0) return a1 - a0 < b1 - b0 ? -1 : 1;
      for (let k = 0; k < a1 - a0; k += 1) {
        const d = units[a0 + k] - units[b0 + k];
        if (d !== 0) return d < 0 ? -1 : 1;
      }
      i = a1;
      j = b1;
      continue;
    }
    x = aRun ? ZERO : aName ? asciiLower(x) : x;
    y = bRun ? ZERO : bName ? asciiLower(y) : y;
    if (x !== y) return x < y ? -1 : 1;
    i += 1;
    j += 1;
  }
  const aLeft = i < aEnd;
  const bLeft = j < bEnd;
  return aLeft === bLeft ? 0 : aLeft ? 1 : -1;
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
    this.store.expectedEnd = 0;
    this.expected = 0;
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

  // A row whose name is the first `shared` units of row `after`'s name and then `units` units
  // of `source` from `from`, as packed rows give it: a text (whose units they are) or UTF-8
  // bytes. No text is made for a name that is plain ASCII, which most are. Answers where the
  // name ends in `source`, or -1 when `source` holds no such name there (nothing is added).
  pushPacked(status, size, typeId, source, from, units, findings, after = -1, shared = 0) {
    const store = this.store;
    const prefixAt = shared > 0 ? this.nameAt[after] : 0;
    const at = store.used;
    let next;
    if (typeof source === 'string') {
      next = from + units;
      if (next > source.length) return -1;
      store.addAfter(prefixAt, shared, source, from, next);
    } else {
      next = store.addAfterUtf8(prefixAt, shared, source, from, units);
      if (next < 0) return -1;
    }
    const i = this.pushNumbers(status, size, typeId);
    const end = at + shared + units;
    this.nameAt[i] = at;
    this.nameEnd[i] = end;
    let ascii = true;
    let plain = true;
    const stored = store.units;
    for (let k = at; k < end && ascii; k += 1) {
      const u = stored[k];
      if (u > 0x7f) ascii = false;
      else if ((u >= 0x41 && u <= 0x5a) || (u >= 0x30 && u <= 0x39)) plain = false;
    }
    if (ascii && plain) {
      this.keyAt[i] = at;
      this.keyEnd[i] = end;
    } else if (ascii) {
      // Most names are ASCII: their key is read from the name as it is compared, which halves
      // what the names cost the page.
      this.keyAt[i] = KEY_FROM_NAME;
    } else {
      this.keyAt[i] = store.addKey(store.text(at, end).toLowerCase());
      this.keyEnd[i] = store.used;
    }
    if (findings !== undefined) this.pushExtras(i, findings);
    return next;
  }

  // The check will hold `rows` rows in all: the columns take room for them at once, and the
  // names as much as the rows so far say they will need (with a tenth more).
  expect(rows) {
    if (!(rows > this.length)) return;
    this.expected = rows;
    this.expectStore();
  }

  expectStore() {
    if (this.length === 0 || this.expected <= this.length) return;
    this.store.expectedEnd = Math.ceil((this.store.used / this.length) * this.expected * 1.1);
  }

  pushNumbers(status, size, typeId) {
    const i = this.length;
    if (i === this.severity.length) {
      const capacity = this.expected > i ? this.expected : 2 * i;
      for (const column of ['severity', 'size', 'typeId', 'nameAt', 'nameEnd', 'keyAt', 'keyEnd']) {
        this[column] = grown(this[column], capacity);
      }
    }
    // The names' share is measured again now and then, the first rows being few.
    if ((i & 1023) === 1023) this.expectStore();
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
    const c =
      this.keyAt[p] === KEY_FROM_NAME || this.keyAt[q] === KEY_FROM_NAME
        ? this.compareKeyStretches(p, q)
        : store.compare(this.keyAt[p], this.keyEnd[p], this.keyAt[q], this.keyEnd[q]);
    return c !== 0 ? c : store.compareCodePoints(this.nameAt[p], this.nameEnd[p], this.nameAt[q], this.nameEnd[q]);
  }

  // The order of the natural keys of rows p and q where one at least is read from its name.
  compareKeyStretches(p, q) {
    const aName = this.keyAt[p] === KEY_FROM_NAME;
    const bName = this.keyAt[q] === KEY_FROM_NAME;
    const a = aName ? this.nameAt[p] : this.keyAt[p];
    const aEnd = aName ? this.nameEnd[p] : this.keyEnd[p];
    const b = bName ? this.nameAt[q] : this.keyAt[q];
    const bEnd = bName ? this.nameEnd[q] : this.keyEnd[q];
    const units = this.store.units;
    if (!aName || !bName) return compareKeyUnits(units, a, aEnd, aName, b, bEnd, bName);
    // Two names: most of a pair is alike, and is passed over a unit at a time; the digit run
    // that the first difference (or the end) falls in is compared from its start.
    let i = a;
    let j = b;
    while (i < aEnd && j < bEnd) {
      const x = units[i];
      const y = units[j];
      if (x !== y && asciiLower(x) !== asciiLower(y)) break;
      i += 1;
      j += 1;
    }
    if (i === aEnd && j === bEnd) return 0;
    while (i > a && isDigitUnit(units[i - 1])) {
      i -= 1;
      j -= 1;
    }
    return compareKeyUnits(units, i, aEnd, true, j, bEnd, true);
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
// statuses and types) and one record per row, "status,type,size,shared,units,rest", with
// indices into the table, the size empty for none, the UTF-16 units that the name shares with
// the name of the batch's row before (a name mostly repeats the folders of the one before) and
// the rest of the name with its length in UTF-16 units; rows with findings also come whole, by
// their index in the batch. The records are a text, or its UTF-8 bytes as the window's events
// bring them, which are read as they are. Read a part at a time: `batch` keeps its place.
const COMMA = 0x2c;
const ZERO = 0x30;

export function packedBatch(event) {
  const packed = event.packed;
  // Bytes made by another realm (a frame, a test's own) are bytes all the same.
  const bytes = Object.prototype.toString.call(packed) === '[object Uint8Array]';
  if ((typeof packed !== 'string' && !bytes) || !Array.isArray(event.texts)) return null;
  const findings = new Map();
  if (Array.isArray(event.findings)) for (const [k, row] of event.findings) findings.set(k, row);
  // `last` is the table's row of the batch's row before, and `lastUnits` the length of its name.
  return { packed, texts: event.texts, findings, typeIds: [], pos: 0, row: 0, last: -1, lastUnits: 0 };
}

// The number before the next comma, or null when there is none; -1 past the end.
function packedNumber(batch) {
  const text = batch.packed;
  const bytes = typeof text !== 'string';
  let n = 0;
  let digits = 0;
  for (;;) {
    if (batch.pos >= text.length) return -1;
    const c = bytes ? text[batch.pos++] : text.charCodeAt(batch.pos++);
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
    const shared = packedNumber(batch);
    const units = packedNumber(batch);
    if (status === null || status < 0 || type === null || type < 0 || size === -1 || shared === null || shared < 0 ||
        shared > batch.lastUnits || units === null || units < 0 ||
        batch.texts[status] === undefined || batch.texts[type] === undefined) {
      batch.pos = text.length;
      break;
    }
    let typeId = batch.typeIds[type];
    if (typeId === undefined) typeId = batch.typeIds[type] = table.typeIdOf(String(batch.texts[type]));
    const findings = batch.findings.get(batch.row);
    const next = table.pushPacked(batch.texts[status], size, typeId, text, batch.pos, units, findings, batch.last, shared);
    if (next < 0) {
      batch.pos = text.length;
      break;
    }
    batch.pos = next;
    batch.last = table.length - 1;
    batch.lastUnits = shared + units;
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

// Writes the indices of the listed rows from `start` on into `out` (which has room for all of
// them); answers how many.
function listedInto(out, table, start, severity) {
  let n = 0;
  for (let i = start; i < table.length; i += 1) if (severity === null || table.severity[i] === severity) out[n++] = i;
  return n;
}

// Merges the sorted `fresh` into the sorted first `length` indices of `into`, from the back, so
// that neither run is copied first; `into` has room for both. Of two equal indices the one
// already there comes first.
function mergeInto(into, length, fresh, compare) {
  let i = length - 1;
  let j = fresh.length - 1;
  let k = length + fresh.length - 1;
  while (j >= 0) into[k--] = i >= 0 && compare(fresh[j], into[i]) < 0 ? into[i--] : fresh[j--];
}

// The display order of a table: the indices of its listed rows, filtered and sorted. While a
// check runs it is brought up to date again and again; rows that came since the last time
// are sorted on their own and merged in, so that each update costs little more than a pass.
// The order lives in one buffer that it keeps from check to check, as the table keeps its
// columns: a new array per update would leave the last one as garbage every time.
export class ListOrder {
  constructor(table) {
    this.table = table;
    this.key = 'status';
    this.dir = 1;
    this.filter = null;
    this.indices = new Int32Array(0);
    this.view = this.indices;
    this.upTo = 0;
    // Where the rows that came since the last update are gathered before they are sorted.
    this.fresh = new Int32Array(0);
  }

  // The order must be made again from the start (another sort or filter, other rows).
  reset(keptRows = 0) {
    if (keptRows < this.upTo) {
      this.view = this.indices.subarray(0, 0);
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
    if (this.fresh.length < table.length - this.upTo) {
      // Room for as many rows as the table holds: the next check's updates fit in it as well.
      this.fresh = new Int32Array(table.severity.length);
    }
    const n = listedInto(this.fresh, table, this.upTo, severity);
    const fresh = this.fresh.slice(0, n).sort(compare);
    const length = this.view.length;
    if (length + fresh.length > this.indices.length) {
      this.indices = grown(this.indices.subarray(0, length), Math.max(length + fresh.length, 2 * this.indices.length));
    }
    mergeInto(this.indices, length, fresh, compare);
    this.view = this.indices.subarray(0, length + fresh.length);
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
