// SPDX-License-Identifier: MIT
// Damaged entries in the browser's store of kept drawings: each is named
// once and passed over, every other drawing is offered and goes on, and a
// new drawing can always be started.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Clock, open, waitRetraces, waitState } from './support.mjs';

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

const Timeout = { timeout: 240000 };
const Slow = 60000;  // a page starting, or a few writes, on a busy machine
const Piece = 1 << 16;

// The store's own pages: a page of the site that does not run the program,
// so that nothing else writes there meanwhile.
async function storePage(context) {
  const page = await context.newPage();
  await page.goto(site.url + 'NOTICES.txt');
  return page;
}

// Copies of the kept drawing `from`, newer than it, each damaged as
// `copies` say: { id, meta (fields changed), drop (fields taken out),
// pieces ('short', 'text', 'extra' or 'none'), picture ('text', or
// 'not-png': a Blob of other bytes) }.
const damage = (page, from, copies) => page.evaluate(([from, copies, Piece]) => new Promise((resolve, reject) => {
  const open = indexedDB.open('m13paint');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const tx = open.result.transaction(['sessions', 'pieces', 'pictures'], 'readwrite');
    const sessions = tx.objectStore('sessions'), pieces = tx.objectStore('pieces');
    sessions.get(from).onsuccess = (m) => {
      const meta = m.target.result;
      pieces.getAll(IDBKeyRange.bound([from, 0], [from, Infinity])).onsuccess = (p) => {
        copies.forEach(({ id, meta: changes = {}, drop = [], pieces: how = 'whole', picture }, i) => {
          const copy = { ...meta, id, updated: meta.updated + 1000 + i, ...changes };
          for (const field of drop) delete copy[field];
          sessions.put(copy);
          let list = p.target.result.map((piece) => ({ ...piece, id }));
          if (how === 'none') list = [];
          else if (how === 'short') list.at(-1).bytes = list.at(-1).bytes.slice(0, -1);
          else if (how === 'text') list[0].bytes = 'not bytes';
          else if (how === 'extra') list.push({ id, index: list.length, bytes: new Uint8Array(Piece) });
          for (const piece of list) pieces.put(piece);
          if (picture) tx.objectStore('pictures').put({ id, blob: picture === 'text' ? 'a picture' : new Blob(['not a PNG']) });
        });
      };
    };
    tx.oncomplete = () => { open.result.close(); resolve(); };
    tx.onerror = () => reject(tx.error);
  };
}), [from, copies, Piece]);

// Every kept drawing but those of `keep` (ids), gone.
const forgetAllBut = (page, keep) => page.evaluate((keep) => new Promise((resolve, reject) => {
  const open = indexedDB.open('m13paint');
  open.onerror = () => reject(open.error);
  open.onsuccess = () => {
    const tx = open.result.transaction(['sessions', 'pieces', 'pictures'], 'readwrite');
    tx.objectStore('sessions').getAllKeys().onsuccess = (keys) => {
      for (const id of keys.target.result) {
        if (keep.includes(id)) continue;
        tx.objectStore('sessions').delete(id);
        tx.objectStore('pieces').delete(IDBKeyRange.bound([id, 0], [id, Infinity]));
        tx.objectStore('pictures').delete(id);
      }
    };
    tx.oncomplete = () => { open.result.close(); resolve(); };
    tx.onerror = () => reject(tx.error);
  };
}), keep);

const listed = (page) => page.$$eval('#kept-list [data-action="pick"]', (items) => items.map((b) => b.dataset.kept));
const text = (page) => page.textContent('#message-text');

// A context with one drawing kept whole, ended: its id.
async function withDrawing() {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.goto(site.url + `index.html?clock=${Clock}`);
  await waitState(page, 'running', Slow);
  await waitRetraces(page, 5, Slow);
  const id = await page.evaluate(() => window.m13page.keptId);
  await page.keyboard.press('Escape');
  await waitState(page, 'ended', Slow);
  await page.waitForFunction(() => window.m13page.keptSaves > 0 && window.m13page.keptBytes === window.m13page.recordingSize(),
                             null, { timeout: Slow });
  await page.close();
  return { context, id };
}

// The start screen, on a fresh page: the errors it threw besides.
async function startScreen(context) {
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(site.url + `index.html?clock=${Clock}`);
  await waitState(page, 'choosing', Slow);
  return page;
}

