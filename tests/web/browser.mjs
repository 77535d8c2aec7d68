// What the browser tests share: a static server for the page's folder on
// 127.0.0.1 (nothing else is served or asked for), Debian's Chromium driven
// headless by puppeteer-core, the canvas read back as RGB pixels and waited
// for until it equals a golden snapshot, the mouse on screen pixels.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import assert from 'node:assert/strict';

const require = createRequire(import.meta.url);
// puppeteer-core is installed below the project (scripts/install-deps web).
const puppeteer = require(resolve(process.env.QV_NODE_MODULES ?? 'tests/web/node_modules', 'puppeteer-core'));

// The desktop's golden snapshots of the sample issue's screens.
export const kGolden = fileURLToPath(new URL('../kernel/golden/', import.meta.url));
export const kWaitMs = 30000;
// The page `make web` builds, and the qvtool that packs and checks issues.
export const kSite = process.env.QV_WEB_SITE ?? 'build/web/site';
export const kQvtool = process.env.QV_QVTOOL ?? 'build/release/qvtool/qvtool';

// Places of the graphical reader's screen, as the desktop's end-to-end
// tests name them: the pointer's resting place (right of the list), the
// quit, save and next-page buttons, row 6 of the contents (the six-page
// article on assembly, cikk04.txt) and row 15 (the file entry hasznos.txt).
export const kRestAt = { x: 636, y: 300 };
export const kQuitAt = { x: 25, y: 25 };
export const kSaveAt = { x: 75, y: 25 };
export const kNextAt = { x: 614, y: 25 };
export const kLongArticleRowAt = { x: 60, y: 138 };
export const kFileRowAt = { x: 60, y: 282 };

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

// Serves the files of `folders` (URL prefix to folder) and records every
// path asked for.
export async function serve(folders) {
  const asked = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    asked.push(path);
    for (const [prefix, folder] of Object.entries(folders)) {
      if (!path.startsWith(prefix)) continue;
      const relative = normalize(path.slice(prefix.length) || 'index.html');
      if (relative.startsWith('..')) break;
      try {
        const body = await readFile(join(folder, relative));
        response.writeHead(200, { 'content-type': kTypes[extname(relative)] ?? 'application/octet-stream' });
        response.end(body);
        return;
      } catch {
        break;
      }
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, asked, close: () => server.close() };
}

// A headless Chromium whose page records its console errors and failures.
export async function openBrowser() {
  const browser = await puppeteer.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    // As root (CI) Chromium runs only without its sandbox; WebGL through
    // the software rasteriser, there being no GPU.
    args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader'],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 600 });
  const problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => problems.push(`page: ${error.message}`));
  return { browser, page, problems };
}

// Downloads of the page land in `folder` under the names the page gives.
export async function keepDownloads(browser, folder) {
  const session = await browser.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
}

// The bytes of the download `name` in `folder`, once it is whole.
export async function downloaded(folder, name) {
  const path = join(folder, name);
  const deadline = Date.now() + kWaitMs;
  while (Date.now() < deadline) {
    try {
      return await readFile(path);
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  assert.fail(`no download ${name}`);
}

// The reader's screen of width x height as the canvas shows it, scaled by
// a whole factor and centred as the reader places it (sdl/placement.cpp),
// taken back to one pixel a screen pixel (`uneven` counts the canvas
// pixels that differ from the first of their block); and a PNG file. Both
// as RGBA pixels decoded by the browser itself.
export async function canvasPixels(page, width, height) {
  // The page's own view, cut to the canvas: an element's screenshot may
  // resize the page first, and so the canvas.
  const box = await (await page.$('canvas')).boundingBox();
  const view = await decodePng(page, await page.screenshot({ encoding: 'base64', captureBeyondViewport: false }));
  const shown = crop(view, box);
  const scale = Math.max(1, Math.min(Math.floor(shown.width / width), Math.floor(shown.height / height)));
  const left = Math.floor((shown.width - width * scale) / 2);
  const top = Math.floor((shown.height - height * scale) / 2);
  const rgba = new Array(width * height * 4);
  let uneven = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const from = ((top + y * scale) * shown.width + left + x * scale) * 4;
      for (let c = 0; c < 4; ++c) rgba[(y * width + x) * 4 + c] = shown.rgba[from + c];
      for (let dy = 0; dy < scale; ++dy) {
        for (let dx = 0; dx < scale; ++dx) {
          const at = from + (dy * shown.width + dx) * 4;
          if ([0, 1, 2].some((c) => shown.rgba[at + c] !== shown.rgba[from + c])) ++uneven;
        }
      }
    }
  }
  return { width, height, rgba, scale, uneven };
}

