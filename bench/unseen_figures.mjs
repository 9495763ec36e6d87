// SPDX-License-Identifier: MIT
// How fast a replay plays unseen in the page, beside the same recording
// replayed headless natively, in one run: MINUTES (default 60) of the
// benches' continuous drawing, taken over in the page with a click as soon
// as it runs (its rest then plays unseen, in slices, to its hand-over), and
// run headless by the native program; ROUNDS (default 5) of each, medians.
//
//   node bench/unseen_figures.mjs [build/web] [build/m13paint]
//
// (after `make web` and the npm install of tests/web). Prints JSON, and
// fails when the page's replay was not played unseen or did not reach the
// recording's end, or the native run did not.
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../tools/serve-web.mjs';
import { drawing } from './drawings.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const build = process.argv[2] || 'build/web';
const program = process.argv[3] || 'build/m13paint';
const minutes = Number(process.env.MINUTES || 60);
const rounds = Number(process.env.ROUNDS || 5);

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const text = drawing(minutes);
const retraces = text.split('\n').reduce((sum, line) => sum + (line.startsWith('wait ') ? Number(line.slice(5)) : 0), 0);

// The page: from the click that takes the replay over to its hand-over.
async function pageRound(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + 'index.html?replay=drawing.m13s');
  await page.waitForFunction(() => window.m13page && window.m13page.retraces >= 10, null, { timeout: 20000 });
  const box = await page.locator('#screen').boundingBox();
  const from = await page.evaluate(() => window.m13page.retraces);
  const started = Date.now();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'replay-done', null,
                             { timeout: 0, polling: 5 });
  const seconds = (Date.now() - started) / 1000;
  const to = await page.evaluate(() => window.m13page.retraces);
  await page.close();
  // The hand-over comes at the retrace start after the last input line.
  if (to < retraces - 70) throw new Error(`the page's replay handed over at retrace ${to} of ${retraces}`);
  if (seconds < 0.05) throw new Error('the replay taken over was not played unseen');
  return (to - from) / seconds;
}

// The native program: the recording headless, to its end (status 3: the
// program still ran when the script ended).
function nativeRound(file) {
  const started = process.hrtime.bigint();
  const run = spawnSync(program, ['--headless', '--script', file], { encoding: 'utf8' });
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 3) throw new Error(`the native replay ended with status ${run.status}: ${run.stderr}`);
  return retraces / seconds;
}

const folder = mkdtempSync(join(tmpdir(), 'm13paint-unseen-'));
cpSync(build, folder, { recursive: true });
writeFileSync(join(folder, 'drawing.m13s'), text);
const { server, url } = await serve(folder);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = [], native = [];
  for (let i = 0; i < rounds; ++i) {
    page.push(await pageRound(browser, url));
    native.push(nativeRound(join(folder, 'drawing.m13s')));
  }
  const pageRate = median(page), nativeRate = median(native);
  console.log(JSON.stringify({
    minutes, retraces, rounds,
    page_unseen_retraces_per_s: Math.round(pageRate),
    native_headless_retraces_per_s: Math.round(nativeRate),
    page_over_native: +(pageRate / nativeRate).toFixed(2),
  }, null, 2));
} finally {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
