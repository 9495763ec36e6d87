// SPDX-License-Identifier: MIT
// What the browser tests share: the page served from 127.0.0.1, headless
// chromium, the native program run on the same input, and PNG reading.
import { execFile } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { serve } from '../../tools/serve-web.mjs';

export const WebDir = process.env.M13_WEB_DIR;
export const Binary = process.env.M13_BINARY;
if (!WebDir || !Binary) throw new Error('M13_WEB_DIR and M13_BINARY name the web build and the native program');

// Debian's own; a machine without it fails every page test by this name.
const Chromium = '/usr/bin/chromium';

export const Clock = '10:00:00.00';
export const StartX = 160, StartY = 100;  // where the arrow starts

// A folder with the web build and `files` beside it, served (with
// `relay`, the relay of live drawings too); a browser.
export async function open(files = {}, { relay = false } = {}) {
  if (!existsSync(Chromium)) throw new Error(`the browser tests need ${Chromium} (Debian package chromium), which is not installed`);
  const folder = mkdtempSync(join(tmpdir(), 'm13paint-web-'));
  cpSync(WebDir, folder, { recursive: true });
  for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);
  const { server, url, relay: liveRelay } = await serve(folder, 0, { relay });
  let browser;
  try {
    browser = await chromium.launch({ executablePath: Chromium, args: ['--no-sandbox'], timeout: 20000 });
  } catch (error) {
    // The server would keep this file's process, and so the whole run, alive.
    liveRelay?.stop();
    server.close();
    rmSync(folder, { recursive: true, force: true });
    throw error;
  }
  return {
    url, folder, browser, relay: liveRelay,
    // A page in a browser context of its own (`context`: none shares its storage).
    async page(query = '', { context = false } = {}) {
      const page = await (context ? (await browser.newContext({ viewport: { width: 1000, height: 700 } })).newPage()
                                  : browser.newPage({ viewport: { width: 1000, height: 700 } }));
      page.errors = [];
      page.on('pageerror', (e) => page.errors.push(e.message));
      await page.goto(url + 'index.html' + query);
      return page;
    },
    async close() {
      liveRelay?.stop();
      await browser.close();
      await new Promise((done) => server.close(done));
      server.closeAllConnections?.();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

export const state = (page) => page.evaluate(() => document.getElementById('screen').dataset.state);
export const retraces = (page) => page.evaluate(() => window.m13page.retraces);

export async function waitState(page, wanted, timeout = 10000) {
  await page.waitForFunction((w) => document.getElementById('screen').dataset.state === w, wanted, { timeout });
}
export async function waitRetraces(page, n, timeout = 10000) {
  await page.waitForFunction((k) => window.m13page.retraces >= k, n, { timeout });
}
// Run in the page: the canvas's RGBA bytes as base64 (a list of numbers
// costs a loaded machine far more to pass); or, given a `key`, the same
// only once the picture is settled, null before: the page keeps its last
// look under the key and compares with it itself.
function lookAtCanvas([key, first]) {
  const c = document.getElementById('screen');
  const now = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  if (key !== null) {
    const r = window.m13page.retraces, kept = first ? null : window[key];
    const a = kept ? new Uint32Array(kept.data.buffer) : null, b = new Uint32Array(now.buffer);
    let same = a !== null && a.length === b.length;
    for (let i = 0; same && i < b.length; i += 1) same = a[i] === b[i];
    if (!same) {
      window[key] = { data: now, since: r };
      return null;
    }
    if (r - kept.since < 28 && !window.m13page.idle) return null;
    delete window[key];
  }
  let text = '';
  for (let i = 0; i < now.length; i += 0x8000) text += String.fromCharCode.apply(null, now.subarray(i, i + 0x8000));
  return btoa(text);
}

// The picture once it has stopped changing: the same over 28 retraces (0.4 s
// of machine time, however long that takes here), or the program idle.
export async function waitSettled(page, timeout = 15000) {
  const end = Date.now() + timeout, key = `m13settle${Math.random()}`;
  for (let first = true; ; first = false) {
    if (!first) await page.waitForTimeout(100);
    const settled = await page.evaluate(lookAtCanvas, [key, first]);
    if (settled !== null) return Buffer.from(settled, 'base64');
    if (Date.now() > end) throw new Error('the picture never settled');
  }
}

// The canvas's RGBA bytes.
export async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(lookAtCanvas, [null, false]), 'base64');
}

// Waits until the canvas's RGBA bytes are `wanted`, up to `timeout` ms;
// past it, an error naming `what` and how many pixels differ.
export async function waitForPixels(page, wanted, what, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const seen = await canvasPixels(page);
    if (seen.equals(wanted)) return;
    if (Date.now() > end) {
      const { count, first } = differences(seen, wanted);
      throw new Error(`${what}: the viewer shows ${count} pixels otherwise, the first at ${first.x},${first.y}`);
    }
    await page.waitForTimeout(100);
  }
}

