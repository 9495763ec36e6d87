// SPDX-License-Identifier: MIT
// A drawing shared as a link: the session in the address's fragment,
// replayed to the byte where the link is opened; one too long for a link
// says so and offers the file.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { differences, native, open, pngToRgba, waitSettled, waitState } from './support.mjs';

// A random session of `seconds`: the pointer wandering, strokes, tool
// changes and clears, the same for a seed.
function randomSession(seed, seconds) {
  let s = seed;
  const next = (n) => { s = (s * 1103515245 + 12345) % 2147483648; return s % n; };
  const lines = [`clock ${String(next(24)).padStart(2, '0')}:${String(next(60)).padStart(2, '0')}:00.00`, 'wait 5'];
  let held = false;
  for (let r = 0; r < seconds * 70; r += 1) {
    const roll = next(100);
    if (roll < 60) lines.push(`move ${next(15) - 7} ${next(15) - 7}`);
    else if (roll < 63) { lines.push(held ? 'release left' : 'press left'); held = !held; }
    else if (roll === 63 && !held) lines.push('key space');
    else if (roll === 64 && !held) lines.push('key enter');
    lines.push('wait 1');
  }
  if (held) lines.push('release left');
  lines.push('wait 70');
  return lines.join('\n') + '\n';
}

const Short = randomSession(7, 40), Long = randomSession(11, 600);
let site;
before(async () => { site = await open({ 'short.m13s': Short, 'long.m13s': Long }); });
after(async () => { await site?.close(); });

async function shared(page) {
  await page.click('[data-action="share"]');
  await page.waitForSelector('#message', { state: 'visible' });
  return page.evaluate(() => window.m13page.lastLink);
}

test('the link of a random session replays to the native frame where it is opened, and the drawing goes on', { timeout: 90000 }, async () => {
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(site.url + 'index.html?replay=short.m13s&speed=16');
  await waitState(page, 'replay-done', 60000);
  const link = await shared(page);
  assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/index\.html#s=1\.[A-Za-z0-9_-]+$/);
  assert.equal(await page.$eval('[data-share-link]', (e) => e.value), link, 'the link is on the page');
  assert.ok(link.length < 25000);
  await page.close();

  // Somewhere else: a browser of its own, nothing kept.
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const other = await context.newPage();
  await other.goto(link);
  await waitState(other, 'replay-done', 60000);
  const canvas = await waitSettled(other);
  const run = await native(Short);
  const d = differences(canvas, pngToRgba(run.png));
  assert.equal(d.count, 0, `${d.count} pixels differ from the native replay, the first at ${JSON.stringify(d.first)}`);
  assert.equal(await other.evaluate(() => location.hash), '', 'played once: a reload goes on with it as a kept drawing');
  await context.close();
});

test('a damaged link or one of another version says why and draws nothing', { timeout: 30000 }, async () => {
  for (const [fragment, why] of [['1.%%%', /not base64url/], ['1.AAAA', /damaged/], ['9.AAAA', /another version of the page \(9\)/]]) {
    const page = await site.browser.newPage();
    await page.goto(site.url + 'index.html#s=' + fragment);
    await waitState(page, 'error');
    assert.match(await page.textContent('#message-text'), why);
    await page.close();
  }
});

test('a session too long for a link says so and offers the file', { timeout: 120000 }, async () => {
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(site.url + 'index.html?replay=long.m13s&speed=64');
  await waitState(page, 'replay-done', 100000);
  await shared(page);
  assert.match(await page.textContent('#message-text'), /too long for a link \(\d+ characters; browsers take 25000\)/);
  assert.equal(await page.isVisible('[data-share-link]'), false);
  await page.evaluate(() => { window.m13page.lastOffer = null; });
  await page.click('#ended-session');
  await page.waitForFunction(() => window.m13page.lastOffer && window.m13page.lastOffer.kind === 'session');
  await page.close();
});
