// SPDX-License-Identifier: MIT
// The web build's figures in headless chromium: page load to first frame,
// retraces a second while a stroke is drawn, the gzipped size of what a
// visitor downloads, how long an undo and a redo take after half an hour
// and an hour of continuous drawing, how long the page takes to go on with
// that hour kept, what a first visit costs over the wire (the service
// worker's copy included), load to first frame on a second visit online
// and offline, a share link's length per minute of drawing, how the page
// answers while a replay taken over plays a long rest unseen, and with
// run-ahead 3 and 0 the time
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
import { drawing, handDrawing } from './drawings.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const build = process.argv[2] || 'build/web';
const Rounds = 7;  // undo and redo round trips a session
const Moves = 31;  // pointer moves from rest, for the latency's median
const RetraceMs = 1000 / 70;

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
  // Kept as it went: once written whole, the page reloaded goes on with it;
  // going on keeps writing the same drawing, so the next round finds it again.
  const restores = [];
  for (let i = 0; i < 5; ++i) {
    await page.waitForFunction(() => window.m13page.keptBytes === window.m13page.recordingSize(), null,
                               { timeout: 0, polling: 200 });
    await page.goto(url + 'index.html');
    await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'choosing');
    restores.push(await page.evaluate(() => new Promise((resolve) => {
      const asked = performance.now(), canvas = document.getElementById('screen');
      new MutationObserver(() => { if (canvas.dataset.state === 'replay-done') resolve(performance.now() - asked); })
        .observe(canvas, { attributes: true });
      document.querySelector('[data-action="continue"]').click();
    })));
  }
  await page.close();
  return {
    replay_at_speed_64_s: +replaySeconds.toFixed(1),
    restore_kept_ms: spread(restores),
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

// The link Share makes for a drawing of `minutes`, played in at speed 64 and
// recorded by the page (with its checks): its length.
async function linkLength(browser, url, minutes) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + `index.html?replay=hand-${minutes}.m13s&speed=64`);
  await page.waitForFunction(() => document.getElementById('screen').dataset.state === 'replay-done', null, { timeout: 0 });
  await page.click('[data-action="share"]');
  await page.waitForFunction(() => window.m13page.lastLink);
  const length = await page.evaluate(() => window.m13page.lastLink.length);
  const text = await page.evaluate(() => window.m13page.textLinkLength());
  await page.close();
  return { compact: length, text };
}

// A replay whose one move comes after a wait of four billion retraces,
// taken over with a click: over 3 s of its unseen rest, the longest
// main-thread task and the median round trip of a page.evaluate; then the
// time from Stop to the replay handed over.
async function takeoverFigures(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(url + 'index.html?replay=long.m13s');
  await page.waitForFunction(() => window.m13page.retraces >= 60, null, { timeout: 20000 });
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push(e.duration); })
      .observe({ type: 'longtask' });
  });
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForSelector('#progress', { state: 'visible', timeout: 20000 });
  const trips = [];
  const end = Date.now() + 3000;
  while (Date.now() < end) {
    const asked = Date.now();
    await page.evaluate(() => 0);
    trips.push(Date.now() - asked);
    await page.waitForTimeout(50);
  }
  if (await page.evaluate(() => document.getElementById('screen').dataset.state) !== 'running') {
    throw new Error('the replay taken over was not playing unseen');
  }
  const progress = await page.textContent('#progress-text');
  const stop = await page.evaluate(() => new Promise((resolve) => {
    const asked = performance.now(), canvas = document.getElementById('screen');
    new MutationObserver(() => { if (canvas.dataset.state === 'replay-done') resolve(performance.now() - asked); })
      .observe(canvas, { attributes: true });
    document.querySelector('[data-action="stop-replay"]').click();
  }));
  await page.waitForTimeout(200);  // the observer's last entries
  const tasks = await page.evaluate(() => window.longTasks);
  await page.close();
  return {
    progress_after_3_s: progress,
    // Only tasks over 50 ms are reported as long: 0 means none was.
    longest_task_ms: Math.round(Math.max(0, ...tasks)),
    evaluate_round_trip_ms: spread(trips),
    stop_to_hand_over_ms: +stop.toFixed(1),
  };
}

// A first visit in a browser of its own: the bytes the server sent until the
// service worker has its copy; then the second visit's load to first frame,
// online and offline (the kept drawing forgotten, so that nothing asks first).
async function visitFigures(browser, server, url) {
  const sockets = new Set();
  const count = (socket) => sockets.add(socket);
  server.on('connection', count);
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  let page = await context.newPage();
  await page.goto(url + 'index.html');
  await page.waitForFunction(() => window.m13page.firstFrameMs >= 0 && navigator.serviceWorker.controller, null, { timeout: 20000 });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForTimeout(500);  // the last responses on their way
  server.off('connection', count);
  const wire = [...sockets].reduce((n, socket) => n + socket.bytesWritten, 0);
  const second = async (offline) => {
    await context.setOffline(offline);
    const times = [];
    for (let i = 0; i < 5; ++i) {
      await page.evaluate(() => new Promise((resolve) => { const r = indexedDB.deleteDatabase('m13paint'); r.onsuccess = r.onerror = r.onblocked = resolve; }));
      await page.close();
      page = await context.newPage();
      await page.goto(url + 'index.html');
      await page.waitForFunction(() => window.m13page.firstFrameMs >= 0, null, { timeout: 20000 });
      times.push(await page.evaluate(() => window.m13page.firstFrameMs));
    }
    return spread(times);
  };
  const online = await second(false), offline = await second(true);
  await context.close();
  return { first_visit_over_the_wire_bytes: wire, second_visit_first_frame_ms: online, offline_visit_first_frame_ms: offline };
}
// The build with the drawing sessions beside it.
const folder = mkdtempSync(join(tmpdir(), 'm13paint-figures-'));
cpSync(build, folder, { recursive: true });
for (const minutes of [30, 60]) writeFileSync(join(folder, `drawing-${minutes}.m13s`), drawing(minutes));
for (const minutes of [1, 5]) writeFileSync(join(folder, `hand-${minutes}.m13s`), handDrawing(minutes));
writeFileSync(join(folder, 'long.m13s'), 'clock 10:00:00.00\nwait 30\nkey enter\nwait 4000000000\nmove 5 5\n');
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
  // Characters of link (the compact form, and the text form beside it).
  const link = {};
  for (const minutes of [1, 5]) link[`${minutes}_minute${minutes > 1 ? 's' : ''}`] = await linkLength(browser, url, minutes);
  link.compact_characters_per_minute = Math.round(link['5_minutes'].compact / 5);
  const figures = {
    ...(await visitFigures(browser, server, url)),
    share_link: link,
    load_to_first_frame_ms: { median: loads[2], min: loads[0], max: loads[4] },
    retraces_per_second_drawing: Math.round(perSecond * 10) / 10,
    gzipped_bytes: { ...sizes, total: Object.values(sizes).reduce((a, b) => a + b, 0) },
  };
  figures.pointer = {};
  for (const n of [3, 0]) figures.pointer[`run_ahead_${n}`] = await pointerFigures(browser, url, n);
  figures.takeover_of_a_long_wait = await takeoverFigures(browser, url);
  for (const minutes of [30, 60]) figures[`undo_after_${minutes}_minutes_of_drawing`] = await undoFigures(browser, url, minutes);
  console.log(JSON.stringify(figures, null, 2));
} finally {
  await browser.close();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
