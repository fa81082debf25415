// The command line that does the same check as the form, quoted for the shell it is pasted into.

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

export function commandFor(req) {
  const path = req.path === '' ? '<path>' : quoteArg(req.path);
  if (req.mode === 'file') return 'kestrix file ' + path;
  let command = 'kestrix folder ' + path;
  if (req.recursive) command += ' -r';
  if (req.include !== '' && req.include !== '*.*') command += ' -i ' + quoteArg(req.include);
  if (req.exclude !== '') command += ' -x ' + quoteArg(req.exclude);
  return command;
}
