// SPDX-License-Identifier: MIT
// A drawing the page kept itself goes on however long it is: it is read
// whole, past the limit a file or a link someone sent is held to.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Clock, open, waitState } from './support.mjs';

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

test('a kept drawing longer than any recording someone may send goes on to its end', { timeout: 240000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url + `index.html?clock=${Clock}`);
  await page.waitForFunction(() => window.m13page.keptSaves >= 1, null, { timeout: 60000 });
  // 33 MiB of text, past a recording's 32: the pointer to and fro each retrace,
  // kept as the newest drawing in the page's pieces of 64 KiB.
  const retraces = await page.evaluate(() => new Promise((resolve, reject) => {
    const head = '# m13paint session, format 1\nclock 10:00:00.00\n';
    const unit = 'wait 1\nmove 1 0\nwait 1\nmove -1 0\n';
    const units = Math.ceil((33 * 1024 * 1024 - head.length) / unit.length);
    const text = new TextEncoder().encode(head + unit.repeat(units));
    const open = indexedDB.open('m13paint');
    open.onsuccess = () => {
      const tx = open.result.transaction(['sessions', 'pieces'], 'readwrite');
      tx.objectStore('sessions').put({ id: 'long', started: Date.now(), updated: Date.now() + 1e9, size: text.length, ended: false });
      for (let at = 0, index = 0; at < text.length; at += 65536, ++index) {
        tx.objectStore('pieces').put({ id: 'long', index, bytes: text.slice(at, at + 65536) });
      }
      tx.oncomplete = () => { open.result.close(); resolve(units * 2); };
      tx.onerror = () => reject(tx.error);
    };
  }));
  await page.reload();
  await waitState(page, 'choosing');
  await page.click('[data-action="continue"]');
  await waitState(page, 'replay-done', 180000);
  assert.ok(await page.evaluate(() => window.m13page.retraces) >= retraces, 'played to its end');
  assert.equal(await page.isVisible('#message'), false, 'nothing refused');
  assert.deepEqual(errors, []);
  await context.close();
});
