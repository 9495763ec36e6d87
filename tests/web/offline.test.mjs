// SPDX-License-Identifier: MIT
// Installable and offline: a second visit works with no network, and an
// update of the page's files is taken whole or not at all.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { Clock, decodeRgba, differences, native, open, pngToRgba, waitRetraces, waitSettled, waitState } from './support.mjs';

const MakeWorker = fileURLToPath(new URL('../../src/frontends/web/page/make-worker.mjs', import.meta.url));
const Template = fileURLToPath(new URL('../../src/frontends/web/page/sw.js', import.meta.url));
const WorkerFiles = ['index.html', 'm13paint-page.js', 'm13paint-live.js', 'm13paint-fr.js', 'm13paint.js', 'm13paint.wasm',
                     'manifest.webmanifest', 'manifest-fr.webmanifest', 'NOTICES.txt', 'icon-32.png', 'icon-192.png',
                     'icon-512.png', 'icon-maskable-512.png'];

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

// A first visit, once the service worker has the page's files and controls it.
async function firstVisit(context) {
  const page = await context.newPage();
  await page.goto(`${site.url}index.html?clock=${Clock}`);
  await waitState(page, 'running');
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  return page;
}

test('the manifest names the icons, drawn from the desktop\'s drawing, one a launcher may cut to any shape', async () => {
  const manifest = JSON.parse(readFileSync(join(site.folder, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  for (const icon of manifest.icons) {
    const png = readFileSync(join(site.folder, icon.src));
    const side = Number(icon.sizes.split('x')[0]);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [side, side], icon.src);
  }
  // Maskable: opaque, and the drawing within the circle of 40% of the side
  // that every shape keeps.
  const maskable = manifest.icons.filter((icon) => (icon.purpose || '').split(' ').includes('maskable'));
  assert.equal(maskable.length, 1);
  const { width, rgba } = decodeRgba(readFileSync(join(site.folder, maskable[0].src)));
  let transparent = 0, outside = 0, drawn = 0;
  for (let i = 0; i < width * width; ++i) {
    const x = i % width + 0.5 - width / 2, y = Math.floor(i / width) + 0.5 - width / 2;
    const black = rgba[i * 4] === 0 && rgba[i * 4 + 1] === 0 && rgba[i * 4 + 2] === 0;
    if (rgba[i * 4 + 3] !== 255) ++transparent;
    if (!black) ++drawn;
    if (!black && Math.hypot(x, y) > 0.4 * width) ++outside;
  }
  assert.equal(transparent, 0, 'opaque');
  assert.ok(drawn > width * width / 10, 'the drawing is there');
  assert.equal(outside, 0, 'nothing drawn outside the safe circle');
});

test('a second visit with no network starts and shows the native start frame, in the browser\'s language', { timeout: 120000 }, async () => {
  for (const [locale, lang, next] of [['en-US', 'en', 'Next tool'], ['fr-FR', 'fr', 'Outil suivant']]) {
    const context = await site.browser.newContext({ locale, viewport: { width: 1000, height: 700 } });
    const first = await firstVisit(context);
    await first.close();
    await context.setOffline(true);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${site.url}index.html?clock=${Clock}`);
    // A loaded machine may take a while to start the page from the worker's copy.
    // The first visit's drawing, which had no input, may have been kept or
    // not by the time its tab closed: the page then offers it, or starts anew.
    await page.waitForFunction(() => ['choosing', 'running'].includes(document.getElementById('screen').dataset.state),
                               null, { timeout: 30000 });
    if (await page.evaluate(() => document.getElementById('screen').dataset.state === 'choosing')) {
      await page.click('[data-action="new"]');
      await waitState(page, 'running', 30000);
    }
    await waitRetraces(page, 5);
    const canvas = await waitSettled(page);
    const d = differences(canvas, pngToRgba((await native(`clock ${Clock}\nwait 10`)).png));
    assert.equal(d.count, 0, `offline: ${d.count} pixels differ from the native start frame`);
    assert.equal(await page.evaluate(() => document.documentElement.lang), lang, locale);
    assert.equal(await page.textContent('#bar [data-key="Space"] span'), next, locale);
    assert.deepEqual(errors, []);
    await context.close();
  }
});

test('an update is taken whole: a half-updated server changes nothing, a whole one is offered and taken', { timeout: 60000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await firstVisit(context);
  const served = () => page.evaluate(() => Promise.all(['index.html', 'm13paint-page.js'].map((f) => fetch(f).then((r) => r.text()))));
  const [index1, script1] = await served();
  const update = async () => page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update().catch(() => {});
    // Until the new version is installed, or has failed to.
    while (registration.installing) await new Promise((resolve) => setTimeout(resolve, 50));
    return registration.waiting !== null;
  });
  // A worker for a version whose files are not all there yet.
  appendFileSync(join(site.folder, 'index.html'), '<!-- version 2 -->\n');
  const script = readFileSync(join(site.folder, 'm13paint-page.js'));
  appendFileSync(join(site.folder, 'm13paint-page.js'), '// version 2\n');
  execFileSync(process.execPath, [MakeWorker, Template, site.folder, ...WorkerFiles]);
  writeFileSync(join(site.folder, 'm13paint-page.js'), script);  // the old one back: half updated
  assert.equal(await update(), false, 'a version with a file that is not its own is not installed');
  assert.deepEqual(await served(), [index1, script1], 'the page goes on with its version');

  // Whole now.
  appendFileSync(join(site.folder, 'm13paint-page.js'), '// version 2\n');
  assert.equal(await update(), true, 'the whole version is installed');
  assert.deepEqual(await served(), [index1, script1], 'and waits: the page still has its own');
  await page.waitForSelector('[data-action="update"]', { state: 'visible' });
  await Promise.all([page.waitForEvent('load'), page.click('[data-action="update"]')]);
  await waitState(page, 'choosing');
  const [index2, script2] = await served();
  assert.match(index2, /version 2/);
  assert.match(script2, /version 2/);
  await context.close();
});
