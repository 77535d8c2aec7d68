// The graphical reader in a real browser: the page of `make web` served on
// 127.0.0.1 shows the sample issue's presentation, contents and an article
// and its end in its canvas pixel for pixel as the desktop's golden
// snapshots (the headless backend's frames, tests/kernel/golden), opens an
// entry on a click, ends as the program does (exit code 0), asks for
// nothing but its own files and logs no error.
//   node --test tests/web/    (QV_WEB_SITE: the page's folder, default build/web/site)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';

import { canvasPixels, differences, openBrowser, pngPixels, serve } from './browser.mjs';

const kSite = process.env.QV_WEB_SITE ?? 'build/web/site';
const kGolden = fileURLToPath(new URL('../kernel/golden/', import.meta.url));
const kWaitMs = 30000;
// Screen places, as the desktop's end-to-end tests name them: the pointer's
// resting place, the quit and next-page buttons, row 6 of the contents (the six-page
// article on assembly).
const kRestAt = { x: 636, y: 300 };
const kQuitAt = { x: 25, y: 25 };
const kNextAt = { x: 614, y: 25 };
const kLongArticleRowAt = { x: 60, y: 138 };

// Waits until the canvas equals the snapshot; the last difference otherwise.
async function waitForScreen(page, name) {
  const golden = await pngPixels(page, `${kGolden}${name}.png`);
  const deadline = Date.now() + kWaitMs;
  let last;
  do {
    last = differences(await canvasPixels(page), golden);
    if (last.count === 0) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  } while (Date.now() < deadline);
  assert.fail(`the canvas differs from ${name}.png in ${last.count} pixels, first at ${last.first}`);
}

// The mouse at a screen pixel of the canvas.
async function moveTo(page, point) {
  const box = await (await page.$('canvas')).boundingBox();
  const scale = box.width / 640;
  await page.mouse.move(box.x + (point.x + 0.5) * scale, box.y + (point.y + 0.5) * scale);
}

async function click(page, point) {
  await moveTo(page, point);
  await page.mouse.down();
  await new Promise((resolve) => setTimeout(resolve, 60));
  await page.mouse.up();
}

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
