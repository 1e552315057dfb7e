// 申请编号 from the editor: the server's command tolvane.reserve takes the place ({uri,
// position}) and a purpose. The purpose is asked for here before the command goes on; an
// empty answer leaves it to the server (the file and label of the place), Escape cancels.
'use strict';

const TEXTS = {
  zh: {
    prompt: '编号的用途（写入 tolvane-notes.txt，留空则记下文件与标签）',
    placeHolder: '例如：七日签到 第 3 天',
    noEditor: '没有打开的脚本',
  },
  en: {
    prompt: 'What the number is for (noted in tolvane-notes.txt; empty notes the file and label)',
    placeHolder: 'e.g. daily sign-in, day 3',
    noEditor: 'No script is open',
  },
};

function texts(english) {
  return english ? TEXTS.en : TEXTS.zh;
}

// The middleware for workspace/executeCommand: `ask(options)` shows an input box and gives
// its answer (undefined when cancelled).
function reserveMiddleware(ask, isEnglish) {
  return async (command, args, next) => {
    if (command !== 'tolvane.reserve') return next(command, args);
    const place = Array.isArray(args) && args.length > 0 && args[0] && typeof args[0] === 'object' ? args[0] : null;
    if (!place) return next(command, args);
    const t = texts(isEnglish());
    const purpose = await ask({ prompt: t.prompt, placeHolder: t.placeHolder, ignoreFocusOut: true });
    if (purpose === undefined) return undefined;
    const given = purpose.trim();
    const withPurpose = given ? { ...place, purpose: given } : place;
    return next(command, [withPurpose, ...args.slice(1)]);
  };
}

// The command's argument for the cursor of an editor ({document: {uri}, selection: {active}}).
function placeOfEditor(editor) {
  if (!editor) return null;
  const at = editor.selection.active;
  return { uri: editor.document.uri.toString(), position: { line: at.line, character: at.character } };
}

module.exports = { reserveMiddleware, placeOfEditor, texts };
