// SPDX-License-Identifier: MIT
// The page in headless chromium: what it shows, checked byte for byte
// against the native program on the same clock and the same input.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { execFile } from 'node:child_process';
import { truncateSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync, gzipSync, inflateSync } from 'node:zlib';
import {
  Binary, Clock, StartX, StartY, at, canvasPixels, colours, decodePng, differences, native, nativeAt, offeredSession, open,
  pngToRgba, retraces, state, stroke, waitRetraces, waitSettled, waitState,
} from './support.mjs';

const Replay = `clock ${Clock}
wait 2
move -60 -50
wait 3
press left
wait 3
move 0 30
wait 3
release left
wait 3
key space
wait 3
key space
wait 20
move 120 40
wait 3
press left
wait 4
release left
wait 40
`;

// A drawing session of `minutes` as a replay: strokes of every tool at
// spread-out places, a tool change every fourth stroke and a clear every
// tenth, and the last strokes plain. `presses` holds the line index of each
// stroke's press.
function drawing(minutes) {
  const lines = [`clock ${Clock}`, 'wait 5'], presses = [];
  const round = [[3, 2], [4, -1], [-1, 3], [-4, 2], [-2, -3], [2, -4], [3, 1], [-4, -1]];
  let seed = 1;
  const next = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const wait = (n) => lines.push(`wait ${n}`);
  const strokes = Math.floor(minutes * 60 * 70 / 80);
  for (let k = 0; k < strokes; ++k) {
    // To a place from the top left corner, where a long move puts the arrow.
    lines.push('move -400 -300');
    wait(2);
    lines.push(`move ${70 + next(180)} ${60 + next(80)}`);
    wait(20);
    presses.push(lines.length);
    lines.push('press left');
    for (let i = 0; i < 8; ++i) {
      wait(4);
      lines.push(`move ${round[(k + i) % 8][0] * 3} ${round[(k + i) % 8][1] * 3}`);
    }
    wait(2);
    lines.push('release left');
    wait(10);
    if (k < strokes - 3 && k % 4 === 3) {
      lines.push('key space');  // the next tool; a motion closes its banner
      wait(5);
      lines.push('move 1 1');
      wait(5);
    } else if (k < strokes - 3 && k % 10 === 9) {
      lines.push('key enter');
      wait(10);
    }
  }
  wait(70);
  return { text: lines.join('\n') + '\n', lines, presses };
}
const Drawing = drawing(5);

// The CRC-32 of PNG and zip (Debian's node has none of its own).
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
// A 1 x 1 PNG that carries `session` (bytes) as m13paint's pictures do.
function sessionPng(session) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4), crc = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', Buffer.from([0, 0, 0, 1, 0, 0, 0, 1, 8, 3, 0, 0, 0])),
    chunk('PLTE', Buffer.alloc(3)),
    chunk('IDAT', deflateSync(Buffer.alloc(2))),
    chunk('zTXt', Buffer.concat([Buffer.from('m13paint session 1\0\0', 'latin1'), deflateSync(session, { level: 1 })])),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}
// 64 MiB of waits in a picture of some 300 KB: twice what a recording may be.
const BigPicture = sessionPng(Buffer.alloc(64 << 20, 'wait 1\n'));

function fixtures() {
  const ended = Replay + 'key esc\nwait 3\n# ended by the Escape on line 21; exit status 0\n';
  return {
    'replay.m13s': Replay,
    'replay.m13s.gz': gzipSync(Buffer.from(Replay)),
    'ended.m13s': ended,
    'damaged.m13s.gz': Buffer.concat([gzipSync(Buffer.from(Replay)).subarray(0, 40), Buffer.from('not gzip at all')]),
    'bad.m13s': `clock ${Clock}\nwait 2\ndraw a disc\n`,
    'drawing.m13s': Drawing.text,
    'huge.m13s': '',
    'huge.m13s.gz': gzipSync(Buffer.alloc(64 << 20, 'wait 1\n')),
    'endless.m13s': `clock ${Clock}\nwait 30\nkey enter\nwait 4294967295\n`,
    'big.png': BigPicture,
    'big.png.gz': gzipSync(BigPicture),
  };
}

let site;
before(async () => {
  site = await open(fixtures());
  // A gigabyte (sparse: no disk is used).
  truncateSync(join(site.folder, 'huge.m13s'), 1 << 30);
});
after(async () => { await site?.close(); });

const Timeout = { timeout: 40000 };

function assertSameFrame(canvas, png, what) {
  const d = differences(canvas, pngToRgba(png));
  assert.equal(d.count, 0, `${what}: ${d.count} pixels differ from the native frame, the first at ${JSON.stringify(d.first)}`);
}

async function started(query = '') {
  const page = await site.page(`?clock=${Clock}${query}`);
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  return page;
}

