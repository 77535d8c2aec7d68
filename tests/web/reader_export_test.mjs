// qvtool export --format reader in a real browser: the one file
// quenvora.html opened over file:// shows the issue as the desktop does and
// asks for nothing but itself; the folder's page served on 127.0.0.1 reads
// a user's own quenvora.dat given by the file picker.
//   node --test tests/web/    (QV_QVTOOL: the desktop qvtool, QV_WEB_SITE: the page's folder)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { kWaitMs, moveTo, openBrowser, serve, waitForScreen } from './browser.mjs';

const kSite = process.env.QV_WEB_SITE ?? 'build/web/site';
const kQvtool = process.env.QV_QVTOOL ?? 'build/release/qvtool/qvtool';
const kIssue = join(kSite, 'quenvora.dat');

function exportReader() {
  const scratch = mkdtempSync(join(tmpdir(), 'quenvora-web-'));
  const out = join(scratch, 'out');
  execFileSync(kQvtool, ['export', '--format', 'reader', '--readers', kSite, kIssue, out], { stdio: 'pipe' });
  return { scratch, out };
}

test('the one file opens from file:// and reads the issue, asking for nothing else', async () => {
  const { scratch, out } = exportReader();
  const { browser, page, problems } = await openBrowser();
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  try {
    const file = pathToFileURL(resolve(out, 'quenvora.html')).href;
    await page.goto(file);
    await waitForScreen(page, 'presentation');
    await page.keyboard.press('Enter');
    await moveTo(page, { x: 636, y: 300 });
    await waitForScreen(page, 'contents');
    assert.deepEqual(problems, []);
    assert.deepEqual(requested.filter((url) => url !== file && !url.startsWith('data:')), []);
  } finally {
    await browser.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});

test("the folder's page reads a user's own issue from the file picker", async () => {
  const { scratch, out } = exportReader();
  // Without an issue beside it the page has only the user's.
  rmSync(join(out, 'quenvora.dat'));
  const server = await serve({ '/': out });
  const { browser, page } = await openBrowser();
  try {
    await page.goto(`${server.url}/index.html`);
    await page.waitForFunction(() => document.body.dataset.state !== 'loading', { timeout: kWaitMs });
    assert.match(await page.evaluate(() => document.body.dataset.state), /^failed:cannot load quenvora.dat/);
    const picker = await page.$('#issue-file');
    await Promise.all([page.waitForNavigation(), picker.uploadFile(kIssue)]);
    await waitForScreen(page, 'presentation');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
  } finally {
    await browser.close();
    server.close();
    rmSync(scratch, { recursive: true, force: true });
  }
});
