// SPDX-License-Identifier: MIT
// The README's pictures are what m13paint draws: the page's picture area in
// the kept phone picture is, pixel for pixel, the one a fresh first visit
// shows, and the same frame as the kept picture of the window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { KeptPhonePicture, KeptWindowPicture, phoneShot } from './pictures.mjs';
import { decodeRgba, open, pngToRgba } from './support.mjs';

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

const Remake = 'remake the pictures with `make pictures`';

test('the kept picture of the page on a phone shows what the page draws there now', { timeout: 60000 }, async () => {
  const kept = decodeRgba(readFileSync(KeptPhonePicture));
  const { png, area } = await phoneShot(site);
  const fresh = decodeRgba(png);
  assert.deepEqual([kept.width, kept.height], [fresh.width, fresh.height], `the phone's screenshot is another size: ${Remake}`);
  assert.equal(area.width % 320, 0, 'the picture at a whole scale');
  let wrong = 0, first = null;
  for (let y = area.y; y < area.y + area.height; ++y) {
    for (let x = area.x; x < area.x + area.width; ++x) {
      const at = (y * fresh.width + x) * 4;
      if (kept.rgba.readUInt32BE(at) !== fresh.rgba.readUInt32BE(at)) {
        first ??= { x, y };
        ++wrong;
      }
    }
  }
  assert.equal(wrong, 0, `${wrong} device pixels of the picture differ from a fresh first visit, the first at ${JSON.stringify(first)}: ${Remake}`);

  // Each frame pixel a block of the page's scale, and the window's picture
  // (whole pixels of its own scale) the same frame.
  const window = pngToRgba(readFileSync(KeptWindowPicture));
  const windowScale = Math.sqrt(window.length / 4 / 64000), pageScale = area.width / 320;
  assert.ok(Number.isInteger(windowScale), 'the window picture at a whole scale');
  let unlike = 0;
  for (let fy = 0; fy < 200; ++fy) {
    for (let fx = 0; fx < 320; ++fx) {
      const page = kept.rgba.readUInt32BE(((area.y + fy * pageScale) * kept.width + area.x + fx * pageScale) * 4);
      if (page !== window.readUInt32BE((fy * windowScale * 320 * windowScale + fx * windowScale) * 4)) ++unlike;
    }
  }
  assert.equal(unlike, 0, `${unlike} frame pixels differ between the phone's and the window's pictures: ${Remake}`);
});