// `png` is a file's path or its bytes.
export async function pngPixels(page, png) {
  return decodePng(page, (typeof png === 'string' ? await readFile(png) : png).toString('base64'));
}

function crop(picture, box) {
  const width = Math.round(box.width);
  const height = Math.round(box.height);
  const rgba = new Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const from = ((Math.round(box.y) + y) * picture.width + Math.round(box.x)) * 4;
    for (let i = 0; i < width * 4; ++i) rgba[y * width * 4 + i] = picture.rgba[from + i];
  }
  return { width, height, rgba };
}

async function decodePng(page, base64) {
  return page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    return { width: bitmap.width, height: bitmap.height, rgba: Array.from(rgba) };
  }, base64);
}

// The pixels whose colour differs, as a count and the first one's place.
export function differences(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return { count: Infinity, first: `sizes ${a.width}x${a.height} and ${b.width}x${b.height}` };
  }
  let count = 0;
  let first = null;
  for (let i = 0; i < a.rgba.length; i += 4) {
    if (a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] || a.rgba[i + 2] !== b.rgba[i + 2]) {
      if (count++ === 0) first = `(${(i / 4) % a.width}, ${Math.floor(i / 4 / a.width)})`;
    }
  }
  return { count, first };
}

// Waits until the canvas equals the snapshot `name` (of the desktop's goldens
// unless `folder` names another); fails with the last difference otherwise.
// `nudge`, when given, is called each second the canvas is not yet there,
// right after a look (a key again, where the program drained the last).
export async function waitForScreen(page, name, folder = kGolden, nudge = null) {
  const golden = await pngPixels(page, `${folder}${name}.png`);
  const deadline = Date.now() + kWaitMs;
  let nudged = 0;
  let last;
  do {
    last = differences(await canvasPixels(page, golden.width, golden.height), golden);
    if (last.count === 0) return;
    if (nudge && Date.now() - nudged >= 1000) {
      await nudge();
      nudged = Date.now();
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  } while (Date.now() < deadline);
  assert.fail(`the canvas differs from ${name}.png in ${last.count} pixels, first at ${last.first}`);
}

// The mouse at a pixel of the graphical reader's screen in the canvas.
export async function moveTo(page, point) {
  const box = await (await page.$('canvas')).boundingBox();
  const scale = Math.max(1, Math.min(Math.floor(box.width / 640), Math.floor(box.height / 480)));
  const left = box.x + Math.floor((box.width - 640 * scale) / 2);
  const top = box.y + Math.floor((box.height - 480 * scale) / 2);
  await page.mouse.move(left + (point.x + 0.5) * scale, top + (point.y + 0.5) * scale);
}

export async function click(page, point) {
  await moveTo(page, point);
  await page.mouse.down();
  await new Promise((resolve) => setTimeout(resolve, 60));
  await page.mouse.up();
}

// From the presentation to the contents: a key, and the pointer at rest.
export async function toContents(page) {
  await page.keyboard.press('Enter');
  await moveTo(page, kRestAt);
  await waitForScreen(page, 'contents');
}

// From the contents to the second page of the article on assembly.
export async function toLongArticlesSecondPage(page) {
  await click(page, kLongArticleRowAt);
  await new Promise((resolve) => setTimeout(resolve, 300));
  await click(page, kNextAt);
  await waitForScreen(page, 'article');
}

// A key held as a hand holds it: the browser grants full screen only from
// within an input event, and the reader asks once it has read the press.
export async function hold(page, key) {
  await page.keyboard.down(key);
  await new Promise((resolve) => setTimeout(resolve, 150));
  await page.keyboard.up(key);
}
