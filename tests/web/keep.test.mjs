// SPDX-License-Identifier: MIT
// The page keeps its drawing in the browser as it goes: after a reload,
// mid-stroke or after Escape, the drawing is back with its history; the
// newest 20 are kept with a picture of each; on touch, ending asks first;
// a drawing one tab draws is never written into by another.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Clock, at, canvasPixels, differences, native, offeredSession, open, pngToRgba, stroke, waitRetraces, waitSettled, waitState } from './support.mjs';

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

const Timeout = { timeout: 120000 };
const saves = (page) => page.evaluate(() => window.m13page.keptSaves);
// Once what the page holds now has reached the browser's storage: two
// writes later (the first may have begun before it). A write comes only once
// the recording has grown, which a starved page does slowly.
async function kept(page) {
  const now = await saves(page);
  await page.waitForFunction((n) => window.m13page.keptSaves >= n, now + 2, { timeout: 60000 });
}

async function started(page, query = `?clock=${Clock}`) {
  await page.goto(site.url + 'index.html' + query);
  await waitState(page, 'running');
  await waitRetraces(page, 5);
}

// Back on the page after a reload: it offers the kept drawing, and goes on with it.
async function goOn(page) {
  await page.reload();
  await waitState(page, 'choosing');
  assert.equal(await page.isVisible('[data-action="new"]'), true);
  await page.click('[data-action="continue"]');
  await waitState(page, 'replay-done', 60000);
}

async function assertReplays(page, canvas) {
  const session = await offeredSession(page);
  const run = await native(session);
  assert.equal(run.status, 3, `the recording replays natively with every check passing: ${run.stderr}`);
  const d = differences(canvas, pngToRgba(run.png));
  assert.equal(d.count, 0, `${d.count} pixels differ from the native replay, the first at ${JSON.stringify(d.first)}`);
}

test('reloaded in the middle of a stroke, the page goes on with the drawing: the stroke is there and undo takes it away', Timeout, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await started(page);
  const from = await at(page, 100, 60), to = await at(page, 100, 90);
  await page.mouse.move(from.x, from.y);
  const before = await waitSettled(page);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await kept(page);
  const during = await canvasPixels(page);
  assert.ok(differences(during, before).count > 1000, 'the disc is drawn');
  await goOn(page);
  await page.mouse.up();
  await page.mouse.move(to.x, to.y);
  const back = await waitSettled(page);
  // The disc, kept by the release the page made for the finger that left.
  assert.ok(differences(back, before).count > 1000, 'the disc is back');
  await assertReplays(page, back);
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => window.m13page.restores >= 1);
  await page.mouse.move(from.x, from.y);
  assert.equal(differences(await waitSettled(page), before).count, 0, 'undo: the picture before the stroke');
  assert.deepEqual(errors, []);
  await context.close();
});

test('after Escape the drawing goes on, from the end screen and after a reload, with its history', Timeout, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await started(page, '?clock=11:00:00.00');
  const from = await at(page, 220, 120), to = await at(page, 220, 140);
  await page.mouse.move(from.x, from.y);
  const before = await waitSettled(page);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(to.x, to.y, { steps: 6 });
  await page.waitForTimeout(100);
  await page.mouse.up();
  const drawn = await waitSettled(page);
  assert.ok(differences(drawn, before).count > 100, 'the disc is drawn');

  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  assert.match(await page.textContent('#message-text'), /has ended/);
  await page.click('[data-action="continue"]');
  await waitState(page, 'replay-done', 60000);
  await page.mouse.move(to.x + 1, to.y);
  await page.mouse.move(to.x, to.y);
  assert.equal(differences(await waitSettled(page), drawn).count, 0, 'from the end screen: the drawing as it was');

  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  await goOn(page);
  await page.mouse.move(to.x + 1, to.y);
  await page.mouse.move(to.x, to.y);
  const back = await waitSettled(page);
  assert.equal(differences(back, drawn).count, 0, 'after a reload: the drawing as it was');
  await assertReplays(page, back);
  await page.keyboard.press('Control+z');
  await page.waitForFunction(() => window.m13page.restores >= 1);
  await page.mouse.move(from.x, from.y);
  assert.equal(differences(await waitSettled(page), before).count, 0, 'undo: the picture before the stroke');
  assert.deepEqual(errors, []);
  await context.close();
});

