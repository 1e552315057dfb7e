// The client's own logic, run without VS Code: settings to the server's command line, the
// server per platform and in an untrusted folder, which files it serves, activation, 申请编号
// asked ahead and its purpose, and the scripts given another language.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { state } = require('./stand-ins');
const { serverProgram, serverArgs, english, isScript, SCRIPT_PATTERNS } = require('../lib/server');
const { reserveMiddleware } = require('../lib/reserve');
const { associationsFor, scriptLanguageOf } = require('../lib/associations');

const extensionPath = path.join(path.sep, 'ext');
const bundledLinux = path.join(extensionPath, 'server', 'linux-x64', 'tolvane-cli');

// A new copy of the extension, and VS Code's listeners only for it.
function freshExtension() {
  for (const listeners of [state.configurationListeners, state.trustListeners, state.openListeners]) listeners.length = 0;
  delete require.cache[require.resolve('../extension')];
  return require('../extension');
}

function document(fsPath, languageId = 'plaintext', scheme = 'file') {
  return { languageId, uri: { scheme, fsPath, toString: () => `${scheme}://${fsPath}` } };
}

test('settings become the server command line', () => {
  const cases = [
    [{}, ['lsp']],
    [{ engine: 'auto', locale: 'auto' }, ['lsp']],
    [{ engine: 'gom' }, ['lsp', '--engine', 'gom']],
    [{ engine: ' 我的引擎 ', locale: 'en' }, ['lsp', '--engine', '我的引擎', '--locale', 'en']],
    [{ locale: 'zh' }, ['lsp', '--locale', 'zh']],
    [{ locale: 'fr' }, ['lsp']],
  ];
  for (const [settings, args] of cases) assert.deepStrictEqual(serverArgs(settings), args, JSON.stringify(settings));
  assert.strictEqual(english({ locale: 'auto' }, 'en-us'), true);
  assert.strictEqual(english({ locale: 'auto' }, 'zh-cn'), false);
  assert.strictEqual(english({ locale: 'zh' }, 'en'), false);
});

test('the server of each platform, or the one the user named once the folder is trusted', () => {
  const cases = [
    ['linux', 'x64', {}, true, bundledLinux],
    ['win32', 'x64', {}, true, path.join(extensionPath, 'server', 'win32-x64', 'tolvane-cli.exe')],
    ['win32', 'arm64', {}, true, path.join(extensionPath, 'server', 'win32-x64', 'tolvane-cli.exe')],
    ['darwin', 'arm64', { serverPath: '/opt/tolvane-cli' }, true, '/opt/tolvane-cli'],
    ['linux', 'x64', { serverPath: '  ' }, true, bundledLinux],
    // Restricted Mode: a program named in the settings is not run.
    ['linux', 'x64', { serverPath: '/tmp/evil' }, false, bundledLinux],
    ['darwin', 'arm64', { serverPath: '/opt/tolvane-cli' }, false, null],
  ];
  for (const [platform, arch, settings, trusted, program] of cases)
    assert.strictEqual(serverProgram(settings, platform, arch, extensionPath, trusted).program, program, `${platform}-${arch} ${trusted}`);
  assert.deepStrictEqual(serverProgram({}, 'darwin', 'arm64', extensionPath), { program: null, missing: 'darwin-arm64' });
  assert.strictEqual(serverProgram({ serverPath: '/tmp/evil' }, 'linux', 'x64', extensionPath, false).ignored, '/tmp/evil');
});

