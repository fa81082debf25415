import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { commandFor, commandNote, examplesOf, quoteArg, quotePosix, shellNote } from '../../ui/command.js';

const folder = (path, more = {}) => ({ mode: 'folder', path, include: '*.*', exclude: '', recursive: true, ...more });
const file = (path, more = {}) => ({ mode: 'file', path, include: '*.*', exclude: '', recursive: true, ...more });

test('quoteArg leaves plain values bare and quotes the rest for both shells', () => {
  const cases = [
    ['D:\\Data\\Batch_2026-11', 'D:\\Data\\Batch_2026-11'],
    ['D:\\Données\\Läufe', 'D:\\Données\\Läufe'],
    ['/home/me/data~1', '/home/me/data~1'],
    ['D:\\My Data', '"D:\\My Data"'],
    ['D:\\My Data\\', '"D:\\My Data\\\\"'],
    ['D:\\My Data\\\\', '"D:\\My Data\\\\\\\\"'],
    ['*.xktc;*.xktt', '"*.xktc;*.xktt"'],
    ['%TEMP%\\*', '"%TEMP%\\*"'],
    ["D:\\it's", '"D:\\it\'s"'],
    ['a&b|c', '"a&b|c"'],
    ['D:\\a$\\', "'D:\\a$'"],
    ["D:\\it's$", "'D:\\it''s$'"],
    ['D:\\\u2018q\u2019\u201a\u201b`', "'D:\\\u2018\u2018q\u2019\u2019\u201a\u201a\u201b\u201b`'"],
    ['', '""'],
  ];
  for (const [value, want] of cases) assert.equal(quoteArg(value), want, value);
});

// A double quote or a line break would end cmd's quoting, and the rest of the
// value would run as commands of its own when the line is pasted.
test('quoteArg keeps values that would break out of double quotes inside single quotes', () => {
  const cases = [
    ['x" & calc & "', "'x\" & calc & \"'"],
    ['x\u201d; calc; \u201c', "'x\u201d; calc; \u201c'"],
    ['D:\\a\nrmdir D:\\', "'D:\\a\nrmdir D:'"],
  ];
  for (const [value, want] of cases) {
    assert.equal(quoteArg(value), want, JSON.stringify(value));
    assert.equal(shellNote(folder(value)), 'PowerShell only', JSON.stringify(value));
  }
});

test('shellNote names the one shell the command works in', () => {
  const cases = [
    { req: folder(''), want: '' },
    { req: folder('D:\\Data', { exclude: 'backup\\*' }), want: '' },
    { req: folder('D:\\a$\\'), want: 'PowerShell only' },
    { req: folder('D:\\Data', { include: 'a`b' }), want: 'PowerShell only' },
    { req: folder('D:\\Data', { exclude: '%TEMP%\\*' }), want: 'PowerShell only: cmd.exe would expand %\u2026%' },
    { req: folder('D:\\100%'), want: '' },
    { req: folder('D:\\%%'), want: '' },
    { req: folder('D:\\%a%$', { exclude: '%TEMP%' }), want: 'PowerShell only' },
    { req: file('D:\\x.ktl', { exclude: '$x', include: '%TEMP%' }), want: '' },
    { req: file('D:\\%USERPROFILE%\\x.ktl'), want: 'PowerShell only: cmd.exe would expand %\u2026%' },
  ];
  for (const c of cases) assert.equal(shellNote(c.req), c.want, JSON.stringify(c.req));
});

test('commandFor writes the command line that does the same check', () => {
  const cases = [
    { req: folder(''), want: 'kestrix folder <path> -r' },
    { req: folder('D:\\Data', { recursive: false }), want: 'kestrix folder D:\\Data' },
    { req: folder('D:\\Data', { recursive: false, include: '*.xktc;*.xktt' }), want: 'kestrix folder D:\\Data -i "*.xktc;*.xktt"' },
    { req: folder('D:\\Data', { include: '' }), want: 'kestrix folder D:\\Data -r' },
    { req: folder('D:\\My Data\\'), want: 'kestrix folder "D:\\My Data\\\\" -r' },
    { req: folder('D:\\a$\\'), want: "kestrix folder 'D:\\a$' -r" },
    { req: folder("D:\\it's$"), want: "kestrix folder 'D:\\it''s$' -r" },
    { req: folder('D:\\Data', { exclude: '%TEMP%\\*' }), want: 'kestrix folder D:\\Data -r -x "%TEMP%\\*"' },
    { req: folder('D:\\Data', { include: 'a.xktc', exclude: 'old' }), want: 'kestrix folder D:\\Data -r -i a.xktc -x old' },
    { req: file(''), want: 'kestrix file <path>' },
    { req: file('D:\\Projects\\housing.ktl', { exclude: '$x', include: '*.xktc' }), want: 'kestrix file D:\\Projects\\housing.ktl' },
  ];
  for (const c of cases) assert.equal(commandFor(c.req), c.want, JSON.stringify(c.req));
});