// The native run of the session the page recorded, to the frame it shows
// once at rest. A picture that stopped changing (what a test settled on)
// may still be held while the arrow goes back under the cursor, after a
// pointer event the browser sent late: the session offered at rest is the
// one the frame shown then belongs to.
async function assertSessionReplays(page) {
  await page.waitForFunction(() => window.m13page.idle, null, { timeout: 15000 });
  const shown = await canvasPixels(page);
  const session = await offeredSession(page);
  assert.match(session, /^# m13paint .* session, format 1\n/);
  const run = await native(session);
  assert.equal(run.status, 3, `the recording replays natively with every check passing: ${run.stderr}`);
  assertSameFrame(shown, run.png, 'the recording replayed natively');
}

test('the page starts and shows the start frame of the native program on the same clock', Timeout, async () => {
  const page = await started();
  const canvas = await waitSettled(page);
  const run = await native(`clock ${Clock}\nwait 10`);
  assertSameFrame(canvas, run.png, 'start frame');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).cursor), 'none');
  // A whole scale, centred.
  const box = await page.locator('#screen').boundingBox();
  assert.equal(box.width % 320, 0);
  assert.equal(box.height, box.width * 200 / 320);
  assert.ok(Math.abs(box.x + box.width / 2 - 500) <= 1);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a mouse drag draws the disc the native program draws from the same input', Timeout, async () => {
  const page = await started();
  const from = await at(page, 100, 60), to = await at(page, 100, 85);
  await page.mouse.move(from.x, from.y);
  // The arrow is placed under the cursor first (two steps, each read by the
  // program): on a busy machine that takes longer than any fixed pause.
  await waitSettled(page);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.waitForTimeout(100);
  await page.mouse.up();
  const canvas = await waitSettled(page);
  // The disc tool puts the arrow back at the centre; the page puts it
  // under the cursor again.
  const run = await native(`clock ${Clock}\nwait 5\nmove ${100 - StartX} ${60 - StartY}\nwait 3\npress left\nwait 3\n` +
                           'move 0 25\nwait 3\nrelease left\nwait 3\nmove 0 25\nwait 5');
  assertSameFrame(canvas, run.png, 'disc');
  await assertSessionReplays(page);
  await page.close();
});

test('the right button held at the release cancels a stroke, without the context menu', Timeout, async () => {
  const page = await started();
  const start = await waitSettled(page);
  const from = await at(page, 200, 120), to = await at(page, 200, 150);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.waitForTimeout(100);
  await page.mouse.down({ button: 'right' });
  await page.waitForTimeout(100);
  await page.mouse.up();
  await page.waitForTimeout(100);
  await page.mouse.up({ button: 'right' });
  const canvas = await waitSettled(page);
  for (const c of colours(canvas)) assert.ok(colours(start).has(c), 'no stroke colour is left');
  await assertSessionReplays(page);
  await page.close();
});

// A drag from frame pixel `from` to `to` with the left button; with `cancel`
// the right one goes down before it goes up. The picture after it.
async function drag(page, from, to, cancel = false) {
  const a = await at(page, ...from), b = await at(page, ...to);
  await page.mouse.move(a.x, a.y);
  await page.waitForTimeout(100);
  await page.mouse.down();
  await page.waitForTimeout(100);
  await page.mouse.move(b.x, b.y, { steps: 5 });
  await page.waitForTimeout(100);
  if (cancel) {
    await page.mouse.down({ button: 'right' });
    await page.waitForTimeout(100);
  }
  await page.mouse.up();
  if (cancel) {
    await page.waitForTimeout(100);
    await page.mouse.up({ button: 'right' });
  }
  return waitSettled(page);
}

