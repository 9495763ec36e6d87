// SPDX-License-Identifier: MIT
// A recording opened with the bar's button or dropped on the page, plain or
// gzip: it plays to the native frame, then the person draws on.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { gzipSync } from 'node:zlib';
import { Clock, differences, native, open, pngToRgba, waitRetraces, waitSettled, waitState } from './support.mjs';

const Recording = `clock ${Clock}
wait 2
move -60 -50
wait 3
press left
wait 3
move 0 30
wait 3
release left
wait 3
key space
wait 10
move 100 40
wait 3
press left
wait 6
release left
wait 30
`;

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

async function started() {
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(`${site.url}index.html?clock=11:00:00.00`);
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  return page;
}

// Gives the page `bytes` as the file `name`, by the button or by a drop.
async function give(page, how, name, bytes) {
  if (how === 'button') {
    const chooser = page.waitForEvent('filechooser');
    await page.click('[data-action="open"]');
    await (await chooser).setFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
    return;
  }
  await page.evaluate(([name, data]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    for (const type of ['dragenter', 'dragover', 'drop']) {
      document.getElementById('stage').dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }
  }, [name, bytes.toString('base64')]);
}

for (const how of ['button', 'drop']) {
  for (const [name, bytes] of [['drawing.m13s', Buffer.from(Recording)], ['drawing.m13s.gz', gzipSync(Recording)]]) {
    test(`a recording (${name}) given by ${how === 'button' ? 'the Open button' : 'a drop'} plays to the native frame, and the drawing goes on`, { timeout: 60000 }, async () => {
      const page = await started();
      const before = await page.evaluate(() => window.m13page.keptId);
      await give(page, how, name, bytes);
      await waitState(page, 'replay-done', 30000);
      const check = await page.evaluate(() => document.getElementById('screen').dataset.replayCheck);
      const checked = await native(`${Recording}check 0x${check}`, { shot: false });
      assert.equal(checked.status, 3, checked.stderr);
      const canvas = await waitSettled(page);
      const d = differences(canvas, pngToRgba((await native(Recording)).png));
      assert.equal(d.count, 0, `${d.count} pixels differ from the native replay`);
      assert.notEqual(await page.evaluate(() => window.m13page.keptId), before, 'a drawing kept of its own');
      await page.close();
    });
  }
}

test('a file that is not a recording is refused with its name; the drawing it would have replaced goes on', { timeout: 60000 }, async () => {
  const page = await started();
  await page.keyboard.press('Enter');  // a picture of its own: cleared to a colour
  const drawn = await waitSettled(page);
  await give(page, 'drop', 'photo\u0007.m13s', Buffer.from([0x89, 0x50, 0x4e, 0x47, 10]));
  await waitState(page, 'error');
  assert.match(await page.textContent('#message-text'), /^m13paint: cannot replay photo\\x07\.m13s:1: unknown command '\\x89PNG'$/);
  await page.click('[data-action="continue"]');
  await waitState(page, 'replay-done', 30000);
  assert.equal(differences(await waitSettled(page), drawn).count, 0, 'the drawing as it was');
  await page.close();
});

test('a picture the page saved, dropped, plays the session it carries', { timeout: 60000 }, async () => {
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(`${site.url}index.html?clock=${Clock}`);
  await waitState(page, 'running');
  await give(page, 'drop', 'drawing.m13s', Buffer.from(Recording));
  await waitState(page, 'replay-done', 30000);
  const drawn = await waitSettled(page);
  await page.click('#save');
  await page.waitForFunction(() => window.m13page.lastOffer && window.m13page.lastOffer.kind === 'png');
  const png = Buffer.from(await page.evaluate(() => Array.from(window.m13page.lastOffer.bytes)));
  await page.close();
  const other = await started();
  await give(other, 'drop', 'picture.png', png);
  await waitState(other, 'replay-done', 30000);
  assert.equal(differences(await waitSettled(other), drawn).count, 0, 'the picture\'s drawing, replayed');
  await other.close();
});