test('the scripts below Envir are served whatever language they were given', () => {
  const cases = [
    ['/srv/Mir200/Envir/QuestDiary/任务.txt', 'legend-script', true],
    ['/srv/Mir200/Envir/Market_def/Qfunction-0.TXT', 'plaintext', true],
    ['/srv/Mir200/envir/Robot_def/a.txt', 'plaintext', true],
    ['C:\\服务端\\Mir200\\ENVIR\\MapQuest_def\\QManage.txt', 'plaintext', true],
    ['/srv/Mir200/Envir/a.txt', 'plaintext', true],
    ['/srv/Mir200/Envir/QuestDiary/a.ini', 'plaintext', false],
    ['/srv/notes/Envirnotes/a.txt', 'plaintext', false],
    ['/srv/Mir200/Envir.txt', 'plaintext', false],
    ['/elsewhere/a.txt', 'mir-script', true],
  ];
  for (const [fsPath, language, served] of cases) assert.strictEqual(isScript(document(fsPath, language)), served, fsPath);
  assert.strictEqual(isScript(document('/srv/Mir200/Envir/a.txt', 'mir-script', 'untitled')), false);
  // The manifest's patterns and the ones files.associations gets are the same.
  const manifest = require('../package.json');
  assert.deepStrictEqual([...manifest.contributes.languages[0].filenamePatterns].sort(), [...SCRIPT_PATTERNS].sort());
});

test('files.associations gives the scripts another language, or gives them back', () => {
  const own = { '*.ini': 'ini' };
  const other = associationsFor(own, 'legend-script');
  assert.strictEqual(other['*.ini'], 'ini');
  for (const pattern of SCRIPT_PATTERNS) assert.strictEqual(other[pattern], 'legend-script');
  assert.strictEqual(scriptLanguageOf(other), 'legend-script');
  assert.deepStrictEqual(associationsFor(other, 'mir-script'), own);
  assert.deepStrictEqual(associationsFor(undefined, 'mir-script'), {});
  assert.strictEqual(scriptLanguageOf(undefined), 'mir-script');
});

test('申请编号: a refusal is said once, before anything is asked; else the number is named in the question', async () => {
  const place = { uri: 'file:///s/Mir200/Envir/a.txt', position: { line: 3, character: 5 } };
  const run = async ({ check, reserve, answers, canCheck = true }) => {
    const sent = [];
    const shown = [];
    const asked = [];
    const middleware = reserveMiddleware({
      send: async (command, args) => {
        sent.push([command, args]);
        const outcome = command === 'tolvane.reserveCheck' ? check : reserve;
        if (outcome instanceof Error) throw outcome;
        return outcome;
      },
      canCheck: () => canCheck,
      ask: async (options) => {
        asked.push(options);
        return answers.shift();
      },
      show: (text) => shown.push(text),
      isEnglish: () => false,
    });
    const result = await middleware('tolvane.reserve', [place], async () => assert.fail('the languageclient path is not taken'));
    return { result, sent, shown, asked };
  };

  const refused = await run({ check: new Error('P 变量 P0–P9 中已没有空闲的编号'), answers: ['x'] });
  assert.strictEqual(refused.result, undefined);
  assert.deepStrictEqual(refused.asked, []);
  assert.deepStrictEqual(refused.shown, ['申请编号未成功：P 变量 P0–P9 中已没有空闲的编号']);
  assert.deepStrictEqual(refused.sent, [['tolvane.reserveCheck', [place]]]);

  const given = await run({ check: 'P7', reserve: 'P7', answers: [' 七日签到 '] });
  assert.strictEqual(given.result, 'P7');
  assert.match(given.asked[0].prompt, /^申请 P7：/);
  assert.deepStrictEqual(given.sent.at(-1), ['tolvane.reserve', [{ ...place, purpose: '七日签到' }]]);
  assert.deepStrictEqual(given.shown, []);

  const empty = await run({ check: 'P7', reserve: 'P7', answers: [''] });
  assert.deepStrictEqual(empty.sent.at(-1), ['tolvane.reserve', [place]]);

  const cancelled = await run({ check: 'P7', answers: [undefined] });
  assert.strictEqual(cancelled.result, undefined);
  assert.strictEqual(cancelled.sent.length, 1);

  // Refused after the question (a teammate took the last number meanwhile): said once too.
  const late = await run({ check: 'P9', reserve: new Error('已没有空闲的编号'), answers: ['x'] });
  assert.deepStrictEqual(late.shown, ['申请编号未成功：已没有空闲的编号']);
  assert.strictEqual(late.result, undefined);

  // A server of the user's own that cannot be asked ahead: asked as before.
  const old = await run({ reserve: 'P3', answers: ['x'], canCheck: false });
  assert.deepStrictEqual(old.sent, [['tolvane.reserve', [{ ...place, purpose: 'x' }]]]);
  assert.doesNotMatch(old.asked[0].prompt, /申请 /);
});