// Some fifty strokes and undos, each waited for: over three minutes on a
// busy machine, and over four on two cores beside the other files.
test('undo passes over a cancelled stroke with every tool, after an undo and a redo, two strokes and an undo, a clear', { timeout: 900000 }, async () => {
  const page = await site.page('?clock=11:00:00.00');
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  let restores = 0;
  const key = (k) => step(page, k, ++restores);
  const A = [110, 20];  // over the help text, which the eraser takes
  const home = async () => { const p = await at(page, ...A); await page.mouse.move(p.x, p.y); return waitSettled(page); };
  const start = await home();
  const same = (canvas, what) => assert.equal(differences(canvas, start).count, 0, what);

  await drag(page, A, [130, 50]);
  await key('Control+z');
  await key('Control+y');
  await drag(page, [130, 50], [170, 60], true);
  await home();
  same(await key('Control+z'), 'stroke, undo, redo, cancelled stroke, undo');

  await drag(page, A, [130, 50]);
  await drag(page, [130, 50], [100, 80]);
  await key('Control+z');
  await drag(page, [100, 80], [170, 60], true);
  await home();
  same(await key('Control+z'), 'stroke, stroke, undo, cancelled stroke, undo');

  const stroked = await drag(page, A, [130, 50]);
  await home();
  const drawn = await waitSettled(page);
  assert.ok(differences(stroked, start).count > 0);
  await page.keyboard.press('Enter');
  await waitSettled(page);
  await drag(page, [130, 50], [170, 60], true);
  await home();
  assert.equal(differences(await key('Control+z'), drawn).count, 0, 'stroke, clear, cancelled stroke, undo');
  same(await key('Control+z'), 'and the stroke undone');

  // Each tool in turn from the start tool, its banner closed by a motion.
  for (let n = 0, tool = 11; n < 13; ++n, tool = tool % 13 + 1) {
    if (n > 0) {
      await page.keyboard.press('Space');
      await waitSettled(page);
      const right = await at(page, A[0] + 2, A[1]);
      await page.mouse.move(right.x, right.y);
      await waitSettled(page);
    }
    await drag(page, A, [130, 50]);
    await drag(page, [130, 50], [170, 30], true);
    await home();
    same(await key('Control+z'), `tool ${tool}: stroke, cancelled stroke, undo (the stroke after a banner)`);
  }
  await assertSessionReplays(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Ctrl+Z and the Undo button take a stroke away, Ctrl+Y and Redo bring it back; the recording stays true', Timeout, async () => {
  // On this clock both discs come out in colours that show on black.
  const page = await site.page('?clock=11:00:00.00');
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  const disc = async (x, y) => {
    const from = await at(page, x, y), to = await at(page, x, y + 20);
    await page.mouse.move(from.x, from.y);
    await page.waitForTimeout(100);
    const before = await waitSettled(page);
    await page.mouse.down();
    await page.waitForTimeout(100);
    await page.mouse.move(to.x, to.y, { steps: 6 });
    await page.waitForTimeout(100);
    await page.mouse.up();
    await page.waitForTimeout(100);
    await page.mouse.move(from.x, from.y);  // back where the stroke began
    return [before, from];
  };
  const [beforeFirst, first] = await disc(80, 60);
  const [oneDisc, second] = await disc(220, 120);
  const twoDiscs = await waitSettled(page);
  assert.ok(differences(twoDiscs, oneDisc).count > 0, 'the second disc is drawn');

  await page.keyboard.press('Control+z');
  assert.equal(differences(await waitSettled(page), oneDisc).count, 0, 'Ctrl+Z: the frame before the second disc');
  await page.click('#undo');
  await page.mouse.move(first.x, first.y);  // the arrow follows the cursor back from the button
  assert.equal(differences(await waitSettled(page), beforeFirst).count, 0, 'Undo: the frame before the first');
  await page.keyboard.press('Control+z');  // nothing left to undo: nothing happens
  assert.equal(differences(await waitSettled(page), beforeFirst).count, 0);
  await page.mouse.move(second.x, second.y);
  await page.keyboard.press('Control+y');
  assert.equal(differences(await waitSettled(page), oneDisc).count, 0, 'Ctrl+Y: one disc again');
  await page.click('#redo');
  await page.mouse.move(second.x, second.y);
  const redone = await waitSettled(page);
  assert.equal(differences(redone, twoDiscs).count, 0, 'Redo: both discs again');
  await assertSessionReplays(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// ---- Undo from the page's snapshots ----

// Ctrl+Z or Ctrl+Y, and the picture once the page has done it (its
// `restores`-th step).
async function step(page, key, restores) {
  await page.keyboard.press(key);
  await page.waitForFunction((n) => window.m13page.restores >= n, restores, { timeout: 20000 });
  return waitSettled(page);
}

test('after five minutes of drawing replayed at speed 64, undo and redo resume from the page\'s snapshots to the native frames', { timeout: 180000 }, async () => {
  const page = await site.page('?replay=drawing.m13s&speed=64');
  await waitState(page, 'replay-done', 120000);
  const full = await waitSettled(page);
  assertSameFrame(full, (await native(Drawing.text)).png, 'the replay');
  assert.ok(await page.evaluate(() => window.m13page.snapshots) >= 2, 'the session kept snapshots on the way');

  // Each step back goes to the moment before a stroke's press.
  const upTo = (press) => Drawing.lines.slice(0, Drawing.presses.at(press)).join('\n');
  const [last, before] = [(await native(upTo(-1))).png, (await native(upTo(-2))).png];
  assertSameFrame(await step(page, 'Control+z', 1), last, 'Ctrl+Z: before the last stroke');
  // From the banner's wait, deeper in the program than any snapshot was taken.
  await page.keyboard.press('Space');
  assertSameFrame(await waitSettled(page), (await native(`${upTo(-1)}\nkey space\nwait 10`)).png, 'the banner after the undo');
  assertSameFrame(await step(page, 'Control+z', 2), before, 'Ctrl+Z again: before the one before');
  assertSameFrame(await step(page, 'Control+y', 3), last, 'Ctrl+Y: the stroke before the last one back');
  const redone = await step(page, 'Control+y', 4);
  assertSameFrame(redone, (await native(Drawing.text)).png, 'Ctrl+Y again: the whole drawing');
  await assertSessionReplays(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('after an undo the arrow is under the cursor: the next stroke starts there', Timeout, async () => {
  const page = await site.page('?clock=11:00:00.00');
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  const drag = (x, y) => stroke(page, [x, y], [x, y + 20]);
  await drag(80, 60);
  const cursor = await at(page, 200, 120);
  await page.mouse.move(cursor.x, cursor.y);
  await waitSettled(page);
  await step(page, 'Control+z', 1);
  const canvas = await drag(200, 120);
  // The undone stroke left nothing, not even its colour taken.
  const run = await native(`clock 11:00:00.00\nwait 5\nmove ${200 - StartX} ${120 - StartY}\nwait 3\npress left\nwait 3\n` +
                           'move 0 20\nwait 3\nrelease left\nwait 3\nmove 0 20\nwait 5');
  assertSameFrame(canvas, run.png, 'the stroke after the undo');
  await assertSessionReplays(page);
  await page.close();
});

test('Space shows the banner of the next tool; the motion that closes it leaves the arrow under the cursor', Timeout, async () => {
  const page = await started();
  await waitSettled(page);
  await page.keyboard.press('Space');
  let canvas = await waitSettled(page);
  const banner = `clock ${Clock}\nwait 5\nkey space\nwait 10`;
  assertSameFrame(canvas, (await native(banner)).png, 'banner');
  // The banner puts the arrow back where it was when the motion closes it;
  // the page then puts it under the cursor again.
  const to = await at(page, 230, 150);
  await page.mouse.move(to.x, to.y, { steps: 6 });
  canvas = await waitSettled(page);
  const run = await native(`${banner}\nmove 1 1\nwait 5\nmove ${230 - StartX} ${150 - StartY}\nwait 5`);
  assertSameFrame(canvas, run.png, 'the banner closed, the arrow under the cursor');
  await page.close();
});

test('keys reach the program as in the window: capitals, punctuation, Ctrl; only those are kept from the browser', Timeout, async () => {
  const page = await started();
  await waitSettled(page);
  // Runs after the page's own handler: whether that one kept the key.
  await page.evaluate(() => {
    window.kept = [];
    window.addEventListener('keydown', (e) => window.kept.push(e.code + (e.defaultPrevented ? ' kept' : '')));
  });
  for (const key of ['Shift+KeyA', 'Shift+Digit1', 'BracketLeft', 'Control+KeyC', 'Control+Semicolon']) {
    await page.keyboard.press(key);
  }
  await waitSettled(page);
  const session = await offeredSession(page);
  // A capital A, !, [ and Ctrl+C (ETX); Ctrl+; makes nothing on the PC.
  assert.deepEqual(session.split('\n').filter((line) => line.startsWith('key ')),
                   ['key 65 30', 'key 33 2', 'key 91 26', 'key 3 46']);
  assert.deepEqual(await page.evaluate(() => window.kept),
                   ['ShiftLeft', 'KeyA kept', 'ShiftLeft', 'Digit1 kept', 'BracketLeft kept', 'ControlLeft', 'KeyC kept',
                    'ControlLeft', 'Semicolon']);
  await assertSessionReplays(page);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('Escape ends the program; the page says so and starts again', Timeout, async () => {
  const page = await started();
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  assert.match(await page.textContent('#message-text'), /m13paint has ended/);
  const session = await page.evaluate(() => window.m13page.sessionText());
  assert.match(session, /# ended by the Escape on line \d+; exit status 0\n$/);
  // The on-screen keys work too, and the run is a new one.
  await page.click('#restart');
  await waitState(page, 'running');
  await waitRetraces(page, 5);
  const canvas = await waitSettled(page);
  const run = await native(`clock ${Clock}\nwait 10`);
  assertSameFrame(canvas, run.png, 'start frame after starting again');
  await page.click('#bar button[data-key="Escape"]');
  await waitState(page, 'ended');
  await page.close();
});

// ---- Touch, through the DevTools protocol (drags need it) ----

async function touch(page) {
  const cdp = await page.context().newCDPSession(page);
  const send = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  return { send, point: async (x, y, id) => ({ ...(await at(page, x, y)), id }) };
}

test('a finger draws: down puts the arrow under it, its drag draws, its lift releases', Timeout, async () => {
  const page = await started();
  const t = await touch(page);
  await t.send('touchStart', [await t.point(100, 60, 0)]);
  await page.waitForTimeout(250);
  for (const y of [63, 66, 70, 74, 78, 82, 85]) {
    await t.send('touchMove', [await t.point(100, y, 0)]);
    await page.waitForTimeout(20);
  }
  await page.waitForTimeout(100);
  await t.send('touchEnd', []);
  const canvas = await waitSettled(page);
  const run = await native(`clock ${Clock}\nwait 5\nmove ${100 - StartX} ${60 - StartY}\nwait 3\npress left\nwait 3\n` +
                           'move 0 25\nwait 3\nrelease left\nwait 3\nmove 0 25\nwait 5');
  assertSameFrame(canvas, run.png, 'disc drawn by a finger');
  await page.close();
});

test('a second finger cancels the stroke of the first; two fingers together open the editor', Timeout, async () => {
  const page = await started();
  const start = await waitSettled(page);
  const t = await touch(page);
  await t.send('touchStart', [await t.point(200, 120, 0)]);
  await page.waitForTimeout(250);
  await t.send('touchMove', [await t.point(200, 150, 0)]);
  await page.waitForTimeout(100);
  await t.send('touchStart', [await t.point(200, 150, 0), await t.point(250, 150, 1)]);
  await page.waitForTimeout(100);
  // touchEnd names the fingers that lift.
  await t.send('touchEnd', [await t.point(200, 150, 0)]);
  await page.waitForTimeout(100);
  await t.send('touchEnd', []);
  let canvas = await waitSettled(page);
  for (const c of colours(canvas)) assert.ok(colours(start).has(c), 'no stroke colour is left');

  // Two fingers at once: the right button, held while they stay.
  await t.send('touchStart', [await t.point(60, 150, 2), await t.point(90, 150, 3)]);
  canvas = await waitSettled(page);
  const run = await native(`clock ${Clock}\nwait 5\nmove ${60 - StartX} ${150 - StartY}\nwait 3\npress right\nwait 10`);
  assertSameFrame(canvas, run.png, 'the editor opened by two fingers');
  await t.send('touchEnd', []);
  canvas = await waitSettled(page);
  await assertSessionReplays(page);
  await page.close();
});

// ---- Sessions ----

for (const file of ['replay.m13s', 'replay.m13s.gz']) {
  test(`a replay (${file}) ends on the frame the native replay of the same file ends on`, Timeout, async () => {
    const page = await site.page(`?replay=${file}&speed=4`);
    await waitState(page, 'replay-done', 20000);
    const check = await page.evaluate(() => document.getElementById('screen').dataset.replayCheck);
    assert.match(check, /^[0-9a-f]{8}$/);
    // The native replay passes a check of the page's last frame (status 3:
    // the script ran out; a differing picture would give 4).
    const checked = await native(`${Replay}check 0x${check}`, { shot: false });
    assert.equal(checked.status, 3, checked.stderr);
    const canvas = await waitSettled(page);
    assertSameFrame(canvas, (await native(Replay)).png, 'replay');
    // The person takes over: the program still runs.
    assert.equal(await state(page), 'replay-done');
    await page.close();
  });
}

test('a replay of a session that ended with Escape stops before it, still running', Timeout, async () => {
  const page = await site.page('?replay=ended.m13s&speed=8');
  await waitState(page, 'replay-done', 20000);
  const check = await page.evaluate(() => document.getElementById('screen').dataset.replayCheck);
  const checked = await native(`${Replay}check 0x${check}`, { shot: false });
  assert.equal(checked.status, 3, checked.stderr);
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  await page.close();
});

test('a replay that ends in a wait of 710 days is taken over by a key: its input at once, then the person\'s Escape', Timeout, async () => {
  const page = await site.page('?replay=endless.m13s');
  await waitState(page, 'running');
  await waitRetraces(page, 40);
  await page.keyboard.press('Escape');
  await waitState(page, 'ended');
  const session = await offeredSession(page);
  assert.match(session, /\nkey enter\n(.*\n)*key esc\n/);
  const run = await native(session, { shot: false });
  assert.equal(run.status, 0, `the person's Escape ended it: ${run.stderr}`);
  await page.close();
});

const ReadByTheProgram = new Set(['bad.m13s', 'huge.m13s', 'huge.m13s.gz', 'big.png', 'big.png.gz']);
// The native program headless on the file `name` beside the page.
function nativeFile(name) {
  return new Promise((done) => {
    execFile(Binary, ['--headless', '--script', name], { cwd: site.folder, timeout: 30000 },
             (error, stdout, stderr) => done({ status: error ? error.code : 0, stderr }));
  });
}
for (const [file, message] of [
  ['missing.m13s', /^m13paint: cannot replay missing\.m13s: the server answered 404/],
  ['damaged.m13s.gz', /^m13paint: cannot replay damaged\.m13s\.gz: it is damaged/],
  ['bad.m13s', /^m13paint: cannot replay bad\.m13s:3: unknown command 'draw'/],
  ['http://127.0.0.2:9/x.m13s', /cannot replay .*: it is not on this page's server/],
  ['a\0b.m13s', /^m13paint: cannot replay a\\x00b\.m13s: the server answered 404/],
  ['huge.m13s', /^m13paint: cannot replay huge\.m13s: larger than 16 MiB, the most read of a script$/],
  ['huge.m13s.gz', /^m13paint: cannot replay huge\.m13s\.gz: larger than 16 MiB, the most read of a script$/],
  ['big.png', /^m13paint: cannot replay big\.png: its session is larger than 32 MiB, the most read of a recording$/],
  ['big.png.gz', /^m13paint: cannot replay big\.png\.gz: its session is larger than 32 MiB, the most read of a recording$/],
]) {
  test(`a replay that cannot be run (${JSON.stringify(file)}) says why and draws nothing`, Timeout, async () => {
    const page = await site.page(`?replay=${encodeURIComponent(file)}`);
    // What came over the wire: a file too large is read no further than the
    // limit of the largest kind (40 MiB) and what the browser reads ahead,
    // far from all of the gigabyte.
    const cdp = await page.context().newCDPSession(page);
    let received = 0;
    cdp.on('Network.dataReceived', (e) => { received += e.encodedDataLength || e.dataLength; });
    await cdp.send('Network.enable');
    await page.reload();
    await waitState(page, 'error');
    assert.ok(received < 128 << 20, `${received} bytes were received`);
    assert.match(await page.textContent('#message-text'), message);
    assert.equal(await page.isVisible('#message'), true);
    const canvas = await canvasPixels(page);
    assert.equal(colours(canvas).size, 1, 'the canvas is black');
    assert.equal(canvas.readUInt32BE(0), 0x000000ff);
    if (ReadByTheProgram.has(file)) {
      // The program's own reading refused it: the native one says the same.
      const run = await nativeFile(file);
      assert.equal(run.status, 2, run.stderr);
      assert.equal(run.stderr.replace(/^m13paint: /, 'm13paint: cannot replay '),
                   (await page.textContent('#message-text')) + '\n');
    }
    await page.close();
  });
}

test('F12 and the save button give an indexed PNG of the picture shown', Timeout, async () => {
  const page = await started();
  const canvas = await waitSettled(page);
  await page.keyboard.press('F12');
  await page.waitForFunction(() => window.m13page.lastOffer && window.m13page.lastOffer.kind === 'png');
  const png = Buffer.from(await page.evaluate(() => Array.from(window.m13page.lastOffer.bytes)));
  assert.equal(decodePng(png).width, 320);
  assertSameFrame(canvas, png, 'saved picture');
  await page.close();
});

// The session in a PNG's zTXt chunk of ours, read with Node's zlib.
function pngSession(png) {
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    const end = data.indexOf(0);
    if (type === 'zTXt' && data.toString('latin1', 0, end) === 'm13paint session 1' && data[end + 1] === 0) {
      return inflateSync(data.subarray(end + 2)).toString('latin1');
    }
    at += 12 + length;
  }
  return null;
}

test('Save picture carries the session up to it, at the scale asked and 4:3 when shown so', Timeout, async () => {
  const page = await started('&png-scale=2&aspect=1');
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + 100, box.y + 60);
  await page.mouse.down();
  await page.mouse.move(box.x + 100, box.y + 90, { steps: 5 });
  await page.mouse.up();
  const canvas = await waitSettled(page);
  await page.keyboard.press('F12');  // as the save button does, with the pointer left where it is
  await page.waitForFunction(() => window.m13page.lastOffer && window.m13page.lastOffer.kind === 'png');
  const png = Buffer.from(await page.evaluate(() => Array.from(window.m13page.lastOffer.bytes)));
  const picture = decodePng(png);
  assert.deepEqual([picture.width, picture.height], [640, 480]);
  const session = pngSession(png);
  assert.ok(session && session.startsWith('# m13paint '), 'no session inside');
  assert.match(session, /\npress left\n/);
  // The session replays natively to the picture shown, at 320 x 200.
  const run = await native(session);
  assert.equal(run.status, 3, run.stderr);
  assertSameFrame(canvas, run.png, 'the session inside the picture, replayed natively');
  // Each frame pixel a 2 x 2 block, rows 2.4 times as many.
  const shot = decodePng(run.png);
  for (let y = 0; y < 480; ++y) {
    for (let x = 0; x < 640; ++x) {
      if (picture.indices[y * 640 + x] !== shot.indices[Math.floor(y * 200 / 480) * 320 + (x >> 1)]) {
        assert.fail(`the saved picture differs at (${x},${y})`);
      }
    }
  }
  // The page's own reader gives the same session, and refuses a PNG without one.
  const read = await page.evaluate((bytes) => new TextDecoder().decode(window.m13page.sessionFromPng(new Uint8Array(bytes))),
                                   Array.from(png));
  assert.equal(read, session);
  const without = Buffer.from((await native('wait 1')).png);
  const refusal = await page.evaluate((bytes) => {
    try { window.m13page.sessionFromPng(new Uint8Array(bytes), 'x.png'); return ''; } catch (e) { return e.message; }
  }, Array.from(stripSession(without)));
  assert.equal(refusal, 'm13paint: x.png: not a recording or a picture with a session');
  await page.close();
});

// A PNG with its zTXt chunks taken out.
function stripSession(png) {
  const parts = [png.subarray(0, 8)];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) !== 'zTXt') parts.push(png.subarray(at, at + 12 + length));
    at += 12 + length;
  }
  return Buffer.concat(parts);
}

// ---- Run-ahead ----

// Input given to the page at set retraces, so that two pages record the
// same session: each event is dispatched when the page reports retrace
// `base + at` (it has just shown that retrace's frame) and reaches the
// machine at the next retrace start, whatever the wall clock does. It starts
// from a page at rest (its retrace then is the program's, not the clock's)
// with a move that the page answers by placing the arrow; no gap is long
// enough for the page to come to rest before the end. A drag with the disc
// tool, Space for the banner of the next tool, the motion that closes it,
// and a stroke with that tool.
const Planned = [
  [0, 'mousemove', 100, 60],
  [20, 'mousedown', 100, 60], [25, 'mousemove', 100, 66], [30, 'mousemove', 100, 72], [35, 'mousemove', 100, 78],
  [40, 'mousemove', 100, 85], [45, 'mouseup', 100, 85],
  [70, 'keydown', 'Space'], [72, 'keyup', 'Space'],
  [90, 'mousemove', 230, 150],
  [120, 'mousedown', 230, 150], [125, 'mousemove', 238, 154], [130, 'mousemove', 246, 160], [135, 'mousemove', 252, 168],
  [140, 'mousemove', 258, 172], [145, 'mouseup', 258, 172],
];

// The page with `query` given the planned input: the frames it showed, each
// with the retrace it came on, the retraces of the plan, the session it
// offers at rest after it, and the canvas then.
async function plannedRun(query) {
  const page = await started(query);
  await page.evaluate(() => {
    const status = window.m13page, canvas = document.getElementById('screen'), context = canvas.getContext('2d');
    let retraces = status.retraces, last = null;
    status.seen = [];
    status.plan = [];
    const look = (at) => {
      const frame = new Uint32Array(context.getImageData(0, 0, 320, 200).data.buffer);
      if (!last || frame.some((v, i) => v !== last[i])) status.seen.push([at, frame]);
      last = frame;
    };
    status.fire = ([, type, a, b]) => {
      if (type.startsWith('key')) {
        window.dispatchEvent(new KeyboardEvent(type, { code: a, bubbles: true }));
        return;
      }
      const box = canvas.getBoundingClientRect();
      const event = new MouseEvent(type, { clientX: box.left + (a + 0.5) * box.width / 320,
                                           clientY: box.top + (b + 0.5) * box.height / 200, button: 0, bubbles: true });
      (type === 'mousedown' ? canvas : window).dispatchEvent(event);
    };
    look(retraces);
    // The page reports each retrace right after showing its frame.
    Object.defineProperty(status, 'retraces', {
      configurable: true,
      get: () => retraces,
      set: (v) => {
        retraces = v;
        look(v);
        const due = status.plan.filter(([at]) => at === v);
        if (due.length) queueMicrotask(() => due.forEach(status.fire));  // as the browser's own events come
      },
    });
  });
  await page.waitForFunction(() => window.m13page.idle, null, { timeout: 20000 });
  const base = await page.evaluate((plan) => {
    const status = window.m13page, base = status.retraces;
    status.plan = plan.map(([at, ...event]) => [base + at, ...event]);
    status.fire(status.plan[0]);
    return base;
  }, Planned);
  const end = base + Planned.at(-1)[0];
  await page.waitForFunction((n) => window.m13page.retraces > n && window.m13page.idle, end, { timeout: 30000 });
  const seen = await page.evaluate(() => window.m13page.seen.map(([at, frame]) => {
    const bytes = new Uint8Array(frame.buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return [at, btoa(text)];
  }));
  const result = {
    base,
    rest: await retraces(page),
    seen: seen.map(([at, text]) => [at, Buffer.from(text, 'base64')]),
    canvas: await canvasPixels(page),
    session: await offeredSession(page),
  };
  assert.deepEqual(page.errors, []);
  await page.close();
  return result;
}

let planned;
const plannedRuns = () => (planned ??= (async () => ({
  ahead: await plannedRun('&run-ahead=3'),
  plain: await plannedRun('&run-ahead=0'),
}))());

test('with run-ahead the page records the session it records without, byte for byte, and it replays natively', { timeout: 90000 }, async () => {
  const { ahead, plain } = await plannedRuns();
  assert.equal(ahead.base, plain.base, 'both pages came to rest at the same retrace');
  assert.match(ahead.session, /\npress left\n[^]*\nkey space\n[^]*\npress left\n[^]*\nrelease left\n/);
  assert.equal(ahead.session, plain.session);
  const run = await native(ahead.session);
  assert.equal(run.status, 3, `the recording replays natively with every check passing: ${run.stderr}`);
  assertSameFrame(ahead.canvas, run.png, 'run-ahead 3, at rest');
  assertSameFrame(plain.canvas, run.png, 'run-ahead 0, at rest');
});

test('the frame run ahead is the native frame that many retraces later, at every retrace no input follows within them', { timeout: 90000 }, async () => {
  const { ahead, plain } = await plannedRuns();
  // When each input came, and the pins that begin the arrow's way back
  // under the cursor: the frame before it stays shown for up to 20 retraces.
  const inputs = [], pins = [];
  let now = 0;
  for (const line of ahead.session.split('\n')) {
    const wait = /^wait (\d+)$/.exec(line), move = /^move (-?\d+) (-?\d+)$/.exec(line);
    if (wait) now += Number(wait[1]);
    else if (/^(move|press|release|key) /.test(line)) inputs.push(now);
    if (move && Number(move[1]) <= -320 && Number(move[2]) <= -200) pins.push(now);
  }
  const shownAt = (seen, r) => seen.findLast(([at]) => at <= r)[1];
  for (const [run, n] of [[ahead, 3], [plain, 0]]) {
    const compared = [];
    for (let r = run.base + 1; r <= run.rest; ++r) {
      if (inputs.some((t) => t > r && t <= r + n) || pins.some((p) => r >= p && r <= p + 20)) continue;
      compared.push(r);
    }
    const pngs = (await nativeAt(ahead.session, compared.flatMap((r) => [r, r + n]))).frames;
    const frames = new Map([...pngs].map(([r, png]) => [r, pngToRgba(png)]));
    let early = 0;
    for (const r of compared) {
      const d = differences(shownAt(run.seen, r), frames.get(r + n));
      assert.equal(d.count, 0, `run-ahead ${n}: at retrace ${r} the canvas is not the native frame of retrace ${r + n}: ` +
                               `${d.count} pixels differ, the first at ${JSON.stringify(d.first)}`);
      if (differences(frames.get(r), frames.get(r + n)).count > 0) ++early;
    }
    assert.ok(compared.length > 60, `run-ahead ${n}: ${compared.length} retraces compared`);
    if (n > 0) assert.ok(early >= 10, `only ${early} frames were shown before the machine showed them`);
  }
});

for (const [query, message] of [
  ['run-ahead=9', /^m13paint: the run-ahead '9' is not a number from 0 to 4/],
  ['run-ahead=x', /^m13paint: the run-ahead 'x' is not a number from 0 to 4/],
  ['run-ahead=', /^m13paint: the run-ahead '' is not a number from 0 to 4/],
  ['speed=65', /^m13paint: the replay speed '65' is not a number from 1 to 64/],
  // Every byte shown: a NUL neither ends the message nor goes unseen.
  ['speed=%00', /^m13paint: the replay speed '\\x00' is not a number from 1 to 64$/],
  ['clock=1%0A2', /^m13paint: the clock '1\\x0A2' is not a time HH:MM:SS\.hh$/],
]) {
  test(`?${query} is refused with a message, and nothing runs`, Timeout, async () => {
    const page = await site.page(query.startsWith('clock') ? `?${query}` : `?clock=${Clock}&${query}`);
    await waitState(page, 'error');
    assert.match(await page.textContent('#message-text'), message);
    assert.equal(await retraces(page), 0);
    assert.equal(colours(await canvasPixels(page)).size, 1, 'the canvas is black');
    await page.close();
  });
}

// ---- Time ----

test('an idle program and a hidden tab stop the clock; shown again, it resyncs', Timeout, async () => {
  const page = await started();
  await waitSettled(page);
  // Nothing changes and nothing is held: no retrace runs until input comes.
  await page.waitForFunction(() => window.m13page.idle, null, { timeout: 10000 });
  const idle = await retraces(page);
  await page.waitForTimeout(500);
  assert.equal(await retraces(page), idle, 'an idle program runs no retraces');

  // Hidden mid-stroke: the button is let go, and no time passes.
  const p = await at(page, 150, 150);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  await page.waitForTimeout(200);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await page.waitForTimeout(100);
  const hidden = await retraces(page);
  await page.waitForTimeout(700);
  assert.ok((await retraces(page)) - hidden <= 1, 'a hidden tab runs no retraces');
  await setHidden(false);
  await page.waitForTimeout(400);
  const shown = await retraces(page);
  // Resynced: the 0.7 s hidden are not raced through afterwards.
  assert.ok(shown - hidden < 40, `shown again, ${shown - hidden} retraces in 0.4 s`);
  await page.mouse.up();
  const session = await offeredSession(page);
  assert.match(session, /release left/, 'the held button was let go when the tab was hidden');
  await page.close();
});
