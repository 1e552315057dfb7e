// The client's own logic, run without VS Code: settings to the server's command line, the
// server per platform, activation, and 申请编号 asking for its purpose.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { state } = require('./stand-ins');
const { serverProgram, serverArgs, english } = require('../lib/server');

const extensionPath = path.join(path.sep, 'ext');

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

test('the server of each platform, or the one the user named', () => {
  const cases = [
    ['linux', 'x64', {}, path.join(extensionPath, 'server', 'linux-x64', 'tolvane-cli')],
    ['win32', 'x64', {}, path.join(extensionPath, 'server', 'win32-x64', 'tolvane-cli.exe')],
    ['win32', 'arm64', {}, path.join(extensionPath, 'server', 'win32-x64', 'tolvane-cli.exe')],
    ['darwin', 'arm64', { serverPath: '/opt/tolvane-cli' }, '/opt/tolvane-cli'],
    ['linux', 'x64', { serverPath: '  ' }, path.join(extensionPath, 'server', 'linux-x64', 'tolvane-cli')],
  ];
  for (const [platform, arch, settings, program] of cases)
    assert.strictEqual(serverProgram(settings, platform, arch, extensionPath).program, program, `${platform}-${arch}`);
  assert.deepStrictEqual(serverProgram({}, 'darwin', 'arm64', extensionPath), { program: null, missing: 'darwin-arm64' });
});

test('activation starts the client with the settings; 申请编号 asks for the purpose', async () => {
  state.configuration = { 'tolvane.server.path': '/usr/local/bin/tolvane-cli', 'tolvane.engine': 'lf' };
  const extension = require('../extension');
  const context = { extensionPath, subscriptions: [] };
  await extension.activate(context);
  assert.strictEqual(state.clients.length, 1);
  const client = state.clients[0];
  assert.ok(client.started);
  assert.deepStrictEqual(client.serverOptions, { command: '/usr/local/bin/tolvane-cli', args: ['lsp', '--engine', 'lf'] });
  assert.deepStrictEqual(client.clientOptions.documentSelector, [{ scheme: 'file', language: 'mir-script' }]);
  assert.strictEqual(client.clientOptions.synchronize.configurationSection, 'tolvane');

  // The server's command, through the middleware: a purpose given, left empty, or cancelled.
  const middleware = client.clientOptions.middleware.executeCommand;
  const place = { uri: 'file:///s/Mir200/Envir/a.txt', position: { line: 3, character: 5 } };
  const sent = [];
  const next = async (command, args) => {
    sent.push([command, args]);
    return 'P7';
  };
  state.inputAnswers = [' 七日签到 ', '', undefined];
  assert.strictEqual(await middleware('tolvane.reserve', [place], next), 'P7');
  assert.strictEqual(await middleware('tolvane.reserve', [place], next), 'P7');
  assert.strictEqual(await middleware('tolvane.reserve', [place], next), undefined);
  assert.deepStrictEqual(sent, [
    ['tolvane.reserve', [{ ...place, purpose: '七日签到' }]],
    ['tolvane.reserve', [place]],
  ]);
  assert.match(state.inputOptions[0].prompt, /用途/);
  await middleware('other.command', [1], next);
  assert.deepStrictEqual(sent[2], ['other.command', [1]]);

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

test('a platform without a bundled server says which setting to use', async () => {
  state.clients.length = 0;
  state.configuration = { 'tolvane.locale': 'en' };
  delete require.cache[require.resolve('../extension')];
  const extension = require('../extension');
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