test('the newest 20 drawings are kept, and a named one however old, each with its picture, newest first; any of them goes on', { timeout: 240000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await started(page);
  const ids = [];
  for (let i = 0; i < 22; ++i) {
    if (i > 0) {
      await page.click('[data-action="new"]');
      await waitState(page, 'running');
    }
    ids.push(await page.evaluate(() => window.m13page.keptId));
    if (i === 1) {
      // This one has a picture of its own: cleared to a colour of its own.
      await waitRetraces(page, 5);
      await page.keyboard.press('Enter');
    }
    await kept(page);
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    if (i === 1) {
      // The person names the second drawing: it stays past the newest 20.
      await page.evaluate((id) => new Promise((resolve, reject) => {
        const open = indexedDB.open('m13paint');
        open.onsuccess = () => {
          const tx = open.result.transaction(['sessions'], 'readwrite'), sessions = tx.objectStore('sessions');
          sessions.get(id).onsuccess = (event) => sessions.put({ ...event.target.result, name: 'Mon chat' });
          tx.oncomplete = () => { open.result.close(); resolve(); };
          tx.onerror = () => reject(tx.error);
        };
      }), ids[1]);
    }
  }
  assert.equal(new Set(ids).size, 22, 'each drawing is a kept one of its own');
  await page.reload();
  await waitState(page, 'choosing');
  const listed = await page.$$eval('#kept-list [data-action="pick"]', (items) => items.map((b) => b.dataset.kept));
  assert.deepEqual(listed, [...ids.slice(2).reverse(), ids[1]],
                   'the newest 20, newest first, and the named one: the first is no longer kept');
  // Every one with its picture, drawn.
  await page.waitForFunction(() => [...document.querySelectorAll('#kept-list img')].every((img) => img.complete && img.naturalWidth > 0));
  assert.equal(await page.$$eval('#kept-list img', (imgs) => imgs.length), 21);
  // The one cleared to a colour goes on as it was.
  await page.click(`#kept-list [data-kept="${ids[1]}"]`);
  await waitState(page, 'replay-done', 60000);
  const canvas = await waitSettled(page);
  assert.equal(await page.evaluate(() => window.m13page.keptId), ids[1]);
  await assertReplays(page, canvas);
  await context.close();
});

test('on touch, the bar\'s Escape asks before the program ends', Timeout, async () => {
  const context = await site.browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  await started(page);
  await page.tap('#bar button[data-key="Escape"]');
  await page.waitForSelector('[data-action="end"]', { state: 'visible' });
  assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'running');
  await page.tap('[data-action="keep-drawing"]');
  await page.waitForSelector('#message', { state: 'hidden' });
  const r = await page.evaluate(() => window.m13page.retraces);
  await waitRetraces(page, r + 10);
  assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'running', 'it goes on');
  await page.tap('#bar button[data-key="Escape"]');
  await page.tap('[data-action="end"]');
  await waitState(page, 'ended');
  await context.close();
});

const keptId = (page) => page.evaluate(() => window.m13page.keptId);
// Once the whole recording so far is in the browser's storage (the program
// idle, it grows no more).
const allKept = (page) => page.waitForFunction(() => window.m13page.keptSaves > 0 && window.m13page.keptBytes === window.m13page.recordingSize(), null, { timeout: 20000 });

// The kept drawing `id`, picked on a fresh page: it goes on as the tab that
// drew it left it (the pointer put back where that tab had it).
async function assertKept(context, id, picture, pointer) {
  const page = await context.newPage();
  await page.goto(site.url + `index.html?clock=${Clock}`);
  await waitState(page, 'choosing');
  assert.equal(await page.$$eval('[data-open-elsewhere]', (items) => items.length), 0, 'no tab holds any now');
  await page.click(`#kept-list [data-kept="${id}"]`);
  await waitState(page, 'replay-done', 60000);
  assert.equal(await keptId(page), id, 'the drawing itself goes on, not a copy');
  const p = await at(page, ...pointer);
  await page.mouse.move(p.x + 1, p.y);
  await page.mouse.move(p.x, p.y);
  const d = differences(await waitSettled(page), picture);
  assert.equal(d.count, 0, `${d.count} pixels differ from the tab's picture, the first at ${JSON.stringify(d.first)}`);
  await page.close();
}

