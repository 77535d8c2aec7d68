// The graphical reader in a real browser: the page of `make web` served on
// 127.0.0.1 shows the sample issue's presentation, contents and an article
// and its end in its canvas pixel for pixel as the desktop's golden
// snapshots (the headless backend's frames, tests/kernel/golden), opens an
// entry on a click, ends as the program does (exit code 0), asks for
// nothing but its own files and logs no error.
//   node --test tests/web/    (QV_WEB_SITE: the page's folder, default build/web/site)
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { click, kWaitMs, moveTo, openBrowser, serve, waitForScreen } from './browser.mjs';

const kSite = process.env.QV_WEB_SITE ?? 'build/web/site';
// Screen places, as the desktop's end-to-end tests name them: the pointer's
// resting place, the quit and next-page buttons, row 6 of the contents (the six-page
// article on assembly).
const kRestAt = { x: 636, y: 300 };
const kQuitAt = { x: 25, y: 25 };
const kNextAt = { x: 614, y: 25 };
const kLongArticleRowAt = { x: 60, y: 138 };

test('the page reads the issue as the desktop does: presentation, contents, an article, the end', async () => {
  const server = await serve({ '/': kSite });
  const { browser, page, problems } = await openBrowser();
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  try {
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', { timeout: kWaitMs });
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
    await waitForScreen(page, 'presentation');

    await page.keyboard.press('Enter');
    await moveTo(page, kRestAt);
    await waitForScreen(page, 'contents');

    await click(page, kLongArticleRowAt);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await click(page, kNextAt);
    await waitForScreen(page, 'article');

    await click(page, kQuitAt);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await click(page, kQuitAt);
    await waitForScreen(page, 'end');
    await click(page, kQuitAt);
    await page.waitForFunction(() => document.body.dataset.state.startsWith('ended'), { timeout: kWaitMs });
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'ended:0');

    assert.deepEqual(problems, []);
    assert.deepEqual(requested.filter((url) => !url.startsWith(`${server.url}/`)), []);
  } finally {
    await browser.close();
    server.close();
  }
});
