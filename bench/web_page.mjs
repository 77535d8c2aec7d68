// The graphical reader's page against the native reader, in the same run:
// navigation to the reader's main (the page's state running), to the first frame the page shows (the canvas no longer
// blank) and to the presentation picture (equal to the desktop's golden
// snapshot), against the native start-up from exec to the presentation
// picture (bench/kernel_startup_probe, whose screen shows nothing and
// whose delays take no time: the page honours the reader's 300 ms one);
// the bundle's bytes gzip'd; the tab's processor time at rest on the
// presentation picture (Chromium's TaskDuration, the page's main thread,
// over the wall time).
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

async function pageStartUps(server, browser, golden) {
  const started = [];
  const first = [];
  const presented = [];
  for (let run = 0; run < runs + 1; ++run) {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 600 });
    const start = Date.now();
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', { polling: 'mutation' });
    const startedMs = Date.now() - start;
    let firstMs = null;
    for (;;) {
      const shown = await canvasPixels(page, 640, 480);
      if (firstMs === null && shown.rgba.some((value, i) => i % 4 !== 3 && value !== 0)) firstMs = Date.now() - start;
      if (differences(shown, golden).count === 0) break;
    }
    if (run >= 1) {
      started.push(startedMs);
      first.push(firstMs);
      presented.push(Date.now() - start);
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
  console.log(`page, navigation to the reader's main (loaded and compiled): ${median(started)} ms (${spread(started)})`);
  console.log(`page, navigation to its first frame: ${median(first)} ms (${spread(first)})`);
  console.log(`page, navigation to the presentation: ${median(presented)} ms (${spread(presented)})`);
  console.log(`ratio first frame / native: ${(median(first) / median(native)).toFixed(1)}`);
  console.log(`bundle gzip'd: kernel ${gzipped(['kernel.js', 'kernel.wasm'])} B, text reader ${gzipped(['qvtext.js', 'qvtext.wasm'])} B, page ${gzipped(['index.html', 'reader.js'])} B`);
  console.log(`tab at rest on the presentation: ${(idle * 100).toFixed(2)} % of a core (main thread)`);
} finally {
  await browser.close();
  server.close();
}
