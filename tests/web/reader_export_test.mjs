// qvtool export --format reader in a real browser, OUT opened both ways (its
// folder served on 127.0.0.1, its one file quenvora.html over file://): the
// presentation, the contents and an article's page pixel for pixel as the
// desktop's golden snapshots, an entry opened by a click, a save downloaded
// as the article's member, no request outside OUT (the one file: none but
// itself), no console error; and the folder's page reads a user's own
// quenvora.dat given by the file picker.
//   node --test tests/web/    (QV_QVTOOL: the desktop qvtool, QV_WEB_SITE: the page's folder)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import {
  click, downloaded, keepDownloads, kQvtool, kSaveAt, kSite, kWaitMs, openBrowser, serve, toContents,
  toLongArticlesSecondPage, waitForScreen,
} from './browser.mjs';

const kIssue = join(kSite, 'quenvora.dat');

function exportReader() {
  const scratch = mkdtempSync(join(tmpdir(), 'quenvora-web-'));
  const out = join(scratch, 'out');
  execFileSync(kQvtool, ['export', '--format', 'reader', '--readers', kSite, kIssue, out], { stdio: 'pipe' });
  return { scratch, out };
}

// The two ways to open OUT: its folder served on 127.0.0.1, and its one
// file over file://, which asks for nothing but itself.
const kWays = [
  {
    name: 'its folder served on 127.0.0.1',
    async open(out) {
      const server = await serve({ '/': out });
      return { url: `${server.url}/index.html`, inside: (url) => url.startsWith(`${server.url}/`), close: server.close };
    },
  },
  {
    name: 'its one file over file://',
    async open(out) {
      const url = pathToFileURL(resolve(out, 'quenvora.html')).href;
      return { url, inside: (asked) => asked === url, close: () => {} };
    },
  },
];

for (const way of kWays) {
  test(`the page of OUT opened as ${way.name} reads the issue as the desktop does and saves an article`, async () => {
    const { scratch, out } = exportReader();
    const downloads = join(scratch, 'downloads');
    const opened = await way.open(out);
    const { browser, page, problems } = await openBrowser();
    const requested = [];
    page.on('request', (request) => requested.push(request.url()));
    try {
      await keepDownloads(browser, downloads);
      await page.goto(opened.url);
      await waitForScreen(page, 'presentation');
      await toContents(page);

      await toLongArticlesSecondPage(page);
      await click(page, kSaveAt);
      const member = execFileSync(kQvtool, ['extract', '-p', join(out, 'quenvora.dat'), 'cikk04.txt']);
      assert.deepEqual(await downloaded(downloads, 'QV#1save.6'), member);

      assert.deepEqual(problems, []);
      // The downloads are the page's own blobs.
      assert.deepEqual(requested.filter((url) => !opened.inside(url) && !/^(data|blob):/.test(url)), []);
    } finally {
      await browser.close();
      opened.close();
      rmSync(scratch, { recursive: true, force: true });
    }
  });
}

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
