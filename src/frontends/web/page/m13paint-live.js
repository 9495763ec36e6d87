// SPDX-License-Identifier: MIT
// A drawing live: the drawer's page sends its session's input as it is
// made, through a relay on the page's own server, to every page that opens
// its link; those replay it as it comes, to the byte. Loaded by the page
// only when asked (Go live, or a live link opened), which hands it what it
// needs of itself (`page`).
//
// The link is #live=ROOM.KEY: the key (AES-GCM, 128 bits) stays in the
// fragment, which no server sees; the relay passes on what it cannot read.
// Each message is the recording's text from an offset to its end, in the
// compact form, sealed: a whole one (from 0) when the drawer connects, when
// its run changes, when the relay's room is full and every so often; a part
// a few times a second with what changed. Applied by its offset, a message
// had twice changes nothing, and a viewer that lost its place takes the
// whole one again: nothing is lost or doubled. docs/live.md describes every
// byte of it, as the window's --live sends it too.
'use strict';

window.m13paintLive = function (page) {
  const $ = (id) => document.getElementById(id);
  const Part = 0, Whole = 1;
  const BatchMs = 333;          // the drawer sends what changed this often: 3 a second, under 200 bytes for a viewer
  const WholeEvery = 600;       // parts between two whole messages: the room keeps no more than that
  const MaxSendBacklog = 1 << 20;  // unsent to the relay before the drawer waits to send more
  const MaxText = 16 * 1024 * 1024;  // as the page replays at most
  const MaxAwayMs = 120000;     // a viewer waits this long for a relay or a drawer that went away
  const Version = 1, Compact = 1, Deflated = 2;  // the sealed text's first byte: the version, over its flags
  const Name = /^[A-Za-z0-9_-]{16,64}$/;

  const relayUrl = () => (location.protocol === 'https:' ? 'wss:' : 'ws:') + '//' + location.host + '/live/';
  const random = (n) => page.toBase64url(crypto.getRandomValues(new Uint8Array(n)));
  function statusLine(text) {
    $('live-status').textContent = text;
    $('live-status').hidden = !text;
  }
  async function importKey(text) {
    let raw;
    try {
      raw = page.fromBase64url(text);
    } catch (error) {
      raw = null;
    }
    if (!raw || raw.length !== 16) throw new Error(page.say('its key is not one'));
    return crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['encrypt', 'decrypt']);
  }

  // ---- What a message holds ----
  // Sealed: a byte of the version (its high four bits) and flags, the
  // offset and the retrace start the drawer stands at (varints, as the
  // compact form writes them), then the text from the offset (compact when
  // it can be, deflated in a whole message).
  async function seal(key, kind, iv, from, runsTo, bytes) {
    const small = bytes.length > 0 ? page.compact(bytes) : null;
    let body = small || bytes, flags = small ? Compact : 0;
    if (kind === Whole) {
      body = await page.squeeze(body, 'deflate');
      flags |= Deflated;
    }
    const head = [Version << 4 | flags];
    for (let v of [from, runsTo]) {
      for (; v >= 0x80; v = Math.floor(v / 0x80)) head.push(v % 0x80 | 0x80);
      head.push(v);
    }
    const plain = new Uint8Array(head.length + body.length);
    plain.set(head);
    plain.set(body, head.length);
    return new Uint8Array(await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: Uint8Array.of(kind) }, key, plain));
  }
  async function unseal(key, kind, iv, sealed) {
    let plain;
    try {
      plain = new Uint8Array(await crypto.subtle.decrypt({ name: 'AES-GCM', iv, additionalData: Uint8Array.of(kind) }, key, sealed));
    } catch (error) {
      throw Object.assign(new Error(page.say('it does not open with the link\'s key')), { sealedWrong: true });
    }
    if (plain.length < 3 || plain[0] >> 4 !== Version) throw new Error(page.say('it is of another version of the page ({0})', plain[0] >> 4));
    let at = 1;
    const varint = () => {
      let v = 0, scale = 1, b;
      do {
        if (at >= plain.length || scale > 2 ** 35) throw new Error(page.say('it is cut short'));
        b = plain[at++];
        v += (b & 0x7f) * scale;
        scale *= 0x80;
      } while (b & 0x80);
      return v;
    };
    const from = varint(), runsTo = varint();
    let body = plain.subarray(at);
    if (plain[0] & Deflated) body = await page.squeeze(body, 'inflate', MaxText);
    if (plain[0] & Compact) body = page.expand(body);
    return { from, runsTo, text: body };
  }

  // ---- The drawer ----
  let drawer = null;

  async function goLive() {
    const keyText = random(16);
    const d = {
      room: random(16), token: random(16), key: await importKey(keyText), socket: null, ready: false, busy: false,
      needWhole: true, parts: 0, run: null, runsTo: 0, sentOver: false, retry: 0, prefix: null, counter: 0, stopped: false,
    };
    d.link = location.href.replace(/[?#].*$/, '') + '#live=' + d.room + '.' + keyText;
    drawer = d;
    page.status.liveLink = d.link;
    d.timer = setInterval(() => tick(d), BatchMs);
    connect(d);
    $('live').textContent = page.say('Stop live');
    $('live').setAttribute('aria-pressed', 'true');
    const field = $('share-link');
    field.value = d.link;
    let copied = false;
    try {
      await navigator.clipboard.writeText(d.link);
      copied = true;
    } catch (error) { /* no clipboard here: the link is on the page */ }
    page.message(copied ? page.say('Live, and the link is copied: whoever opens it watches you draw as you draw. The key is in the link alone; the relay passes on what it cannot read.')
                        : page.say('Live: whoever opens it watches you draw as you draw. The key is in the link alone; the relay passes on what it cannot read.'),
                 { dismiss: true, link: true });
    field.select();
  }

  function connect(d) {
    const socket = new WebSocket(relayUrl() + d.room + '?as=drawer&token=' + d.token);
    socket.binaryType = 'arraybuffer';
    d.socket = socket;
    d.ready = false;
    socket.onopen = () => {
      if (d.socket !== socket) return;
      d.ready = true;
      d.retry = 0;
      d.needWhole = true;
      // A new run of numbers for the message's nonces, never one used before with this key.
      d.prefix = crypto.getRandomValues(new Uint8Array(8));
      d.counter = 0;
      statusLine(page.say('Live'));
      tick(d);
    };
    socket.onmessage = (event) => {
      if (typeof event.data !== 'string') return;
      let word = null;
      try { word = JSON.parse(event.data); } catch (error) { /* not a word */ }
      if (word && word.kind === 'full') d.needWhole = true;
    };
    socket.onerror = () => {};
    socket.onclose = () => {
      if (d.socket !== socket || d.stopped) return;
      d.ready = false;
      // The drawing goes on here whatever the relay does; it is sent again whole once the relay is back.
      statusLine(page.say('Live: the relay does not answer; trying again'));
      setTimeout(() => { if (!d.stopped) connect(d); }, Math.min(5000, 250 * 2 ** d.retry++));
    };
  }

  // What changed since the last message, sent; the whole text when it must be.
  function tick(d) {
    if (!d.ready || d.busy || d.stopped || d.socket.bufferedAmount > MaxSendBacklog) return;
    const run = page.current();
    const whole = d.needWhole || d.parts >= WholeEvery || run !== d.run;
    const took = page.take(whole);
    if (!took) return;
    let kind = Part;
    if (whole || (took.over && !d.sentOver)) kind = Whole;
    else if (took.over || (took.low === took.size && took.runsTo <= d.runsTo)) return;
    if (took.size > MaxText) return;
    const counter = d.counter++;
    const iv = new Uint8Array(12);
    iv.set(d.prefix);
    new DataView(iv.buffer).setUint32(8, counter);
    const head = kind === Whole ? concat([Uint8Array.of(Whole), iv]) : concat([Uint8Array.of(Part), iv.subarray(8)]);
    const socket = d.socket;
    d.busy = true;
    seal(d.key, kind, iv, kind === Whole ? 0 : took.low, took.runsTo, took.bytes).then((sealed) => {
      if (socket !== d.socket || socket.readyState !== WebSocket.OPEN) return;
      socket.send(concat([head, sealed]));
      ++page.status.liveSent;
      d.run = took.run;
      d.runsTo = took.runsTo;
      d.sentOver = took.over;
      if (kind === Whole) {
        d.needWhole = false;
        d.parts = 0;
      } else {
        ++d.parts;
      }
    }, (error) => {
      console.warn('m13paint: a live message could not be sealed: ' + error.message);
      d.needWhole = true;
    }).finally(() => { d.busy = false; });
  }
  const concat = (pieces) => page.concat(pieces, pieces.reduce((n, p) => n + p.length, 0));

  function stopLive() {
    const d = drawer;
    if (!d) return;
    drawer = null;
    d.stopped = true;
    clearInterval(d.timer);
    if (d.socket.readyState === WebSocket.OPEN) d.socket.send('end');
    d.socket.close();
    statusLine('');
    page.status.liveLink = null;
    $('live').textContent = page.say('Go live');
    $('live').setAttribute('aria-pressed', 'false');
  }
  // Closing the page ends it as stopping does.
  window.addEventListener('pagehide', () => { if (drawer) stopLive(); });

  // ---- The viewer ----
  let viewer = null;

  // The text as the drawer has sent it, growing in place.
  class Mirror {
    constructor() { this.bytes = new Uint8Array(1 << 16); this.length = 0; }
    put(from, text) {
      const size = from + text.length;
      if (size > this.bytes.length) {
        const grown = new Uint8Array(Math.max(size, this.bytes.length * 2));
        grown.set(this.bytes.subarray(0, this.length));
        this.bytes = grown;
      }
      this.bytes.set(text, from);
      this.length = size;
    }
    // Whether `text` put at `from` leaves the first `upTo` bytes as they are.
    keeps(from, text, upTo) {
      if (from >= upTo) return true;
      if (from + text.length < upTo) return false;
      for (let i = from; i < upTo; ++i) if (this.bytes[i] !== text[i - from]) return false;
      return true;
    }
    view() { return this.bytes.subarray(0, this.length); }
  }

  async function watch(fragment) {
    const dot = fragment.indexOf('.');
    const room = fragment.slice(0, Math.max(dot, 0));
    let key;
    try {
      if (!Name.test(room)) throw new Error(page.say('its room is not one'));
      key = await importKey(fragment.slice(dot + 1));
    } catch (error) {
      fail(page.say('the link is damaged: {0}', error.message));
      return;
    }
    viewer = { room, key, mirror: new Mirror(), fed: 0, runsTo: 0, run: null, prefix: null, seenWhole: false,
               socket: null, chain: Promise.resolve(), awaySince: 0, retry: 0, done: false };
    page.status.watching = true;
    $('live').hidden = true;
    $('keep-copy').hidden = false;
    page.setState('loading');
    statusLine(page.say('Watching: waiting for the drawing'));
    connectViewer(viewer);
  }

  // The one line that says why this page no longer watches.
  function fail(why) {
    const v = viewer;
    if (v) {
      v.done = true;
      if (v.socket) v.socket.close();
    }
    statusLine('');
    page.status.liveEnded = why;
    const running = page.current() && !page.current().over;
    if (!running) page.setState('error');
    page.message(running ? page.say('m13paint: {0}. The drawing so far stays here: keep a copy to go on with it.', why)
                         : page.say('m13paint: {0}.', why),
                 { dismiss: running, restart: !running });
  }

  function connectViewer(v) {
    const socket = new WebSocket(relayUrl() + v.room + '?as=viewer');
    socket.binaryType = 'arraybuffer';
    v.socket = socket;
    socket.onopen = () => { v.retry = 0; };
    socket.onmessage = (event) => {
      if (v.socket !== socket || v.done) return;
      if (typeof event.data === 'string') {
        let word = null;
        try { word = JSON.parse(event.data); } catch (error) { /* not a word */ }
        if (!word) return;
        if (word.kind === 'away') statusLine(page.say('Watching: the drawer is away; waiting for it'));
        else if (word.kind === 'back') statusLine(page.say('Watching live'));
        return;
      }
      const data = new Uint8Array(event.data);
      v.chain = v.chain.then(() => receive(v, socket, data));
    };
    socket.onerror = () => {};
    socket.onclose = (event) => {
      if (v.socket !== socket || v.done) return;
      if (event.code === 4000 || event.code === 4001) {
        fail(event.code === 4000 ? page.say('the drawer stopped the live drawing')
                                 : page.say('the drawer has gone, and the live drawing with them'));
        return;
      }
      if (event.code === 4404 && !v.seenWhole) {
        fail(page.say('no drawing is live at this link: it has ended, or the link is wrong'));
        return;
      }
      if (event.code === 4429) {
        fail(page.say('the relay is full: too many watch this drawing'));
        return;
      }
      // The relay restarted or went away, or this page fell behind: once
      // back, it is caught up anew from the drawer's whole message.
      if (!v.awaySince) v.awaySince = Date.now();
      if (Date.now() - v.awaySince > MaxAwayMs) {
        fail(page.say('the live drawing is gone: neither the relay nor the drawer came back'));
        return;
      }
      statusLine(event.code === 4404 ? page.say('Watching: the relay has lost the room; waiting for the drawer to come back')
                                     : page.say('Watching: the relay does not answer; trying again'));
      setTimeout(() => { if (!v.done) connectViewer(v); }, Math.min(3000, 100 * 2 ** v.retry++));
    };
  }

  async function receive(v, socket, data) {
    if (v.socket !== socket || v.done) return;
    const kind = data[0];
    let iv, sealed;
    if (kind === Whole && data.length > 13) {
      iv = data.slice(1, 13);
      v.prefix = iv.slice(0, 8);
      sealed = data.subarray(13);
    } else if (kind === Part && data.length > 5 && v.prefix) {
      iv = new Uint8Array(12);
      iv.set(v.prefix);
      iv.set(data.subarray(1, 5), 8);
      sealed = data.subarray(5);
    } else {
      return damaged(v, socket, page.say('it is not a message of a live drawing'));
    }
    let message;
    try {
      message = await unseal(v.key, kind, iv, sealed);
    } catch (error) {
      if (error.sealedWrong && !v.seenWhole) {
        fail(page.say('cannot watch this live drawing: the link\'s key does not open it (a wrong key?)'));
        return;
      }
      return damaged(v, socket, error.message);
    }
    if (v.socket !== socket || v.done) return;
    const { from, runsTo, text } = message;
    if ((kind === Whole && from !== 0) || from > v.mirror.length) return damaged(v, socket, page.say('a part of it is missing'));
    if (from + text.length > MaxText) {
      fail(page.say('cannot watch this live drawing: it is larger than {0} bytes', MaxText));
      return;
    }
    if (kind === Whole) v.seenWhole = true;
    v.awaySince = 0;
    statusLine(page.say('Watching live'));
    const keeps = v.mirror.keeps(from, text, v.fed);
    v.mirror.put(from, text);
    const run = page.current();
    if (!v.run || v.run !== run || run.over || run.back || !keeps) {
      // New, or what was played changed (an undo, a new drawing): played
      // again from the start, unseen, then followed.
      ++page.status.liveReplays;
      v.fed = v.mirror.length;
      v.runsTo = runsTo;
      v.run = await page.watch(v.mirror.view().slice());
      v.run.feedLive(new Uint8Array(0), runsTo);
      return;
    }
    if (v.mirror.length > v.fed || runsTo > v.runsTo) {
      v.run.feedLive(v.mirror.view().slice(v.fed), runsTo);
      v.fed = v.mirror.length;
      v.runsTo = Math.max(v.runsTo, runsTo);
    }
  }

  // A message that cannot be read: said once, and the page takes the
  // drawing anew from the relay's whole message.
  function damaged(v, socket, why) {
    if (v.socket !== socket) return;
    ++page.status.liveDamaged;
    console.warn('m13paint: a damaged live message: ' + why + '; catching up anew');
    statusLine(page.say('Watching: a damaged message ({0}); catching up anew', why));
    socket.close();
  }

  // The followed run handed over (its picture differs from the drawer's,
  // or it was stopped): it is this page's own drawing from there.
  function handedOver(run) {
    const v = viewer;
    if (!v || v.run !== run || v.done) return;
    v.done = true;
    v.socket.close();
    statusLine('');
    page.status.liveEnded = 'handed over';
  }

  async function keepCopy() {
    try {
      const id = await page.keepCopy();
      if (id) page.message(page.say('A copy of this drawing as it stands is kept in this browser: it is among your drawings to go on with.'),
                           { dismiss: true });
    } catch (error) {
      page.message(page.say('m13paint: cannot keep a copy here: {0}', error.message), { dismiss: true });
    }
  }

  page.status.liveSent = 0;      // messages the drawer sent
  page.status.liveDamaged = 0;   // messages a viewer could not read
  page.status.liveReplays = 0;   // times a viewer played the drawing again from its start
  return {
    toggle() { return drawer ? stopLive() : goLive(); },
    watch,
    handedOver,
    keepCopy,
  };
};
