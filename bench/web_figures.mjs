// SPDX-License-Identifier: MIT
// The web build's figures in headless chromium: page load to first frame,
// retraces a second while a stroke is drawn, the gzipped size of what a
// visitor downloads, how long an undo and a redo take after half an hour
// and an hour of continuous drawing, and with run-ahead 3 and 0 the time
// from a pointer move to the canvas showing it and the main thread's load
// while the pointer moves. `node bench/web_figures.mjs
// [build/web]` (after `make web` and the npm install of tests/web) prints
// them as JSON.
import { createRequire } from 'node:module';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { serve } from '../tools/serve-web.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const build = process.argv[2] || 'build/web';
const Rounds = 7;  // undo and redo round trips a session
const Moves = 31;  // pointer moves from rest, for the latency's median
const RetraceMs = 1000 / 70;

// Continuous drawing as the session benchmarks draw it, retrace by retrace:
// a stroke of three seconds, a short pause, every fourth stroke another
// tool, every tenth a clear; the pointer wanders on its own round all the
// while. It ends with the last whole stroke before the minutes are up.
function drawing(minutes) {
  const round = [[3, 2], [4, -1], [-1, 3], [-4, 2], [-2, -3], [2, -4], [3, 1], [-4, -1]];
  const retraces = Math.floor((minutes * 60 * 70 - 70) / 240) * 240;
  const lines = ['clock 10:00:00.00'];
  for (let r = 1; r <= retraces; ++r) {
    const cycle = r % 240, stroke = Math.floor(r / 240);
    lines.push('wait 1', `move ${round[r % 8][0]} ${round[r % 8][1]}`);
    if (cycle === 10) lines.push('press left');
    else if (cycle === 220) lines.push('release left');
    else if (cycle === 230 && stroke % 4 === 3) lines.push('key space');
    else if (cycle === 235 && stroke % 10 === 9) lines.push('key enter');
  }
  return lines.join('\n') + '\n';
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const spread = (list) => ({ median: +median(list).toFixed(1), min: +Math.min(...list).toFixed(1),
                            max: +Math.max(...list).toFixed(1) });

// The drawing replayed at speed 64, then Ctrl+Z and Ctrl+Y in turn, each
// from a page at rest (no retrace running): the time from the key to the
// restored frame on the canvas, and the longest main-thread task meanwhile.
async function undoFigures(browser, url, minutes) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + `index.html?replay=drawing-${minutes}.m13s&speed=64`);
  const started = Date.now();
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'replay-done', null,
                             { timeout: 0, polling: 500 });
  const replaySeconds = (Date.now() - started) / 1000;
  const times = await page.evaluate(async (rounds) => {
    const status = window.m13page;
    // The page sets `restores` right after it has shown the restored frame.
    let restores = status.restores, restoredAt = 0;
    Object.defineProperty(status, 'restores', {
      configurable: true,
      get: () => restores,
      set: (v) => { if (v !== restores) restoredAt = performance.now(); restores = v; },
    });
    const tasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) tasks.push(e.duration); })
      .observe({ type: 'longtask' });
    const until = (done) => new Promise((resolve) => { const look = () => done() ? resolve() : setTimeout(look, 5); look(); });
    const undo = [], redo = [];
    for (let i = 0; i < rounds; ++i) {
      for (const [code, list] of [['KeyZ', undo], ['KeyY', redo]]) {
        await until(() => status.idle);
        const before = restores, asked = performance.now();
        window.dispatchEvent(new KeyboardEvent('keydown', { code, key: code === 'KeyZ' ? 'z' : 'y', ctrlKey: true }));
        await until(() => restores > before);
        list.push(restoredAt - asked);
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 200));  // the observer's last entries
    return { undo, redo, longestTask: Math.max(0, ...tasks), snapshots: status.snapshots };
  }, Rounds);
  await page.close();
  return {
    replay_at_speed_64_s: +replaySeconds.toFixed(1),
    undo_ms: spread(times.undo),
    redo_ms: spread(times.redo),
    // Only tasks over 50 ms are reported as long: 0 means none was.
    longest_task_ms: Math.round(times.longestTask),
    snapshots: times.snapshots,
  };
}

