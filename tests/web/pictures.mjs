// SPDX-License-Identifier: MIT
// The README's picture of the page on a phone: how it is taken, for the test
// that holds the kept picture to the page and for tools/make-pictures.sh,
// which takes it anew:
//   node tests/web/pictures.mjs OUT.png   (M13_WEB_DIR and M13_BINARY set)
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { Clock, open, waitRetraces, waitSettled, waitState } from './support.mjs';

export const KeptPhonePicture = fileURLToPath(new URL('../../docs/images/phone.png', import.meta.url));
export const KeptWindowPicture = fileURLToPath(new URL('../../docs/images/window.png', import.meta.url));

// A phone upright, at a device pixel ratio of 3.
const Phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, hasTouch: true, isMobile: true };

// A first visit on the phone, once the program's first screen has settled:
// the screenshot, and where the picture is in it (device pixels).
export async function phoneShot(site) {
  const context = await site.browser.newContext(Phone);
  try {
    const page = await context.newPage();
    await page.goto(`${site.url}index.html?clock=${Clock}`);
    await waitState(page, 'running');
    await waitRetraces(page, 70);
    await waitSettled(page);
    const box = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return { x: b.x, y: b.y, width: b.width, height: b.height };
    });
    const ratio = Phone.deviceScaleFactor;
    const area = { x: Math.round(box.x * ratio), y: Math.round(box.y * ratio),
                   width: Math.round(box.width * ratio), height: Math.round(box.height * ratio) };
    return { png: await page.screenshot(), area };
  } finally {
    await context.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = process.argv[2];
  if (!out) throw new Error('usage: node tests/web/pictures.mjs OUT.png');
  const site = await open();
  try {
    writeFileSync(out, (await phoneShot(site)).png);
  } finally {
    await site.close();
  }
}
