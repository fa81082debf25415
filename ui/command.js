// The command line that does the same check as the form, quoted for the shells of the platform
// the window runs on: cmd.exe and PowerShell on Windows, a POSIX shell elsewhere.

// PowerShell expands $name and takes the backtick as an escape inside double quotes.
export const POWERSHELL_ONLY = /[$`]/u;
// cmd.exe expands %name% even inside double quotes, and nothing quotes it.
export const CMD_EXPANDS = /%[^%]+%/u;
// A double quote (PowerShell also ends a double-quoted string at the typographic
// ones) or a control character would close the double quotes or end the command
// line in cmd.exe, turning the rest of the value into commands of its own. Only
// PowerShell's single quotes hold such a value safely.
const BREAKS_DOUBLE_QUOTES = /["\u201c\u201d\u201e\u0000-\u001f\u007f]/u;
const PLAIN_ARG = /^[\p{L}\p{N}_\-.:~\\/]+$/u;
const SINGLE_QUOTES = /['\u2018\u2019\u201a\u201b]/gu;

function needsPowerShell(value) {
  return POWERSHELL_ONLY.test(value) || BREAKS_DOUBLE_QUOTES.test(value);
}

export function quoteArg(value) {
  // An empty value left bare would vanish from the command line.
  if (value === '') return '""';
  if (PLAIN_ARG.test(value)) return value;
  if (needsPowerShell(value)) {
    // Windows PowerShell 5.1 passes a trailing backslash on, where it escapes the closing quote.
    const trimmed = value.replace(/\\+$/u, '');
    return "'" + trimmed.replace(SINGLE_QUOTES, (q) => q + q) + "'";
  }
  const trailing = /\\+$/u.exec(value);
  const doubled = trailing ? value + trailing[0] : value;
  return '"' + doubled + '"';
}

function shellValues(req) {
  const values = [req.path];
  if (req.mode === 'folder') values.push(req.include, req.exclude);
  return values.filter((v) => v !== '');
}

export function shellNote(req) {
  const values = shellValues(req);
  if (values.some(needsPowerShell)) return 'PowerShell only';
  if (values.some((v) => CMD_EXPANDS.test(v))) return 'PowerShell only: cmd.exe would expand %\u2026%';
  return '';
}

// A POSIX shell takes these characters literally wherever they stand. "~" is not among them
// (it expands at the start of a word and after "="), nor is any quote, "$", "!" or blank.
const POSIX_PLAIN_ARG = /^[\p{L}\p{N}_\-.\/:@%+,]+$/u;

// Characters that a command shown on one line, or pasted into a terminal, must not hold as
// they are: controls (a line break would end the command), C1 controls, the marks of
// bidirectional text and the line and paragraph separators. They go in $'...' as escapes.
const POSIX_ESCAPED = /[\u0000-\u001f\u007f-\u009f\u061c\u200e\u200f\u2028-\u202e\u2066-\u2069]+/gu;
const NAMED_ESCAPES = { 7: 'a', 8: 'b', 9: 't', 10: 'n', 11: 'v', 12: 'f', 13: 'r' };

function singleQuoted(text) {
  return "'" + text.replaceAll("'", "'\\''") + "'";
}

// Every character escaped lies below U+10000: one to three bytes.
function utf8Bytes(text) {
  const bytes = [];
  for (const ch of text) {
    const c = ch.codePointAt(0);
    if (c < 0x80) bytes.push(c);
    else if (c < 0x800) bytes.push(0xc0 | (c >> 6), 0x80 | (c & 0x3f));
    else bytes.push(0xe0 | (c >> 12), 0x80 | ((c >> 6) & 0x3f), 0x80 | (c & 0x3f));
  }
  return bytes;
}

// Each byte of the characters' UTF-8 as \n and its kin or three octal digits, as ls writes them.
function escaped(run) {
  let out = '';
  for (const byte of utf8Bytes(run)) {
    out += '\\' + (NAMED_ESCAPES[byte] ?? byte.toString(8).padStart(3, '0'));
  }
  return "$'" + out + "'";
}

// Quotes one value for a POSIX shell: inside single quotes every character is literal, so
// an embedded single quote closes them, follows escaped, and opens them again.
export function quotePosix(value) {
  if (POSIX_PLAIN_ARG.test(value)) return value;
  if (!value.match(POSIX_ESCAPED)) return singleQuoted(value);
  let out = '';
  let at = 0;
  for (const m of value.matchAll(POSIX_ESCAPED)) {
    if (m.index > at) out += singleQuoted(value.slice(at, m.index));
    out += escaped(m[0]);
    at = m.index + m[0].length;
  }
  if (at < value.length) out += singleQuoted(value.slice(at));
  return out;
}

// How each platform's command writes a path and an option's value. On POSIX a value that
// starts with "-" must not read as an option: a path gets "./" in front (the same file), an
// option's value is joined to the long option by "=".
const SHELLS = {
  windows: {
    path: quoteArg,
    option: (short, _long, value) => ' ' + short + ' ' + quoteArg(value),
    note: shellNote,
  },
  posix: {
    path: (value) => quotePosix(value.startsWith('-') ? './' + value : value),
    option: (short, long, value) =>
      value.startsWith('-') ? ' ' + long + '=' + quotePosix(value) : ' ' + short + ' ' + quotePosix(value),
    note: () => '',
  },
};

// A platform is "windows" or "posix"; one not known gets the Windows forms.
function known(platform) {
  return Object.hasOwn(SHELLS, platform) ? platform : 'windows';
}

function shellOf(platform) {
  return SHELLS[known(platform)];
}

// The program is named as the window was told the user can run it: bare "kestrix" when
// the PATH finds this program, else its full path, quoted as any other argument.
export function commandFor(req, platform = 'windows', program = 'kestrix') {
  const shell = shellOf(platform);
  const name = program === 'kestrix' || program === '' ? 'kestrix' : shell.path(program);
  const path = req.path === '' ? '<path>' : shell.path(req.path);
  if (req.mode === 'file') return name + ' file ' + path;
  let command = name + ' folder ' + path;
  if (req.recursive) command += ' -r';
  if (req.include !== '' && req.include !== '*.*') command += shell.option('-i', '--include', req.include);
  if (req.exclude !== '') command += shell.option('-x', '--exclude', req.exclude);
  return command;
}

// The note beside the command: which of the two Windows shells it works in; POSIX needs none.
export function commandNote(req, platform = 'windows') {
  return shellOf(platform).note(req);
}

// The examples of the command-line panel, with paths as each platform's users write them.
export const EXAMPLES = [
  {
    comment: '# Check a whole batch, save the CSV report',
    windows: 'kestrix folder D:\\Data\\Batch_2026-11 -r -o report.csv',
    posix: 'kestrix folder ~/data/batch_2026-11 -r -o report.csv',
  },
  {
    comment: '# Check one file',
    windows: 'kestrix file D:\\Data\\housing_v3.xktc',
    posix: 'kestrix file ~/data/housing_v3.xktc',
  },
  {
    comment: '# Check a project with its [kt-project] and [kt-data] folders',
    windows: 'kestrix file D:\\Projects\\housing.ktl',
    posix: 'kestrix file ~/projects/housing.ktl',
  },
  {
    comment: '# List a whole folder tree in the terminal',
    windows: 'kestrix folder D:\\Data -r',
    posix: 'kestrix folder ~/data -r',
  },
];

export function examplesOf(platform) {
  return EXAMPLES.map((example) => ({ comment: example.comment, command: example[known(platform)] }));
}
