// The VS Code client of tolvane-cli lsp: starts the server once a script is open (a file of its
// language, or one below Envir that another extension's language took), passes the settings
// on, asks for the purpose of 申请编号, gives the scripts another language on request, and
// restarts the server when its settings change or the folder becomes trusted.
'use strict';

const fs = require('fs');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { DOCUMENT_SELECTOR, isScript, serverProgram, serverArgs, english, readSettings } = require('./lib/server');
const { reserveMiddleware, placeOfEditor, texts } = require('./lib/reserve');
const { associationsFor, scriptLanguageOf } = require('./lib/associations');

let client = null;
let output = null;
// Whether a script has been open, so that a server is wanted (a new setting may start one).
let wanted = false;

function settings() {
  return readSettings(vscode.workspace.getConfiguration('tolvane'));
}

function isEnglish() {
  return english(settings(), vscode.env.language);
}

function trusted() {
  return vscode.workspace.isTrusted !== false;
}

// The bundled program may lose its executable bit on the way into the extensions folder.
function makeRunnable(program) {
  if (process.platform === 'win32') return;
  try {
    fs.accessSync(program, fs.constants.X_OK);
  } catch {
    try {
      fs.chmodSync(program, 0o755);
    } catch {
      // Starting it says what is wrong.
    }
  }
}

function serverCommands() {
  const result = client && client.initializeResult;
  const provider = result && result.capabilities && result.capabilities.executeCommandProvider;
  return (provider && provider.commands) || [];
}

function createClient(context) {
  const s = settings();
  const en = isEnglish();
  const found = serverProgram(s, process.platform, process.arch, context.extensionPath, trusted());
  if (found.ignored)
    output.appendLine(
      en
        ? `tolvane.server.path (${found.ignored}) is ignored until this folder is trusted; the server inside the extension runs.`
        : `在信任此文件夹之前不使用 tolvane.server.path（${found.ignored}），改用扩展自带的服务器。`
    );
  if (!found.program) {
    const text = found.ignored
      ? en
        ? `Tolvane has no language server for ${found.missing} inside; trust this folder to use tolvane.server.path.`
        : `Tolvane 没有内置适用于 ${found.missing} 的语言服务器；信任此文件夹后才会使用 tolvane.server.path。`
      : en
        ? `Tolvane has no language server for ${found.missing}: set tolvane.server.path to tolvane-cli.`
        : `Tolvane 没有适用于 ${found.missing} 的语言服务器：请在设置 tolvane.server.path 中填写 tolvane-cli 的路径。`;
    output.appendLine(text);
    vscode.window.showErrorMessage(text);
    return null;
  }
  if (!s.serverPath || !trusted()) makeRunnable(found.program);
  const serverOptions = { command: found.program, args: serverArgs(s) };
  output.appendLine(`${en ? 'Starting' : '启动'} ${found.program} ${serverOptions.args.join(' ')}`);
  const clientOptions = {
    documentSelector: DOCUMENT_SELECTOR,
    synchronize: { configurationSection: 'tolvane' },
    outputChannel: output,
    middleware: {
      executeCommand: reserveMiddleware({
        send: (command, args) => client.sendRequest('workspace/executeCommand', { command, arguments: args }),
        canCheck: () => serverCommands().includes('tolvane.reserveCheck'),
        ask: (options) => vscode.window.showInputBox(options),
        show: (text) => {
          output.appendLine(text);
          vscode.window.showErrorMessage(text);
        },
        isEnglish,
      }),
    },
  };
  return new LanguageClient('tolvane', 'Tolvane', serverOptions, clientOptions);
}

async function start(context) {
  wanted = true;
  if (client) return;
  client = createClient(context);
  if (client) await client.start();
}

async function stop() {
  if (!client) return;
  const running = client;
  client = null;
  await running.stop();
}

async function restart(context) {
  await stop();
  await start(context);
}

// Tolvane: the scripts' language — 传奇脚本 (Tolvane's), or another extension's through
// files.associations in the workspace settings, with GBK for that language there.
async function chooseScriptLanguage() {
  const en = isEnglish();
  const configuration = vscode.workspace.getConfiguration();
  const inWorkspace = Boolean(vscode.workspace.workspaceFolders && vscode.workspace.workspaceFolders.length);
  const target = inWorkspace ? vscode.ConfigurationTarget.Workspace : vscode.ConfigurationTarget.Global;
  const inspected = configuration.inspect('files.associations') || {};
  const current = (inWorkspace ? inspected.workspaceValue : inspected.globalValue) || {};
  const now = scriptLanguageOf(current);
  const others = (await vscode.languages.getLanguages()).filter((id) => id !== 'mir-script').sort();
  const items = [
    { label: '传奇脚本 (mir-script)', description: en ? "Tolvane's language" : 'Tolvane 的语言', id: 'mir-script' },
    ...others.map((id) => ({ label: id, id })),
  ].map((item) => (item.id === now ? { ...item, detail: en ? 'now' : '当前' } : item));
  const picked = await vscode.window.showQuickPick(items, {
    placeHolder: en
      ? 'The language of the scripts below Envir (Tolvane serves them in any language)'
      : 'Envir 下脚本文件的语言（任何语言下 Tolvane 都会处理它们）',
  });
  if (!picked) return undefined;
  await configuration.update('files.associations', associationsFor(current, picked.id), target);
  if (picked.id !== 'mir-script')
    await vscode.workspace.getConfiguration('', { languageId: picked.id }).update('files.encoding', 'gbk', target, true);
  const where = inWorkspace ? (en ? 'workspace' : '工作区') : en ? 'user' : '用户';
  const text =
    picked.id === 'mir-script'
      ? en
        ? `The scripts below Envir are 传奇脚本 again (${where} settings).`
        : `Envir 下的脚本恢复为“传奇脚本”语言（${where}设置）。`
      : en
        ? `The scripts below Envir now open as ${picked.id}, in GBK (files.associations and files.encoding in the ${where} settings); Tolvane still serves them.`
        : `Envir 下的脚本今后以 ${picked.id} 语言、GBK 编码打开（${where}设置中的 files.associations 与 files.encoding）；Tolvane 照常处理它们。`;
  output.appendLine(text);
  vscode.window.showInformationMessage(text);
  return picked.id;
}

async function activate(context) {
  output = vscode.window.createOutputChannel('Tolvane');
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand('tolvane.reserveHere', async () => {
      const place = placeOfEditor(vscode.window.activeTextEditor);
      if (!place) {
        vscode.window.showWarningMessage(texts(isEnglish()).noEditor);
        return undefined;
      }
      await start(context);
      return vscode.commands.executeCommand('tolvane.reserve', place);
    }),
    vscode.commands.registerCommand('tolvane.restart', () => restart(context)),
    vscode.commands.registerCommand('tolvane.scriptLanguage', chooseScriptLanguage),
    // The engine reaches the running server as a setting; a new program or language needs a
    // new server.
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!wanted) return;
      if (event.affectsConfiguration('tolvane.server.path') || event.affectsConfiguration('tolvane.locale')) await restart(context);
    }),
    // A program named in the settings counts once the folder is trusted.
    vscode.workspace.onDidGrantWorkspaceTrust(async () => {
      if (wanted && settings().serverPath.trim()) await restart(context);
    }),
    // The server starts with the first script.
    vscode.workspace.onDidOpenTextDocument(async (document) => {
      if (!client && isScript(document)) await start(context);
    }),
    { dispose: () => stop() }
  );
  if (vscode.workspace.textDocuments.some(isScript)) await start(context);
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
