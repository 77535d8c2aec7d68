// The text reader's window in a real browser (?reader=text): its first
// screens of the sample issue, the title picture, the contents menu and an
// article, pixel for pixel as the desktop draws the text screen model
// (the README's pictures, docs/screenshots, which an end-to-end test keeps
// true).
//   node --test tests/web/    (QV_WEB_SITE: the page's folder, default build/web/site)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';

import { hold, kSite, kWaitMs, openBrowser, serve, waitForScreen } from './browser.mjs';

const kScreenshots = fileURLToPath(new URL('../../docs/screenshots/', import.meta.url));

async function press(page, ...keys) {
  for (const key of keys) await page.keyboard.press(key);
}

test('the text reader shows the title picture, the menu and an article as its desktop window does, also in full screen', async () => {
  const server = await serve({ '/': kSite });
  const { browser, page, problems } = await openBrowser();
  try {
    await page.goto(`${server.url}/index.html?reader=text`);
    // The intro waits for a key, then loads (draining the keys pressed
    // meanwhile) and offers the choice: Enter for the picture.
    await waitForScreen(page, 'qvtext-title', kScreenshots, () => press(page, 'Enter'));
    // Down to row 6 of the menu, the article on assembly, and open it.
    await press(page, 'Space', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown');
    await waitForScreen(page, 'qvtext-menu', kScreenshots);
    await press(page, 'Enter');
    await waitForScreen(page, 'qvtext-article', kScreenshots);
    // F11: the browser's full screen, the article shown there too.
    await hold(page, 'F11');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: kWaitMs });
    await waitForScreen(page, 'qvtext-article', kScreenshots);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
});
