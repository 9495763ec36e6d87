// SPDX-License-Identifier: MIT
// The page's Export timelapse beside the native --timelapse: a 10-minute
// hand drawing replayed in the page, then exported as a GIF, a WebP and an
// MP4 at speed 8, the time from Export to the file offered and the file's size,
// and the native program headless on the session the page exported, making
// the same file; medians of `ROUNDS` interleaved runs.
// `node bench/timelapse_figures.mjs [build/web [build/m13paint [ROUNDS]]]`
// (after `make web`, the native build and the npm install of tests/web)
// prints them as JSON; it fails when it cannot measure one (no H.264
// encoder in this chromium, a file that is not the format asked).
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { cpSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../tools/serve-web.mjs';
import { handDrawing } from './drawings.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const build = process.argv[2] || 'build/web';
const binary = resolve(process.argv[3] || 'build/m13paint');
const rounds = Number(process.argv[4] || 3);
const Minutes = 10, Speed = 8;
// What each file starts with: a GIF, a WebP's RIFF, and an MP4's first box.
const Signature = { gif: (b) => b.toString('latin1', 0, 6) === 'GIF89a', webp: (b) => b.toString('latin1', 8, 12) === 'WEBP',
                    mp4: (b) => b.toString('latin1', 4, 8) === 'ftyp' };

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// The page's export of its drawing as `kind`: milliseconds from Export to
// the file offered, and the file.
async function pageExport(page, kind) {
  await page.evaluate(() => { window.m13page.lastOffer = null; });
  await page.evaluate(() => document.querySelector('[data-action="timelapse"]').click());
  await page.waitForSelector('#timelapse-format');
  await page.selectOption('#timelapse-format', kind);
  await page.selectOption('#timelapse-speed', String(Speed));
  const start = await page.evaluate(() => {
    document.querySelector('[data-action="timelapse-export"]').click();
    return performance.now();
  });
  await page.waitForFunction((k) => {
    const offer = window.m13page.lastOffer;
    return (offer && offer.kind === k) || !document.getElementById('message').hidden;
  }, kind, { timeout: 600000, polling: 20 });
  const done = await page.evaluate(() => performance.now());
  const result = await page.evaluate(() => {
    const offer = window.m13page.lastOffer;
    return { message: document.getElementById('message-text').textContent,
             bytes: offer ? btoa(Array.from(offer.bytes, (b) => String.fromCharCode(b)).join('')) : null,
             session: new TextDecoder().decode(window.m13page.timelapseSession) };
  });
  if (!result.bytes) throw new Error(`the page made no ${kind}: ${result.message}`);
  const bytes = Buffer.from(result.bytes, 'base64');
  if (!Signature[kind](bytes)) throw new Error(`the page's ${kind} is not one`);
  return { ms: done - start, bytes, session: result.session };
}

// The native program making the same file of `script`.
function nativeExport(script, kind, folder) {
  const out = join(folder, 'native.' + kind);
  const start = process.hrtime.bigint();
  try {
    execFileSync(binary, ['--headless', '--script', script, '--timelapse', out, '--speed', String(Speed)],
                 { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    if (error.status !== 3) throw new Error(`the native program failed: ${error.stderr}`);
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  const bytes = readFileSync(out);
  if (!Signature[kind](bytes)) throw new Error(`the native ${kind} is not one`);
  return { ms, size: statSync(out).size };
}

const folder = mkdtempSync(join(tmpdir(), 'm13paint-lapse-figures-'));
cpSync(build, folder, { recursive: true });
writeFileSync(join(folder, 'hand.m13s'), handDrawing(Minutes));
const { server, url } = await serve(folder);
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + 'index.html?replay=hand.m13s&speed=64');
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'replay-done', null,
                             { timeout: 600000 });
  const figures = { drawing_minutes: Minutes, speed: Speed, rounds };
  for (const kind of ['gif', 'webp', 'mp4']) {
    const page_ms = [], native_ms = [];
    let pageSize = 0, nativeSize = 0;
    for (let i = 0; i < rounds; ++i) {
      const made = await pageExport(page, kind);
      page_ms.push(made.ms);
      pageSize = made.bytes.length;
      const script = join(folder, 'session.m13s');
      writeFileSync(script, made.session);
      const native = nativeExport(script, kind, folder);
      native_ms.push(native.ms);
      nativeSize = native.size;
    }
    figures[kind] = {
      page_ms: Math.round(median(page_ms)), page_bytes: pageSize,
      native_ms: Math.round(median(native_ms)), native_bytes: nativeSize,
      page_over_native_time: +(median(page_ms) / median(native_ms)).toFixed(2),
      page_over_native_size: +(pageSize / nativeSize).toFixed(2),
    };
  }
  console.log(JSON.stringify(figures, null, 2));
} finally {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