// Values a POSIX shell would otherwise expand, split, run or read as an option.
const HOSTILE = [
  ['/home/me/data', '/home/me/data'],
  ['/home/me/Données/Läufe_2', '/home/me/Données/Läufe_2'],
  ['/srv/数据/テスト', '/srv/数据/テスト'],
  ['/srv/a-b.c:d@e%f+g,h', '/srv/a-b.c:d@e%f+g,h'],
  ["/tmp/it's$", "'/tmp/it'\\''s$'"],
  ["''", "''\\'''\\'''"],
  ['/tmp/My Data', "'/tmp/My Data'"],
  ['a\tb', "'a'$'\\t''b'"],
  ['$HOME', "'$HOME'"],
  ['${IFS}x', "'${IFS}x'"],
  ['$(touch pwned)', "'$(touch pwned)'"],
  ['`touch pwned`', "'`touch pwned`'"],
  ['a!b', "'a!b'"],
  ['!!', "'!!'"],
  ['!-1', "'!-1'"],
  ['say "hi"', "'say \"hi\"'"],
  ['\u2018single\u2019 \u201cdouble\u201d \u201alow\u201b', "'\u2018single\u2019 \u201cdouble\u201d \u201alow\u201b'"],
  ['a\\b\\', "'a\\b\\'"],
  ['line\ntouch pwned', "'line'$'\\n''touch pwned'"],
  ['a\r\nb', "'a'$'\\r\\n''b'"],
  ['\nlead', "$'\\n''lead'"],
  ["it's\u0001", "'it'\\''s'$'\\001'"],
  ['evil\u001b[2J\u0007', "'evil'$'\\033''[2J'$'\\a'"],
  ['risk_\u202ecod.xktc', "'risk_'$'\\342\\200\\256''cod.xktc'"],
  ['c1\u0085', "'c1'$'\\302\\205'"],
  ['del\u007f', "'del'$'\\177'"],
  ['~/data', "'~/data'"],
  ['x=~', "'x=~'"],
  ['*.xktc;*.xktt', "'*.xktc;*.xktt'"],
  ['a|b&c>d<e', "'a|b&c>d<e'"],
  ['{a,b}', "'{a,b}'"],
  ['#not a comment', "'#not a comment'"],
  ['-x', '-x'],
  ['', "''"],
];

test('quotePosix leaves plain values bare and single-quotes everything else', () => {
  for (const [value, want] of HOSTILE) assert.equal(quotePosix(value), want, JSON.stringify(value));
});

test('commandFor on POSIX writes the command for a POSIX shell and never a shell note', () => {
  const cases = [
    { req: folder(''), want: 'kestrix folder <path> -r' },
    { req: folder("/tmp/it's$"), want: "kestrix folder '/tmp/it'\\''s$' -r" },
    { req: folder('/data', { recursive: false, include: '*.xktc;*.xktt' }), want: "kestrix folder /data -i '*.xktc;*.xktt'" },
    { req: folder('/data', { exclude: '%TEMP%\\*' }), want: "kestrix folder /data -r -x '%TEMP%\\*'" },
    { req: folder('-x', { recursive: false }), want: 'kestrix folder ./-x' },
    { req: folder('-my data'), want: "kestrix folder './-my data' -r" },
    { req: folder('/data', { include: '-r', exclude: '-o x' }), want: "kestrix folder /data -r --include=-r --exclude='-o x'" },
    { req: file('-x.ktl'), want: 'kestrix file ./-x.ktl' },
    { req: file('/p/housing.ktl', { exclude: '$x', include: '*.xktc' }), want: 'kestrix file /p/housing.ktl' },
  ];
  for (const c of cases) {
    assert.equal(commandFor(c.req, 'posix'), c.want, JSON.stringify(c.req));
    assert.equal(commandNote(c.req, 'posix'), '', JSON.stringify(c.req));
  }
});

test('a platform the page does not know gets the Windows command and note', () => {
  const req = folder('D:\\a$\\');
  for (const platform of [undefined, 'windows', 'beos']) {
    assert.equal(commandFor(req, platform), "kestrix folder 'D:\\a$' -r", String(platform));
    assert.equal(commandNote(req, platform), 'PowerShell only', String(platform));
  }
});

