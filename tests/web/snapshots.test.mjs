// SPDX-License-Identifier: MIT
// The page keeps the latest snapshots of the machine beside a kept drawing,
// and Continue resumes from the latest that fits: the drawing comes back as
// a replay from power-on gives it (its picture, its recording, its undo
// steps); a snapshot that does not fit is passed over and the drawing
// replays from the start.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { drawing } from '../../bench/drawings.mjs';
import { differences, offeredSession, open, waitSettled, waitState } from './support.mjs';

// About a minute of machine time: strokes, pauses, a tool changed now and then.
function strokes(clock) {
  const lines = [`clock ${clock}`, 'wait 70', 'move -60 -40'];
  for (let i = 0; i < 12; ++i) {
    lines.push('wait 5', 'press left');
    for (let k = 0; k < 10; ++k) lines.push('wait 2', `move ${(i % 5) - 2 + 3} ${(k % 3) + i % 2}`);
    lines.push('wait 2', 'release left', 'wait 300', `move ${-20 + i * 3} ${i % 2 ? 6 : -4}`);
    if (i % 3 === 2) lines.push('key space', 'wait 10');
  }
  return lines.join('\n') + '\n';
}

let site;
before(async () => {
  site = await open({
    'strokes.m13s': strokes('10:00:00.00'), 'other.m13s': strokes('11:30:00.00'),
    // An hour of continuous drawing, read by a recording's limits.
    'hour.m13s': '# m13paint session, format 1\n' + drawing(60),
  });
});
after(async () => { await site?.close(); });

const Timeout = { timeout: 180000 };

// Once the drawing is kept whole with snapshots beside it, the page at rest.
async function keptWhole(page) {
  await page.waitForFunction(() => window.m13page.idle && window.m13page.keptBytes === window.m13page.recordingSize() &&
                                   window.m13page.resumePointsKept > 0, null, { timeout: 60000, polling: 100 });
}

// A browser context of its own with `file` played in and kept.
async function keptDrawing(file) {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(site.url + `index.html?replay=${file}&speed=64`);
  await waitState(page, 'replay-done', 60000);
  await keptWhole(page);
  return { context, page };
}

// Visited again and gone on with: where it resumed, the picture, the recording
// and the undo steps, then the picture after each of two undos and a redo.
async function continued(page) {
  await page.goto(site.url + 'index.html');
  await waitState(page, 'choosing');
  await page.click('[data-action="continue"]');
  await waitState(page, 'replay-done', 60000);
  // At rest, where the recording stands still: the machine runs no further.
  await page.waitForFunction(() => window.m13page.idle, null, { timeout: 60000 });
  const back = {
    resumedAt: await page.evaluate(() => window.m13page.resumedAt),
    picture: await waitSettled(page),
    session: await offeredSession(page),
    undoSteps: await page.evaluate(() => window.m13page.undoSteps),
    steps: [],
  };
  await keptWhole(page);
  return back;
}
async function undoAndRedo(page, back) {
  for (const key of ['Control+z', 'Control+z', 'Control+y']) {
    const restores = await page.evaluate(() => window.m13page.restores);
    await page.keyboard.press(key);
    await page.waitForFunction((n) => window.m13page.restores > n, restores);
    back.steps.push(await waitSettled(page));
  }
  return back;
}

// The snapshots kept beside the page's drawing, changed by `change` (run in
// the page on its list of { build, retrace, bytes }).
async function changeSnapshots(page, change) {
  await page.evaluate((source) => new Promise((done, fail) => {
    const open = indexedDB.open('m13paint');
    open.onsuccess = () => {
      const id = window.m13page.keptId;
      const tx = open.result.transaction('snapshots', 'readwrite');
      const store = tx.objectStore('snapshots');
      store.get(id).onsuccess = (e) => {
        const record = e.target.result;
        record.points = (0, eval)(source)(record.points);
        store.put(record);
      };
      tx.oncomplete = () => { open.result.close(); done(); };
      tx.onerror = () => fail(tx.error);
    };
    open.onerror = () => fail(open.error);
  }), change.toString());
}

// The text of the page's kept drawing, as the storage holds it.
async function keptText(page) {
  return page.evaluate(() => new Promise((done) => {
    const open = indexedDB.open('m13paint');
    open.onsuccess = () => {
      const id = window.m13page.keptId;
      const range = IDBKeyRange.bound([id, 0], [id, Infinity]);
      open.result.transaction('pieces').objectStore('pieces').getAll(range).onsuccess = (e) => {
        open.result.close();
        done(e.target.result.map((p) => new TextDecoder().decode(p.bytes)).join(''));
      };
    };
  }));
}