test('a drawing open in one tab goes on in another as a copy: both tabs\' strokes are kept, and a closed tab lets go', { timeout: 240000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const first = await context.newPage();
  await started(first);
  const id = await keptId(first);
  await stroke(first, [100, 60], [100, 90]);
  await allKept(first);

  const second = await context.newPage();
  const errors = [];
  second.on('pageerror', (e) => errors.push(e.message));
  await second.goto(site.url + `index.html?clock=${Clock}`);
  await waitState(second, 'choosing');
  assert.equal(await second.getAttribute(`#kept-list [data-kept="${id}"]`, 'data-open-elsewhere'), '', 'marked as open elsewhere');
  await second.click('[data-action="continue"]');
  await second.waitForSelector('[data-action="copy"]', { state: 'visible' });
  assert.match(await second.textContent('#message-text'), /open in another tab/);
  assert.equal(await second.isVisible('[data-action="new"]'), true);
  await second.click('[data-action="copy"]');
  await waitState(second, 'replay-done', 60000);
  const copyId = await keptId(second);
  assert.notEqual(copyId, id, 'a kept drawing of its own');

  // Both draw on, each its own stroke.
  const secondPicture = await stroke(second, [220, 60], [220, 90]);
  const firstPicture = await stroke(first, [60, 150], [100, 150]);
  assert.ok(differences(firstPicture, secondPicture).count > 100, 'two different pictures');
  await allKept(first);
  await allKept(second);
  await first.close();
  await second.close();

  await assertKept(context, id, firstPicture, [100, 150]);
  await assertKept(context, copyId, secondPicture, [220, 90]);
  assert.deepEqual(errors, []);
  await context.close();
});

// The ids of the kept drawings, as the storage holds them.
const storedIds = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const open = indexedDB.open('m13paint');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const request = open.result.transaction('sessions').objectStore('sessions').getAllKeys();
    request.onsuccess = () => { open.result.close(); resolve(request.result); };
  };
}));

// `count` copies of the kept drawing `id` under names of their own, newer
// than it: the list made long without drawing each one.
const seed = (page, id, count) => page.evaluate(([id, count]) => new Promise((resolve, reject) => {
  const open = indexedDB.open('m13paint');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const tx = open.result.transaction(['sessions', 'pieces'], 'readwrite');
    const sessions = tx.objectStore('sessions'), pieces = tx.objectStore('pieces');
    const ids = Array.from({ length: count }, (_, i) => 'seeded-' + String(i).padStart(2, '0'));
    sessions.get(id).onsuccess = (m) => {
      pieces.getAll(IDBKeyRange.bound([id, 0], [id, Infinity])).onsuccess = (p) => {
        const now = Date.now();
        ids.forEach((copy, i) => {
          sessions.put({ ...m.target.result, id: copy, updated: now + i });
          for (const piece of p.target.result) pieces.put({ ...piece, id: copy });
        });
      };
    };
    tx.oncomplete = () => { open.result.close(); resolve(ids); };
    tx.onerror = () => reject(tx.error);
  };
}), [id, count]);

test('a kept drawing another tab holds is not gone on with here, nor pruned; once it lets go, it is pruned', { timeout: 120000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await started(page);
  const held = await keptId(page);
  await kept(page);
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  // Another tab takes it, as a tab going on with it would: granted once this
  // one has let go, its last write done.
  const other = await context.newPage();
  await other.goto(site.url + 'NOTICES.txt');
  await other.evaluate((name) => new Promise((granted) => {
    navigator.locks.request(name, () => { granted(); return new Promise(() => {}); });
  }), 'm13paint-kept-' + held);
  // Its end screen's Continue now asks instead of writing into it.
  await page.click('[data-action="continue"]');
  await page.waitForSelector('[data-action="copy"]', { state: 'visible' });
  assert.match(await page.textContent('#message-text'), /open in another tab/);
  const seeded = await seed(page, held, 20);  // 21 kept, the held one the oldest

  await page.reload();
  await waitState(page, 'choosing');
  assert.equal(await page.getAttribute(`#kept-list [data-kept="${held}"]`, 'data-open-elsewhere'), '');
  await page.click('[data-action="new"]');
  await waitState(page, 'running');
  const gone = async (id) => { for (;;) { if (!(await storedIds(page)).includes(id)) return; await page.waitForTimeout(50); } };
  await gone(seeded[0]);
  const ids = await storedIds(page);
  assert.equal(ids.length, 21, 'the newest 20, and the held one beside them');
  assert.ok(ids.includes(held), 'the held one is kept');

  await other.close();
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  await page.click('[data-action="new"]');
  await waitState(page, 'running');
  await gone(held);
  await gone(seeded[1]);
  assert.equal((await storedIds(page)).length, 20);
  await context.close();
});
