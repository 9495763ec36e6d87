// SPDX-License-Identifier: MIT
// The window as the drawer (--live URL), watched by the page in headless
// chromium through the relay served beside it. The window draws a replay,
// which it sends on as the person's own input, on SDL's offscreen driver.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer as createTlsServer } from 'node:https';
import { createServer } from 'node:net';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { attachRelay } from '../../tools/relay/relay.mjs';
import { Binary, canvasPixels, differences, native, open, pngToRgba, waitState } from './support.mjs';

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
  writeFileSync(replay, script);
  const home = join(folder, `home-${n}`);
  const child = spawn(Binary, ['--live', url, '--replay', replay, '--no-record', '--record', record], {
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
  const wanted = pngToRgba(end.png), stop = Date.now() + 30000;
  for (;;) {
    const seen = await canvasPixels(viewer);
    if (seen.equals(wanted)) return;
    if (Date.now() > stop) {
      const { count, first } = differences(seen, wanted);
      assert.fail(`${what}: the viewer shows ${count} pixels otherwise, the first at ${first.x},${first.y}`);
    }
    await viewer.waitForTimeout(100);
  }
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
