// The VS Code client of tolvane-cli lsp: starts the server for scripts below Envir, passes the
// settings on, asks for the purpose of 申请编号, and restarts the server when its settings
// change.
'use strict';

const fs = require('fs');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { serverProgram, serverArgs, english, readSettings } = require('./lib/server');
const { reserveMiddleware, placeOfEditor, texts } = require('./lib/reserve');

let client = null;

function settings() {
  return readSettings(vscode.workspace.getConfiguration('tolvane'));
}

function isEnglish() {
  return english(settings(), vscode.env.language);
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

function createClient(context) {
  const s = settings();
  const found = serverProgram(s, process.platform, process.arch, context.extensionPath);
  if (!found.program) {
    vscode.window.showErrorMessage(
      isEnglish()
        ? `Tolvane has no language server for ${found.missing}: set tolvane.server.path to tolvane-cli.`
        : `Tolvane 没有适用于 ${found.missing} 的语言服务器：请在设置 tolvane.server.path 中填写 tolvane-cli 的路径。`
    );
    return null;
  }
  if (!s.serverPath) makeRunnable(found.program);
  const serverOptions = { command: found.program, args: serverArgs(s) };
  const clientOptions = {
    documentSelector: [{ scheme: 'file', language: 'mir-script' }],
    synchronize: { configurationSection: 'tolvane' },
    middleware: {
      executeCommand: reserveMiddleware((options) => vscode.window.showInputBox(options), isEnglish),
    },
  };
  return new LanguageClient('tolvane', 'Tolvane', serverOptions, clientOptions);
}

async function start(context) {
  client = createClient(context);
  if (client) await client.start();
}

async function stop() {
  if (!client) return;
  const running = client;
  client = null;
  await running.stop();
}

async function activate(context) {
  context.subscriptions.push(
    vscode.commands.registerCommand('tolvane.reserveHere', async () => {
      const place = placeOfEditor(vscode.window.activeTextEditor);
      if (!place) {
        vscode.window.showWarningMessage(texts(isEnglish()).noEditor);
        return undefined;
      }
      return vscode.commands.executeCommand('tolvane.reserve', place);
    }),
    vscode.commands.registerCommand('tolvane.restart', async () => {
      await stop();
      await start(context);
    }),
    // The engine reaches the running server as a setting; a new program or language needs a
    // new server.
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (event.affectsConfiguration('tolvane.server.path') || event.affectsConfiguration('tolvane.locale')) {
        await stop();
        await start(context);
      }
    }),
    { dispose: () => stop() }
  );
  await start(context);
}

function deactivate() {
  return stop();
}

module.exports = { activate, deactivate };
