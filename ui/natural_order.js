// The natural order of file names, as the scan driver orders its file list: digit
// runs compare by value, the rest by lower-cased code point, the unchanged text last.

const isDigitUnit = (u) => u >= 0x30 && u <= 0x39;

// UTF-16 code units order like code points except where a surrogate meets a unit
// from U+E000 to U+FFFF; moving both ranges fixes that at the first difference.
export function codePointOrderUnit(u) {
  if (u < 0xd800) return u;
  return u >= 0xe000 ? u - 0x800 : u + 0x2000;
}

function compareUnits(x, y) {
  const cx = codePointOrderUnit(x);
  const cy = codePointOrderUnit(y);
  return cx < cy ? -1 : cx > cy ? 1 : 0;
}

function digitRunEnd(text, start) {
  let end = start;
  while (end < text.length && isDigitUnit(text.charCodeAt(end))) end += 1;
  return end;
}

function skipZeros(text, start, end) {
  while (start < end && text.charCodeAt(start) === 0x30) start += 1;
  return start;
}

// Compares two digit runs by value: fewer significant digits is smaller, then digit by digit.
function compareDigitRuns(a, aStart, aEnd, b, bStart, bEnd) {
  const as = skipZeros(a, aStart, aEnd);
  const bs = skipZeros(b, bStart, bEnd);
  if (aEnd - as !== bEnd - bs) return aEnd - as < bEnd - bs ? -1 : 1;
  for (let k = 0; k < aEnd - as; k += 1) {
    const d = a.charCodeAt(as + k) - b.charCodeAt(bs + k);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

function compareCodePoints(a, b) {
  const n = Math.min(a.length, b.length);
  for (let k = 0; k < n; k += 1) {
    const x = a.charCodeAt(k);
    const y = b.charCodeAt(k);
    if (x !== y) return compareUnits(x, y);
  }
  return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// The natural order on texts that are already lower-cased (la, lb), with the
// unchanged texts (a, b) for the final tie-break.
function compareNatural(la, lb, a, b) {
  let i = 0;
  let j = 0;
  while (i < la.length && j < lb.length) {
    const x = la.charCodeAt(i);
    const y = lb.charCodeAt(j);
    if (isDigitUnit(x) && isDigitUnit(y)) {
      const ie = digitRunEnd(la, i);
      const je = digitRunEnd(lb, j);
      const c = compareDigitRuns(la, i, ie, lb, j, je);
      if (c !== 0) return c;
      i = ie;
      j = je;
    } else if (x !== y) {
      return compareUnits(x, y);
    } else {
      i += 1;
      j += 1;
    }
  }
  const aLeft = i < la.length;
  const bLeft = j < lb.length;
  if (aLeft !== bLeft) return aLeft ? 1 : -1;
  return compareCodePoints(a, b);
}

export function naturalCompare(a, b) {
  return compareNatural(a.toLowerCase(), b.toLowerCase(), a, b);
}

// A text whose plain code-unit order is the natural order of the lower-cased text
// it was made from, so that a sort compares each pair with one native comparison.
// Any digit stands in the same place against any other character (digits are a
// contiguous range), so a run becomes the digit "0", its number of significant
// digits as one unit, and those digits: fewer digits sort first, then by digit.
// Units from U+D800 up are moved as in codePointOrderUnit.
const KEY_RUN_LENGTH_MAX = 0xd7ff;

export function naturalKey(lowered) {
  // Most names need no unit moved: their runs of other units are copied as slices. The parts
  // are joined once, into one flat text: a text built by adding parts is kept by the page as
  // a tree of them, which for a list of many names costs several times the names themselves.
  const parts = [];
  let plain = 0;
  for (let k = 0; k < lowered.length; ) {
    const u = lowered.charCodeAt(k);
    if (isDigitUnit(u)) {
      const end = digitRunEnd(lowered, k);
      const first = skipZeros(lowered, k, end);
      parts.push(lowered.slice(plain, k), '0', String.fromCharCode(Math.min(end - first, KEY_RUN_LENGTH_MAX)), lowered.slice(first, end));
      k = end;
      plain = k;
    } else if (u >= 0xd800) {
      parts.push(lowered.slice(plain, k), String.fromCharCode(codePointOrderUnit(u)));
      k += 1;
      plain = k;
    } else {
      k += 1;
    }
  }
  if (plain === 0) return lowered;
  parts.push(lowered.slice(plain));
  return parts.join('');
}

// The same key written as code units into `out` from `at`, without a text of its own; answers
// where it ends, or -1 when a unit does not fit a byte array. The key is made of `text` from
// `from` to `to`, lower-cased already or, with `asciiLower`, plain ASCII to be lower-cased here.
// `out` has room for three units per unit of the text (a run of one digit takes three).
export function writeNaturalKey(text, out, at, from = 0, to = text.length, asciiLower = false) {
  const limit = out instanceof Uint8Array ? 0xff : 0xffff;
  let n = at;
  for (let k = from; k < to; ) {
    let u = text.charCodeAt(k);
    if (isDigitUnit(u)) {
      let end = k;
      while (end < to && isDigitUnit(text.charCodeAt(end))) end += 1;
      const first = skipZeros(text, k, end);
      const count = Math.min(end - first, KEY_RUN_LENGTH_MAX);
      if (count > limit) return -1;
      out[n++] = 0x30;
      out[n++] = count;
      for (let j = first; j < end; j += 1) out[n++] = text.charCodeAt(j);
      k = end;
    } else {
      if (asciiLower && u >= 0x41 && u <= 0x5a) u += 0x20;
      else if (u >= 0xd800) u = codePointOrderUnit(u);
      if (u > limit) return -1;
      out[n++] = u;
      k += 1;
    }
  }
  return n;
}

// Orders two texts by their natural keys, the unchanged texts breaking a tie.
export function compareKeys(ka, kb, a, b) {
  if (ka !== kb) return ka < kb ? -1 : 1;
  return compareCodePoints(a, b);
}