// The page position of frame pixel (x, y), at its centre.
export async function at(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 320, y: box.y + (y + 0.5) * box.height / 200 };
}

// A stroke with the left button from frame pixel `from` to `to`, the picture after it.
export async function stroke(page, from, to) {
  const a = await at(page, ...from), b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await waitSettled(page);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(b.x, b.y, { steps: 6 });
  await page.waitForTimeout(100);
  await page.mouse.up();
  return waitSettled(page);
}

// The native program headless on `script` (its text); the last frame as
// the screenshot `shot` line leaves it, and the exit status.
export async function native(script, { shot = true } = {}) {
  const run = await runNative(script + '\n' + (shot ? 'screenshot @end\n' : ''));
  return { status: run.status, stderr: run.stderr, png: run.shots.get('end') ?? null };
}

// The native program headless on `script`, with its frame at each retrace of
// `retraces` (a screenshot cut into the script's waits, before that
// retrace's input): the exit status and a Map of retrace to PNG.
export async function nativeAt(script, retraces) {
  const targets = [...new Set(retraces)].sort((a, b) => a - b);
  const lines = [];
  let now = 0, next = 0;
  const shoot = () => lines.push(`screenshot @${targets[next++]}`);
  for (const line of script.split('\n')) {
    const wait = /^wait (\d+)$/.exec(line);
    if (!wait) { lines.push(line); continue; }
    let left = Number(wait[1]);
    while (next < targets.length && targets[next] <= now + left) {
      const step = targets[next] - now;
      if (step > 0) lines.push(`wait ${step}`);
      now += step; left -= step;
      shoot();
    }
    if (left > 0) lines.push(`wait ${left}`);
    now += left;
  }
  for (; next < targets.length; now = targets[next - 1]) {
    lines.push(`wait ${targets[next] - now}`);
    shoot();
  }
  const run = await runNative(lines.join('\n') + '\n');
  return { status: run.status, stderr: run.stderr, frames: new Map([...run.shots].map(([k, png]) => [Number(k), png])) };
}

// `text` run headless in a folder of its own; each `screenshot @name` line
// writes there, and comes back as shots.get(name) (a recording given them
// too: the test's own lines).
function runNative(text) {
  const folder = mkdtempSync(join(tmpdir(), 'm13paint-native-'));
  const file = join(folder, 'run.m13s');
  const names = [];
  writeFileSync(file, text.replace(/^screenshot @(\S+)$/gm, (_, name) => {
    names.push(name);
    return `screenshot ${join(folder, name + '.png')}`;
  }));
  return new Promise((done, failed) => {
    execFile(Binary, ['--headless', '--allow-dumps', '--script', file], { timeout: 30000 }, (error, stdout, stderr) => {
      if (error && error.code === undefined) { failed(error); return; }
      const status = error ? error.code : 0;
      const shots = new Map();
      for (const name of names) {
        try { shots.set(name, readFileSync(join(folder, name + '.png'))); } catch { /* not written */ }
      }
      rmSync(folder, { recursive: true, force: true });
      done({ status, stderr, shots });
    });
  });
}

// An 8-bit PNG of one of `kinds` (colour type to bytes a pixel): its size,
// colour type, palette and its rows unfiltered, packed without padding.
function readPng(bytes, kinds, what) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, type = -1, palette = null;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), name = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (name === 'IHDR') {
      width = data.readUInt32BE(0); height = data.readUInt32BE(4); type = data[9];
      if (data[8] !== 8 || !kinds[type]) throw new Error(`not an 8-bit ${what} PNG`);
    } else if (name === 'PLTE') palette = Buffer.from(data);
    else if (name === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat)), step = kinds[type], stride = width * step;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= step ? px[y * stride + x - step] : 0, b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= step && y > 0 ? px[(y - 1) * stride + x - step] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      px[y * stride + x] = (v + pred) & 255;
    }
  }
  return { width, height, type, palette, px };
}

// An 8-bit indexed PNG: its indices and its palette.
export function decodePng(bytes) {
  const { width, height, palette, px } = readPng(bytes, { 3: 1 }, 'indexed');
  return { width, height, indices: px, palette };
}

// An 8-bit RGB or RGBA PNG (a screenshot, an icon) as RGBA.
export function decodeRgba(bytes) {
  const { width, height, type, px } = readPng(bytes, { 2: 3, 6: 4 }, 'RGB(A)');
  const channels = type === 2 ? 3 : 4, out = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    px.copy(out, i * 4, i * channels, i * channels + 3);
    out[i * 4 + 3] = channels === 4 ? px[i * channels + 3] : 255;
  }
  return { width, height, rgba: out };
}

// The PNG's pixels through its palette, as the canvas's RGBA.
export function pngToRgba(bytes) {
  const { indices, palette } = decodePng(bytes);
  const out = Buffer.alloc(indices.length * 4);
  indices.forEach((v, i) => { palette.copy(out, i * 4, v * 3, v * 3 + 3); out[i * 4 + 3] = 255; });
  return out;
}

