// SPDX-License-Identifier: MIT
// A replay taken over while the rest of it holds a wait of four billion
// retraces: the rest plays unseen in slices, the page answers all the while
// and says how far it has got, and its Stop or an Escape ends the wait.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { deflateRawSync } from 'node:zlib';
import { Clock, at, native, open, stroke, waitRetraces, waitState } from './support.mjs';

const Long = 'clock 10:00:00.00\nwait 30\nkey enter\nwait 10\npress left\nwait 5\nrelease left\n' +
             'wait 4000000000\nmove 5 5\n';
const Link = '#s=1.' + deflateRawSync(Buffer.from(Long)).toString('base64url');

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

// The link opened, its first input played, then a click takes it over: the
// page goes on answering (a round trip within seconds on a busy machine,
// where it froze for as long as the wait) and shows the progress line.
async function takenOver() {
  const page = await site.page(Link);
  await waitState(page, 'running', 20000);
  await waitRetraces(page, 60, 20000);
  const p = await at(page, 100, 100);
  await page.mouse.click(p.x, p.y);
  // The watched replay's line gives way to the unseen rest's.
  await page.waitForFunction(() => !document.getElementById('progress').hidden &&
                                   /^Replaying 0\.\d\d%$/.test(document.getElementById('progress-text').textContent), null, { timeout: 20000 });
  for (let i = 0; i < 5; ++i) {
    const start = Date.now();
    assert.match(await page.textContent('#progress-text'), /^Replaying 0\.\d\d%$/);
    assert.ok(Date.now() - start < 5000, `the page took ${Date.now() - start} ms to answer`);
    await page.waitForTimeout(100);
  }
  assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'running');
  return page;
}

test('Stop ends the unseen rest of a replay where it has got to, and the drawing goes on from there', { timeout: 90000 }, async () => {
  const page = await takenOver();
  await page.click('[data-action="stop-replay"]');
  await waitState(page, 'replay-done', 20000);
  assert.equal(await page.isVisible('#progress'), false);
  await stroke(page, [200, 60], [200, 120]);
  await page.keyboard.press('Escape');
  await waitState(page, 'ended', 20000);
  const session = await page.evaluate(() => window.m13page.sessionText());
  assert.doesNotMatch(session, /move 5 5/);
  assert.match(session, /\nrelease left\n(.*\n)*press left\n(.*\n)*key esc\n/, 'the recording\'s stroke, then the person\'s');
  const run = await native(session, { shot: false });
  assert.equal(run.status, 0, `every check of the session holds: ${run.stderr}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an Escape while the rest of a replay plays unseen ends the run at once', { timeout: 90000 }, async () => {
  const page = await takenOver();
  await page.keyboard.press('Escape');
  await waitState(page, 'ended', 20000);
  const session = await page.evaluate(() => window.m13page.sessionText());
  assert.doesNotMatch(session, /move 5 5/);
  const run = await native(session, { shot: false });
  assert.equal(run.status, 0, run.stderr);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The kept drawing `id` as the browser's storage holds it: its text, or null.
const keptText = (page, id) => page.evaluate((id) => new Promise((resolve, reject) => {
  const open = indexedDB.open('m13paint');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const tx = open.result.transaction(['sessions', 'pieces']);
    tx.objectStore('sessions').get(id).onsuccess = (m) => {
      if (!m.target.result) { resolve(null); return; }
      tx.objectStore('pieces').getAll(IDBKeyRange.bound([id, 0], [id, Infinity])).onsuccess = (p) => {
        resolve(p.target.result.map((piece) => new TextDecoder().decode(piece.bytes)).join(''));
      };
    };
    tx.oncomplete = () => open.result.close();
  };
}), id);

test('a kept drawing stopped on its way back stays kept whole; what is drawn on goes on as a drawing of its own', { timeout: 120000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.goto(site.url + `index.html?clock=${Clock}`);
  await page.waitForFunction(() => window.m13page.keptSaves >= 1, null, { timeout: 60000 });
  // The long session, kept as the newest drawing.
  await page.evaluate((text) => new Promise((resolve, reject) => {
    const open = indexedDB.open('m13paint');
    open.onsuccess = () => {
      const tx = open.result.transaction(['sessions', 'pieces'], 'readwrite');
      const bytes = new TextEncoder().encode(text);
      tx.objectStore('sessions').put({ id: 'long-wait', started: Date.now(), updated: Date.now() + 1e9, size: bytes.length, ended: false });
      tx.objectStore('pieces').put({ id: 'long-wait', index: 0, bytes });
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }), Long);
  await page.reload();
  await waitState(page, 'choosing');
  await page.click('[data-action="continue"]');
  await page.waitForSelector('#progress', { state: 'visible', timeout: 20000 });
  await page.waitForTimeout(1500);  // a save or more would have come meanwhile
  assert.equal(await keptText(page, 'long-wait'), Long);
  await page.click('[data-action="stop-replay"]');
  await waitState(page, 'replay-done', 20000);
  await stroke(page, [200, 60], [200, 120]);
  const id = await page.evaluate(() => window.m13page.keptId);
  assert.notEqual(id, 'long-wait');
  // Written once the page has had a second or so, however long that takes here.
  const stroked = /\nrelease left\n(.*\n)*press left\n/;
  let copy = null;
  for (let i = 0; i < 600 && !stroked.test(copy ?? ''); ++i) {
    await page.waitForTimeout(100);
    copy = await keptText(page, id);
  }
  assert.match(copy ?? '', stroked);
  assert.doesNotMatch(copy, /move 5 5/);
  assert.equal(await keptText(page, 'long-wait'), Long, 'the kept drawing as it was');
  await context.close();
});
