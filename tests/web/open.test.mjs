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

// A file the page cannot go on with leaves the drawing under way as it is,
// on screen and drawing on, and says in plain words what opens.
test('a file that is not a session, or a picture without one, leaves the drawing as it is and says what the page opens', { timeout: 60000 }, async () => {
  const page = await started();
  await page.keyboard.press('Enter');  // a picture of its own: cleared to a colour
  const drawn = await waitSettled(page);
  const kept = await page.evaluate(() => window.m13page.keptId);
  // A picture with no session: one the browser makes of the canvas.
  const plain = Buffer.from((await page.evaluate(() => document.getElementById('view').toDataURL('image/png'))).split(',')[1], 'base64');
  for (const [name, bytes, words, report] of [
    ['photo\u0007.m13s', Buffer.from([0x89, 0x50, 0x4e, 0x47, 10]),
     /^photo\\x07\.m13s is not a drawing's session: m13paint opens the sessions it recorded \(\.m13s, \.m13s\.gz\) and the pictures it saved \(\.png\)\.$/,
     /^the file:1: unknown command '\\x89PNG'$/],
    ['README.md', Buffer.from('# m13paint\n\n```\nmake run\n```\n'), /^README\.md is not a drawing's session/, /^the file:3: unknown command '```'$/],
    ['holiday.png', plain, /^holiday\.png: this picture carries no drawing's session: m13paint goes on only with pictures it saved\.$/, /^$/],
  ]) {
    await give(page, 'drop', name, bytes);
    await page.waitForSelector('#message:not([hidden])');
    assert.match(await page.textContent('#message-text'), words, name);
    assert.match(await page.textContent('#message-report'), report, name);
    assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'running', name);
    assert.equal(await page.evaluate(() => window.m13page.keptId), kept, `${name}: the same drawing goes on`);
    assert.equal(differences(await waitSettled(page), drawn).count, 0, `${name}: the drawing as it was, still shown`);
    await page.evaluate(() => document.getElementById('dismiss').click());  // no pointer across the picture
  }
  await page.close();
});

test('a recording opened plays where it is seen, says that it is a replay and how far it has got, and a tap takes it over', { timeout: 60000 }, async () => {
  const page = await started();
  const long = `clock ${Clock}\nwait 2\nmove -60 -50\nwait 400\nmove 10 10\nwait 400\n`;
  await give(page, 'button', 'long.m13s', Buffer.from(long));
  await page.waitForFunction(() => !document.getElementById('progress').hidden);
  assert.match(await page.textContent('#progress-text'), /^Replaying long\.m13s: \d+%\. Tap to take over\.$/);
  // The box over the picture lets a tap on its words through to the picture.
  const box = await page.locator('#progress-text').boundingBox(), picture = await page.locator('#screen').boundingBox();
  const x = box.x + 4, y = box.y + box.height / 2;
  assert.ok(y < picture.y + picture.height, 'the box lies over the picture');
  await page.mouse.click(x, y);
  await waitState(page, 'replay-done', 30000);
  await page.waitForFunction(() => document.getElementById('progress').hidden);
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
