// SPDX-License-Identifier: MIT
// A person on a phone: the first visit, a stroke with a finger, the next
// tool, a saved picture, a reload and going on, a name for the drawing, a
// link to it, and the drawing removed.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Clock, at, differences, open, pngToRgba, waitSettled, waitState } from './support.mjs';

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
const Tools = ['', 'Random points', 'Random lines', 'Random circles', 'Random discs', 'Random rectangles',
               'Random filled rectangles', 'Eraser', 'Point', 'Line', 'Circle', 'Disc', 'Rectangle', 'Filled rectangle'];

// A finger drawn across the picture from frame pixel `from` to `to`.
async function swipe(page, cdp, from, to) {
  const a = await at(page, ...from), b = await at(page, ...to);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: a.x, y: a.y, id: 1 }] });
  for (let i = 1; i <= 8; ++i) {
    await page.waitForTimeout(30);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: a.x + (b.x - a.x) * i / 8, y: a.y + (b.y - a.y) * i / 8, id: 1 }] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}
// Where two frames differ, as a box; null where they do not. The arrow
// stands where the finger last was, and after a replay where the replay
// left it: only the picture under it counts.
function differingBox(a, b) {
  let box = null;
  for (let i = 0; i < a.length; i += 4) {
    if (a.readUInt32BE(i) === b.readUInt32BE(i)) continue;
    const x = (i / 4) % 320, y = Math.floor(i / 4 / 320);
    box = box ? { x0: Math.min(box.x0, x), y0: Math.min(box.y0, y), x1: Math.max(box.x1, x), y1: Math.max(box.y1, y) }
              : { x0: x, y0: y, x1: x, y1: y };
  }
  return box;
}
const ArrowSide = 20;
const sameBesidesArrow = (a, b, what) => {
  const box = differingBox(a, b);
  assert.ok(!box || (box.x1 - box.x0 < ArrowSide && box.y1 - box.y0 < ArrowSide), `${what}: ${JSON.stringify(box)}`);
};
const state = (page) => page.evaluate(() => document.getElementById('screen').dataset.state);
async function offered(page, button, kind) {
  await page.evaluate(() => { window.m13page.lastOffer = null; });
  await page.tap(button);
  await page.waitForFunction((k) => window.m13page.lastOffer && window.m13page.lastOffer.kind === k, kind);
  return page.evaluate(() => ({ name: window.m13page.lastOffer.name, bytes: Array.from(window.m13page.lastOffer.bytes) }));
}

test('a phone: first visit, a finger\'s stroke, the next tool, save, reload, go on, name it, share it, remove it', { timeout: 120000 }, async () => {
  const context = await site.browser.newContext(Phone);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await page.goto(`${site.url}index.html?clock=${Clock}`);
  await waitState(page, 'running');
  // The bar says what each key does, and the tool in hand is named beside the picture.
  assert.equal(await page.textContent('#bar [data-key="Space"]'), 'Next tool Space');
  assert.equal(await page.textContent('#bar [data-key="Enter"]'), 'Clear Enter');
  assert.equal(await page.textContent('#bar [data-key="Escape"]'), 'Quit Esc');
  await page.waitForFunction(() => document.getElementById('tool').dataset.tool !== '0');
  const first = Number(await page.getAttribute('#tool', 'data-tool'));
  assert.equal(await page.textContent('#tool'), `Tool: ${Tools[first]}`);
  const start = await waitSettled(page);

  await swipe(page, cdp, [60, 60], [200, 150]);
  const stroked = await waitSettled(page);
  assert.ok(differences(stroked, start).count > 0, 'the finger drew');
  await page.tap('#bar [data-key="Space"]');
  const next = first % 13 + 1;
  await page.waitForFunction((n) => document.getElementById('tool').dataset.tool === String(n), next);
  assert.equal(await page.textContent('#tool'), `Tool: ${Tools[next]}`);
  await swipe(page, cdp, [250, 40], [280, 180]);
  await page.waitForTimeout(300);
  const drawn = await waitSettled(page);

  // Saved: named by the date, the picture as drawn, its session inside.
  const saved = await offered(page, '#save', 'png');
  assert.match(saved.name, /^m13paint-\d{4}-\d\d-\d\d-\d{6}\.png$/);
  assert.equal(differences(pngToRgba(Buffer.from(saved.bytes)), drawn).count, 0, 'the saved picture is the one drawn');

  // Reloaded: the drawing is there to go on with, and to name.
  await page.waitForFunction(() => window.m13page.keptBytes === window.m13page.recordingSize(), null, { timeout: 20000 });
  await page.reload();
  await waitState(page, 'choosing');
  assert.equal(await page.locator('#kept-list [data-action="pick"]').count(), 1);
  await page.fill('#kept-list input', 'Plage à midi');
  await page.press('#kept-list input', 'Enter');
  await page.waitForFunction(() => document.querySelector('#kept-list [data-action="pick"] span').textContent === 'Plage à midi (left open)');
  await page.tap('#resume');
  await waitState(page, 'replay-done', 30000);
  sameBesidesArrow(await waitSettled(page), drawn, 'gone on with as it was');
  assert.equal((await offered(page, '#save', 'png')).name, 'm13paint-Plage-a-midi.png');

  // Shared: the link opened on another phone replays the drawing.
  await page.tap('#share');
  await page.waitForFunction(() => document.getElementById('share-link').value.includes('#s='));
  const link = await page.inputValue('#share-link');
  const other = await (await site.browser.newContext(Phone)).newPage();
  await other.goto(link);
  await waitState(other, 'replay-done', 30000);
  sameBesidesArrow(await waitSettled(other), drawn, 'the link\'s drawing');
  await other.context().close();

  // Removed, once asked: the name was kept through the drawing's own writes.
  await page.evaluate(() => document.getElementById('dismiss').click());
  await page.waitForFunction(() => window.m13page.keptBytes === window.m13page.recordingSize(), null, { timeout: 20000 });
  await page.reload();
  await waitState(page, 'choosing');
  assert.equal(await page.textContent('#kept-list [data-action="pick"] span'), 'Plage à midi (left open)');
  // The first tap asks; a tap elsewhere keeps it, a second tap removes it.
  await page.tap('#kept-list [data-action="remove"]');
  assert.equal(await page.textContent('#kept-list [data-action="remove"]'), 'Remove it for good? Tap again');
  await page.tap('#message-text');
  assert.equal(await page.textContent('#kept-list [data-action="remove"]'), 'Remove');
  assert.equal(await page.locator('#kept-list [data-action="pick"]').count(), 1, 'kept when the question is left');
  await page.tap('#kept-list [data-action="remove"]');
  await page.tap('#kept-list [data-action="remove"]');
  await page.waitForFunction(() => document.getElementById('message-text').textContent === 'Start a new drawing?');
  assert.equal(await page.locator('#kept-list [data-action="pick"]').count(), 0);
  await page.reload();
  await waitState(page, 'running');  // nothing kept: a new drawing at once
  assert.equal(await state(page), 'running');
  await context.close();
});
