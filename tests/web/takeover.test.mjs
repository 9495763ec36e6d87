// SPDX-License-Identifier: MIT
// A replay taken over while the rest of it holds a wait of four billion
// retraces: the rest plays unseen in slices, the page answers all the while
// and says how far it has got, and its Stop or an Escape ends the wait.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { deflateRawSync } from 'node:zlib';
import { at, native, open, stroke, waitRetraces, waitState } from './support.mjs';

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
  await page.waitForSelector('#progress', { state: 'visible', timeout: 20000 });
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
