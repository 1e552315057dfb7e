// The language of the script files, for an author who prefers another extension's: VS Code gives
// a file one language, and Tolvane's claims the scripts below Envir. `files.associations` with
// the same patterns gives them another language; Tolvane serves them by their path all the same.
'use strict';

const { SCRIPT_PATTERNS } = require('./server');

// `files.associations` (an object, or undefined) with the script patterns given to `language`,
// or taken out for Tolvane's own (mir-script); every other entry as it was.
function associationsFor(current, language) {
  const out = {};
  for (const [pattern, id] of Object.entries(current || {})) if (!SCRIPT_PATTERNS.includes(pattern)) out[pattern] = id;
  if (language !== 'mir-script') for (const pattern of SCRIPT_PATTERNS) out[pattern] = language;
  return out;
}

// The language the associations give the scripts, or mir-script when they leave them to Tolvane.
function scriptLanguageOf(current) {
  const given = SCRIPT_PATTERNS.map((pattern) => (current || {})[pattern]).filter(Boolean);
  return given.length ? given[0] : 'mir-script';
}

module.exports = { associationsFor, scriptLanguageOf };
