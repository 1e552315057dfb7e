// How the language server is started: which program (the user's, else the one inside the
// extension for this platform) and with which arguments (from the settings), and which files
// it serves. Nothing here needs VS Code, so that it can be tested alone.
'use strict';

const path = require('path');

// The folder and program name inside the extension for each platform; Windows on ARM runs the
// x64 program.
const BUNDLED = {
  'linux-x64': ['linux-x64', 'tolvane-cli'],
  'win32-x64': ['win32-x64', 'tolvane-cli.exe'],
  'win32-arm64': ['win32-x64', 'tolvane-cli.exe'],
};

// The script files: those ending in .txt below a folder named Envir, in the spellings servers
// use. The manifest gives them the language mir-script by the same patterns.
const SCRIPT_PATTERNS = ['Envir', 'envir', 'ENVIR'].flatMap((envir) => ['txt', 'TXT'].map((ext) => `**/${envir}/**/*.${ext}`));
const SCRIPT_GLOB = '**/{Envir,envir,ENVIR}/**/*.{txt,TXT}';
const SCRIPT_PATH = /[\\/](Envir|envir|ENVIR)[\\/](.*[\\/])?[^\\/]*\.(txt|TXT)$/;

// The documents the client serves: its own language, and the script files by their path
// whatever language another extension gave them.
const DOCUMENT_SELECTOR = [
  { scheme: 'file', language: 'mir-script' },
  { scheme: 'file', pattern: SCRIPT_GLOB },
];

// Whether a document ({languageId, uri: {scheme, fsPath}}) is one the server is for.
function isScript(document) {
  if (!document || !document.uri || document.uri.scheme !== 'file') return false;
  return document.languageId === 'mir-script' || SCRIPT_PATH.test(document.uri.fsPath);
}

// The program to start: `settings.serverPath` when set and the folder is trusted, else the
// bundled one; null with a reason when this platform has none. `ignored` names a program
// left aside because the folder is not trusted.
function serverProgram(settings, platform, arch, extensionPath, trusted = true) {
  const own = (settings.serverPath || '').trim();
  if (own && trusted) return { program: own };
  const bundled = BUNDLED[`${platform}-${arch}`];
  const ignored = own ? { ignored: own } : {};
  if (!bundled) return { program: null, missing: `${platform}-${arch}`, ...ignored };
  return { program: path.join(extensionPath, 'server', bundled[0], bundled[1]), ...ignored };
}

// The arguments: "lsp", then the engine and the language unless left to the server.
function serverArgs(settings) {
  const args = ['lsp'];
  const engine = (settings.engine || '').trim();
  if (engine && engine !== 'auto') args.push('--engine', engine);
  if (settings.locale === 'zh' || settings.locale === 'en') args.push('--locale', settings.locale);
  return args;
}

// Whether the extension's own messages are in English: as the setting says, else as VS Code's
// display language.
function english(settings, displayLanguage) {
  if (settings.locale === 'zh' || settings.locale === 'en') return settings.locale === 'en';
  return String(displayLanguage || '').toLowerCase().startsWith('en');
}

// The settings this module reads, from a VS Code configuration section "tolvane" (anything
// with get(key, default)).
function readSettings(section) {
  return {
    serverPath: section.get('server.path', ''),
    engine: section.get('engine', 'auto'),
    locale: section.get('locale', 'auto'),
  };
}

module.exports = { SCRIPT_PATTERNS, DOCUMENT_SELECTOR, isScript, serverProgram, serverArgs, english, readSettings };
