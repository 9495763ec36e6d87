// SPDX-License-Identifier: MIT
// The page's Lighthouse figures, as a phone sees it (Lighthouse's own
// mobile settings), in Debian's headless chromium: the four categories'
// scores, the layout shift, and every audit that fell short. `make
// lighthouse`, or `node bench/lighthouse_figures.mjs [build/web]` after
// `make web` and `npm ci` in bench/lighthouse, prints them as JSON, and
// fails when the page misses what it is held to: accessibility 100, a
// layout shift under 0.05, a maskable icon, a description, and zoom left
// to the reader. (Lighthouse 12 no longer audits the manifest: its icons
// are looked at here.)
import { createRequire } from 'node:module';
import { cpSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve } from '../tools/serve-web.mjs';

const require = createRequire(resolve('bench/lighthouse/package.json'));
const lighthouse = (await import(require.resolve('lighthouse'))).default;
const { launch } = await import(require.resolve('chrome-launcher'));

const build = process.argv[2] || 'build/web';
const MaxLayoutShift = 0.05;
// Held to, as audit ids: each must pass.
const Held = ['meta-description', 'meta-viewport', 'html-has-lang', 'color-contrast', 'button-name', 'label'];

// A folder of its own: the run keeps nothing in the build.
const folder = mkdtempSync(join(tmpdir(), 'm13paint-lighthouse-'));
cpSync(build, folder, { recursive: true });
const { server, url } = await serve(folder);
const chrome = await launch({ chromePath: '/usr/bin/chromium', chromeFlags: ['--headless=new', '--no-sandbox'] });
let failed = [];
try {
  const { lhr } = await lighthouse(url + 'index.html', { port: chrome.port, output: 'json', logLevel: 'error' });
  const score = (id) => Math.round((lhr.categories[id]?.score ?? 0) * 100);
  const audit = (id) => lhr.audits[id];
  const shift = audit('cumulative-layout-shift').numericValue;
  const short = Object.values(lhr.audits)
    .filter((a) => a.score !== null && a.score < 1 && a.scoreDisplayMode !== 'informative' && a.scoreDisplayMode !== 'manual' &&
                   a.scoreDisplayMode !== 'notApplicable')
    .map((a) => a.id).sort();
  const figures = {
    lighthouse: lhr.lighthouseVersion,
    form_factor: lhr.configSettings.formFactor,
    performance: score('performance'),
    accessibility: score('accessibility'),
    best_practices: score('best-practices'),
    seo: score('seo'),
    cumulative_layout_shift: +shift.toFixed(3),
    largest_contentful_paint_ms: Math.round(audit('largest-contentful-paint').numericValue),
    total_blocking_time_ms: Math.round(audit('total-blocking-time').numericValue),
    short_of_full_marks: short,
  };
  console.log(JSON.stringify(figures, null, 2));
  if (figures.accessibility < 100) failed.push(`accessibility ${figures.accessibility}, not 100`);
  if (!(shift < MaxLayoutShift)) failed.push(`layout shift ${shift}, not under ${MaxLayoutShift}`);
  for (const id of Held) {
    const a = audit(id);
    // An audit this Lighthouse no longer has counts as missed: the figure would say nothing.
    if (!a || (a.score !== null && a.score < 1)) failed.push(`${id}: ${a ? a.title : 'not measured'}`);
  }
  const manifest = JSON.parse(readFileSync(join(folder, 'manifest.webmanifest'), 'utf8'));
  const maskable = manifest.icons.filter((icon) => (icon.purpose || '').split(' ').includes('maskable'));
  if (!maskable.some((icon) => Number(icon.sizes.split('x')[0]) >= 512)) failed.push('no maskable icon of 512 px');
} finally {
  await chrome.kill();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
if (failed.length) {
  console.error('lighthouse_figures: the page misses ' + failed.join('; '));
  process.exit(1);
}