// A page with `?run-ahead=N`: from each of Moves pointer moves over the
// picture, made while the page is at rest, to the canvas changing (the
// event's own time stamp to the end of the page's putImageData), and how
// many retraces of the machine that took; then the main thread's busy time
// (the DevTools protocol's TaskDuration) while the pointer keeps moving
// over the picture for a few hundred moves, a share of the wall time.
async function pointerFigures(browser, url, runAhead) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + `index.html?clock=10:00:00.00&run-ahead=${runAhead}`);
  await page.waitForFunction(() => window.m13page.retraces > 5);
  await page.evaluate(() => {
    const status = window.m13page;
    status.movedAt = status.changedAt = 0;
    status.shownRetrace = 0;
    window.addEventListener('mousemove', (e) => { status.movedAt = e.timeStamp; });
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      put.apply(this, args);
      status.changedAt = performance.now();
      status.shownRetrace = status.retraces + 1;  // the page reports this retrace right after showing it
    };
  });
  const box = await page.locator('#screen').boundingBox();
  const point = (i) => ({ x: box.x + (60 + (i % 10) * 20 + 0.5) * box.width / 320,
                          y: box.y + (50 + (i % 7) * 15 + 0.5) * box.height / 200 });
  const atRest = () => page.waitForFunction(() => window.m13page.idle, null, { timeout: 20000, polling: 10 });
  // The first move has the page place the arrow under the cursor: not counted.
  await page.mouse.move(point(0).x, point(0).y);
  const ms = [], retraces = [];
  for (let i = 1; i <= Moves; ++i) {
    await atRest();
    const rest = await page.evaluate(() => window.m13page.retraces);
    await page.mouse.move(point(i).x, point(i).y);
    const [moved, changed, shown] = await page.waitForFunction((at) => {
      const s = window.m13page;
      return s.movedAt > 0 && s.changedAt > s.movedAt && s.retraces > at && [s.movedAt, s.changedAt, s.shownRetrace];
    }, rest, { timeout: 20000, polling: 5 }).then((h) => h.jsonValue());
    ms.push(changed - moved);
    retraces.push(shown - rest);
  }
  await atRest();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = await metrics(), firstRetrace = await page.evaluate(() => window.m13page.retraces);
  for (let i = 0; i < 400; ++i) {
    const a = i / 25;
    await page.mouse.move(box.x + box.width * (0.5 + 0.3 * Math.cos(a)), box.y + box.height * (0.5 + 0.3 * Math.sin(a)));
    await page.waitForTimeout(10);
  }
  const after = await metrics(), lastRetrace = await page.evaluate(() => window.m13page.retraces);
  await page.close();
  const wall = after.Timestamp - before.Timestamp;
  return {
    move_to_canvas_ms: spread(ms),
    move_to_canvas_retraces: +(median(ms) / RetraceMs).toFixed(2),
    machine_retraces_from_rest_to_the_moved_frame: spread(retraces),
    moving: {
      seconds: +wall.toFixed(1),
      retraces_per_second: +((lastRetrace - firstRetrace) / wall).toFixed(1),
      main_thread_busy_percent: +(100 * (after.TaskDuration - before.TaskDuration) / wall).toFixed(1),
      script_percent: +(100 * (after.ScriptDuration - before.ScriptDuration) / wall).toFixed(1),
      // CPU time, where this chromium reports it: the main thread's and the page's process's.
      ...(after.ThreadTime !== undefined && { main_thread_cpu_percent: +(100 * (after.ThreadTime - before.ThreadTime) / wall).toFixed(1) }),
      ...(after.ProcessTime !== undefined && { page_process_cpu_percent: +(100 * (after.ProcessTime - before.ProcessTime) / wall).toFixed(1) }),
    },
  };
}

const sizes = {};
for (const file of ['index.html', 'm13paint-page.js', 'm13paint.js', 'm13paint.wasm']) {
  sizes[file] = gzipSync(readFileSync(join(build, file)), { level: 9 }).length;
}
// The build with the drawing sessions beside it.
const folder = mkdtempSync(join(tmpdir(), 'm13paint-figures-'));
cpSync(build, folder, { recursive: true });
for (const minutes of [30, 60]) writeFileSync(join(folder, `drawing-${minutes}.m13s`), drawing(minutes));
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
  await page.close();
  const perSecond = (after[0] - before[0]) / ((after[1] - before[1]) / 1000);
  loads.sort((a, b) => a - b);
  const figures = {
    load_to_first_frame_ms: { median: loads[2], min: loads[0], max: loads[4] },
    retraces_per_second_drawing: Math.round(perSecond * 10) / 10,
    gzipped_bytes: { ...sizes, total: Object.values(sizes).reduce((a, b) => a + b, 0) },
  };
  figures.pointer = {};
  for (const n of [3, 0]) figures.pointer[`run_ahead_${n}`] = await pointerFigures(browser, url, n);
  for (const minutes of [30, 60]) figures[`undo_after_${minutes}_minutes_of_drawing`] = await undoFigures(browser, url, minutes);
  console.log(JSON.stringify(figures, null, 2));
} finally {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
