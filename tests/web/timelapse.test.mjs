// SPDX-License-Identifier: MIT
// Export timelapse: the page's session replayed unseen in a worker makes the
// same GIF, frame for frame and delay for delay, and the same WebP, as the
// native --timelapse of that session at that speed, and a video (MP4 or WebM) within 45 dB of
// those frames enlarged; the page's main thread never runs a task of 50 ms meanwhile,
// and Stop ends the export and leaves the drawing as it was.
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { drawing } from '../../bench/drawings.mjs';
import { Binary, Clock, decodeGif, open, stroke, waitSettled, waitState } from './support.mjs';

let site;
before(async () => { site = await open({ 'long.m13s': drawing(6) }); });
after(async () => { await site?.close(); });

// The native timelapse of `session` (its bytes) at `speed`, as EXT.
function nativeTimelapse(session, extension, speed) {
  const folder = mkdtempSync(join(tmpdir(), 'm13paint-lapse-'));
  const script = join(folder, 'session.m13s'), out = join(folder, 'out.' + extension);
  writeFileSync(script, session);
  return new Promise((done, failed) => {
    execFile(Binary, ['--headless', '--script', script, '--timelapse', out, '--speed', String(speed)], { timeout: 60000 },
             (error, stdout, stderr) => {
               if (error && error.code !== 3) { rmSync(folder, { recursive: true, force: true }); failed(new Error(stderr)); return; }
               const bytes = readFileSync(out);
               rmSync(folder, { recursive: true, force: true });
               done(bytes);
             });
  });
}

// A page with two strokes drawn, at rest.
async function drawn() {
  const page = await site.page(`?clock=${Clock}`);
  await waitState(page, 'running', 20000);
  await stroke(page, [50, 50], [120, 90]);
  await stroke(page, [60, 140], [220, 40]);
  return page;
}

// Long tasks of the page's main thread from now on, kept in the page.
async function watchLongTasks(page) {
  await page.evaluate(() => {
    window.m13longTasks = [];
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.m13longTasks.push(e.duration); })
      .observe({ type: 'longtask' });
  });
}

// Export timelapse, `format` at `speed` chosen, and Export. Through the
// buttons themselves: a pointer crossing the picture on its way would be
// input of its own.
async function choose(page, format, speed) {
  await page.evaluate(() => document.querySelector('[data-action="timelapse"]').click());
  await page.selectOption('#timelapse-format', format);
  await page.selectOption('#timelapse-speed', String(speed));
  await page.evaluate(() => document.querySelector('[data-action="timelapse-export"]').click());
}

// Export timelapse as `format` at `speed`: the file's bytes once offered,
// and the session it was made of.
async function exportTimelapse(page, format, speed, timeout = 60000) {
  await page.evaluate(() => { window.m13page.lastOffer = null; });
  await choose(page, format, speed);
  await page.waitForFunction(() => {
    const offer = window.m13page.lastOffer;
    return (offer && offer.kind !== 'session') || !document.getElementById('message').hidden;
  }, null, { timeout });
  const result = await page.evaluate(() => {
    const offer = window.m13page.lastOffer;
    return { kind: offer ? offer.kind : null, message: document.getElementById('message-text').textContent,
             bytes: offer ? btoa(Array.from(offer.bytes, (b) => String.fromCharCode(b)).join('')) : '',
             session: new TextDecoder().decode(window.m13page.timelapseSession) };
  });
  assert.equal(result.kind, format, `the page offered no ${format}: ${result.message}`);
  return { bytes: Buffer.from(result.bytes, 'base64'), session: result.session };
}

function assertSameGif(got, expected, what) {
  const a = decodeGif(got), b = decodeGif(expected);
  assert.deepEqual([a.width, a.height], [b.width, b.height], `${what}: the size`);
  assert.deepEqual(a.frames.map((f) => f.delay), b.frames.map((f) => f.delay), `${what}: the delays`);
  a.frames.forEach((f, i) => assert.ok(f.rgb.equals(b.frames[i].rgb), `${what}: frame ${i} differs`));
}

