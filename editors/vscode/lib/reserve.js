// 申请编号 from the editor: the server's command tolvane.reserve takes the place ({uri,
// position}) and a purpose. The server is asked first whether a number can be given
// (tolvane.reserveCheck): a refusal is said once, before anything is asked; else the purpose is
// asked for with the number it would be, and the command goes on. An empty answer leaves the
// purpose to the server (the file and label of the place), Escape cancels.
'use strict';

const TEXTS = {
  zh: {
    prompt: (name) => `申请 ${name}：编号的用途（写入 tolvane-notes.txt，留空则记下文件与标签）`,
    promptUnknown: '编号的用途（写入 tolvane-notes.txt，留空则记下文件与标签）',
    placeHolder: '例如：七日签到 第 3 天',
    noEditor: '没有打开的脚本',
    refused: (why) => `申请编号未成功：${why}`,
  },
  en: {
    prompt: (name) => `Reserving ${name}: what the number is for (noted in tolvane-notes.txt; empty notes the file and label)`,
    promptUnknown: 'What the number is for (noted in tolvane-notes.txt; empty notes the file and label)',
    placeHolder: 'e.g. daily sign-in, day 3',
    noEditor: 'No script is open',
    // The server's own words start so already.
    refused: (why) => (/^not reserved\b/i.test(why) ? why.charAt(0).toUpperCase() + why.slice(1) : `No number reserved: ${why}`),
  },
};

function texts(english) {
  return english ? TEXTS.en : TEXTS.zh;
}

function messageOf(error) {
  return String((error && error.message) || error);
}

// The middleware for workspace/executeCommand. `send(command, args)` sends the request to the
// server itself (its failure is this middleware's to say, once); `canCheck()` whether the
// server answers tolvane.reserveCheck; `ask(options)` shows an input box and gives its answer
// (undefined when cancelled); `show(text)` says a refusal.
function reserveMiddleware({ send, canCheck, ask, show, isEnglish }) {
  return async (command, args, next) => {
    if (command !== 'tolvane.reserve') return next(command, args);
    const place = Array.isArray(args) && args.length > 0 && args[0] && typeof args[0] === 'object' ? args[0] : null;
    if (!place) return next(command, args);
    const t = texts(isEnglish());
    let name = null;
    if (canCheck()) {
      try {
        name = await send('tolvane.reserveCheck', [{ uri: place.uri, position: place.position }]);
      } catch (error) {
        show(t.refused(messageOf(error)));
        return undefined;
      }
    }
    const purpose = await ask({
      prompt: typeof name === 'string' && name ? t.prompt(name) : t.promptUnknown,
      placeHolder: t.placeHolder,
      ignoreFocusOut: true,
    });
    if (purpose === undefined) return undefined;
    const given = purpose.trim();
    const withPurpose = given ? { ...place, purpose: given } : place;
    try {
      return await send(command, [withPurpose, ...args.slice(1)]);
    } catch (error) {
      show(t.refused(messageOf(error)));
      return undefined;
    }
  };
}

// The command's argument for the cursor of an editor ({document: {uri}, selection: {active}}).
function placeOfEditor(editor) {
  if (!editor) return null;
  const at = editor.selection.active;
  return { uri: editor.document.uri.toString(), position: { line: at.line, character: at.character } };
}

module.exports = { reserveMiddleware, placeOfEditor, texts };
