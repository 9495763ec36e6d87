// The web build's figures in headless chromium: page load to first frame,
// retraces a second while a stroke is drawn, and the gzipped size of what
// a visitor downloads. `node bench/web_figures.mjs [build/web]` (after
// `make web` and the npm install of tests/web) prints them as JSON.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { serve } from '../tools/serve-web.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const folder = process.argv[2] || 'build/web';

const sizes = {};
for (const file of ['index.html', 'm13paint-page.js', 'm13paint.js', 'm13paint.wasm']) {
  sizes[file] = gzipSync(readFileSync(join(folder, file)), { level: 9 }).length;
}
const { server, url } = await serve(folder);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const loads = [];
  for (let i = 0; i < 5; ++i) {
    const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
    await page.goto(url + 'index.html');
    await page.waitForFunction(() => window.m13page && window.m13page.firstFrameMs >= 0, null, { timeout: 10000 });
    // Page time starts at navigation: this is load to first frame.
    loads.push(await page.evaluate(() => window.m13page.firstFrameMs));
    await page.close();
  }
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + 'index.html');
  await page.waitForFunction(() => window.m13page.retraces > 5);
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + 30);
  await page.mouse.down();
  const before = await page.evaluate(() => [window.m13page.retraces, performance.now()]);
  for (let i = 0; i < 100; ++i) {
    await page.mouse.move(box.x + box.width / 2 + (i % 20) * 4, box.y + 30 + i * 4);
    await page.waitForTimeout(20);
  }
  const after = await page.evaluate(() => [window.m13page.retraces, performance.now()]);
  await page.mouse.up();
  const perSecond = (after[0] - before[0]) / ((after[1] - before[1]) / 1000);
  loads.sort((a, b) => a - b);
  console.log(JSON.stringify({
    load_to_first_frame_ms: { median: loads[2], min: loads[0], max: loads[4] },
    retraces_per_second_drawing: Math.round(perSecond * 10) / 10,
    gzipped_bytes: { ...sizes, total: Object.values(sizes).reduce((a, b) => a + b, 0) },
  }, null, 2));
} finally {
  await browser.close();
  server.close();
}