test('the exported GIF is the native --timelapse of the same session, frame for frame, and the WebP too, with no long task', { timeout: 120000 }, async () => {
  const page = await drawn();
  await watchLongTasks(page);
  for (const speed of [1, 8]) {
    const { bytes, session } = await exportTimelapse(page, 'gif', speed);
    assert.match(session, /press left(.*\n)*release left/);
    const frames = decodeGif(bytes).frames;
    assert.ok(frames.length > 5, `the strokes are in the GIF (${frames.length} frames)`);
    assertSameGif(bytes, await nativeTimelapse(session, 'gif', speed), `speed ${speed}`);
  }
  // The WebP is the native writer's too: byte for byte the native file,
  // whose frames the native tests hold to the screenshots, exactly.
  const { bytes, session } = await exportTimelapse(page, 'webp', 8);
  assert.equal(bytes.toString('latin1', 8, 12), 'WEBP');
  assert.ok(bytes.equals(await nativeTimelapse(session, 'webp', 8)), 'the WebP is the native one');
  assert.deepEqual(await page.evaluate(() => window.m13longTasks), [], 'no main-thread task of 50 ms or more');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The frames ffmpeg decodes from a video, each with its time in hundredths,
// its colours taken sample by sample as the native tests take them.
function videoFrames(bytes, extension, width, height) {
  const folder = mkdtempSync(join(tmpdir(), 'm13paint-video-'));
  const file = join(folder, 'video.' + extension);
  writeFileSync(file, bytes);
  try {
    const times = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v', '-show_entries', 'frame=pts_time',
                                           '-of', 'csv=p=0', file]).toString().trim().split('\n').map(Number);
    const raw = execFileSync('ffmpeg', ['-v', 'error', '-i', file, '-fps_mode', 'passthrough', '-f', 'rawvideo',
                                        '-sws_flags', 'neighbor+accurate_rnd+full_chroma_int', '-pix_fmt', 'rgb24', '-'], { maxBuffer: 1 << 30, stdio: ['ignore', 'pipe', 'pipe'] });
    const size = width * height * 3;
    assert.equal(raw.length, times.length * size, 'every frame decoded at the size asked');
    return times.map((t, i) => ({ at: Math.round(t * 100), rgb: raw.subarray(i * size, (i + 1) * size) }));
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The PSNR of `rgb` (`scale` times as large) against the frame `expected`.
function psnr(rgb, expected, scale) {
  const width = 320 * scale;
  let squares = 0;
  for (let y = 0; y < 200 * scale; ++y) {
    for (let x = 0; x < width; ++x) {
      const a = (y * width + x) * 3, b = (Math.floor(y / scale) * 320 + Math.floor(x / scale)) * 3;
      for (let c = 0; c < 3; ++c) squares += (rgb[a + c] - expected[b + c]) ** 2;
    }
  }
  return squares === 0 ? Infinity : 10 * Math.log10(255 * 255 * rgb.length / squares);
}

test('the exported MP4 and WebM show the native frames at their times, enlarged 4 times, within 45 dB', { timeout: 120000 }, async (t) => {
  const page = await drawn();
  const codecs = await page.evaluate(async () => {
    const ask = async (codec) => typeof VideoEncoder !== 'undefined' &&
      (await VideoEncoder.isConfigSupported({ codec, width: 1280, height: 800 })).supported;
    return { mp4: await ask('avc1.640028') || await ask('avc1.42e028'), webm: await ask('vp09.00.40.08') };
  });
  if (!codecs.mp4 && !codecs.webm) {
    t.skip('this chromium encodes neither H.264 nor VP9');
    return;
  }
  if (!codecs.mp4) t.diagnostic('this chromium has no H.264 encoder: only the WebM (VP9) is checked');
  await watchLongTasks(page);
  const speed = 2;
  for (const format of ['mp4', 'webm'].filter((f) => codecs[f])) {
    const { bytes, session } = await exportTimelapse(page, format, speed);
    const expected = decodeGif(await nativeTimelapse(session, 'gif', speed)).frames;
    const starts = [];
    expected.reduce((start, f) => { starts.push(start); return start + f.delay; }, 0);
    const frames = videoFrames(bytes, format, 1280, 800);
    assert.ok(frames.length >= expected.length, `${format}: ${frames.length} video frames for ${expected.length} pictures`);
    for (const { at, rgb } of frames) {
      const shown = starts.findLastIndex((start) => start <= at);
      const db = psnr(rgb, expected[shown].rgb, 4);
      assert.ok(db >= 45, `${format}: the frame at ${at} hundredths is ${db.toFixed(1)} dB from the native one`);
    }
  }
  assert.deepEqual(await page.evaluate(() => window.m13longTasks), [], 'no main-thread task of 50 ms or more');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Stop ends an export under way and leaves the drawing as it was, to draw on and export again', { timeout: 180000 }, async () => {
  const page = await site.page('?replay=long.m13s&speed=64');
  await waitState(page, 'replay-done', 120000);
  const before = await waitSettled(page);
  const text = await page.evaluate(() => window.m13page.recordingSize());
  await choose(page, 'gif', 1);
  await page.waitForFunction(() => /^Timelapse [1-9]\d?%$/.test(document.getElementById('timelapse-progress-text').textContent),
                             null, { timeout: 60000 });
  await page.evaluate(() => document.querySelector('[data-action="stop-timelapse"]').click());
  assert.equal(await page.isVisible('#timelapse-progress'), false);
  assert.equal(await page.isEnabled('[data-action="timelapse"]'), true);
  // A stopped export never offers its file, however late its worker would have been.
  await page.waitForTimeout(1000);
  assert.equal(await page.evaluate(() => window.m13page.lastOffer), null);
  assert.ok((await waitSettled(page)).equals(before), 'the picture is as it was');
  assert.equal(await page.evaluate(() => window.m13page.recordingSize()), text, 'the session is as it was');
  assert.equal(await page.evaluate(() => document.getElementById('screen').dataset.state), 'replay-done');
  await stroke(page, [30, 30], [90, 30]);
  const { bytes, session } = await exportTimelapse(page, 'gif', 64, 120000);
  assertSameGif(bytes, await nativeTimelapse(session, 'gif', 64), 'after Stop');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an export made once online is made again offline: its files are kept on first use', { timeout: 120000 }, async () => {
  const context = await site.browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(`${site.url}index.html?clock=${Clock}`);
  await waitState(page, 'running', 20000);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
  await stroke(page, [50, 50], [120, 90]);
  await exportTimelapse(page, 'gif', 4);
  await context.setOffline(true);
  await stroke(page, [60, 140], [220, 40]);
  const { bytes, session } = await exportTimelapse(page, 'gif', 4);
  assertSameGif(bytes, await nativeTimelapse(session, 'gif', 4), 'offline');
  assert.deepEqual(page.errors, []);
  await context.close();
});

test('a browser without WebCodecs is offered GIF and WebP only, and told so in one line', { timeout: 60000 }, async () => {
  const page = await site.browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.addInitScript(() => { delete window.VideoEncoder; delete window.VideoFrame; });
  await page.goto(`${site.url}index.html?clock=${Clock}`);
  await waitState(page, 'running', 20000);
  await page.evaluate(() => document.querySelector('[data-action="timelapse"]').click());
  await page.waitForSelector('#timelapse-format');
  const offered = await page.$$eval('#timelapse-format option', (list) => list.filter((o) => !o.disabled).map((o) => o.value));
  assert.deepEqual(offered, ['gif', 'webp']);
  assert.match(await page.textContent('#timelapse-choice'), /cannot encode video/);
  await page.close();
});
