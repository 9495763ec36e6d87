// SPDX-License-Identifier: MIT
// The relay of live drawings on 127.0.0.1, with small bounds: what a room
// keeps and passes on, what it refuses and the words it says then, a slow
// viewer, a drawer away and back, and a bounded load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Limits, Part, Whole, WebSocket, startRelay } from '../../tools/relay/relay.mjs';

const Token = 'drawer-token-0123456789';
const Small = { ...Limits, roomMessages: 5, roomBytes: 4096, messageBytes: 2048, viewersPerRoom: 3,
                viewerBacklogBytes: 64 << 10, drawerAwayMs: 300 };

// A client of `url` + `path` that keeps what it is sent: binary messages,
// words ({ kind, word }), and how it was closed.
function client(url, path) {
  const socket = new WebSocket(url + path);
  const seen = { socket, messages: [], words: [], closed: null };
  socket.on('message', (data, binary) => (binary ? seen.messages.push(Buffer.from(data)) : seen.words.push(JSON.parse(data))));
  socket.on('close', (code) => { seen.closed = code; });
  socket.on('error', () => {});
  seen.open = new Promise((done) => { socket.on('open', done); socket.on('close', done); });
  return seen;
}
async function until(what, check, timeout = 10000) {
  const end = Date.now() + timeout;
  while (!check()) {
    if (Date.now() > end) throw new Error('never: ' + what);
    await new Promise((done) => setTimeout(done, 10));
  }
}
const message = (kind, n, size = 8) => Buffer.concat([Buffer.from([kind]), Buffer.alloc(size, n)]);
const room = (n) => 'room-' + String(n).padStart(12, '0');

test('a room keeps what came since the last whole message, for every viewer, in order', async () => {
  const { close, url } = await startRelay(0, '127.0.0.1', Small);
  try {
    const drawer = client(url, room(1) + '?as=drawer&token=' + Token);
    await drawer.open;
    drawer.socket.send(message(Part, 0));  // nothing whole yet: dropped
    await until('the word for a part first', () => drawer.words.some((w) => w.kind === 'full'));
    const early = client(url, room(1) + '?as=viewer');
    await early.open;
    drawer.socket.send(message(Whole, 1));
    drawer.socket.send(message(Part, 2));
    drawer.socket.send(message(Whole, 3));
    drawer.socket.send(message(Part, 4));
    await until('the early viewer has all', () => early.messages.length === 4);
    assert.deepEqual(early.messages.map((m) => m[1]), [1, 2, 3, 4]);
    const late = client(url, room(1) + '?as=viewer');
    await until('the late viewer has what is kept', () => late.messages.length === 2);
    assert.deepEqual(late.messages.map((m) => m[1]), [3, 4]);
    // Past the room's count of messages: dropped with a word, never passed on.
    for (let n = 5; n < 9; ++n) drawer.socket.send(message(Part, n));
    await until('the room is full', () => drawer.words.filter((w) => w.kind === 'full').length === 2);
    drawer.socket.send(message(Whole, 9));
    await until('a whole one empties it', () => late.messages.length === 6);
    assert.deepEqual(late.messages.map((m) => m[1]), [3, 4, 5, 6, 7, 9]);
    drawer.socket.send('end');
    await until('the viewers are told', () => early.closed === 4000 && late.closed === 4000);
    assert.ok(late.words.some((w) => w.kind === 'ended' && /stopped/.test(w.word)));
    const after = client(url, room(1) + '?as=viewer');
    await until('the room is gone', () => after.closed === 4404);
    assert.match(after.words[0].word, /no drawing is live/);
  } finally {
    await close();
  }
});