test('activation: the output channel first, the server with the first script, the settings passed on', async () => {
  state.configuration = { 'tolvane.server.path': '/usr/local/bin/tolvane-cli', 'tolvane.engine': 'lf' };
  state.textDocuments = [document('/srv/readme.md', 'markdown')];
  const extension = freshExtension();
  const context = { extensionPath, subscriptions: [] };
  await extension.activate(context);
  assert.strictEqual(state.clients.length, 0, 'no script is open: no server yet');
  assert.deepStrictEqual(state.outputs.map((o) => o.name), ['Tolvane']);

  // A script that another extension's language took.
  for (const listener of state.openListeners) await listener(document('/srv/Mir200/Envir/QuestDiary/a.txt', 'legend-script'));
  assert.strictEqual(state.clients.length, 1);
  const client = state.clients[0];
  assert.ok(client.started);
  assert.deepStrictEqual(client.serverOptions, { command: '/usr/local/bin/tolvane-cli', args: ['lsp', '--engine', 'lf'] });
  assert.deepStrictEqual(client.clientOptions.documentSelector, [
    { scheme: 'file', language: 'mir-script' },
    { scheme: 'file', pattern: '**/{Envir,envir,ENVIR}/**/*.{txt,TXT}' },
  ]);
  assert.strictEqual(client.clientOptions.synchronize.configurationSection, 'tolvane');
  assert.strictEqual(client.clientOptions.outputChannel, state.outputs[0]);
  for (const listener of state.openListeners) await listener(document('/srv/Mir200/Envir/b.txt', 'mir-script'));
  assert.strictEqual(state.clients.length, 1, 'one server for every script');

  // 申请编号 through the client's own request, asked ahead.
  const place = { uri: 'file:///srv/Mir200/Envir/QuestDiary/a.txt', position: { line: 3, character: 5 } };
  state.answer = async (method, params) => {
    if (params.command === 'tolvane.reserveCheck') throw new Error('索引不完整');
    return 'P0';
  };
  const middleware = client.clientOptions.middleware.executeCommand;
  state.inputOptions.length = 0;
  assert.strictEqual(await middleware('tolvane.reserve', [place], async () => assert.fail('not through next')), undefined);
  assert.deepStrictEqual(client.requests, [['workspace/executeCommand', { command: 'tolvane.reserveCheck', arguments: [place] }]]);
  assert.deepStrictEqual(state.inputOptions, []);
  assert.deepStrictEqual(state.messages.at(-1), ['error', '申请编号未成功：索引不完整']);
  await middleware('other.command', [1], async (command, args) => state.executed.push({ name: command, args }));
  assert.deepStrictEqual(state.executed.at(-1), { name: 'other.command', args: [1] });

  // The palette command takes the cursor's place.
  state.activeTextEditor = {
    document: { uri: { toString: () => place.uri } },
    selection: { active: { line: 3, character: 5 } },
  };
  await state.commands.get('tolvane.reserveHere')();
  assert.deepStrictEqual(state.executed.at(-1), { name: 'tolvane.reserve', args: [place] });
  state.activeTextEditor = null;
  await state.commands.get('tolvane.reserveHere')();
  assert.deepStrictEqual(state.messages.at(-1), ['warning', '没有打开的脚本']);

  // A new language restarts the server with it; an engine change goes to the running one.
  state.configuration['tolvane.locale'] = 'en';
  for (const listener of state.configurationListeners) await listener({ affectsConfiguration: (s) => s === 'tolvane.engine' });
  assert.strictEqual(state.clients.length, 1);
  for (const listener of state.configurationListeners) await listener({ affectsConfiguration: (s) => s === 'tolvane.locale' });
  assert.strictEqual(state.clients.length, 2);
  assert.ok(client.stopped);
  assert.deepStrictEqual(state.clients[1].serverOptions.args, ['lsp', '--engine', 'lf', '--locale', 'en']);

  await extension.deactivate();
  assert.ok(state.clients[1].stopped);
});