function assertSame(a, b, what) {
  assert.equal(differences(a.picture, b.picture).count, 0, `${what}: the picture is the same`);
  assert.equal(a.session, b.session, `${what}: the recording is the same, byte for byte`);
  assert.equal(a.undoSteps, b.undoSteps, `${what}: as many undo steps`);
  for (let i = 0; i < Math.min(a.steps.length, b.steps.length); ++i) {
    assert.equal(differences(a.steps[i], b.steps[i]).count, 0, `${what}: the picture after undo/redo ${i + 1}`);
  }
}

test('gone on with from the snapshot kept beside it, a drawing comes back as a replay from power-on gives it: picture, recording, undo steps', Timeout, async () => {
  const [withSnapshots, without] = await Promise.all([keptDrawing('strokes.m13s'), keptDrawing('strokes.m13s')]);
  // The second has its snapshots taken away: it replays from power-on.
  await changeSnapshots(without.page, () => []);
  const resumed = await undoAndRedo(withSnapshots.page, await continued(withSnapshots.page));
  const replayed = await undoAndRedo(without.page, await continued(without.page));
  assert.ok(resumed.resumedAt > 0, `resumed from a snapshot (at ${resumed.resumedAt})`);
  assert.equal(replayed.resumedAt, 0, 'replayed from power-on');
  assert.ok(resumed.undoSteps >= 5, `the undo history is whole (${resumed.undoSteps} steps)`);
  assertSame(resumed, replayed, 'from a snapshot and from power-on');
  assert.equal(resumed.steps.length, 3);
  assert.deepEqual([...withSnapshots.page.errors, ...without.page.errors], []);
  await withSnapshots.context.close();
  await without.context.close();
});

test('a snapshot that does not fit (damaged, cut short, another drawing\'s, another build\'s) is passed over: the drawing replays from the start', Timeout, async () => {
  const [{ context, page }, other] = await Promise.all([keptDrawing('strokes.m13s'), keptDrawing('other.m13s')]);
  const expected = await continued(page);
  assert.ok(expected.resumedAt > 0, 'resumed from a snapshot');
  // The other drawing's, of a machine whose clock was set otherwise.
  const foreign = await other.page.evaluate(() => new Promise((done) => {
    const open = indexedDB.open('m13paint');
    open.onsuccess = () => {
      open.result.transaction('snapshots').objectStore('snapshots').get(window.m13page.keptId).onsuccess = (e) => {
        done(e.target.result.points.map((p) => ({ ...p, bytes: Array.from(p.bytes) })));
      };
    };
  }));
  await other.context.close();
  const cases = [
    ['damaged', (points) => points.map((p) => { const bytes = p.bytes.slice(); bytes[bytes.length >> 1] ^= 0x40; return { ...p, bytes }; })],
    ['cut short', (points) => points.map((p) => ({ ...p, bytes: p.bytes.slice(0, p.bytes.length - 1000) }))],
    ['another drawing\'s', new Function(`return () => ${JSON.stringify(foreign)}.map((p) => ({ ...p, bytes: new Uint8Array(p.bytes) }));`)()],
    ['another build\'s', (points) => points.map((p) => ({ ...p, build: 'f'.repeat(40) }))],
  ];
  for (const [what, change] of cases) {
    await changeSnapshots(page, change);
    const kept = await keptText(page);
    const back = await continued(page);
    assert.equal(back.resumedAt, 0, `${what}: replayed from power-on`);
    assert.equal(differences(back.picture, expected.picture).count, 0, `${what}: the picture is back`);
    assert.equal(back.undoSteps, expected.undoSteps, `${what}: as many undo steps`);
    // Each visit adds the seconds before the page came to rest.
    assert.ok(back.session.startsWith(kept), `${what}: the recording goes on from the kept one`);
  }
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('going on with an hour of drawing from its snapshot, the page never holds its main thread 50 ms', Timeout, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.goto(site.url + 'index.html?replay=hour.m13s');
  await page.waitForFunction(() => window.m13page.retraces > 10);
  // Taken over with a keystroke that draws nothing: the rest plays at once.
  await page.keyboard.press('KeyA');
  await waitState(page, 'replay-done', 120000);
  await keptWhole(page);
  await page.goto(site.url + 'index.html');
  await waitState(page, 'choosing');
  const tasks = await page.evaluate(() => new Promise((done) => {
    const long = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) long.push(Math.round(e.duration)); })
      .observe({ type: 'longtask' });
    const canvas = document.getElementById('screen');
    new MutationObserver(() => {
      if (canvas.dataset.state === 'replay-done') setTimeout(() => done(long), 500);  // the observer's last entries
    }).observe(canvas, { attributes: true });
    document.querySelector('[data-action="continue"]').click();
  }));
  assert.ok(await page.evaluate(() => window.m13page.resumedAt) > 0, 'resumed from a snapshot');
  assert.deepEqual(tasks, [], 'no task of 50 ms or more');
  await context.close();
});
