// SPDX-License-Identifier: MIT
// The figures of a drawing live, side by side in one run, all on 127.0.0.1:
// - a drawer's page drawing continuously (a hand drawing replayed at its own
//   pace, recorded as drawn) and a viewer's page: how far the viewer is
//   behind, sampled through the run, and the bytes a second one viewer is
//   sent (the relay's messages with their framing);
// - 200 viewers of one drawer on a relay of its own process, sent messages
//   of the drawer's size and pace: the time from the drawer's send to each
//   viewer, and the relay's CPU and memory per viewer;
// - a viewer joining a drawing of an hour: the seconds until it is live;
// - the window as the drawer (--live, the same hand drawing replayed in it):
//   the bytes a second one viewer is sent.
// `node bench/live_figures.mjs [build/web [build/m13paint]]` (after `make web`
// and the npm installs of tests/web and tools/relay) prints them as JSON; it
// fails when a figure could not be measured (a viewer that never caught up,
// nothing sent).
import { spawn } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Part, WebSocket, Whole } from '../tools/relay/relay.mjs';
import { serve } from '../tools/serve-web.mjs';
import { drawing, handDrawing } from './drawings.mjs';

const require = createRequire(resolve('tests/web/package.json'));
const { chromium } = require('playwright-core');
const build = process.argv[2] || 'build/web';
const binary = resolve(process.argv[3] || 'build/m13paint');
const RetraceMs = 1000 / 70;
const SampleSeconds = 20;
const Viewers = 200;

const percentile = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];
const round = (v, places = 1) => Math.round(v * 10 ** places) / 10 ** places;
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
function must(ok, what) {
  if (!ok) throw new Error('live_figures: ' + what);
}

