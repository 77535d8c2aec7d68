// The graphical reader's two stops in a real browser, as its desktop window
// shows them: a browser that lets the page draw nothing takes the video
// failure path (its two lines in the page, exit code 0); a run-time error
// (an article missing from the issue) shows its report in the canvas in the
// ROM character set until a key, then the reader's console with the report
// in place of the canvas, exit code 2.
//   node --test tests/web/    (QV_QVTOOL: the desktop qvtool, QV_WEB_SITE: the page's folder)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  canvasPixels, click, kLongArticleRowAt, kQvtool, kSite, kWaitMs, openBrowser, serve, toContents, waitForScreen,
} from './browser.mjs';

const kRomFont = fileURLToPath(new URL('../../sample/font/rom8x16.bin', import.meta.url));
const kPageFiles = ['index.html', 'reader.js', 'kernel.js', 'kernel.wasm', 'qvtext.js', 'qvtext.wasm'];

// The page's folder with the sample issue less its `member`.
function siteWithIssue(scratch, member) {
  const site = join(scratch, 'site');
  const unpacked = join(scratch, 'unpacked');
  execFileSync(kQvtool, ['unpack', join(kSite, 'quenvora.dat'), unpacked], { stdio: 'pipe' });
  rmSync(join(unpacked, member));
  mkdirSync(site);
  execFileSync(kQvtool, ['pack', unpacked, join(site, 'quenvora.dat')], { stdio: 'pipe' });
  for (const name of kPageFiles) copyFileSync(join(kSite, name), join(site, name));
  return site;
}

// Whether the screen shows `text` from its top left in the ROM character
// set, light grey on black, as sdl/stop_report.cpp draws the report.
function showsRomText(screen, text) {
  const font = readFileSync(kRomFont);
  for (let i = 0; i < text.length; ++i) {
    for (let row = 0; row < 16; ++row) {
      const bits = font[text.charCodeAt(i) * 16 + row];
      for (let k = 0; k < 8; ++k) {
        const at = (row * screen.width + i * 8 + k) * 4;
        const want = (bits >> (7 - k)) & 1 ? 0xaa : 0;
        if ([0, 1, 2].some((c) => screen.rgba[at + c] !== want)) return false;
      }
    }
  }
  return true;
}

async function ended(page) {
  await page.waitForFunction(() => document.body.dataset.state.startsWith('ended'), { timeout: kWaitMs });
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    console: document.getElementById('console').textContent,
    canvasShown: getComputedStyle(document.getElementById('canvas')).display !== 'none',
  }));
}

test('a browser that lets the page draw nothing gets the video failure lines in the page', async () => {
  const { browser, page, problems } = await openBrowser();
  const server = await serve({ '/': kSite });
  try {
    // Every canvas of the page refuses to give a drawing context.
    await page.evaluateOnNewDocument(() => {
      HTMLCanvasElement.prototype.getContext = () => null;
    });
    await page.goto(`${server.url}/index.html`);
    const end = await ended(page);
    assert.equal(end.state, 'ended:0');
    assert.equal(end.canvasShown, false);
    assert.match(end.console, /^Quenvora #1 - Kernel V1\.0\n/);
    assert.match(end.console, /■ Képernyő:\nA te gépeden az újság nem fog futni, bocsi\.\nIndítsd el inkább a qvtext\.exét!$/);
    assert.deepEqual(problems, []);
  } finally {
    await browser.close();
    server.close();
  }
});

test('a run-time error shows its report in the canvas until a key, then the console in its place', async () => {
  const scratch = mkdtempSync(join(tmpdir(), 'quenvora-web-'));
  const { browser, page } = await openBrowser();
  const server = await serve({ '/': siteWithIssue(scratch, 'cikk04.txt') });
  try {
    await page.goto(`${server.url}/index.html`);
    await waitForScreen(page, 'presentation');
    await toContents(page);
    await click(page, kLongArticleRowAt);
    const report = 'Runtime error 2 at ';
    const deadline = Date.now() + kWaitMs;
    while (!showsRomText(await canvasPixels(page, 640, 480), report)) {
      assert.ok(Date.now() < deadline, 'the report never reached the canvas');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running', 'it did not wait for the user');
    await page.keyboard.press('Space');
    const end = await ended(page);
    assert.equal(end.state, 'ended:2');
    assert.equal(end.canvasShown, false);
    assert.match(end.console, /\nRuntime error 2 at [a-z/_]+\.cpp:\d+(\n|$)/);
  } finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
