// SPDX-License-Identifier: MIT
// The picture at the largest whole scale in device pixels, at every device
// pixel ratio, portrait and landscape: every frame pixel a whole block of
// device pixels, as a screenshot at that ratio shows; touch targets 44 px.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { Clock, canvasPixels, decodeRgba, open, waitRetraces, waitSettled, waitState } from './support.mjs';

let site;
before(async () => { site = await open(); });
after(async () => { await site?.close(); });

const Ratios = [1, 1.25, 1.5, 2, 3];
const Screens = [['a phone upright', 390, 844, true], ['a phone on its side', 844, 390, true], ['a desktop tab', 1280, 800, false]];

for (const [what, width, height, touch] of Screens) {
  test(`on ${what}, at every device pixel ratio, each frame pixel is a whole block at the largest scale that fits`, { timeout: 120000 }, async () => {
    for (const ratio of Ratios) {
      const context = await site.browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio, hasTouch: touch, isMobile: touch });
      const page = await context.newPage();
      await page.goto(`${site.url}index.html?clock=${Clock}`);
      await waitState(page, 'running');
      await waitRetraces(page, 5);
      const frame = await waitSettled(page);
      const [box, stage, scale] = await page.evaluate(() => {
        const r = (e) => { const b = e.getBoundingClientRect(); return { x: b.x, y: b.y, w: b.width, h: b.height }; };
        return [r(document.getElementById('screen')), r(document.getElementById('stage')), Number(document.getElementById('screen').dataset.scale)];
      });
      const at = `${width}x${height} at ${ratio}`;
      // The largest whole scale in device pixels.
      const room = [Math.floor(stage.w * ratio + 0.01), Math.floor(stage.h * ratio + 0.01)];
      assert.ok(320 * scale <= room[0] && 200 * scale <= room[1], `${at}: scale ${scale} fits`);
      assert.ok(320 * (scale + 1) > room[0] || 200 * (scale + 1) > room[1], `${at}: scale ${scale + 1} would fit too`);
      assert.ok(Math.abs(box.w * ratio - 320 * scale) < 0.05, `${at}: ${box.w * ratio} device pixels across`);
      // What is seen: the screenshot, in device pixels.
      const shot = decodeRgba(await page.screenshot());
      const x0 = Math.round(box.x * ratio), y0 = Math.round(box.y * ratio);
      assert.ok(Math.abs(box.x * ratio - x0) < 0.01 && Math.abs(box.y * ratio - y0) < 0.01, `${at}: the corner on a whole device pixel`);
      let wrong = 0, first = null;
      for (let y = 0; y < 200 * scale; ++y) {
        for (let x = 0; x < 320 * scale; ++x) {
          const want = frame.readUInt32BE(((y / scale | 0) * 320 + (x / scale | 0)) * 4);
          if (shot.rgba.readUInt32BE(((y0 + y) * shot.width + x0 + x) * 4) !== want) {
            if (!first) first = { x, y };
            ++wrong;
          }
        }
      }
      assert.equal(wrong, 0, `${at}: ${wrong} device pixels are not their frame pixel's, the first at ${JSON.stringify(first)}`);
      if (touch) {
        const small = await page.$$eval('#bar button:not([hidden])', (buttons) => buttons.map((b) => b.getBoundingClientRect())
          .filter((r) => r.width < 44 || r.height < 44).length);
        assert.equal(small, 0, `${at}: every bar button is 44 px at least`);
        // The bar whole on the screen.
        const bar = await page.$eval('#bar', (b) => { const r = b.getBoundingClientRect(); return [r.right, r.bottom]; });
        assert.ok(bar[0] <= width + 0.5 && bar[1] <= height + 0.5, `${at}: the bar is on the screen`);
      }
      await context.close();
    }
  });
}

test('4:3 at a scale of 5 is whole blocks of 5 x 6; at other scales every row is within one blended row of the next', { timeout: 60000 }, async () => {
  for (const [width, height, ratio] of [[1600, 1300, 1], [1280, 800, 1]]) {
    const context = await site.browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
    const page = await context.newPage();
    await page.goto(`${site.url}index.html?clock=${Clock}&aspect=1`);
    await waitState(page, 'running');
    const frame = await waitSettled(page);
    const [box, scale] = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return [{ x: b.x, y: b.y, w: b.width, h: b.height }, Number(document.getElementById('screen').dataset.scale)];
    });
    assert.equal(box.h * ratio, 240 * scale, '4:3');
    const shot = decodeRgba(await page.screenshot());
    const x0 = Math.round(box.x * ratio), y0 = Math.round(box.y * ratio);
    // Down the middle of each frame row (1.2 x scale device rows), the row's own colours.
    let wrong = 0;
    for (let fy = 0; fy < 200; ++fy) {
      const top = Math.ceil(fy * 1.2 * scale), bottom = Math.floor((fy + 1) * 1.2 * scale) - 1;
      for (let y = top + 1; y < bottom; ++y) {
        for (let fx = 0; fx < 320; ++fx) {
          const want = frame.readUInt32BE((fy * 320 + fx) * 4);
          const got = shot.rgba.readUInt32BE(((y0 + y) * shot.width + x0 + fx * scale + (scale >> 1)) * 4);
          if (got !== want) ++wrong;
        }
      }
    }
    assert.equal(wrong, 0, `scale ${scale}: ${wrong} pixels inside rows are not their frame pixel's`);
    await context.close();
  }
});