test('the panel examples name each platform\u2019s own paths', () => {
  const commands = (platform) => examplesOf(platform).map((e) => e.command);
  assert.deepEqual(commands('windows'), [
    'kestrix folder D:\\Data\\Batch_2026-11 -r -o report.csv',
    'kestrix file D:\\Data\\housing_v3.xktc',
    'kestrix file D:\\Projects\\housing.ktl',
    'kestrix folder D:\\Data -r',
  ]);
  assert.deepEqual(commands('posix'), [
    'kestrix folder ~/data/batch_2026-11 -r -o report.csv',
    'kestrix file ~/data/housing_v3.xktc',
    'kestrix file ~/projects/housing.ktl',
    'kestrix folder ~/data -r',
  ]);
  assert.deepEqual(examplesOf('posix').map((e) => e.comment), examplesOf('windows').map((e) => e.comment));
});

// A kestrix that prints the arguments it was given, and the command after it: once as a script
// (bash -c) and once typed into an interactive bash, where "!" expands from the history. Typed
// control characters are editing keys (a tab completes a name), so only the script gets those;
// a terminal's bracketed paste takes them literally.
const PRINTING_KESTRIX = "kestrix() { printf '%s\\0' \"$@\"; }\n";
const CONTROL = /[\u0000-\u0009\u000b-\u001f\u007f]/u;

function argumentsBashPasses(command) {
  const run = (args, input) =>
    execFileSync('bash', args, {
      input,
      cwd: os.tmpdir(),
      env: { PATH: process.env.PATH, HOME: '/nonexistent', HISTFILE: '/dev/null', PS1: '', PS2: '' },
      stdio: ['pipe', 'pipe', 'ignore'],
    }).toString('utf8').split('\0').slice(0, -1);
  const script = run(['--norc', '--noprofile', '-c', PRINTING_KESTRIX + command], '');
  if (!CONTROL.test(command)) {
    const typed = run(['--norc', '--noprofile', '-i'], PRINTING_KESTRIX + command + '\n');
    assert.deepEqual(typed, script, 'typed into an interactive shell: ' + JSON.stringify(command));
  }
  return script;
}

const bash = spawnSync('bash', ['--version']).status === 0;

test('a POSIX shell hands kestrix every value exactly as the form holds it', { skip: !bash && 'bash is not installed' }, () => {
  const values = [...HOSTILE.map(([value]) => value).filter((v) => v !== ''), "it's$", '-r', '--', '--help', "-it's $x"];
  for (const value of values) {
    const req = folder(value, { include: value, exclude: value });
    const asOption = (short, long) => (value.startsWith('-') ? [long + '=' + value] : [short, value]);
    const want = ['folder', value.startsWith('-') ? './' + value : value, '-r', ...asOption('-i', '--include'), ...asOption('-x', '--exclude')];
    assert.deepEqual(argumentsBashPasses(commandFor(req, 'posix')), want, JSON.stringify(value));
  }
  assert.deepEqual(argumentsBashPasses(commandFor(file("/srv/it's$/a b.ktl"), 'posix')), ['file', "/srv/it's$/a b.ktl"]);
});

test('the command names the program as the window found it on the PATH', () => {
  const req = folder('/data', { recursive: false });
  const cases = [
    { platform: 'posix', program: 'kestrix', want: 'kestrix folder /data' },
    { platform: 'posix', program: '', want: 'kestrix folder /data' },
    { platform: 'posix', program: '/opt/kestrix/bin/kestrix', want: '/opt/kestrix/bin/kestrix folder /data' },
    { platform: 'posix', program: "/home/it's $me/kestrix", want: "'/home/it'\\''s $me/kestrix' folder /data" },
    { platform: 'windows', program: 'kestrix', want: 'kestrix folder D:\\data' },
  ];
  for (const c of cases) {
    const r = c.platform === 'windows' ? folder('D:\\data', { recursive: false }) : req;
    assert.equal(commandFor(r, c.platform, c.program), c.want, JSON.stringify(c));
  }
  assert.equal(commandFor(file('/p/a.ktl'), 'posix', '/usr/local/bin/kestrix'), '/usr/local/bin/kestrix file /p/a.ktl');
});

test('a POSIX shell runs the program by the full path the command names', { skip: !bash && 'bash is not installed' }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kx it's $x "));
  try {
    const program = path.join(dir, 'kestrix');
    fs.writeFileSync(program, "#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\"\n", { mode: 0o755 });
    const command = commandFor(file('/p/a b.ktl'), 'posix', program);
    const out = execFileSync('bash', ['--norc', '--noprofile', '-c', command], { cwd: os.tmpdir(), env: { PATH: '/usr/bin:/bin' } });
    assert.deepEqual(out.toString('utf8').split('\0').slice(0, -1), [program, 'file', '/p/a b.ktl']);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
