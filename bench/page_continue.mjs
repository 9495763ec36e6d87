// SPDX-License-Identifier: MIT
// The page's Continue of a kept drawing of continuous drawing (bench/drawings.mjs)
// in headless chromium: from the click to the picture back, the longest
// main-thread task meanwhile and the program's memory after it, resumed from
// the snapshots the page keeps beside the drawing and, with them removed,
// replayed from power-on. The drawing is made kept by playing it in and
// taking it over with a keystroke (its rest plays unseen at once).
//
//   node bench/page_continue.mjs [build/web] [MINUTES...]   (default 1 60 240)
//
// after `make web` and the npm install of tests/web; ROUNDS (default 5) of
// each, medians. Prints JSON; fails when a Continue that had snapshots did
// not resume from one, or one without did.
import { createRequire } from 'node:module';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../tools/serve-web.mjs';
import { drawing } from './drawings.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const [build = 'build/web', ...asked] = process.argv.slice(2);
const minutesList = asked.length ? asked.map(Number) : [1, 60, 240];
const Rounds = Number(process.env.ROUNDS || 5);

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const spread = (list) => ({ median: +median(list).toFixed(1), min: +Math.min(...list).toFixed(1),
                            max: +Math.max(...list).toFixed(1) });
const MiB = (bytes) => +(bytes / (1 << 20)).toFixed(1);

// Reload, Continue, and the picture back: the time, the longest task (0:
// none over 50 ms) and the retrace the replay resumed at.
async function continueOnce(page, url) {
  await page.goto(url + 'index.html');
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'choosing', null, { timeout: 60000 });
  const result = await page.evaluate(() => new Promise((done) => {
    const tasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); })
      .observe({ type: 'longtask' });
    const asked = performance.now(), canvas = document.getElementById('screen');
    new MutationObserver(() => {
      if (canvas.dataset.state !== 'replay-done') return;
      const ms = performance.now() - asked;
      // The observer's last entries come a little later.
      setTimeout(() => done({ ms, longestTask: Math.max(0, ...tasks), resumedAt: window.m13page.resumedAt }), 300);
    }).observe(canvas, { attributes: true });
    document.querySelector('[data-action="continue"]').click();
  }));
  // Once the replay's memory has been let go (the next retraces at rest).
  await page.waitForFunction(() => window.m13page.idle, null, { timeout: 60000, polling: 100 });
  result.wasmBytes = await page.evaluate(() => window.m13page.wasmBytes());
  return result;
}

// Everything the page keeps once it has written the drawing whole and the
// snapshots of its machine at rest.
async function keptWhole(page) {
  await page.waitForFunction(() => window.m13page.idle && window.m13page.keptBytes === window.m13page.recordingSize() &&
                                   window.m13page.resumePointsKept > 0, null, { timeout: 0, polling: 200 });
}

async function figures(browser, url, minutes) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  await page.goto(url + `index.html?replay=drawing-${minutes}.m13s`);
  await page.waitForFunction(() => window.m13page.retraces > 10, null, { timeout: 60000 });
  await page.keyboard.press('KeyA');
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'replay-done', null,
                             { timeout: 0, polling: 200 });
  await keptWhole(page);
  const fromSnapshot = [], fromPowerOn = [];
  for (let i = 0; i < Rounds; ++i) {
    const run = await continueOnce(page, url);
    if (!(run.resumedAt > 0)) throw new Error(`${minutes} min: a Continue with snapshots kept replayed from power-on`);
    fromSnapshot.push(run);
    await keptWhole(page);
  }
  for (let i = 0; i < Rounds; ++i) {
    // The snapshots kept beside it gone: the next Continue replays it all.
    await page.evaluate(() => new Promise((done, fail) => {
      const open = indexedDB.open('m13paint');
      open.onsuccess = () => {
        const tx = open.result.transaction('snapshots', 'readwrite');
        tx.objectStore('snapshots').clear();
        tx.oncomplete = () => { open.result.close(); done(); };
        tx.onerror = () => fail(tx.error);
      };
      open.onerror = () => fail(open.error);
    }));
    const run = await continueOnce(page, url);
    if (run.resumedAt !== 0) throw new Error(`${minutes} min: a Continue without snapshots resumed from one`);
    fromPowerOn.push(run);
    await keptWhole(page);
  }
  const kept = await page.evaluate(() => window.m13page.keptBytes);
  await context.close();
  const summary = (runs) => ({
    click_to_picture_ms: spread(runs.map((r) => r.ms)),
    longest_task_ms: Math.round(Math.max(...runs.map((r) => r.longestTask))),
    wasm_memory_after_mib: MiB(median(runs.map((r) => r.wasmBytes))),
  });
  return { kept_text_mib: MiB(kept), from_snapshot: summary(fromSnapshot), from_power_on: summary(fromPowerOn) };
}

const folder = mkdtempSync(join(tmpdir(), 'm13paint-continue-'));
cpSync(build, folder, { recursive: true });
// Called a recording, so that it is read by a recording's limit.
for (const minutes of minutesList) {
  writeFileSync(join(folder, `drawing-${minutes}.m13s`), '# m13paint session, format 1\n' + drawing(minutes));
}
const { server, url } = await serve(folder);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const out = { rounds: Rounds };
  for (const minutes of minutesList) out[`continue_after_${minutes}_minutes`] = await figures(browser, url, minutes);
  console.log(JSON.stringify(out, null, 2));
} finally {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
