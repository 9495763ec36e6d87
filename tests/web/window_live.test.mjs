// SPDX-License-Identifier: MIT
// The window as the drawer (--live URL), watched by the page in headless
// chromium through the relay served beside it. The window draws a replay,
// which it sends on as the person's own input, on SDL's offscreen driver.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createServer as createTlsServer } from 'node:https';
import { createServer } from 'node:net';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { attachRelay } from '../../tools/relay/relay.mjs';
import { Binary, native, open, pngToRgba, waitForPixels, waitState } from './support.mjs';

let site, folder, runs = 0;
before(async () => {
  site = await open({}, { relay: true });
  folder = mkdtempSync(join(tmpdir(), 'm13paint-window-live-'));
});
after(async () => {
  await site.close();
  rmSync(folder, { recursive: true, force: true });
});

// Three strokes a few seconds long, each a pixel a retrace.
const Strokes = 3, StrokeSteps = 100, Between = 70, Start = 140;
function drawing() {
  const lines = ['clock 10:00:00.00', `wait ${Start}`];
  for (let s = 0; s < Strokes; ++s) {
    lines.push('press left');
    for (let i = 0; i < StrokeSteps; ++i) lines.push('wait 1', `move ${[1, 0, -1][s]} ${i % 2 ? 1 : [0, 1, -1][s]}`);
    lines.push('release left', `wait ${Between}`);
  }
  return lines.join('\n') + '\n';
}
const DrawingRetraces = Start + Strokes * (StrokeSteps + Between);

