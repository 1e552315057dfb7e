// Drives VS Code in the browser as a person does, through playwright-core: keys, the command
// palette, the status bar, hovers, the suggestions, the light bulb, notifications and panels.
// Each step waits for what VS Code shows, never for a fixed time alone.
'use strict';

const path = require('path');

class Workbench {
  constructor(page, shots) {
    this.page = page;
    this.shots = shots;
    this.taken = 0;
  }

  async open(url) {
    await this.page.goto(url);
    await this.page.waitForSelector('.monaco-workbench .part.editor', { timeout: 120000 });
    await this.page.waitForSelector('[id="status.editor.mode"], .statusbar', { timeout: 60000 });
  }

  async shot(name) {
    const file = path.join(this.shots, `${String(++this.taken).padStart(2, '0')}-${name}.png`);
    await this.page.screenshot({ path: file });
    return file;
  }

  // The quick input, with `text` typed into it (the command palette starts with ">").
  async quick(key, text) {
    await this.page.keyboard.press('Escape');
    await this.page.keyboard.press(key);
    const input = this.page.locator('.quick-input-widget .quick-input-box input');
    await input.waitFor({ state: 'visible' });
    await input.fill(text);
    return input;
  }

  // Runs a command of the palette by its title.
  async command(title) {
    await this.quick('F1', `>${title}`);
    const row = this.page.locator('.quick-input-widget .monaco-list-row', { hasText: title }).first();
    await row.waitFor({ state: 'visible' });
    await this.page.keyboard.press('Enter');
  }

  // Opens a file by its name through Go to File, and waits for its tab.
  async openFile(name) {
    await this.quick('F1', name);
    const row = this.page.locator('.quick-input-widget .monaco-list-row', { hasText: name }).first();
    await row.waitFor({ state: 'visible', timeout: 30000 });
    await this.page.keyboard.press('Enter');
    await this.page.locator('.tab.active', { hasText: name }).waitFor({ state: 'visible' });
    await this.page.locator('.monaco-editor .view-lines').first().waitFor({ state: 'visible' });
    await this.page.locator('.monaco-editor textarea').first().focus();
  }

  async status(id) {
    const item = this.page.locator(`[id="${id}"]`);
    await item.waitFor({ state: 'visible' });
    return (await item.innerText()).trim();
  }

  // Waits until the status bar item says what `wanted` matches.
  async statusIs(id, wanted, timeout = 30000) {
    const until = Date.now() + timeout;
    let now = '';
    while (Date.now() < until) {
      now = await this.status(id).catch(() => '');
      if (wanted.test(now)) return now;
      await this.page.waitForTimeout(200);
    }
    throw new Error(`status ${id} is "${now}", not ${wanted}`);
  }

  // Puts the cursor at a line and column (from 1).
  async goTo(line, column) {
    await this.quick('Control+G', `:${line}:${column}`);
    await this.page.keyboard.press('Enter');
    await this.statusIs('status.editor.selection', new RegExp(`Ln ${line}, Col ${column}\\b`));
  }

  // The text of the editor's lines on screen.
  async lines() {
    return this.page.locator('.monaco-editor .view-lines').first().innerText();
  }

  // The hover at the cursor, asked for again until it says what `wanted` matches (the server
  // may still be indexing).
  async hover(wanted, timeout = 60000) {
    const until = Date.now() + timeout;
    let text = '';
    while (Date.now() < until) {
      await this.page.keyboard.press('Escape');
      await this.page.keyboard.press('Control+K');
      await this.page.keyboard.press('Control+I');
      const hover = this.page.locator('.monaco-hover:not(.hidden) .monaco-hover-content').first();
      try {
        await hover.waitFor({ state: 'visible', timeout: 3000 });
        // A problem's hover shows first, the server's answer joins it.
        for (const shown = Date.now(); Date.now() - shown < 3000; await this.page.waitForTimeout(200)) {
          text = await hover.innerText();
          if (wanted.test(text)) return text;
        }
      } catch {
        // Nothing to show yet.
      }
      await this.page.waitForTimeout(500);
    }
    throw new Error(`the hover says "${text}", not ${wanted}`);
  }

  // The rows of the suggestion list, once it shows one that `wanted` matches.
  async suggestions(wanted, timeout = 30000) {
    const until = Date.now() + timeout;
    let rows = [];
    while (Date.now() < until) {
      await this.page.keyboard.press('Control+Space');
      const list = this.page.locator('.suggest-widget.visible .monaco-list-row');
      try {
        await list.first().waitFor({ state: 'visible', timeout: 3000 });
        rows = await list.allInnerTexts();
        if (rows.some((row) => wanted.test(row))) return rows;
      } catch {
        // No suggestions yet.
      }
      await this.page.keyboard.press('Escape');
      await this.page.waitForTimeout(500);
    }
    throw new Error(`no suggestion matches ${wanted}: ${JSON.stringify(rows)}`);
  }

  // Chooses the quick fix or refactoring whose title `wanted` matches, from the light bulb's list.
  async codeAction(wanted, timeout = 30000) {
    const until = Date.now() + timeout;
    let items = [];
    while (Date.now() < until) {
      await this.page.keyboard.press('Escape');
      await this.page.keyboard.press('Control+.');
      const list = this.page.locator('.action-widget .monaco-list-row');
      try {
        await list.first().waitFor({ state: 'visible', timeout: 3000 });
        items = await list.allInnerTexts();
        const index = items.findIndex((item) => wanted.test(item));
        if (index >= 0) {
          await list.nth(index).click();
          return items;
        }
      } catch {
        // The server has not answered yet.
      }
      await this.page.waitForTimeout(500);
    }
    throw new Error(`no code action matches ${wanted}: ${JSON.stringify(items)}`);
  }

  // Shows only the problems that `text` matches, in the Problems panel.
  async problems(text) {
    const filter = this.page.locator('.markers-panel-action-filter input, .viewpane-filter input').first();
    await filter.waitFor({ state: 'visible' });
    await filter.fill(text);
  }

  // The texts of the notifications on screen.
  async toasts() {
    return this.page.locator('.notifications-toasts .notification-toast').allInnerTexts();
  }

  async visible(selector) {
    return this.page.locator(selector).first().isVisible();
  }

  // Types a new line of text at the end of the file.
  async typeLineAtEnd(text) {
    await this.page.keyboard.press('Escape');
    await this.page.keyboard.press('Control+End');
    await this.page.keyboard.press('Enter');
    await this.page.keyboard.type(text);
  }
}

module.exports = { Workbench };
