// Stand-ins for the modules VS Code gives an extension, enough to activate it outside VS Code:
// `vscode` (configuration, commands, windows) and vscode-languageclient's LanguageClient,
// which records what it was made with.
'use strict';

const Module = require('module');
const path = require('path');

const state = {
  configuration: {},
  // Values written through update(): [key, value, target, overrideInLanguage, languageId].
  updates: [],
  workspaceValues: {},
  workspaceFolders: [{ uri: { fsPath: '/srv' } }],
  trusted: true,
  trustListeners: [],
  openListeners: [],
  textDocuments: [],
  languages: ['plaintext', 'mir-script', 'legend-script'],
  quickPickAnswers: [],
  quickPickItems: [],
  outputs: [],
  serverCommands: ['tolvane.reserve', 'tolvane.reserveCheck'],
  answer: async () => undefined,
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
  ConfigurationTarget: { Global: 1, Workspace: 2, WorkspaceFolder: 3 },
  workspace: {
    getConfiguration: (section, scope) => ({
      get: (key, fallback) => {
        const full = section ? `${section}.${key}` : key;
        return Object.prototype.hasOwnProperty.call(state.configuration, full) ? state.configuration[full] : fallback;
      },
      inspect: (key) => ({ key, workspaceValue: state.workspaceValues[key] }),
      update: async (key, value, target, overrideInLanguage) => {
        state.updates.push([key, value, target, Boolean(overrideInLanguage), scope && scope.languageId]);
        if (!overrideInLanguage && target === 2) state.workspaceValues[key] = value;
      },
    }),
    get workspaceFolders() {
      return state.workspaceFolders;
    },
    get isTrusted() {
      return state.trusted;
    },
    get textDocuments() {
      return state.textDocuments;
    },
    onDidGrantWorkspaceTrust: (listener) => {
      state.trustListeners.push(listener);
      return { dispose() {} };
    },
    onDidOpenTextDocument: (listener) => {
      state.openListeners.push(listener);
      return { dispose() {} };
    },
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
  languages: {
    getLanguages: async () => state.languages.slice(),
  },
  window: {
    createOutputChannel: (name) => {
      const channel = { name, lines: [], appendLine: (line) => channel.lines.push(line), dispose() {} };
      state.outputs.push(channel);
      return channel;
    },
    showQuickPick: async (items, options) => {
      state.quickPickItems.push({ items, options });
      const wanted = state.quickPickAnswers.shift();
      return items.find((item) => item.id === wanted);
    },
    showInformationMessage: (text) => state.messages.push(['info', text]),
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

// `answer(method, params)` stands for the server: what a request gives, or an Error it throws.
class LanguageClient {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { id, name, serverOptions, clientOptions, started: false, stopped: false, requests: [] });
    this.initializeResult = null;
    state.clients.push(this);
  }
  async start() {
    this.started = true;
    this.initializeResult = { capabilities: { executeCommandProvider: { commands: state.serverCommands || [] } } };
  }
  async sendRequest(method, params) {
    this.requests.push([method, params]);
    return state.answer(method, params);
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