// The window live, playing `script` in as its drawing: its link, what it
// recorded once it is gone, its standard error.
async function windowLive(script, url = site.url, env = {}) {
  const n = ++runs;
  const replay = join(folder, `drawing-${n}.m13s`), record = join(folder, `recorded-${n}.m13s`);
  if (script !== null) writeFileSync(replay, script);
  const home = join(folder, `home-${n}`);
  const child = spawn(Binary, ['--live', url, ...(script !== null ? ['--replay', replay] : []), '--no-record', '--record', record], {
    env: { ...process.env, LC_ALL: 'C', SDL_VIDEODRIVER: 'offscreen', HOME: home, XDG_DATA_HOME: home, XDG_PICTURES_DIR: home, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (data) => { stderr += data; });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  const end = Date.now() + 20000;
  let link;
  while (!(link = /whoever opens (\S+#live=\S+)/.exec(stderr)?.[1])) {
    if (Date.now() > end || child.exitCode !== null) assert.fail(`the window said no link: ${stderr}`);
    await new Promise((done) => setTimeout(done, 50));
  }
  return {
    link, child, stderr: () => stderr, recorded: () => { try { return readFileSync(record, 'latin1'); } catch { return ''; } },
    // Closed as a person closes it (a signal, here): its recording, whole.
    async close() {
      child.kill('SIGTERM');
      await exited;
      return readFileSync(record, 'latin1');
    },
  };
}
async function viewerOf(link) {
  const viewer = await (await site.browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage();
  viewer.errors = [];
  viewer.on('pageerror', (e) => viewer.errors.push(e.message));
  await viewer.goto(link);
  return viewer;
}
const status = (viewer) => viewer.evaluate(() => {
  const { retraces, liveEnded, liveReplays, liveDamaged } = window.m13page;
  return { retraces, liveEnded, liveReplays, liveDamaged };
});
async function waitViewer(viewer, what, check, timeout = 60000) {
  const end = Date.now() + timeout;
  for (;;) {
    const s = await status(viewer);
    if (check(s)) return s;
    if (Date.now() > end) assert.fail(`${what}: the viewer stands at ${JSON.stringify({ retraces: s.retraces, liveEnded: s.liveEnded })}`);
    await viewer.waitForTimeout(100);
  }
}
// The viewer's canvas once it shows the window's last frame, byte for byte:
// the drawer's recording run by the native program headless.
async function showsTheEnd(viewer, recording, what) {
  const end = await native(recording);
  assert.ok(end.png, `the recording runs headless: ${end.stderr}`);
  await waitForPixels(viewer, pngToRgba(end.png), what);
}

test('the window\'s drawing watched in the page: every frame the window\'s, to the end', async () => {
  const drawer = await windowLive(drawing());
  assert.match(drawer.link, new RegExp(`^${site.url}#live=[A-Za-z0-9_-]{22}\\.[A-Za-z0-9_-]{22}$`));
  const viewer = await viewerOf(drawer.link);
  await waitState(viewer, 'running', 20000);
  // The window's checks, once a second, are its frames' CRCs: a viewer whose
  // frame differed at one would hand over there.
  await waitViewer(viewer, 'the drawing followed', (s) => s.retraces >= DrawingRetraces);
  const recording = await drawer.close();
  const s = await waitViewer(viewer, 'told of the end', (v) => v.liveEnded);
  assert.match(s.liveEnded, /the drawer stopped the live drawing/);
  assert.equal(s.liveReplays, 1, 'played from the start once, then followed');
  assert.equal(s.liveDamaged, 0);
  await showsTheEnd(viewer, recording, 'the end');
  assert.deepEqual(viewer.errors, []);
  assert.doesNotMatch(drawer.stderr(), /does not answer/);
  await viewer.context().close();
});

test('the relay restarted while the window draws: it goes on, and the viewer resumes with nothing lost or doubled', async () => {
  const drawer = await windowLive(drawing());
  const viewer = await viewerOf(drawer.link);
  await waitViewer(viewer, 'the first stroke', (s) => s.retraces >= Start + StrokeSteps / 2);
  site.relay.stop();  // every room and connection gone, as a restarted relay has them
  await waitViewer(viewer, 'the drawing after the restart', (s) => s.retraces >= DrawingRetraces);
  const recording = await drawer.close();
  const s = await waitViewer(viewer, 'told of the end', (v) => v.liveEnded);
  assert.match(s.liveEnded, /the drawer stopped the live drawing/);
  assert.equal(s.liveReplays, 1, 'played again from the start');
  await showsTheEnd(viewer, recording, 'after the restart');
  assert.match(drawer.stderr(), /live: the relay does not answer; trying again/);
  assert.match(drawer.stderr(), /live: the relay answers again/);
  assert.deepEqual(viewer.errors, []);
  await viewer.context().close();
});

test('the window\'s link with a wrong key: the viewer says so in one line', async () => {
  const drawer = await windowLive(drawing());
  const [base, fragment] = drawer.link.split('#live=');
  const [room, key] = fragment.split('.');
  const viewer = await viewerOf(`${base}#live=${room}.${(key[0] === 'A' ? 'B' : 'A') + key.slice(1)}`);
  const s = await waitViewer(viewer, 'a wrong key', (v) => v.liveEnded, 20000);
  assert.match(s.liveEnded, /the link's key does not open it/);
  const text = await viewer.evaluate(() => document.getElementById('message-text').textContent);
  assert.equal(text.split('\n').length, 1);
  await drawer.close();
  await viewer.context().close();
});

test('a relay that takes the connection and never answers, or shuts it at once: the window draws on, and ends at once', async () => {
  const silent = createServer(() => { /* takes it, and says nothing */ });
  await new Promise((done) => silent.listen(0, '127.0.0.1', done));
  // As a port where nothing listens (a port left free could be taken by another test meanwhile).
  const shutting = createServer((socket) => socket.destroy());
  await new Promise((done) => shutting.listen(0, '127.0.0.1', done));
  const refusing = `http://127.0.0.1:${shutting.address().port}/`;
  try {
    for (const url of [`http://127.0.0.1:${silent.address().port}/`, refusing]) {
      const drawer = await windowLive(drawing(), url);
      // The replay drawn to its end in the window's own time, its recording flushed as it goes.
      const end = Date.now() + 60000;
      while ((drawer.recorded().match(/^release left$/gm) || []).length < Strokes) {
        if (Date.now() > end) assert.fail(`${url}: the window did not draw on: ${drawer.stderr()}`);
        await new Promise((done) => setTimeout(done, 100));
      }
      const asked = Date.now();
      const recording = await drawer.close();
      assert.ok(Date.now() - asked < 10000, `${url}: the window took ${Date.now() - asked} ms to end`);
      assert.match(recording, /# stopped by signal 15\n$/, url);
      if (url === refusing) assert.match(drawer.stderr(), /live: the relay does not answer; trying again/);
    }
  } finally {
    silent.close();
    shutting.close();
  }
});

// A certificate of the test's own for localhost, which the window trusts
// only where SSL_CERT_FILE names it, as OpenSSL's default store allows.
const Tls = fileURLToPath(new URL('tls/', import.meta.url));
test('wss://: live over TLS to a relay whose certificate the system trusts, and never to one it does not', async () => {
  const server = createTlsServer({ key: readFileSync(join(Tls, 'key.pem')), cert: readFileSync(join(Tls, 'cert.pem')) });
  const relay = attachRelay(server);
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const url = `wss://localhost:${server.address().port}/`;
  const untrusted = join(folder, 'no-certificates.pem');
  writeFileSync(untrusted, '');
  const roomOf = (link) => link.split('#live=')[1].split('.')[0];
  try {
    const trusting = await windowLive(drawing(), url, { SSL_CERT_FILE: join(Tls, 'cert.pem') });
    assert.match(trusting.link, /^https:\/\/localhost:\d+\/#live=/);
    const end = Date.now() + 30000;
    while (!(relay.rooms.get(roomOf(trusting.link))?.log.length > 0)) {
      if (Date.now() > end) assert.fail(`no message came over TLS: ${trusting.stderr()}`);
      await new Promise((done) => setTimeout(done, 100));
    }
    await trusting.close();
    const wary = await windowLive(drawing(), url, { SSL_CERT_FILE: untrusted });
    const stop = Date.now() + 30000;
    while (!/live: the relay does not answer; trying again/.test(wary.stderr())) {
      if (Date.now() > stop) assert.fail(`an untrusted relay was not refused: ${wary.stderr()}`);
      await new Promise((done) => setTimeout(done, 100));
    }
    assert.equal(relay.rooms.has(roomOf(wary.link)), false, 'a room made through an untrusted certificate');
    await wary.close();
  } finally {
    relay.stop();
    server.close();
  }
});

// A private X display with a window manager, as the native window tests
// have one: its name, and a stop.
async function xDisplay() {
  const missing = [['Xvfb', 'xvfb'], ['openbox', 'openbox'], ['xdotool', 'xdotool']]
    .filter(([program]) => !existsSync(`/usr/bin/${program}`)).map(([program, pkg]) => `${program} (Debian package ${pkg})`);
  if (missing.length) assert.fail(`the window's undo test needs ${missing.join(', ')}, which make test installs`);
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                       { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((done, failed) => {
    let text = '';
    server.stdio[3].on('data', (data) => { text += data; if (text.includes('\n')) done(text.trim()); });
    server.once('error', failed);
    server.once('exit', () => failed(new Error('Xvfb ended without a display')));
  });
  const display = `:${number}`, note = join(folder, `managing-${number}`);
  // Its command runs once it takes the windows mapped.
  const manager = spawn('openbox', ['--sm-disable', '--startup', `touch ${note}`],
                        { env: { ...process.env, DISPLAY: display }, stdio: 'ignore' });
  for (const end = Date.now() + 60000; !existsSync(note);) {
    if (Date.now() > end) assert.fail('the window manager did not take the screen');
    await new Promise((done) => setTimeout(done, 50));
  }
  return { display, stop() { manager.kill(); server.kill(); } };
}
const xdotool = (display, ...args) => new Promise((done) => {
  execFile('xdotool', args, { env: { ...process.env, DISPLAY: display }, timeout: 20000 }, (error, out) => done(error ? '' : out));
});

test('an undo in the window shows to its viewer as it happens', async () => {
  const pause = (ms) => new Promise((done) => setTimeout(done, ms));
  const x = await xDisplay();
  try {
    const drawer = await windowLive(null, site.url, { SDL_VIDEODRIVER: 'x11', DISPLAY: x.display });
    const viewer = await viewerOf(drawer.link);
    await waitState(viewer, 'running', 20000);
    let id = '';
    for (const end = Date.now() + 30000; !id;) {
      if (Date.now() > end) assert.fail(`no window: ${drawer.stderr()}`);
      id = (await xdotool(x.display, 'search', '--onlyvisible', '--pid', String(drawer.child.pid), '--name', '^m13paint')).split('\n')[0];
    }
    const disc = async () => {
      await xdotool(x.display, 'mousedown', '1');
      for (let i = 0; i < 4; ++i) {
        await xdotool(x.display, 'mousemove_relative', '--', '6', '9');
        await pause(60);
      }
      await xdotool(x.display, 'mouseup', '1');
      await pause(500);
    };
    await xdotool(x.display, 'mousemove', '--window', id, '400', '300');
    await pause(500);
    await disc();
    await xdotool(x.display, 'mousemove_relative', '--', '300', '0');
    await pause(300);
    await disc();
    // Both discs in the window's recording (flushed as it goes idle), and the viewer past the second.
    let released = -1;
    for (const end = Date.now() + 30000; released < 0;) {
      if (Date.now() > end) assert.fail(`the window did not record both discs: ${drawer.stderr()}`);
      const text = drawer.recorded();
      if ((text.match(/^release left$/gm) || []).length >= 2) {
        released = 0;
        for (const line of text.slice(0, text.lastIndexOf('release left')).split('\n')) {
          released += Number(/^wait (\d+)$/.exec(line)?.[1] ?? 0);
        }
      }
      await pause(100);
    }
    const drawn = await waitViewer(viewer, 'both discs followed', (s) => s.liveReplays >= 1 && s.retraces > released);
    // The second disc undone: the viewer plays the drawing anew without it.
    await xdotool(x.display, 'key', 'ctrl+z');
    await waitViewer(viewer, 'the undo followed', (s) => s.liveReplays > drawn.liveReplays, 30000);
    const recording = await drawer.close();
    assert.equal((recording.match(/^press left$/gm) || []).length, 1, 'the recording keeps one disc');
    await showsTheEnd(viewer, recording, 'after the undo');
    assert.deepEqual(viewer.errors, []);
    await viewer.context().close();
  } finally {
    x.stop();
  }
});
