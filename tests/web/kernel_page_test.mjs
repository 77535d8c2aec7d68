// The graphical reader in a real browser: the page of `make web` served on
// 127.0.0.1 shows the sample issue's presentation, contents and an article
// and its end in its canvas pixel for pixel as the desktop's golden
// snapshots (the headless backend's frames, tests/kernel/golden), opens an
// entry on a click, ends as the program does (exit code 0), asks for
// nothing but its own files and logs no error; a screenshot (F12) is a
// download of the screen's PNG, a save and a file entry downloads of the
// members' bytes.
//   node --test tests/web/    (QV_WEB_SITE: the page's folder, default build/web/site)
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import {
  canvasPixels, click, hold, differences, downloaded, keepDownloads, kFileRowAt, kGolden, kLongArticleRowAt, kQuitAt,
  kQvtool, kRestAt, kSaveAt, kSite, kWaitMs, moveTo, openBrowser, pngPixels, serve, toContents,
  toLongArticlesSecondPage, waitForScreen,
} from './browser.mjs';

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

    await toContents(page);

    await toLongArticlesSecondPage(page);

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

test('a screenshot, a save and a file entry are downloads', async () => {
  const server = await serve({ '/': kSite });
  const { browser, page, problems } = await openBrowser();
  const downloads = mkdtempSync(join(tmpdir(), 'quenvora-downloads-'));
  const member = (name) => execFileSync(kQvtool, ['extract', '-p', join(kSite, 'quenvora.dat'), name]);
  try {
    await keepDownloads(browser, downloads);
    await page.goto(`${server.url}/index.html`);
    await waitForScreen(page, 'presentation');
    await page.keyboard.press('F12');
    const shot = await downloaded(downloads, 'quenvora-001.png');
    const golden = await pngPixels(page, join(kGolden, 'presentation.png'));
    assert.deepEqual(differences(await pngPixels(page, shot), golden), { count: 0, first: null });
    await toContents(page);

    await click(page, kLongArticleRowAt);
    await new Promise((resolve) => setTimeout(resolve, 300));
    await click(page, kSaveAt);
    assert.deepEqual(await downloaded(downloads, 'QV#1save.6'), member('cikk04.txt'));
    await click(page, kQuitAt);
    await new Promise((resolve) => setTimeout(resolve, 300));

    await click(page, kFileRowAt);
    assert.deepEqual(await downloaded(downloads, 'hasznos.txt'), member('hasznos.txt'));
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
    rmSync(downloads, { recursive: true, force: true });
  }
});

test('the screen is scaled to the page by whole factors, again when the page is resized', async () => {
  const server = await serve({ '/': kSite });
  const { browser, page, problems } = await openBrowser();
  try {
    // Room for twice 640 x 480 below the page's bar, then for once only.
    for (const [viewport, scale] of [[{ width: 1400, height: 1100 }, 2], [{ width: 1000, height: 800 }, 1]]) {
      await page.setViewport(viewport);
      if (scale === 2) await page.goto(`${server.url}/index.html`);
      await waitForScreen(page, 'presentation');
      const shown = await canvasPixels(page, 640, 480);
      assert.equal(shown.scale, scale);
      assert.equal(shown.uneven, 0, `${shown.uneven} pixels blurred at ${scale}x`);
    }
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
});

test('a touch tap is a click', async () => {
  const server = await serve({ '/': kSite });
  const { browser, page, problems } = await openBrowser();
  try {
    await page.setViewport({ width: 800, height: 600, hasTouch: true });
    await page.goto(`${server.url}/index.html`);
    await waitForScreen(page, 'presentation');
    const box = await (await page.$('canvas')).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await moveTo(page, kRestAt);
    await waitForScreen(page, 'contents');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
});

test("F11 is the browser's own full screen, the screen shown there and back", async () => {
  const server = await serve({ '/': kSite });
  const { browser, page, problems } = await openBrowser();
  const fullScreen = () => page.evaluate(() => document.fullscreenElement?.id ?? null);
  try {
    await page.goto(`${server.url}/index.html`);
    await waitForScreen(page, 'presentation');
    await hold(page, 'F11');
    await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: kWaitMs });
    assert.equal(await fullScreen(), 'canvas');
    await waitForScreen(page, 'presentation');
    assert.equal((await canvasPixels(page, 640, 480)).uneven, 0);
    await hold(page, 'F11');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: kWaitMs });
    await waitForScreen(page, 'presentation');
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
});
