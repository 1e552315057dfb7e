// Stand-ins for the modules VS Code gives an extension, enough to activate it outside VS Code:
// `vscode` (configuration, commands, windows) and vscode-languageclient's LanguageClient,
// which records what it was made with.
'use strict';

const Module = require('module');
const path = require('path');

const state = {
  configuration: {},
  language: 'zh-cn',
  commands: new Map(),
  executed: [],
  inputAnswers: [],
  inputOptions: [],
  messages: [],
  clients: [],
  configurationListeners: [],
  activeTextEditor: null,
};

const vscode = {
  workspace: {
    getConfiguration: (section) => ({
      get: (key, fallback) => {
        const full = `${section}.${key}`;
        return Object.prototype.hasOwnProperty.call(state.configuration, full) ? state.configuration[full] : fallback;
      },
    }),
    onDidChangeConfiguration: (listener) => {
      state.configurationListeners.push(listener);
      return { dispose() {} };
    },
  },
  env: {
    get language() {
      return state.language;
    },
  },
  commands: {
    registerCommand: (name, run) => {
      state.commands.set(name, run);
      return { dispose() {} };
    },
    executeCommand: async (name, ...args) => {
      state.executed.push({ name, args });
      const run = state.commands.get(name);
      return run ? run(...args) : undefined;
    },
  },
  window: {
    showInputBox: async (options) => {
      state.inputOptions.push(options);
      return state.inputAnswers.shift();
    },
    showErrorMessage: (text) => state.messages.push(['error', text]),
    showWarningMessage: (text) => state.messages.push(['warning', text]),
    get activeTextEditor() {
      return state.activeTextEditor;
    },
  },
};

class LanguageClient {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { id, name, serverOptions, clientOptions, started: false, stopped: false });
    state.clients.push(this);
  }
  async start() {
    this.started = true;
  }
  async stop() {
    this.stopped = true;
  }
}

const stubs = {
  vscode: path.join(__dirname, 'stand-ins.js#vscode'),
  'vscode-languageclient/node': path.join(__dirname, 'stand-ins.js#client'),
};
const resolve = Module._resolveFilename;
Module._resolveFilename = function (request, ...rest) {
  return stubs[request] || resolve.call(this, request, ...rest);
};
require.cache[stubs.vscode] = { id: stubs.vscode, filename: stubs.vscode, loaded: true, exports: vscode };
require.cache[stubs['vscode-languageclient/node']] = {
  id: stubs['vscode-languageclient/node'],
  filename: stubs['vscode-languageclient/node'],
  loaded: true,
  exports: { LanguageClient },
};

module.exports = { state, vscode };