test('Restricted Mode: the server inside runs, the named one once the folder is trusted', async () => {
  state.clients.length = 0;
  state.outputs.length = 0;
  state.trusted = false;
  state.configuration = { 'tolvane.server.path': '/home/u/tolvane-cli', 'tolvane.locale': 'en' };
  state.textDocuments = [document('/srv/Mir200/Envir/a.txt', 'mir-script')];
  const extension = freshExtension();
  const platform = Object.getOwnPropertyDescriptor(process, 'platform');
  const arch = Object.getOwnPropertyDescriptor(process, 'arch');
  Object.defineProperty(process, 'platform', { value: 'linux' });
  Object.defineProperty(process, 'arch', { value: 'x64' });
  try {
    await extension.activate({ extensionPath, subscriptions: [] });
    assert.strictEqual(state.clients.length, 1);
    assert.strictEqual(state.clients[0].serverOptions.command, bundledLinux);
    assert.ok(state.outputs[0].lines.some((line) => /ignored until this folder is trusted/.test(line)));
    state.trusted = true;
    for (const listener of state.trustListeners) await listener();
    assert.strictEqual(state.clients.length, 2);
    assert.strictEqual(state.clients[1].serverOptions.command, '/home/u/tolvane-cli');
  } finally {
    Object.defineProperty(process, 'platform', platform);
    Object.defineProperty(process, 'arch', arch);
    await extension.deactivate();
  }
});

test('the scripts\' language: another extension\'s through files.associations, in GBK, and back', async () => {
  state.clients.length = 0;
  state.configuration = { 'tolvane.locale': 'zh' };
  state.textDocuments = [];
  state.workspaceValues = { 'files.associations': { '*.ini': 'ini' } };
  state.updates.length = 0;
  const extension = freshExtension();
  await extension.activate({ extensionPath, subscriptions: [] });
  state.quickPickAnswers = ['legend-script'];
  assert.strictEqual(await state.commands.get('tolvane.scriptLanguage')(), 'legend-script');
  const offered = state.quickPickItems.at(-1).items.map((item) => item.id);
  assert.deepStrictEqual(offered, ['mir-script', 'legend-script', 'plaintext']);
  const [associations, encoding] = state.updates;
  assert.strictEqual(associations[0], 'files.associations');
  assert.strictEqual(associations[2], 2, 'into the workspace settings');
  assert.strictEqual(associations[1]['**/Envir/**/*.txt'], 'legend-script');
  assert.strictEqual(associations[1]['*.ini'], 'ini');
  assert.deepStrictEqual(encoding, ['files.encoding', 'gbk', 2, true, 'legend-script']);
  assert.match(state.messages.at(-1)[1], /legend-script/);

  state.quickPickAnswers = ['mir-script'];
  await state.commands.get('tolvane.scriptLanguage')();
  assert.ok(state.quickPickItems.at(-1).items.find((item) => item.id === 'legend-script').detail, 'the language now is marked');
  assert.deepStrictEqual(state.updates.at(-1), ['files.associations', { '*.ini': 'ini' }, 2, false, undefined]);
  assert.strictEqual(state.clients.length, 0, 'choosing a language starts no server');
  await extension.deactivate();
});

test('a platform without a bundled server says which setting to use', async () => {
  state.clients.length = 0;
  state.trusted = true;
  state.configuration = { 'tolvane.locale': 'en' };
  state.textDocuments = [document('/srv/Mir200/Envir/a.txt', 'mir-script')];
  const extension = freshExtension();
  const platform = Object.getOwnPropertyDescriptor(process, 'platform');
  Object.defineProperty(process, 'platform', { value: 'sunos' });
  try {
    await extension.activate({ extensionPath, subscriptions: [] });
  } finally {
    Object.defineProperty(process, 'platform', platform);
  }
  assert.strictEqual(state.clients.length, 0);
  assert.match(state.messages.at(-1)[1], /tolvane\.server\.path/);
});
