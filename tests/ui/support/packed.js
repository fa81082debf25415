// Rows in the backend's packed form: a table of texts and one record per row, each name given
// by what it shares with the name before and the rest, as the backend writes it (a surrogate
// pair is shared whole or not at all).

export function sharedUnits(previous, name) {
  let n = 0;
  while (n < previous.length && n < name.length && previous.charCodeAt(n) === name.charCodeAt(n)) n += 1;
  const high = (u) => u >= 0xd800 && u <= 0xdbff;
  if (n > 0 && n < name.length && high(name.charCodeAt(n - 1))) n -= 1;
  return n;
}

export function packed(rows) {
  const texts = [];
  const id = (text) => (texts.includes(text) ? texts.indexOf(text) : texts.push(text) - 1);
  let text = '';
  let previous = '';
  const findings = [];
  rows.forEach((r, k) => {
    const shared = sharedUnits(previous, r.file);
    const rest = r.file.slice(shared);
    text += `${id(r.status)},${id(r.file_type)},${r.size_bytes ?? ''},${shared},${rest.length},${rest}`;
    previous = r.file;
    if (r.details) findings.push([k, r]);
  });
  return { texts, packed: text, findings };
}

// The same batch with its records as the window's events bring them: UTF-8 bytes.
export function packedBytes(rows) {
  const batch = packed(rows);
  return { ...batch, packed: new TextEncoder().encode(batch.packed) };
}