// Where two RGBA frames differ: the count and the first pixel.
export function differences(a, b) {
  let count = 0, first = null;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2] || a[i + 3] !== b[i + 3]) {
      if (!first) first = { x: (i / 4) % 320, y: Math.floor(i / 4 / 320) };
      ++count;
    }
  }
  return { count, first };
}

export function colours(rgba) {
  const set = new Set();
  for (let i = 0; i < rgba.length; i += 4) set.add(rgba.readUInt32BE(i));
  return set;
}

// The session the page offers now, through its button.
export async function offeredSession(page) {
  await page.evaluate(() => { window.m13page.lastOffer = null; });
  // Through the button itself: a pointer crossing the picture on its way
  // would be input of its own.
  await page.evaluate(() => document.getElementById('session').click());
  await page.waitForFunction(() => window.m13page.lastOffer && window.m13page.lastOffer.kind === 'session');
  return page.evaluate(() => new TextDecoder().decode(window.m13page.lastOffer.bytes));
}

// An animated GIF as a viewer shows it: each frame's whole picture (RGB,
// 3 bytes a pixel) and its delay in hundredths.
export function decodeGif(bytes) {
  if (bytes.toString('latin1', 0, 6) !== 'GIF89a') throw new Error('not a GIF89a');
  const width = bytes.readUInt16LE(6), height = bytes.readUInt16LE(8);
  let at = 13;
  const table = (flags) => {
    const size = 3 << ((flags & 7) + 1), colours = bytes.subarray(at, at + size);
    at += size;
    return colours;
  };
  const global = bytes[10] & 0x80 ? table(bytes[10]) : null;
  const canvas = Buffer.alloc(width * height * 3);
  const frames = [];
  let delay = 0, transparent = -1, disposal = 0;
  const blocks = () => {
    const parts = [];
    for (let n = bytes[at++]; n > 0; n = bytes[at++]) { parts.push(bytes.subarray(at, at + n)); at += n; }
    return Buffer.concat(parts);
  };
  for (;;) {
    const kind = bytes[at++];
    if (kind === 0x3b) break;
    if (kind === 0x21) {
      const label = bytes[at++], data = blocks();
      if (label === 0xf9) {
        disposal = (data[0] >> 2) & 7;
        delay = data.readUInt16LE(1);
        transparent = data[0] & 1 ? data[3] : -1;
      }
      continue;
    }
    if (kind !== 0x2c) throw new Error(`a block 0x${kind.toString(16)} at ${at - 1}`);
    const left = bytes.readUInt16LE(at), top = bytes.readUInt16LE(at + 2);
    const w = bytes.readUInt16LE(at + 4), h = bytes.readUInt16LE(at + 6), flags = bytes[at + 8];
    at += 9;
    if (flags & 0x40) throw new Error('an interlaced frame');
    const colours = flags & 0x80 ? table(flags) : global;
    const indices = lzw(bytes[at++], blocks(), w * h);
    const before = disposal === 3 ? Buffer.from(canvas) : null;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const v = indices[y * w + x];
        if (v === transparent) continue;
        colours.copy(canvas, ((top + y) * width + left + x) * 3, v * 3, v * 3 + 3);
      }
    }
    frames.push({ rgb: Buffer.from(canvas), delay });
    if (disposal === 2) {
      for (let y = 0; y < h; ++y) canvas.fill(0, ((top + y) * width + left) * 3, ((top + y) * width + left + w) * 3);
    } else if (before) {
      before.copy(canvas);
    }
    delay = 0; transparent = -1; disposal = 0;
  }
  return { width, height, frames };
}

function lzw(minimum, data, count) {
  const out = new Uint8Array(count);
  const clear = 1 << minimum, end = clear + 1;
  let size = minimum + 1, next = end + 1, prev = -1, bit = 0, written = 0;
  const prefix = new Int32Array(4096), suffix = new Uint8Array(4096), length = new Uint16Array(4096);
  for (let i = 0; i < clear; ++i) { prefix[i] = -1; suffix[i] = i; length[i] = 1; }
  const emit = (code) => {
    const n = length[code];
    for (let i = n - 1, c = code; i >= 0; --i, c = prefix[c]) if (written + i < count) out[written + i] = suffix[c];
    written += n;
  };
  const first = (code) => { while (prefix[code] >= 0) code = prefix[code]; return suffix[code]; };
  while (bit + size <= data.length * 8 && written < count) {
    let code = 0;
    for (let i = 0; i < size; ++i, ++bit) code |= ((data[bit >> 3] >> (bit & 7)) & 1) << i;
    if (code === clear) { size = minimum + 1; next = end + 1; prev = -1; continue; }
    if (code === end) break;
    if (prev >= 0 && next < 4096) {
      prefix[next] = prev;
      suffix[next] = first(code < next ? code : prev);
      length[next] = length[prev] + 1;
      ++next;
      if (next === 1 << size && size < 12) ++size;
    }
    emit(code);
    prev = code;
  }
  return out;
}
