// The packed extension (TOLVANE_VSIX, made by scripts/pack-vscode.sh): its manifest says when it
// starts, for which files, with which settings and commands, and both servers are inside.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { readZip } = require('./zip');

const vsix = process.env.TOLVANE_VSIX;
const source = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));

test('the manifest: activation, the language below Envir in GBK, settings and commands', () => {
  assert.ok(source.activationEvents.includes('onLanguage:mir-script'));
  assert.strictEqual(source.main, './extension.js');
  assert.match(source.engines.vscode, /^\^1\.(8[2-9]|9\d)/);
  const [language] = source.contributes.languages;
  assert.strictEqual(language.id, 'mir-script');
  assert.ok(language.filenamePatterns.length > 0);
  for (const pattern of language.filenamePatterns) assert.match(pattern, /^\*\*\/(Envir|envir|ENVIR)\/\*\*\/\*\.(txt|TXT)$/);
  // Chinese scripts: GBK, and Chinese punctuation not marked as confusable (Latin look-alikes still are).
  const defaults = source.contributes.configurationDefaults['[mir-script]'];
  assert.strictEqual(defaults['files.encoding'], 'gbk');
  assert.deepStrictEqual(defaults['editor.unicodeHighlight.allowedLocales'], { _os: true, _vscode: true, 'zh-hans': true, 'zh-hant': true });
  assert.deepStrictEqual(Object.keys(source.contributes.configuration.properties).sort(), [
    'tolvane.engine',
    'tolvane.locale',
    'tolvane.server.path',
  ]);
  assert.deepStrictEqual(source.contributes.commands.map((c) => c.command).sort(), [
    'tolvane.reserveHere',
    'tolvane.restart',
    'tolvane.scriptLanguage',
  ]);
  // Restricted Mode: on, without the program a setting names.
  assert.strictEqual(source.capabilities.untrustedWorkspaces.supported, 'limited');
  assert.deepStrictEqual(source.capabilities.untrustedWorkspaces.restrictedConfigurations, ['tolvane.server.path']);
  // Started for scripts another extension's language took, too.
  assert.ok(source.activationEvents.includes('onStartupFinished'));
  assert.match(source.dependencies['vscode-languageclient'], /^\^9\./);
});

test('a word is a whole name: N$名字, @标签, the parts of <$STR(S1)>; Chinese punctuation ends it', () => {
  const configuration = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'language-configuration.json'), 'utf8'));
  const word = new RegExp(configuration.wordPattern, 'gu');
  const cases = [
    ['MOV N$名字 1', ['MOV', 'N$名字', '1']],
    ['GOTO @标签', ['GOTO', '@标签']],
    ['MOV S1 <$STR(S1)>', ['MOV', 'S1', '$STR', 'S1']],
    ['<领取/@领奖>', ['领取', '@领奖']],
    ['HUMAN 积分', ['HUMAN', '积分']],
    ['你好，勇士！今天：“签到”。', ['你好', '勇士', '今天', '签到']],
    ['#CALL [\\QuestDiary\\子.txt] @子', ['CALL', 'QuestDiary', '子.txt', '@子']],
  ];
  for (const [line, words] of cases) assert.deepStrictEqual(line.match(word), words, line);
});

test('the package holds the client, its library and both servers', { skip: !vsix && 'TOLVANE_VSIX is not set' }, () => {
  const entries = readZip(vsix);
  for (const name of [
    'extension.vsixmanifest',
    'extension/package.json',
    'extension/extension.js',
    'extension/lib/server.js',
    'extension/lib/reserve.js',
    'extension/language-configuration.json',
    'extension/node_modules/vscode-languageclient/package.json',
    'extension/node_modules/vscode-languageclient/node.js',
    'extension/server/linux-x64/tolvane-cli',
    'extension/server/win32-x64/tolvane-cli.exe',
  ])
    assert.ok(entries.has(name), `${name} is in the package`);
  assert.ok(![...entries.keys()].some((name) => name.startsWith('extension/test/')), 'the tests stay out');

  const packed = JSON.parse(entries.get('extension/package.json').content().toString('utf8'));
  // As written, but for the version the build gives it.
  const { version: packedVersion, ...packedRest } = packed;
  const { version: sourceVersion, ...sourceRest } = source;
  assert.deepStrictEqual(packedRest, sourceRest);
  assert.match(packedVersion, /^\d+\.\d+\.\d+$/);
  const manifest = entries.get('extension.vsixmanifest').content().toString('utf8');
  assert.match(manifest, /<Identity[^>]*Id="tolvane"/);

  // The Windows server is a Windows program; the Linux one runs here and says its version.
  assert.strictEqual(entries.get('extension/server/win32-x64/tolvane-cli.exe').content().subarray(0, 2).toString(), 'MZ');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvane-vsix-'));
  try {
    const server = path.join(dir, 'tolvane-cli');
    fs.writeFileSync(server, entries.get('extension/server/linux-x64/tolvane-cli').content(), { mode: 0o755 });
    assert.match(execFileSync(server, ['--version'], { encoding: 'utf8' }), new RegExp(`^tolvane-cli ${packed.version.replace(/\./g, '\\.')}`));
    assert.ok(entries.get('extension/server/linux-x64/tolvane-cli').mode & 0o111, 'the Linux server is executable in the package');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
