// The packed extension in a real VS Code (code-server in Chromium; scripts/test-vscode-browser.sh
// starts it and sets TOLVANE_*), used as a script author uses it, on a copy of
// tests/fixtures/vscode-server. The run "restricted" opens the folder untrusted, the extension
// in Chinese (tolvane.locale zh); the run "trusted" opens it trusted in English, beside a
// stand-in extension that claims .txt.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { Workbench } = require('./workbench');

const env = process.env;
const run = env.TOLVANE_RUN;
const serverDir = env.TOLVANE_SERVER_DIR;
const shots = path.join(env.TOLVANE_SHOTS || '.', run || 'run');
const script = '签到.txt';

let browser = null;
let wb = null;

test.before(async () => {
  const { chromium } = require(env.TOLVANE_PLAYWRIGHT);
  fs.mkdirSync(shots, { recursive: true });
  browser = await chromium.launch({
    executablePath: env.TOLVANE_CHROMIUM,
    headless: true,
    // Nothing but the page: this machine's network is closed to the rest.
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.setDefaultTimeout(30000);
  wb = new Workbench(page, shots);
  const started = Date.now();
  await wb.open(`${env.TOLVANE_CODE_SERVER}/?folder=${encodeURIComponent(serverDir)}`);
  await wb.openFile(script);
  console.log(`# ${run}: the workbench and ${script} in ${Date.now() - started} ms`);
});

test.afterEach(async (t) => {
  if (wb) await wb.shot(t.name.replace(/[^\w\u4e00-\u9fff]+/g, '-').slice(0, 60)).catch(() => {});
});

test.after(async () => {
  if (wb) await wb.shot('last').catch(() => {});
  if (browser) await browser.close();
});

if (run === 'restricted') {
  test('Restricted Mode: the script is 传奇脚本 in GBK, its Chinese read right', async () => {
    assert.match(await wb.status('status.workspaceTrust'), /Restricted/);
    await wb.statusIs('status.editor.mode', /^传奇脚本$/);
    assert.strictEqual(await wb.status('status.editor.encoding'), 'GBK');
    assert.match(await wb.lines(), /你好，勇士！今天可以签到。/);
    await wb.shot('restricted');
  });

  test('Restricted Mode: the server inside answers in Chinese; the program the settings name is not run', async () => {
    await wb.goTo(8, 6);
    const text = await wb.hover(/P0 已使用/);
    assert.match(text, /P0 已使用 · 3 处（写 2 · 读 2） · 首次写入：QuestDiary\/签到\.txt \[@main\]/);
    await wb.shot('restricted-hover');
    assert.ok(!fs.existsSync(path.join(serverDir, 'ran.txt')), 'tolvane.server.path was run in an untrusted folder');
  });
}

if (run === 'trusted') {
  const started = Date.now();

  test('activation: 传奇脚本 and GBK in the status bar, the Chinese read right', async () => {
    await wb.statusIs('status.editor.mode', /^传奇脚本$/);
    assert.strictEqual(await wb.status('status.editor.encoding'), 'GBK');
    assert.ok(!(await wb.visible('[id="status.workspaceTrust"]')), 'the folder is trusted');
    assert.match(await wb.lines(), /你好，勇士！今天可以签到。/);
    // The output channel is there before anything went wrong.
    await wb.command('Output: Show Output Channels');
    await wb.page.locator('.quick-input-widget .monaco-list-row').first().waitFor({ state: 'visible' });
    await wb.page.locator('.quick-input-widget .quick-input-box input').fill('Tolvane');
    await wb.page.locator('.quick-input-widget .monaco-list-row', { hasText: /^Tolvane/ }).first().waitFor({ state: 'visible' });
    await wb.page.keyboard.press('Escape');
  });

  test('no boxes over Chinese punctuation; the Cyrillic letter that looks Latin is still marked', async () => {
    await wb.goTo(1, 1);
    // VS Code's marks over characters that look like ASCII ones, on the lines on screen.
    const marks = wb.page.locator('.monaco-editor .view-overlays .unicode-highlight, .monaco-editor .view-lines .unicode-highlight');
    await marks.first().waitFor({ state: 'attached' });
    // The marks of the lines on screen come together; a second look counts any that came late.
    await wb.page.waitForTimeout(1000);
    await wb.shot('no-boxes');
    assert.strictEqual(await marks.count(), 1, 'only the Cyrillic Р of line 1 is marked');
  });

  test('hover: the index in English, whole', async () => {
    await wb.goTo(8, 6);
    const text = await wb.hover(/P0 used in/);
    console.log(`# the first hover answered ${Date.now() - started} ms after the checks began`);
    assert.match(text, /P0 used in 3 places \(2 writes, 2 reads\) · first written: QuestDiary\/签到\.txt \[@main\]/);
    assert.match(text, /classic/);
    await wb.shot('hover');
  });

  test('definition and references', async () => {
    await wb.goTo(6, 7);
    await wb.page.keyboard.press('F12');
    await wb.statusIs('status.editor.selection', /^Ln 14,/);
    await wb.goTo(8, 6);
    await wb.page.keyboard.press('Shift+F12');
    const peek = wb.page.locator('.peekview-widget .peekview-title');
    await peek.waitFor({ state: 'visible' });
    await wb.page.waitForFunction(() => /References \(3\)/.test(document.querySelector('.peekview-widget .peekview-title')?.textContent || ''));
    await wb.shot('references');
    await wb.page.keyboard.press('Escape');
  });

  test('completion offers the lowest free number first', async () => {
    await wb.typeLineAtEnd('MOV P');
    const rows = await wb.suggestions(/^P2/);
    assert.match(rows[0], /^P2.*free/s);
    await wb.shot('completion');
    await wb.page.keyboard.press('Escape');
  });

  test('申请编号 asks what the number is for, notes it and writes it', async () => {
    await wb.codeAction(/Reserve a number \(P\)/);
    const input = wb.page.locator('.quick-input-widget .quick-input-box input');
    await input.waitFor({ state: 'visible' });
    assert.match(await wb.page.locator('.quick-input-widget').innerText(), /Reserving P2/);
    await wb.shot('reserve-ask');
    await input.fill('签到奖励');
    await wb.page.keyboard.press('Enter');
    await wb.page.waitForFunction(() => /MOV\sP2/.test(document.querySelector('.monaco-editor .view-lines')?.innerText || ''));
    const notes = fs.readFileSync(path.join(serverDir, 'tolvane-notes.txt'));
    assert.match(`${new TextDecoder('gbk').decode(notes)}\n${notes.toString('utf8')}`, /P2.*签到奖励/);
  });

  test('申请编号 where no number fits is refused once, before anything is asked', async () => {
    await wb.typeLineAtEnd('MOV D');
    await wb.codeAction(/Reserve a number \(D\)/);
    const toast = wb.page.locator('.notifications-toasts .notification-toast', { hasText: 'Not reserved' });
    await toast.waitFor({ state: 'visible' });
    await wb.shot('reserve-refused');
    const toasts = await wb.toasts();
    assert.strictEqual(toasts.length, 1, JSON.stringify(toasts));
    assert.match(toasts[0], /Not reserved: no D number is free in D0–D9/);
    assert.ok(!(await wb.visible('.quick-input-widget .quick-input-box input')), 'nothing was asked');
    assert.ok(!(await wb.visible('.monaco-dialog-box')), 'no modal box');
    await wb.page.keyboard.press('Escape');
    await wb.command('Notifications: Clear All Notifications');
  });

  test('the Problems panel lists the findings', async () => {
    await wb.page.keyboard.press('Control+Shift+M');
    const panel = wb.page.locator('.markers-panel');
    await panel.waitFor({ state: 'visible' });
    await wb.problems('P1');
    await wb.page.locator('.markers-panel .monaco-list-row', { hasText: 'P1 is read but never written' }).waitFor({ state: 'visible' });
    await wb.shot('problems');
    await wb.command('View: Hide Panel');
  });

  test('another extension\'s language on the scripts: Tolvane still serves them, in GBK', async () => {
    await wb.command('Tolvane: 脚本文件的语言');
    await wb.page.locator('.quick-input-widget .monaco-list-row', { hasText: '传奇脚本' }).first().waitFor({ state: 'visible' });
    await wb.page.locator('.quick-input-widget .quick-input-box input').fill('legend-script');
    const row = wb.page.locator('.quick-input-widget .monaco-list-row', { hasText: 'legend-script' }).first();
    await row.waitFor({ state: 'visible' });
    await row.click();
    await wb.statusIs('status.editor.mode', /^Legend Script$/);
    // The command writes the associations, then the encoding.
    const settingsFile = path.join(serverDir, '.vscode', 'settings.json');
    let settings = {};
    for (let tries = 0; tries < 100 && !settings['[legend-script]']; ++tries) {
      await wb.page.waitForTimeout(100);
      settings = JSON.parse(fs.readFileSync(settingsFile, 'utf8'));
    }
    assert.strictEqual(settings['files.associations']['**/Envir/**/*.txt'], 'legend-script');
    assert.strictEqual(settings['[legend-script]']['files.encoding'], 'gbk');
    // Opened again, as another extension's language, it is still GBK and still served.
    await wb.command('File: Revert File');
    await wb.command('View: Close All Editors');
    await wb.openFile('称号.txt');
    await wb.statusIs('status.editor.mode', /^Legend Script$/);
    assert.strictEqual(await wb.status('status.editor.encoding'), 'GBK');
    assert.match(await wb.lines(), /称号已领取，谢谢！/);
    await wb.goTo(3, 6);
    assert.match(await wb.hover(/D0 used in/), /D0 used in 1 place \(1 write, 0 reads\)/);
    await wb.shot('other-language');
  });

  test('read in another encoding: the diagnostic says how to reopen it as GBK, the index keeps the file', async () => {
    // The other extension's language in UTF-8, as one made for UTF-8 scripts would have it.
    const file = path.join(serverDir, '.vscode', 'settings.json');
    const settings = JSON.parse(fs.readFileSync(file, 'utf8'));
    settings['[legend-script]']['files.encoding'] = 'utf8';
    fs.writeFileSync(file, JSON.stringify(settings, null, 2));
    // Opened again once VS Code has read the settings.
    let encoding = '';
    for (let tries = 0; tries < 10 && encoding !== 'UTF-8'; ++tries) {
      await wb.page.waitForTimeout(500);
      await wb.command('View: Close All Editors');
      await wb.openFile('称号.txt');
      encoding = await wb.statusIs('status.editor.encoding', /^(UTF-8|GBK)$/);
    }
    assert.strictEqual(encoding, 'UTF-8');
    assert.doesNotMatch(await wb.lines(), /称号已领取/);
    await wb.page.keyboard.press('Control+Shift+M');
    await wb.problems('GBK');
    await wb.page.locator('.markers-panel .monaco-list-row', { hasText: 'Reopen it as GBK' }).first().waitFor({ state: 'visible' });
    await wb.shot('wrong-encoding');
    await wb.command('View: Hide Panel');
    await wb.goTo(3, 6);
    assert.match(await wb.hover(/D0 used in/), /D0 used in 1 place \(1 write, 0 reads\)/);
  });
}
