// SPDX-License-Identifier: MIT
// The page around the program: it sizes the canvas, turns the browser's
// events into the host's, paces the host's waits, and offers what the host
// hands it (pictures, sessions). The program and its machine run in
// m13paint.wasm; this script only serves them.
'use strict';

(function () {
  const FrameWidth = 320, FrameHeight = 200, AspectHeight = 240;
  const MaxReplayBytes = 16 * 1024 * 1024;  // as the native program reads at most

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);

  // ---- What tests and people's scripts can read ----
  const status = {
    retraces: 0,       // retrace starts of the running program
    snapshots: 0,      // snapshots of the machine its undo keeps
    restores: 0,       // undos and redos done
    idle: false,       // the program waits for input, with no timer running
    firstFrameMs: -1,  // page time when the first picture was shown
    replayCheck: -1,   // the frame check at the end of a replay
    lastOffer: null,   // { kind, bytes } of the last picture or session offered
    sessionText() { return current ? new TextDecoder().decode(current.sessionBytes()) : ''; },
  };
  window.m13page = status;

  function setState(state) { canvas.dataset.state = state; }

  // ---- The canvas: whole-pixel scale, centred, 4:3 on request ----
  let aspect = params.get('aspect') === '1';
  function layout() {
    const stage = $('stage');
    const height = aspect ? AspectHeight : FrameHeight;
    const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth / FrameWidth, stage.clientHeight / height)));
    canvas.style.width = FrameWidth * scale + 'px';
    canvas.style.height = height * scale + 'px';
    $('aspect').setAttribute('aria-pressed', String(aspect));
  }
  window.addEventListener('resize', layout);
  layout();

  function blank() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, FrameWidth, FrameHeight);
  }
  blank();

  // ---- Messages ----
  function message(text, { report = '', restart = false, session = false, dismiss = false } = {}) {
    $('message-text').textContent = text;
    $('message-report').textContent = report;
    $('message-report').hidden = !report;
    $('restart').hidden = !restart;
    $('ended-session').hidden = !session;
    $('dismiss').hidden = !dismiss;
    $('message').hidden = false;
  }
  function hideMessage() { $('message').hidden = true; }

  function download(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
  let pictures = 0;
  function offer(kind, bytes) {
    status.lastOffer = { kind, bytes };
    if (kind === 'png') {
      download('m13paint-' + String(++pictures).padStart(3, '0') + '.png', bytes, 'image/png');
    } else {
      download('m13paint-session.m13s', bytes, 'text/plain');
    }
  }

  // ---- One run of the program: a fresh instance each time ----
  let current = null;
  let wasmModule = null;  // compiled once, while it downloads; each run instantiates it

  class Run {
    constructor(options) {
      this.options = options;
      this.events = [];
      this.wake = null;       // resolves a wait cut short by input or by showing the tab
      this.over = false;
      this.endedSession = null;
      this.module = null;     // the program's module, once it is ready
    }

    // The host's side of the page (see web_host.cpp).
    option(which) { const v = this.options[which]; return v === undefined ? null : v; }

    wait(due, idle) {
      return new Promise((resolve) => {
        let late = 0;
        const go = () => {
          if (document.hidden) {
            // No timer runs for a hidden tab: the clock stands still until it is shown.
            this.wake = () => { this.wake = null; late = 1; go(); };
            return;
          }
          if (idle && this.events.length === 0) {
            idle = 0;
            status.idle = true;
            this.wake = () => { this.wake = null; status.idle = false; late = 1; go(); };
            return;
          }
          const delay = due - performance.now();
          if (delay > 1) {
            setTimeout(go, delay);
            due = 0;
          } else {
            yieldNow(() => resolve(late));
          }
        };
        go();
      });
    }

    push(kind, ints = [0, 0, 0, 0], x = 0, y = 0, name = '') {
      if (this.over) return;
      const last = this.events[this.events.length - 1];
      if (kind === 1 && last && last.kind === 1) {
        last.x = x; last.y = y;  // moves between two retraces: only where it ended counts
      } else if (this.events.length < 4096) {
        this.events.push({ kind, ints, x, y, name });
      }
      if (this.wake) this.wake();
    }
    takeEvent() { return this.events.shift() || null; }

    show(rgba) {
      if (!rgba) { blank(); return; }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                         FrameWidth, FrameHeight), 0, 0);
      if (status.firstFrameMs < 0) status.firstFrameMs = performance.now();
    }
    retrace(n, snapshots, restores) {
      status.retraces = n;
      status.snapshots = snapshots;
      status.restores = restores;
    }
    replayDone(check) {
      status.replayCheck = check;
      canvas.dataset.replayCheck = check.toString(16).padStart(8, '0');
      setState('replay-done');
    }
    notice(text) { message(text, { dismiss: true }); }
    refuse(text) {
      this.over = true;
      blank();
      setState('error');
      message(text, { restart: true });
    }
    offer(kind, bytes) { offer(kind, bytes); }
    ended(code, session, report) {
      this.over = true;
      this.endedSession = session;
      blank();
      setState('ended');
      message('m13paint has ended' + (code ? ' (exit status ' + code + ').' : '.'),
              { report, restart: true, session: true });
    }

    sessionBytes() { return this.endedSession || new Uint8Array(0); }

    // Whether the key makes a keystroke in the machine, asked while the
    // handler runs. The host is then waiting in a yield: the module's
    // export is called directly (see web_host.cpp), the code passed in its
    // buffer of 32 bytes.
    makesKeystroke(code, mods) {
      const m = this.module;
      if (!m || !m._m13paint_key_makes_keystroke) return false;
      const bytes = new TextEncoder().encode(code);
      if (bytes.length >= 32) return false;
      const at = m._m13paint_asked_code();
      m.HEAPU8.set(bytes, at);
      m.HEAPU8[at + bytes.length] = 0;
      return m._m13paint_key_makes_keystroke(mods) !== 0;
    }
  }

  // A yield to the browser that costs microseconds, not a timer's clamp.
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => { const f = yielded.shift(); if (f) f(); };
  function yieldNow(f) { yielded.push(f); channel.port2.postMessage(0); }

  function startRun(options) {
    hideMessage();
    blank();
    status.retraces = status.snapshots = status.restores = 0;
    status.replayCheck = -1;
    delete canvas.dataset.replayCheck;
    const run = new Run(options);
    current = run;
    setState('running');
    createM13paint({
      page: run,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule),
                                                           (error) => run.refuse('m13paint could not start: ' + error));
        return {};
      },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    }).then((module) => { run.module = module; }).catch((error) => run.refuse('m13paint could not start: ' + error));
  }

  function timeOfDay() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()) + '.' +
           two(Math.floor(d.getMilliseconds() / 10));
  }

  function baseOptions() {
    const options = { clock: params.get('clock') || timeOfDay() };
    if (params.get('speed') !== null) options.speed = params.get('speed');
    if (params.get('run-ahead') !== null) options['run-ahead'] = params.get('run-ahead');
    return options;
  }

  // A user's words as a message shows them: every byte outside printable
  // ASCII as \xHH, as the native program shows them, so that none is lost
  // or taken for the end of the text.
  const MaxShownPath = 4096;
  function shown(text, max = MaxShownPath) {
    const bytes = new TextEncoder().encode(text);
    let out = '';
    for (let i = 0; i < bytes.length && i < max; ++i) {
      const c = bytes[i];
      out += c >= 0x20 && c < 0x7f ? String.fromCharCode(c) : '\\x' + c.toString(16).toUpperCase().padStart(2, '0');
    }
    return bytes.length > max ? out + '...' : out;
  }

  // The replay named in the address: a file beside the page, gzipped or not.
  async function fetchReplay(file) {
    const url = new URL(file, location.href);
    if (url.origin !== location.origin) {
      throw new Error('it is not on this page\'s server');
    }
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new Error('it could not be fetched');
    }
    if (!response.ok) {
      throw new Error('the server answered ' + response.status + (response.statusText ? ' ' + response.statusText : ''));
    }
    return readRecording(response.body);
  }

  const TooLarge = 'it is larger than ' + MaxReplayBytes + ' bytes';
  // Deflate never grows data by more than a few bytes in 64 KiB: a gzip
  // file much longer than the limit cannot hold a recording within it.
  const MaxStoredBytes = MaxReplayBytes + (1 << 20);

  // A recording's bytes from `stream` (a file, a download), decompressed
  // when it is gzip, read only up to the limit: a larger one is refused as
  // soon as it is, never read whole.
  async function readRecording(stream) {
    const reader = stream.getReader();
    const first = await reader.read().catch(() => { throw new Error('it could not be read'); });
    let head = first.done ? new Uint8Array(0) : first.value;
    if (head.length < 2 && !first.done) {
      // Too short to tell gzip by: one more piece.
      const more = await reader.read();
      if (!more.done) head = concat([head, more.value], head.length + more.value.length);
    }
    const gzip = head.length >= 2 && head[0] === 0x1f && head[1] === 0x8b;
    // The bytes as they come, the first piece again in front.
    let size = 0;
    const raw = new ReadableStream({
      start(controller) { size = head.length; if (head.length) controller.enqueue(head); if (first.done) controller.close(); },
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) { controller.close(); return; }
        size += value.length;
        if (size > (gzip ? MaxStoredBytes : MaxReplayBytes)) {
          reader.cancel();
          controller.error(new Error(TooLarge));
          return;
        }
        controller.enqueue(value);
      },
      cancel() { reader.cancel(); },
    });
    if (size > (gzip ? MaxStoredBytes : MaxReplayBytes)) throw new Error(TooLarge);
    if (!gzip) return collect(raw, MaxReplayBytes, (error) => error);
    return collect(raw.pipeThrough(new DecompressionStream('gzip')), MaxReplayBytes, (error) =>
      error.message === TooLarge ? error : new Error('it is damaged: not a whole gzip file'));
  }

  // Every piece of `stream` in one array, refused past `limit` bytes;
  // `why` turns a failure of the stream into the message shown.
  async function collect(stream, limit, why) {
    const reader = stream.getReader();
    const chunks = [];
    let size = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > limit) {
          reader.cancel().catch(() => {});
          throw new Error(TooLarge);
        }
        chunks.push(value);
      }
    } catch (error) {
      throw error.message === TooLarge ? error : why(error);
    }
    return concat(chunks, size);
  }

  function concat(chunks, size) {
    const out = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }

  async function boot() {
    const replay = params.get('replay');
    const wasm = fetch('m13paint.wasm').then((r) => {
      if (!r.ok) throw new Error('m13paint.wasm: the server answered ' + r.status);
      // Compiled as it comes, where the server says what it is.
      return WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r) : r.arrayBuffer().then(WebAssembly.compile);
    });
    const options = baseOptions();
    try {
      wasmModule = await wasm;
    } catch (error) {
      setState('error');
      message('m13paint could not be loaded: ' + error.message);
      return;
    }
    if (replay !== null) {
      try {
        options['replay'] = await fetchReplay(replay);
        options['replay-name'] = replay;
      } catch (error) {
        setState('error');
        message('m13paint: cannot replay ' + shown(replay) + ': ' + error.message, { restart: true });
        return;
      }
    }
    startRun(options);
  }

  // ---- The browser's events, as the host's ----
  function framePosition(event) {
    const rect = canvas.getBoundingClientRect();
    return [(event.clientX - rect.left) * FrameWidth / rect.width,
            (event.clientY - rect.top) * FrameHeight / rect.height];
  }
  function send(kind, ints, x, y, name) { if (current) current.push(kind, ints, x, y, name); }

  const MouseButtons = { 0: 0, 2: 1, 1: 2 };  // the page's numbering to left, right, middle
  canvas.addEventListener('mousedown', (event) => {
    event.preventDefault();
    const [x, y] = framePosition(event);
    send(1, undefined, x, y);
    if (event.button in MouseButtons) send(2, [MouseButtons[event.button], 1, 0, 0]);
  });
  window.addEventListener('mouseup', (event) => {
    if (event.button in MouseButtons) send(2, [MouseButtons[event.button], 0, 0, 0]);
  });
  window.addEventListener('mousemove', (event) => {
    const [x, y] = framePosition(event);
    send(1, undefined, x, y);
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());

  function touches(kind) {
    return (event) => {
      event.preventDefault();
      for (const t of event.changedTouches) {
        const [x, y] = framePosition(t);
        send(kind, [t.identifier, 0, 0, 0], x, y);
      }
    };
  }
  canvas.addEventListener('touchstart', touches(3), { passive: false });
  canvas.addEventListener('touchmove', touches(4), { passive: false });
  canvas.addEventListener('touchend', touches(5), { passive: false });
  canvas.addEventListener('touchcancel', (event) => { event.preventDefault(); send(6); }, { passive: false });

  // Keys go to the machine by their place on the keyboard (event.code) with
  // the modifier flags of its own keyboard; it finds them in its table.
  const ModShift = 1, ModCtrl = 2, ModAlt = 4, ModCaps = 8, ModNum = 16;
  function modifiers(event) {
    const on = (name) => event.getModifierState && event.getModifierState(name);
    return (event.shiftKey ? ModShift : 0) | (event.ctrlKey ? ModCtrl : 0) | (event.altKey ? ModAlt : 0) |
           (on('CapsLock') ? ModCaps : 0) | (on('NumLock') ? ModNum : 0);
  }
  function keyDown(code, mods) { send(7, [mods, 0, 0, 0], 0, 0, code); }
  function keyUp(code, mods) { send(8, [mods, 0, 0, 0], 0, 0, code); }
  window.addEventListener('keydown', (event) => {
    // Undo and redo are the page's, as in the desktop window's: never the program's keys.
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.code === 'KeyZ' || event.code === 'KeyY')) {
      event.preventDefault();
      if (!event.repeat) send(event.code === 'KeyZ' && !event.shiftKey ? 12 : 13);
      return;
    }
    // F11 and F12 stay the browser's, but F12 without Ctrl or Alt saves
    // the picture; the system's keys (Meta) stay the system's.
    if (event.code === 'F11' || event.code === 'F12' || event.metaKey) {
      if (event.code === 'F12' && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        send(10);
      }
      return;
    }
    if (!current || current.over) return;
    const mods = modifiers(event);
    // Only what the machine takes is kept from the browser; Shift, Ctrl and
    // Alt on their own still reach the machine (they take a key's repeat over).
    if (current.makesKeystroke(event.code, mods)) event.preventDefault();
    // The machine's own typematic repeats a held key, at the PC's pace.
    if (!event.repeat) keyDown(event.code, mods);
  });
  window.addEventListener('keyup', (event) => keyUp(event.code, modifiers(event)));
  window.addEventListener('blur', () => send(9));
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) send(9);
    if (current && current.wake) current.wake();
  });

  // ---- The bar: keys for devices without a keyboard, and the page's own ----
  for (const button of document.querySelectorAll('#bar button[data-key]')) {
    const code = button.dataset.key;
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      try {
        button.setPointerCapture(event.pointerId);  // the release comes here wherever it happens
      } catch (error) { /* a pointer the page does not know */ }
      keyDown(code, 0);
    });
    const up = () => keyUp(code, 0);
    button.addEventListener('pointerup', up);
    button.addEventListener('pointercancel', up);
  }
  $('aspect').addEventListener('click', () => { aspect = !aspect; layout(); });
  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  });
  document.addEventListener('fullscreenchange', layout);
  $('save').addEventListener('click', () => send(10));
  $('undo').addEventListener('click', () => send(12));
  $('redo').addEventListener('click', () => send(13));
  $('session').addEventListener('click', () => {
    if (current && current.over) offer('session', current.sessionBytes());
    else send(11);
  });
  $('ended-session').addEventListener('click', () => {
    if (current) offer('session', current.sessionBytes());
  });
  $('restart').addEventListener('click', () => {
    if (wasmModule) startRun(baseOptions());
    else location.reload();
  });
  $('dismiss').addEventListener('click', hideMessage);

  boot();
})();