test('a damaged entry is named and passed over; the good drawing beside it is offered', Timeout, async () => {
  const { context, id } = await withDrawing();
  const store = await storePage(context);
  for (const [what, copy] of [
    ['a record without its size', { drop: ['size'] }],
    ['a size that is text', { meta: { size: '12' } }],
    ['a time that is no time', { meta: { updated: 'yesterday' } }],
    ['a record without its start', { drop: ['started'] }],
    ['an ended that is not true or false', { meta: { ended: 'yes' } }],
    ['its text gone', { pieces: 'none' }],
    ['a piece more than its size', { pieces: 'extra' }],
  ]) {
    await damage(store, id, [{ id: 'damaged', ...copy }]);
    const page = await startScreen(context);
    assert.deepEqual(await listed(page), [id], `${what}: only the good drawing is offered`);
    assert.match(await text(page), /One drawing is kept.* One kept drawing could not be read/, what);
    assert.equal(await page.isVisible('[data-action="new"]'), true, `${what}: New drawing`);
    assert.equal(await page.isVisible('[data-action="continue"]'), true, `${what}: Continue`);
    assert.deepEqual(page.errors, [], what);
    await page.close();
    await forgetAllBut(store, [id]);
  }

  // Several at once are named in one sentence.
  await damage(store, id, [{ id: 'a', drop: ['size'] }, { id: 'b', pieces: 'none' }, { id: 'c', meta: { started: null } }]);
  const page = await startScreen(context);
  assert.deepEqual(await listed(page), [id]);
  const said = await text(page);
  assert.match(said, /3 kept drawings could not be read/);
  assert.equal(said.match(/could not be read/g).length, 1, 'named once');
  await page.close();
  await context.close();
});

test('a picture that is not one leaves its drawing offered without it', Timeout, async () => {
  const { context, id } = await withDrawing();
  const store = await storePage(context);
  await damage(store, id, [{ id: 'no-blob', picture: 'text' }, { id: 'no-png', picture: 'not-png' }]);
  const page = await startScreen(context);
  assert.deepEqual(await listed(page), ['no-png', 'no-blob', id]);
  assert.doesNotMatch(await text(page), /could not be read/);
  const pictured = () => page.$$eval('#kept-list [data-action="pick"]', (items) => items.slice(0, 2).map((b) => b.querySelector('img') !== null));
  await page.waitForFunction(() => [...document.querySelectorAll('#kept-list img')].every((img) => img.complete), null, { timeout: Slow });
  for (let shown = await pictured(); shown.some((s) => s); shown = await pictured()) await page.waitForTimeout(50);
  await page.click('[data-action="continue"]');
  await waitState(page, 'replay-done', Slow);
  assert.equal(await page.evaluate(() => window.m13page.keptId), 'no-png', 'it goes on');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('damage found only on reading: back to the others, which go on; with none left, New drawing', Timeout, async () => {
  const { context, id } = await withDrawing();
  const store = await storePage(context);
  await damage(store, id, [{ id: 'short', pieces: 'short' }, { id: 'text', pieces: 'text' }]);
  const page = await startScreen(context);
  assert.deepEqual(await listed(page), ['text', 'short', id], 'the pieces are only read when gone on with');
  // Continue takes the newest, damaged: it is named, and the rest offered.
  await page.click('[data-action="continue"]');
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'choosing' &&
                                    /could not be read/.test(document.getElementById('message-text').textContent), null, { timeout: Slow });
  assert.deepEqual(await listed(page), ['short', id]);
  assert.match(await text(page), /One kept drawing could not be read/);
  await page.click('#kept-list [data-kept="short"]');
  await page.waitForFunction(() => /2 kept drawings could not be read/.test(document.getElementById('message-text').textContent), null,
                             { timeout: Slow });
  assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'choosing');
  assert.deepEqual(await listed(page), [id]);
  await page.click(`#kept-list [data-kept="${id}"]`);
  await waitState(page, 'replay-done', Slow);
  assert.equal(await page.evaluate(() => window.m13page.keptId), id, 'the good one goes on');
  assert.deepEqual(page.errors, []);
  await page.close();

  // Nothing readable left: the page says so, and a new drawing starts.
  await damage(store, id, [{ id: 'only', pieces: 'none' }]);
  await forgetAllBut(store, ['only']);
  const last = await startScreen(context);
  assert.deepEqual(await listed(last), []);
  assert.match(await text(last), /One kept drawing could not be read/);
  assert.equal(await last.isVisible('[data-action="continue"]'), false, 'nothing to continue');
  await last.click('[data-action="new"]');
  await waitState(last, 'running', Slow);
  assert.deepEqual(last.errors, []);
  await context.close();
});
