// The page's fixed texts: the status vocabulary, sizes and what a check's result says.

export const LABELS = {
  suspicious: 'Potential risk detected',
  unreadable: 'Check not possible',
  not_supported: 'Check not required',
  ok: 'Security check passed',
};

export const MEANINGS = {
  suspicious: 'file may be unsafe',
  unreadable: 'file is damaged, locked or not valid',
  not_supported: 'nothing to check in this file',
  ok: 'no known vulnerabilities were found',
};

export const SEVERITY = { suspicious: 0, unreadable: 1, not_supported: 2, ok: 3 };

// The count buttons, worst first; the info panel lists the statuses in the same order.
export const COUNTS = [
  { status: 'suspicious', chip: 'chip-suspicious', count: 'count-suspicious' },
  { status: 'unreadable', chip: 'chip-unreadable', count: 'count-unreadable' },
  { status: 'ok', chip: 'chip-ok', count: 'count-ok' },
  { status: 'not_supported', chip: 'chip-not-supported', count: 'count-not-supported' },
];

export function meaningOf(status) {
  return LABELS[status] + ': ' + MEANINGS[status] + '.';
}

export function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function formatSize(bytes) {
  if (bytes === null || bytes === undefined) return '\u2014';
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1024 * 1024) return Math.round(bytes / 1024) + ' KB';
  if (bytes < 1024 * 1024 * 1024) return (bytes / (1024 * 1024)).toFixed(1) + ' MB';
  return (bytes / (1024 * 1024 * 1024)).toFixed(1) + ' GB';
}

// Counts are grouped as the user's locale groups numbers (100,000 in English). The C locale of
// a bare session names no language, and its POSIX form groups nothing: English it is then.
function countFormat() {
  const format = new Intl.NumberFormat(undefined, { maximumFractionDigits: 0 });
  const locale = format.resolvedOptions().locale.toLowerCase();
  if (locale.includes('posix') || locale === 'c') return new Intl.NumberFormat('en', { maximumFractionDigits: 0 });
  return format;
}
const COUNT_FORMAT = countFormat();

export function formatCount(n) {
  return COUNT_FORMAT.format(n);
}

function plural(n, one, many) {
  return n === 1 ? one : many;
}

export function otherTypesText(n) {
  return n === 1 ? '1 file of another type' : formatCount(n) + ' files of other types';
}

// What the list holds; `s` is the page's state (its rows and the count of other types).
export function listText(s) {
  let text = formatCount(s.rows.length) + ' ' + plural(s.rows.length, 'file', 'files') + ' in list';
  if (s.otherTypes !== 0) text += ', ' + otherTypesText(s.otherTypes);
  return text;
}

export function resultText(result, s) {
  if (!result.cancelled) return listText(s);
  if (result.total === null || result.total === undefined) return 'Cancelled while looking for files';
  return 'Cancelled: ' + formatCount(s.rows.length) + ' of ' + formatCount(result.total) + ' files checked';
}

export function noFilesText(otherTypes) {
  let text = 'No NORLITH files found in the folder';
  if (otherTypes !== 0) text += ' (' + otherTypesText(otherTypes) + ')';
  return text;
}

export function cleanPath(text) {
  let path = text.trim();
  if (path.length > 1 && path.startsWith('"') && path.endsWith('"')) path = path.slice(1, -1).trim();
  return path;
}
