// The graphical reader's page against the native reader, in the same run:
// navigation to the reader's main (the page's state running), to the first
// frame the page shows (a picture not all black) and to the presentation
// picture, against the native start-up from exec to the presentation picture
// (bench/kernel_startup_probe, whose screen shows nothing and whose delays
// take no time); the bundle's bytes gzip'd; the tab's processor time at rest
// on the presentation picture (Chromium's TaskDuration, the page's main
// thread, over the wall time).
//
// The page's times are its own clock's (performance.now, from navigation):
// every picture SDL puts on the canvas (putImageData) is kept with the time
// of the browser's next animation frame, the one that paints it. Once the
// canvas has been still for a while, it is read back and must equal the
// desktop's golden snapshot; the presentation is the first picture equal to
// the last one put. Nothing reads the canvas while the reader starts.
//
//   node bench/web_page.mjs SITE PROBE [RUNS]    (make web; the release preset's bench/kernel_startup_probe)
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';

import { canvasPixels, differences, kGolden, openBrowser, pngPixels, serve } from '../tests/web/browser.mjs';

const [site, probeArgument, runsText] = process.argv.slice(2);
if (!site || !probeArgument) {
  console.error('usage: node bench/web_page.mjs SITE PROBE [RUNS]');
  process.exit(2);
}
const probe = resolve(probeArgument);
const runs = Number(runsText ?? 10);
const kIdleMs = 10000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

function nativeStartUp() {
  const work = mkdtempSync(join(tmpdir(), 'quenvora-bench-'));
  copyFileSync(join(site, 'quenvora.dat'), join(work, 'quenvora.dat'));
  const env = { ...process.env, XDG_RUNTIME_DIR: work };
  const times = [];
  for (let run = 0; run < runs + 3; ++run) {
    rmSync(join(work, 'quenvora'), { recursive: true, force: true });
    const start = process.hrtime.bigint();
    const result = spawnSync(probe, [], { cwd: work, env });
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    if (result.status !== 0) throw new Error(`${probe} ended with ${result.status}`);
    if (run >= 3) times.push(ms);
  }
  rmSync(work, { recursive: true, force: true });
  return times;
}

// Keeps every picture put on the page's canvas with the time it is painted.
function keepPictures() {
  const pictures = [];
  window.benchPictures = pictures;
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...place) {
    put.call(this, image, ...place);
    const picture = { rgba: image.data.slice(), paintedMs: null };
    pictures.push(picture);
    requestAnimationFrame(() => { picture.paintedMs = performance.now(); });
  };
  new MutationObserver(() => {
    if (document.body.dataset.state === 'running') window.benchRunningMs ??= performance.now();
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-state'] });
}

// The page's times of one start: its main, its first picture not all black,
// and the first picture equal to the last (all painted), with the count of
// pictures put.
function startTimes() {
  const pictures = window.benchPictures;
  const lit = (rgba) => rgba.some((value, i) => i % 4 !== 3 && value !== 0);
  const same = (a, b) => a.length === b.length && a.every((value, i) => value === b[i]);
  const last = pictures[pictures.length - 1].rgba;
  return {
    running: window.benchRunningMs,
    first: pictures.find((picture) => lit(picture.rgba)).paintedMs,
    presented: pictures.find((picture) => same(picture.rgba, last)).paintedMs,
    pictures: pictures.length,
  };
}

async function pageStartUps(server, browser, golden) {
  const started = [];
  const first = [];
  const presented = [];
  for (let run = 0; run < runs + 1; ++run) {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    await page.evaluateOnNewDocument(keepPictures);
    await page.goto(`${server.url}/index.html`);
    // The presentation waits for a click: the canvas stays still.
    let count = -1;
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 500));
      const now = await page.evaluate(() => window.benchPictures.length);
      if (now > 0 && now === count) break;
      count = now;
    }
    const shown = differences(await canvasPixels(page, 640, 480), golden);
    if (shown.count !== 0) throw new Error(`the canvas is not the presentation: ${shown.count} pixels differ`);
    const times = await page.evaluate(startTimes);
    if (run >= 1) {
      started.push(times.running);
      first.push(times.first);
      presented.push(times.presented);
    }
    await page.close();
  }
  return { started, first, presented };
}

async function idleShare(server, page) {
  await page.goto(`${server.url}/index.html`);
  await page.waitForFunction(() => document.body.dataset.state === 'running');
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const task = async () =>
    (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const before = await task();
  await new Promise((resolve) => setTimeout(resolve, kIdleMs));
  return ((await task()) - before) / (kIdleMs / 1000);
}

const server = await serve({ '/': site });
const { browser, page } = await openBrowser();
try {
  const golden = await pngPixels(page, join(kGolden, 'presentation.png'));
  const native = nativeStartUp();
  const { started, first, presented } = await pageStartUps(server, browser, golden);
  const idle = await idleShare(server, page);
  const gzipped = (names) => names.reduce((sum, name) => sum + gzipSync(readFileSync(join(site, name)), { level: 9 }).length, 0);
  console.log(`runs: ${runs} (medians, spread)`);
  console.log(`native start-up to the presentation: ${median(native).toFixed(1)} ms (${spread(native)})`);
  console.log(`page, navigation to the reader's main (loaded and compiled): ${median(started).toFixed(1)} ms (${spread(started)})`);
  console.log(`page, navigation to its first frame: ${median(first).toFixed(1)} ms (${spread(first)})`);
  console.log(`page, navigation to the presentation: ${median(presented).toFixed(1)} ms (${spread(presented)})`);
  console.log(`ratio presentation / native: ${(median(presented) / median(native)).toFixed(1)}`);
  console.log(`ratio first frame / native: ${(median(first) / median(native)).toFixed(1)}`);
  console.log(`bundle gzip'd: kernel ${gzipped(['kernel.js', 'kernel.wasm'])} B, text reader ${gzipped(['qvtext.js', 'qvtext.wasm'])} B, page ${gzipped(['index.html', 'reader.js'])} B`);
  console.log(`tab at rest on the presentation: ${(idle * 100).toFixed(2)} % of a core (main thread)`);
} finally {
  await browser.close();
  server.close();
}
