// SPDX-License-Identifier: MIT
// A drawing live, in headless chromium: a drawer and its viewers each in a
// browser context of their own, through the relay served beside the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { Clock, StartX, StartY, offeredSession, open, stroke, waitForPixels, waitSettled, waitState } from './support.mjs';

let site;
before(async () => { site = await open({}, { relay: true }); });
after(async () => { await site.close(); });

// A drawer's page, live: the page and its link.
async function drawerLive() {
  const drawer = await site.page(`?clock=${Clock}`, { context: true });
  await waitState(drawer, 'running');
  await waitSettled(drawer);
  await drawer.click('#live');
  await drawer.waitForFunction(() => window.m13page.liveLink && window.m13page.liveSent > 0, null, { timeout: 20000 });
  const link = await drawer.evaluate(() => window.m13page.liveLink);
  assert.match(link, /#live=[A-Za-z0-9_-]{16,}\.[A-Za-z0-9_-]{22}$/);
  await drawer.click('#dismiss');
  return { drawer, link };
}
async function viewerOf(link) {
  const viewer = await (await site.browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  viewer.errors = [];
  viewer.on('pageerror', (e) => viewer.errors.push(e.message));
  await viewer.goto(link);
  return viewer;
}

// The viewer's canvas once it shows the drawer's, byte for byte.
async function caughtUp(drawer, viewer, what, timeout = 30000) {
  await waitForPixels(viewer, await waitSettled(drawer), what, timeout);
}
// A session without what is added at its end when it is offered: the lines as recorded.
const lines = (text) => text.replace(/(wait \d+\n)?check 0x[0-9a-f]{8}\n$/, '');
// The viewer's session once it is the drawer's, line for line (its last
// lines may be on their way).
async function sameSession(drawer, viewer, timeout = 20000) {
  const end = Date.now() + timeout;
  for (;;) {
    const wanted = lines(await offeredSession(drawer)), seen = lines(await offeredSession(viewer));
    if (seen === wanted || Date.now() > end) return assert.equal(seen, wanted, 'the viewer\'s session is the drawer\'s');
    await viewer.waitForTimeout(200);
  }
}

test('viewers see the drawer\'s frames as they are drawn, undo and redo too; one who joins late catches up', async () => {
  const { drawer, link } = await drawerLive();
  const early = await viewerOf(link);
  await waitState(early, 'running');
  await caughtUp(drawer, early, 'the blank start');
  await stroke(drawer, [StartX, StartY], [StartX + 40, StartY + 20]);
  await caughtUp(drawer, early, 'a stroke');
  // The viewer's own pointer, keys and undo reach nobody, its own machine neither.
  const box = await early.locator('#screen').boundingBox();
  await early.mouse.click(box.x + 30, box.y + 30);
  await early.keyboard.press('Control+z');
  await stroke(drawer, [StartX - 50, StartY - 30], [StartX - 10, StartY + 40]);
  await caughtUp(drawer, early, 'a second stroke, the viewer clicking');
  const late = await viewerOf(link);
  await caughtUp(drawer, late, 'joined late');
  await drawer.click('#undo');
  await caughtUp(drawer, early, 'an undo');
  await caughtUp(drawer, late, 'an undo, joined late');
  await drawer.click('#redo');
  await caughtUp(drawer, early, 'a redo');
  await stroke(drawer, [StartX + 60, StartY - 40], [StartX + 20, StartY + 10]);
  await caughtUp(drawer, late, 'a stroke after the redo');
  await sameSession(drawer, late);
  // A copy kept: a drawing of the viewer's own.
  await late.click('#keep-copy');
  await late.waitForFunction(() => /copy of this drawing/.test(document.getElementById('message-text').textContent));
  // Stopped: every viewer is told, in one line.
  await drawer.click('#live');
  await early.waitForFunction(() => /the drawer stopped the live drawing/.test(document.getElementById('message-text').textContent));
  for (const page of [drawer, early, late]) assert.deepEqual(page.errors, []);
  for (const page of [drawer, early, late]) await page.context().close();
});

test('the relay restarted mid-drawing: the drawer goes on, and the viewer resumes with nothing lost or doubled', async () => {
  const { drawer, link } = await drawerLive();
  const viewer = await viewerOf(link);
  await stroke(drawer, [StartX, StartY], [StartX + 30, StartY + 30]);
  await caughtUp(drawer, viewer, 'before the restart');
  const replays = await viewer.evaluate(() => window.m13page.liveReplays);
  site.relay.stop();  // every room and connection gone, as a restarted relay has them
  await stroke(drawer, [StartX - 40, StartY + 20], [StartX + 10, StartY - 30]);
  await caughtUp(drawer, viewer, 'a stroke drawn while the relay was away');
  await stroke(drawer, [StartX + 50, StartY + 10], [StartX + 70, StartY - 20]);
  await caughtUp(drawer, viewer, 'a stroke after it');
  await sameSession(drawer, viewer);
  assert.equal(await viewer.evaluate(() => window.m13page.liveReplays), replays, 'played again from the start');
  assert.deepEqual(drawer.errors, []);
  assert.deepEqual(viewer.errors, []);
  await drawer.context().close();
  await viewer.context().close();
});

test('a wrong key, a room gone, a damaged link: one clear line each', async () => {
  const { drawer, link } = await drawerLive();
  const [base, fragment] = link.split('#live=');
  const [room, key] = fragment.split('.');
  const otherKey = (key[0] === 'A' ? 'B' : 'A') + key.slice(1);
  const cases = [
    ['a wrong key', `${base}#live=${room}.${otherKey}`, /the link's key does not open it/],
    ['a room gone', `${base}#live=${'x'.repeat(22)}.${key}`, /no drawing is live at this link/],
    ['a damaged key', `${base}#live=${room}.short`, /the link is damaged: its key is not one/],
    ['a damaged room', `${base}#live=a.${key}`, /the link is damaged: its room is not one/],
  ];
  for (const [what, address, words] of cases) {
    const viewer = await viewerOf(address);
    await viewer.waitForFunction(() => window.m13page.liveEnded, null, { timeout: 20000 });
    const text = await viewer.evaluate(() => document.getElementById('message-text').textContent);
    assert.match(text, words, what);
    assert.equal(text.split('\n').length, 1, what);
    await viewer.context().close();
  }
  await drawer.context().close();
});
