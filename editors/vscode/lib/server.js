// How the language server is started: which program (the user's, else the one inside the
// extension for this platform) and with which arguments (from the settings). Nothing here
// needs VS Code, so that it can be tested alone.
'use strict';

const path = require('path');

// The folder and program name inside the extension for each platform; Windows on ARM runs the
// x64 program.
const BUNDLED = {
  'linux-x64': ['linux-x64', 'tolvane-cli'],
  'win32-x64': ['win32-x64', 'tolvane-cli.exe'],
  'win32-arm64': ['win32-x64', 'tolvane-cli.exe'],
};

// The program to start: `settings.serverPath` when set, else the bundled one; null with a
// reason when this platform has none.
function serverProgram(settings, platform, arch, extensionPath) {
  const own = (settings.serverPath || '').trim();
  if (own) return { program: own };
  const bundled = BUNDLED[`${platform}-${arch}`];
  if (!bundled) return { program: null, missing: `${platform}-${arch}` };
  return { program: path.join(extensionPath, 'server', bundled[0], bundled[1]) };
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

module.exports = { serverProgram, serverArgs, english, readSettings };
