// SPDX-License-Identifier: MIT
// A drawing shared as a link: the session in the address's fragment,
// replayed to the byte where the link is opened; one too long for a link
// says so and offers the file.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { deflateRawSync } from 'node:zlib';
import { differences, native, open, pngToRgba, waitSettled, waitState } from './support.mjs';

// A random session of `seconds`: the pointer wandering, strokes, tool
// changes and clears, the same for a seed.
function randomSession(seed, seconds, reach = 7) {
  let s = seed;
  const next = (n) => { s = (s * 1103515245 + 12345) % 2147483648; return s % n; };
  const lines = [`clock ${String(next(24)).padStart(2, '0')}:${String(next(60)).padStart(2, '0')}:00.00`, 'wait 5'];
  let held = false;
  for (let r = 0; r < seconds * 70; r += 1) {
    const roll = next(100);
    if (roll < 60) lines.push(`move ${next(2 * reach + 1) - reach} ${next(2 * reach + 1) - reach}`);
    else if (roll < 63) { lines.push(held ? 'release left' : 'press left'); held = !held; }
    else if (roll === 63 && !held) lines.push('key space');
    else if (roll === 64 && !held) lines.push('key enter');
    lines.push('wait 1');
  }
  if (held) lines.push('release left');
  lines.push('wait 70');
  return lines.join('\n') + '\n';
}

// Long: ten minutes of the pointer jumping about at random, which no form compresses much.
const Short = randomSession(7, 40), Long = randomSession(11, 600, 40);
let site;
before(async () => { site = await open({ 'short.m13s': Short, 'long.m13s': Long }); });
after(async () => { await site?.close(); });

async function shared(page) {
  // Clicked with no pointer crossing the page: a pointer that comes in has
  // the arrow go to it, and on a loaded machine the session shared may hold
  // the start of that way (the arrow at the corner it sets off from).
  await page.$eval('[data-action="share"]', (button) => button.click());
  await page.waitForSelector('#message', { state: 'visible' });
  return page.evaluate(() => window.m13page.lastLink);
}

test('the link of a random session replays to the native frame where it is opened, and the drawing goes on', { timeout: 90000 }, async () => {
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(site.url + 'index.html?replay=short.m13s&speed=16');
  await waitState(page, 'replay-done', 60000);
  const link = await shared(page);
  assert.match(link, /^http:\/\/127\.0\.0\.1:\d+\/index\.html#s=2\.[A-Za-z0-9_-]+$/);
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

test('the compact form gives back every recording byte for byte, whatever its lines', { timeout: 30000 }, async () => {
  const page = await site.browser.newPage();
  await page.goto(site.url + 'index.html?clock=10:00:00.00');
  await waitState(page, 'running');
  const odd = ['# m13paint 1.0 session, format 1', 'clock 10:00:00.00', 'wait 1', 'move 0 0', 'wait 1', 'move 1 -1',
    'wait 1', 'move -0 1', 'wait 01', 'move 2147483647 -2147483647', 'move 2147483648 0', 'key 300 1', 'key 65 30',
    'key space', 'check 0xABCDEF01', 'check 0x0000abcd', 'press left', 'release middle', 'press  left', '', 'wait 1',
    'wait 1', 'move 5 5\r', '\x80\x9f\xff é', 'wait 4294967295', 'wait -1', '# ended by the Escape on line 3; exit status 0'];
  const cases = [Short, Long, odd.join('\n') + '\n'];
  const results = await page.evaluate((texts) => texts.map((text) => {
    const bytes = Uint8Array.from(text, (c) => c.charCodeAt(0));
    const small = window.m13page.compact(bytes);
    const back = window.m13page.expand(small);
    return [small.length, bytes.length, back.length === bytes.length && back.every((b, i) => b === bytes[i])];
  }), cases);
  for (const [i, [small, size, same]] of results.entries()) {
    assert.ok(same, `case ${i}: back byte for byte`);
    assert.ok(small < size, `case ${i}: ${small} bytes for ${size}`);
  }
  // A text not ending in a newline has no compact form: the link is made of the text.
  assert.equal(await page.evaluate(() => window.m13page.compact(new Uint8Array([119, 97, 105, 116]))), null);
  await page.close();
});

test('a link of the first version (the text itself) still replays', { timeout: 60000 }, async () => {
  const payload = deflateRawSync(Buffer.from(Short)).toString('base64url');
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(site.url + 'index.html#s=1.' + payload);
  await waitState(page, 'replay-done', 60000);
  const d = differences(await waitSettled(page), pngToRgba((await native(Short)).png));
  assert.equal(d.count, 0, `${d.count} pixels differ from the native replay`);
  await page.close();
});

test('a damaged link or one of another version says why and draws nothing', { timeout: 30000 }, async () => {
  for (const [fragment, why] of [['1.%%%', /not base64url/], ['1.AAAA', /damaged/], ['2.AAAA', /damaged/],
    [`2.${deflateRawSync(Buffer.from([0, 200])).toString('base64url')}`, /damaged: not a whole compact session/],
    ['9.AAAA', /another version of the page \(9\)/]]) {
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