async function drawerLive(browser, url, query) {
  const drawer = await (await browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  await drawer.goto(url + 'index.html' + query);
  await drawer.waitForFunction(() => window.m13page.retraces > 10, null, { timeout: 120000 });
  await drawer.click('#live');
  await drawer.waitForFunction(() => window.m13page.liveLink && window.m13page.liveSent > 0, null, { timeout: 30000 });
  return { drawer, link: await drawer.evaluate(() => window.m13page.liveLink) };
}
async function viewerOf(browser, link) {
  const viewer = await (await browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  await viewer.goto(link);
  return viewer;
}
// A viewer that only counts what the relay sends it.
function counter(url, room) {
  const socket = new WebSocket(url.replace(/^http/, 'ws') + 'live/' + room + '?as=viewer');
  const seen = { socket, bytes: 0, messages: 0 };
  socket.on('message', (data) => {
    seen.messages += 1;
    seen.bytes += data.length + (data.length < 126 ? 2 : 4);  // and the frame's own header, unmasked
  });
  return seen;
}

// Continuous drawing, watched: the viewer's lag, and the bytes a second sent to a viewer.
async function continuousFigures(browser, url) {
  const { drawer, link } = await drawerLive(browser, url, '?replay=hand-5.m13s');
  const room = link.split('#live=')[1].split('.')[0];
  const viewer = await viewerOf(browser, link);
  await viewer.waitForFunction(() => window.m13page.retraces > 0 && window.m13page.liveReplays > 0, null, { timeout: 60000 });
  const count = counter(url, room);
  await sleep(2000);
  const startBytes = count.bytes, startMessages = count.messages, started = Date.now();
  const lags = [];
  while (Date.now() - started < SampleSeconds * 1000) {
    const [d, v] = await Promise.all([drawer.evaluate(() => window.m13page.retraces), viewer.evaluate(() => window.m13page.retraces)]);
    lags.push(Math.max(0, d - v) * RetraceMs);
    await sleep(100);
  }
  const seconds = (Date.now() - started) / 1000;
  const bytes = count.bytes - startBytes, messages = count.messages - startMessages;
  count.socket.close();
  const still = await drawer.evaluate(() => document.getElementById('screen').dataset.state);
  must(still === 'running', 'the drawer\'s replay ended before the samples were taken');
  must(messages > 0 && lags.length > 10, 'nothing was sent to the viewer');
  await drawer.context().close();
  await viewer.context().close();
  return {
    viewer_behind_ms: { median: round(percentile(lags, 0.5)), p95: round(percentile(lags, 0.95)), max: round(Math.max(...lags)) },
    bytes_per_second_per_viewer: round(bytes / seconds),
    messages_per_second: round(messages / seconds),
    bytes_per_message: round(bytes / messages),
  };
}

// The window drawing the same hand drawing live, on SDL's offscreen driver:
// the bytes a second a viewer is sent.
async function windowFigures(url, replay) {
  const home = mkdtempSync(join(tmpdir(), 'm13paint-live-window-'));
  const window = spawn(binary, ['--live', url, '--replay', replay, '--no-record'], {
    env: { ...process.env, LC_ALL: 'C', SDL_VIDEODRIVER: 'offscreen', HOME: home, XDG_DATA_HOME: home },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  try {
    const link = await new Promise((done, failed) => {
      let said = '';
      window.stderr.on('data', (text) => { said += text; const m = /whoever opens (\S+#live=\S+)/.exec(said); if (m) done(m[1]); });
      window.once('exit', () => failed(new Error('live_figures: the window ended: ' + said)));
    });
    // The link is said before the window has reached the relay: a viewer
    // that comes first finds no room, and comes again.
    let count;
    for (const end = Date.now() + 20000; ;) {
      count = counter(url, link.split('#live=')[1].split('.')[0]);
      const heard = await new Promise((done) => {
        count.socket.once('message', () => done(true));
        count.socket.once('close', () => done(false));
      });
      if (heard) break;
      must(Date.now() < end, 'the window\'s room never opened');
      await sleep(200);
    }
    await sleep(2000);
    const startBytes = count.bytes, startMessages = count.messages, started = Date.now();
    await sleep(SampleSeconds * 1000);
    const seconds = (Date.now() - started) / 1000;
    const bytes = count.bytes - startBytes, messages = count.messages - startMessages;
    count.socket.close();
    must(window.exitCode === null, 'the window ended before the samples were taken');
    must(messages > 0, 'the window sent the viewer nothing');
    return { bytes_per_second_per_viewer: round(bytes / seconds), messages_per_second: round(messages / seconds),
             bytes_per_message: round(bytes / messages) };
  } finally {
    window.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

// The relay's own process: its CPU seconds and resident memory, from /proc.
function processUse(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  const ticks = Number(stat[11]) + Number(stat[12]);  // utime, stime
  const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  return { cpuSeconds: ticks / 100, rssKiB: rss };
}

// 200 viewers, one drawer sending messages of `size` bytes `perSecond`
// times a second, each with the time it was sent.
async function manyViewersFigures(size, perSecond) {
  const relay = spawn(process.execPath, ['tools/relay/relay.mjs', '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const url = await new Promise((done, failed) => {
      relay.stdout.on('data', (text) => { const m = /(ws:\/\/\S+\/live\/)/.exec(String(text)); if (m) done(m[1]); });
      relay.once('exit', () => failed(new Error('the relay did not start')));
    });
    const room = 'figures-room-0000000000', token = 'figures-token-000000000';
    const drawer = new WebSocket(url + room + '?as=drawer&token=' + token);
    await new Promise((done) => drawer.once('open', done));
    const stamped = (kind) => {
      const message = Buffer.alloc(Math.max(size, 9));
      message[0] = kind;
      message.writeDoubleBE(performance.timeOrigin + performance.now(), 1);
      return message;
    };
    drawer.send(stamped(Whole));
    await sleep(200);
    const idle = processUse(relay.pid);
    const delays = [];
    let measuring = false;
    const viewers = [];
    for (let i = 0; i < Viewers; ++i) {
      const socket = new WebSocket(url + room + '?as=viewer');
      socket.on('message', (data, binary) => {
        if (binary && measuring) delays.push(performance.timeOrigin + performance.now() - data.readDoubleBE(1));
      });
      viewers.push(new Promise((done) => socket.once('open', () => done(socket))));
    }
    const sockets = await Promise.all(viewers);
    await sleep(500);
    const joined = processUse(relay.pid);
    measuring = true;
    const started = Date.now();
    let sent = 0;
    while (Date.now() - started < SampleSeconds * 1000) {
      drawer.send(stamped(Part));
      ++sent;
      await sleep(1000 / perSecond);
    }
    await sleep(1000);
    const busy = processUse(relay.pid);
    const seconds = (Date.now() - started) / 1000;
    must(delays.length >= sent * Viewers * 0.99, `only ${delays.length} of ${sent * Viewers} messages reached the viewers`);
    for (const socket of sockets) socket.close();
    drawer.close();
    return {
      viewers: Viewers,
      messages_sent: sent,
      send_to_viewer_ms: { median: round(percentile(delays, 0.5), 2), p95: round(percentile(delays, 0.95), 2),
                           max: round(Math.max(...delays), 2) },
      relay_cpu_percent: round(((busy.cpuSeconds - joined.cpuSeconds) / seconds) * 100, 2),
      relay_cpu_percent_per_viewer: round(((busy.cpuSeconds - joined.cpuSeconds) / seconds) * 100 / Viewers, 4),
      relay_rss_kib_alone: idle.rssKiB,
      relay_rss_kib_with_viewers: busy.rssKiB,
      // Its garbage collected or not at either look: the larger of the two.
      relay_rss_kib_per_viewer: round((Math.max(joined.rssKiB, busy.rssKiB) - idle.rssKiB) / Viewers, 1),
    };
  } finally {
    relay.kill();
  }
}

// A viewer opening the link of an hour's drawing: from the link opened to
// the viewer's picture the drawer's, live.
async function joinFigures(browser, url) {
  const drawer = await (await browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  await drawer.goto(url + 'index.html?replay=drawing-60.m13s');
  await drawer.waitForFunction(() => window.m13page.retraces > 10, null, { timeout: 60000 });
  // Taken over: the rest of the hour plays unseen, and the drawer is at its end.
  const box = await drawer.locator('#screen').boundingBox();
  await drawer.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await drawer.waitForFunction(() => document.getElementById('screen').dataset.state === 'replay-done', null,
                               { timeout: 0, polling: 500 });
  await drawer.waitForFunction(() => window.m13page.idle, null, { timeout: 60000 });
  await drawer.click('#live');
  await drawer.waitForFunction(() => window.m13page.liveLink && window.m13page.liveSent > 0, null, { timeout: 60000 });
  const link = await drawer.evaluate(() => window.m13page.liveLink);
  const size = await drawer.evaluate(() => window.m13page.recordingSize());
  const picture = () => drawer.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join();
  });
  const wanted = await picture();
  const viewer = await (await browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  const started = Date.now();
  await viewer.goto(link);
  await viewer.waitForFunction((w) => {
    const c = document.getElementById('screen');
    return window.m13page.idle && Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join() === w;
  }, wanted, { timeout: 180000, polling: 200 });
  const seconds = (Date.now() - started) / 1000;
  await drawer.context().close();
  await viewer.context().close();
  return { recording_bytes: size, seconds_to_live: round(seconds, 2) };
}

const folder = mkdtempSync(join(tmpdir(), 'm13paint-live-figures-'));
cpSync(build, folder, { recursive: true });
writeFileSync(join(folder, 'hand-5.m13s'), handDrawing(5));
writeFileSync(join(folder, 'drawing-60.m13s'), drawing(60));
const { server, url, relay } = await serve(folder, 0, { relay: true });
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const continuous = await continuousFigures(browser, url);
  const many = await manyViewersFigures(Math.round(continuous.bytes_per_message - 2), Math.max(1, continuous.messages_per_second));
  const joining = await joinFigures(browser, url);
  const windowDrawing = await windowFigures(url, join(folder, 'hand-5.m13s'));
  console.log(JSON.stringify({ continuous_drawing: continuous, [`${Viewers}_viewers`]: many, join_an_hour: joining,
                               window_drawing: windowDrawing }, null, 2));
} finally {
  await browser.close();
  relay.stop();
  server.close();
  rmSync(folder, { recursive: true, force: true });
}