test('what the relay refuses, each with its word', async () => {
  const { close, url } = await startRelay(0, '127.0.0.1', Small);
  try {
    const drawer = client(url, room(2) + '?as=drawer&token=' + Token);
    await drawer.open;
    drawer.socket.send(message(Whole, 1));
    const cases = [
      ['a viewer of no room', room(3) + '?as=viewer', null, 4404],
      ['a short room name', 'short?as=viewer', null, 4400],
      ['a drawer without a token', room(2) + '?as=drawer', null, 4400],
      ['another drawer', room(2) + '?as=drawer&token=another-token-0123456789', null, 4403],
      ['a viewer that sends', room(2) + '?as=viewer', (c) => c.socket.send('hello'), 4405],
      ['a message over the bound', room(2) + '?as=drawer&token=' + Token, (c) => c.socket.send(message(Part, 0, 4096)), 1009],
    ];
    for (const [what, path, act, code] of cases) {
      const c = client(url, path);
      await c.open;
      if (act && c.socket.readyState === WebSocket.OPEN) act(c);
      await until(what + ' is closed', () => c.closed !== null);
      assert.equal(c.closed, code, what);
    }
    // A room's viewers are bounded too.
    const viewers = [1, 2, 3].map(() => client(url, room(2) + '?as=viewer'));
    await Promise.all(viewers.map((v) => v.open));
    const fourth = client(url, room(2) + '?as=viewer');
    await until('the fourth is refused', () => fourth.closed === 4429);
    assert.match(fourth.words[0].word, /too many/);
  } finally {
    await close();
  }
});

test('a drawer away is waited for, its viewers told; back, it goes on; gone too long, the room ends', async () => {
  const { close, url } = await startRelay(0, '127.0.0.1', Small);
  try {
    let drawer = client(url, room(4) + '?as=drawer&token=' + Token);
    await drawer.open;
    drawer.socket.send(message(Whole, 1));
    const viewer = client(url, room(4) + '?as=viewer');
    await until('the viewer has it', () => viewer.messages.length === 1);
    drawer.socket.terminate();
    await until('away', () => viewer.words.some((w) => w.kind === 'away'));
    drawer = client(url, room(4) + '?as=drawer&token=' + Token);
    await until('back', () => viewer.words.some((w) => w.kind === 'back'));
    drawer.socket.send(message(Part, 2));
    await until('it goes on', () => viewer.messages.length === 2);
    drawer.socket.terminate();
    await until('the room ends', () => viewer.closed === 4001, 5000);
  } finally {
    await close();
  }
});

test('a viewer that reads nothing is dropped; the drawer and the other viewers go on at once', async () => {
  const { close, url, relay } = await startRelay(0, '127.0.0.1', { ...Small, roomMessages: 2000, roomBytes: 64 << 20, messageBytes: 64 << 10,
                                                                      viewerBacklogBytes: 1 << 20 });
  try {
    const drawer = client(url, room(5) + '?as=drawer&token=' + Token);
    await drawer.open;
    drawer.socket.send(message(Whole, 0));
    const slow = client(url, room(5) + '?as=viewer'), quick = client(url, room(5) + '?as=viewer');
    await Promise.all([slow.open, quick.open]);
    slow.socket.pause();  // reads nothing from now on
    // Far more than the slow one's backlog and its socket's buffers.
    // Far more than the slow one's backlog and its socket's buffers, at a
    // pace a reader keeps up with.
    for (let n = 1; n <= 1200; ++n) {
      drawer.socket.send(message(Part, n & 255, 20000));
      if (n % 5 === 0) await new Promise((done) => setTimeout(done, 5));
    }
    await until('the quick one has everything', () => quick.messages.length === 1201, 30000);
    await until('the slow one is dropped', () => relay.rooms.get(room(5)).viewers.size === 1, 20000);
    assert.equal(quick.closed, null);
  } finally {
    await close();
  }
});

test('load: 100 viewers of one drawer each get its 200 messages in order, on loopback', async () => {
  const { close, url } = await startRelay(0, '127.0.0.1', { ...Limits, drawerAwayMs: 1000 });
  try {
    const drawer = client(url, room(6) + '?as=drawer&token=' + Token);
    await drawer.open;
    drawer.socket.send(message(Whole, 0, 200));
    const viewers = Array.from({ length: 100 }, () => client(url, room(6) + '?as=viewer'));
    await Promise.all(viewers.map((v) => v.open));
    for (let n = 1; n < 200; ++n) {
      drawer.socket.send(message(Part, n, 40));
      if (n % 20 === 0) await new Promise((done) => setTimeout(done, 5));
    }
    await until('every viewer has all', () => viewers.every((v) => v.messages.length === 200), 60000);
    for (const v of viewers) assert.deepEqual(v.messages.map((m) => m[1]), Array.from({ length: 200 }, (_, n) => n));
  } finally {
    await close();
  }
});
