// SPDX-License-Identifier: MIT
// The page around the program: it sizes the canvas, turns the browser's
// events into the host's, paces the host's waits, and offers what the host
// hands it (pictures, sessions). The program and its machine run in
// m13paint.wasm; this script only serves them.
'use strict';

(function () {
  const FrameWidth = 320, FrameHeight = 200, AspectHeight = 240;
  // The kinds of event the host takes, as its EventKind numbers them (a
  // test holds the two lists together).
  const EventKind = Object.freeze({
    MouseMoved: 1, MouseButton: 2, TouchStarted: 3, TouchMoved: 4, TouchEnded: 5, TouchCancelled: 6, KeyDown: 7,
    KeyUp: 8, FocusLost: 9, SavePicture: 10, OfferSession: 11, UndoStep: 12, RedoStep: 13, StopReplay: 14,
    LiveMore: 15,
  });
  const ProgressAfterMs = 300;  // an unseen replay shows how far it has got once it lasts this long
  // The program's own limits for what it reads (script_reading.h), which it
  // applies itself; the page needs them before the program has loaded, so as
  // to read no more of a file than the program would take.
  const MaxRecordingBytes = 32 * 1024 * 1024;
  const MaxFileBytes = MaxRecordingBytes + 8 * 1024 * 1024;  // a picture's, the largest

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);

  // ---- The page's words, in English or in French ----
  // Every word the page shows goes through say(): the English as written
  // here, or its French from the table in m13paint-fr.js, loaded only where
  // the browser asks for French before English. `{0}`, `{1}` stand for what
  // say() is given besides.
  const asked = [...(navigator.languages || []), navigator.language, 'en'].find((tag) => /^(en|fr)\b/i.test(tag));
  let words = {};
  const say = (text, ...args) => (words[text] ?? text).replace(/\{(\d)\}/g, (_, i) => args[i]);
  const word = (text) => text;  // a word said later: its French is found as say()'s are
  // The words of index.html in the page's language: the text, title,
  // accessible name and content (the description) of each [data-word] element.
  function putWords() {
    const html = document.documentElement;
    html.lang = words === window.m13paintFrench ? 'fr' : 'en';
    for (const e of document.querySelectorAll('[data-word]')) {
      if (!e.children.length && e.textContent) e.textContent = say(e.textContent);
      for (const name of ['title', 'aria-label', 'content']) if (e.hasAttribute(name)) e.setAttribute(name, say(e.getAttribute(name)));
    }
    html.classList.remove('wording');
  }
  // Settles once the words are in (English at once; French once loaded, or
  // English when it cannot be).
  const worded = /^fr/i.test(asked)
    ? loadScript('m13paint-fr.js', 'm13paintFrench').then((french) => { if (french) words = french; }, () => {}).then(putWords)
    : Promise.resolve(putWords());

  // ---- What tests and people's scripts can read ----
  const status = {
    retraces: 0,       // retrace starts of the running program
    snapshots: 0,      // snapshots of the machine its undo keeps
    restores: 0,       // undos and redos done
    undoSteps: 0,      // the steps an undo can take back now
    idle: false,       // the program waits for input, with no timer running
    firstFrameMs: -1,  // page time when the first picture was shown
    replayCheck: -1,   // the frame check at the end of a replay
    lastOffer: null,   // { kind, bytes } of the last picture or session offered
    keptId: null,      // the kept drawing this run writes into
    keptSaves: 0,      // writes of it that reached the browser's storage
    keptBytes: 0,      // the length of the text the last of them left there
    resumePointsKept: 0,  // writes of the machine's snapshots beside it that reached the storage
    resumedAt: -1,     // the retrace a replay resumed at from a kept snapshot (0: from power-on)
    // The memory the program's instance holds now, in bytes.
    wasmBytes() { const m = current && current.module; return m ? m.HEAPU8.buffer.byteLength : 0; },
    recordingSize() { const text = current && (current.over ? current.sessionBytes() : current.text()); return text ? text.length : 0; },
    sessionText() { return current ? new TextDecoder().decode(current.sessionBytes()) : ''; },
    // The session inside a PNG m13paint saved (`bytes`, a Uint8Array; `name`
    // for the message): the recording's bytes, as ?replay= takes them. An
    // Error whose message is the one line to show when it carries none.
    sessionFromPng(bytes, name = say('the picture')) {
      const m = current && current.module;
      if (!m || !m._m13paint_session_from_png) throw new Error(say('m13paint: the program is not loaded yet'));
      const { found, text } = askProgram(m, bytes, m._m13paint_session_from_png);
      if (found) return text;
      const why = new TextDecoder().decode(text);
      throw new Error(say('m13paint: {0}: not a recording or a picture with a session', name) + (why ? ' (' + why + ')' : ''));
    },
  };
  window.m13page = status;

  function setState(state) { canvas.dataset.state = state; }

  // ---- The canvas: whole-pixel scale, centred, 4:3 on request ----
  // The scale counts device pixels (devicePixelRatio), so that every frame
  // pixel is a whole block of them at any ratio. The frame's own canvas
  // (320 x 200) stays on top, unseen, to take the pointer; what is seen is
  // a canvas of the picture's size in device pixels under it, drawn here:
  // the browser then only puts it on screen one to one. 4:3 is drawn as the
  // desktop window draws it: whole blocks where the rows come out whole
  // (scales 5, 10, 15), else a whole enlargement smoothed only in its last
  // step.
  let aspect = params.get('aspect') === '1';
  const view = $('view');
  const viewContext = view.getContext('2d', { alpha: false });
  const prescaled = document.createElement('canvas');
  let smooth = false;  // the 4:3 view is drawn through the prescale
  let pictureW = 0, pictureH = 0;  // the picture's device pixels in the seen canvas
  function layout() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const box = stage.getBoundingClientRect();
    const width = Math.floor(box.width * ratio + 0.01), height = Math.floor(box.height * ratio + 0.01);
    const rows = aspect ? AspectHeight : FrameHeight;
    const scale = Math.max(1, Math.floor(Math.min(width / FrameWidth, height / rows)));
    const w = FrameWidth * scale, h = rows * scale;
    // Whole device pixels from the stage's corner, itself on one. The
    // browser places boxes in 64ths of a CSS pixel: the corner goes where
    // that is a whole device pixel too (else the picture is resampled and
    // its edges blended), the size rounds up (a 64th over costs nothing).
    const exact = (d) => Math.abs(d / ratio * 64 - Math.round(d / ratio * 64)) < 1e-6;
    const near = (d) => {
      for (let k = 0; k < 64; ++k) {
        if (d - k >= 0 && exact(d - k)) return d - k;
        if (exact(d + k)) return d + k;
      }
      return d;
    };
    const css = (d) => Math.ceil(d / ratio * 64 - 1e-6) / 64 + 'px';
    // The seen canvas is as many device pixels as the browser will give it
    // (a size it can say exactly), the picture in its corner and black
    // beyond: a canvas even a 64th of a pixel off its bitmap's size is
    // resampled, and from the middle on every block is a column off.
    const up = (d) => { for (let k = 0; k < 64; ++k) if (exact(d + k)) return d + k; return d; };
    const x = near(Math.max(0, Math.floor((width - w) / 2))), y = near(Math.max(0, Math.floor((height - h) / 2)));
    for (const c of [canvas, view]) {
      c.style.left = css(x);
      c.style.top = css(y);
    }
    canvas.style.width = css(w);
    canvas.style.height = css(h);
    const seenW = up(w), seenH = up(h);
    view.style.width = css(seenW);
    view.style.height = css(seenH);
    pictureW = w;
    pictureH = h;
    smooth = aspect && h % FrameHeight !== 0;
    if (view.width !== seenW || view.height !== seenH) {
      view.width = seenW;
      view.height = seenH;
      viewContext.fillStyle = '#000';
      viewContext.fillRect(0, 0, seenW, seenH);
    }
    if (smooth) {
      prescaled.width = FrameWidth * scale;
      prescaled.height = FrameHeight * Math.ceil(h / FrameHeight);
    }
    drawView();
    canvas.dataset.scale = String(scale);
    $('aspect').setAttribute('aria-pressed', String(aspect));
  }
  function drawView() {
    if (!smooth) {
      viewContext.imageSmoothingEnabled = false;
      viewContext.drawImage(canvas, 0, 0, pictureW, pictureH);
      return;
    }
    const p = prescaled.getContext('2d', { alpha: false });
    p.imageSmoothingEnabled = false;
    p.drawImage(canvas, 0, 0, prescaled.width, prescaled.height);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'low';  // two taps: a row boundary blends into one row at most
    viewContext.drawImage(prescaled, 0, 0, pictureW, pictureH);
  }
  // A change of the device pixel ratio (a zoom, another screen) need not resize the window.
  function watchRatio() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { layout(); watchRatio(); }, { once: true });
  }
  window.addEventListener('resize', layout);
  layout();
  watchRatio();

  function blank() {
    context.fillStyle = '#000';
    context.fillRect(0, 0, FrameWidth, FrameHeight);
    drawView();
  }
  blank();

  // ---- Messages ----
  // A message with the actions it offers: `restart` (a new drawing),
  // `resume` (go on with the drawing just ended), `copy` (go on with a copy
  // of one another tab draws), `session` (its download),
  // `dismiss`, `confirmEnd` (end, or keep drawing), `kept` (the kept
  // drawings to pick from), `extra` (an element of its own, with its own
  // actions).
  function message(text, { report = '', restart = false, resume = false, copy = false, session = false, dismiss = false,
                           confirmEnd = false, kept = null, update = false, link = false, extra = null } = {}) {
    $('update').hidden = !update;
    $('message-extra').replaceChildren(...(extra ? [extra] : []));
    $('share-link').hidden = !link;
    $('message-text').textContent = text;
    $('message-report').textContent = report;
    $('message-report').hidden = !report;
    $('restart').hidden = !restart;
    $('resume').hidden = !resume;
    $('copy').hidden = !copy;
    $('ended-session').hidden = !session;
    $('dismiss').hidden = !dismiss;
    $('end-confirm').hidden = $('end-cancel').hidden = !confirmEnd;
    const list = $('kept-list');
    list.replaceChildren();
    list.hidden = !kept;
    for (const entry of kept || []) list.appendChild(keptItem(entry));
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
  // What each kind of file offered is, by its extension.
  const OfferTypes = { png: 'image/png', m13s: 'text/plain', gif: 'image/gif', webp: 'image/webp', mp4: 'video/mp4',
                       webm: 'video/webm' };
  let sessionWanted = null;  // the export waiting for the session's text, rather than its download
  function offer(kind, bytes) {
    if (kind === 'session' && sessionWanted) {
      sessionWanted(bytes);
      sessionWanted = null;
      return;
    }
    const extension = kind === 'session' ? 'm13s' : kind;
    const name = fileName(current && current.keep && current.keep.name) + '.' + extension;
    status.lastOffer = { kind, bytes, name };
    download(name, bytes, OfferTypes[extension]);
  }
  // m13paint-<the drawing's name>, or m13paint-<when> (local time, to the
  // second) for one without a name: letters, digits and dashes only, which
  // every system takes in a file's name.
  function fileName(name) {
    const d = new Date();
    d.setMinutes(d.getMinutes() - d.getTimezoneOffset());  // the local time, as toISOString says UTC
    return 'm13paint-' + ((name || '').normalize('NFKD').replace(/[\u0300-\u036f]/g, '').replace(/[^A-Za-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '').slice(0, 60) || d.toISOString().slice(0, 19).replace('T', '-').replace(/:/g, ''));
  }

  // ---- Kept drawings, in the browser's storage ----
  // Each run writes its session there as it goes, as the desktop window
  // keeps its sessions: a record of what it is, the text in pieces (only
  // those from where it changed are written again), a small picture, and
  // the latest snapshots of the machine, for the next Continue to resume
  // from rather than replaying it all. The newest 20 stay, and every one the
  // person named. A drawing whose record or pieces are damaged (by
  // another program, a crash or a full disk) is passed over, never read as
  // it is: one bad entry must not hide the others.
  const Kept = 20, Piece = 1 << 16;
  const kept = (() => {
    let opened = null;
    const done = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const finished = (tx) => new Promise((resolve, reject) => {
      tx.oncomplete = () => resolve();
      tx.onerror = tx.onabort = () => reject(tx.error || new Error(say('the write was aborted')));
    });
    function db() {
      if (!opened) {
        opened = new Promise((resolve, reject) => {
          if (!window.indexedDB) { reject(new Error(say('this browser keeps nothing'))); return; }
          const request = indexedDB.open('m13paint', 2);
          request.onupgradeneeded = (event) => {
            const d = request.result;
            if (event.oldVersion < 1) {
              d.createObjectStore('sessions', { keyPath: 'id' }).createIndex('updated', 'updated');
              d.createObjectStore('pieces', { keyPath: ['id', 'index'] });
              d.createObjectStore('pictures', { keyPath: 'id' });
            }
            d.createObjectStore('snapshots', { keyPath: 'id' });
          };
          request.onsuccess = () => resolve(request.result);
          request.onerror = () => reject(request.error);
          request.onblocked = () => reject(new Error(say('another tab holds an older version open')));
        });
        opened.catch(() => { opened = null; });
      }
      return opened;
    }
    const pieces = (id, from) => IDBKeyRange.bound([id, from], [id, Infinity]);
    // Every store a drawing has a part in: a transaction that removes one.
    const Parts = ['sessions', 'pieces', 'pictures', 'snapshots'];
    function remove(tx, id) {
      tx.objectStore('sessions').delete(id);
      tx.objectStore('pieces').delete(pieces(id, 0));
      tx.objectStore('pictures').delete(id);
      tx.objectStore('snapshots').delete(id);
    }
    // Why the record `meta`, with its pieces numbered `indices`, cannot be
    // read; '' when it can.
    function damage(meta, indices) {
      if (!meta || typeof meta !== 'object' || typeof meta.id !== 'string') return 'its record is not one';
      for (const field of ['started', 'updated']) if (!Number.isFinite(meta[field])) return 'its ' + field + ' is not a time';
      if (!Number.isSafeInteger(meta.size) || meta.size < 0) return 'its size is not a size';
      if (typeof meta.ended !== 'boolean') return 'its ended is not true or false';
      const count = Math.ceil(meta.size / Piece);
      if (indices.length !== count || indices.some((index, i) => index !== i)) {
        return 'its text is kept in ' + indices.length + ' of its ' + count + ' pieces';
      }
      return '';
    }
    // The snapshots of a record, those of another form passed over: the
    // program checks each one's bytes itself before it resumes from it.
    function snapshotsOf(record) {
      const points = record && Array.isArray(record.points) ? record.points : [];
      return points.filter((p) => p && typeof p.build === 'string' && Number.isSafeInteger(p.retrace) &&
                                  p.bytes instanceof Uint8Array);
    }
    return {
      // Newest first, each with its picture (a Blob) when it has one, and
      // those that cannot be read, each as { id, why }.
      async list() {
        const tx = (await db()).transaction(['sessions', 'pieces', 'pictures']);
        const all = await done(tx.objectStore('sessions').getAll());
        const pieceKeys = await done(tx.objectStore('pieces').getAllKeys());
        const pictures = await done(tx.objectStore('pictures').getAll());
        const indices = new Map();
        for (const [id, index] of pieceKeys) {
          if (!indices.has(id)) indices.set(id, []);
          indices.get(id).push(index);
        }
        const byId = new Map(pictures.filter((p) => p && p.blob instanceof Blob).map((p) => [p.id, p.blob]));
        const drawings = [], damaged = [];
        for (const meta of all) {
          const why = damage(meta, (meta && indices.get(meta.id)) || []);
          if (why) damaged.push({ id: meta && meta.id, why });
          else drawings.push({ ...meta, picture: byId.get(meta.id) || null });
        }
        drawings.sort((a, b) => b.updated - a.updated);
        return { drawings, damaged };
      },
      // The drawing `id` ({ meta, text, snapshots }), null when it is no
      // longer kept; throws when it cannot be read.
      async read(id) {
        const tx = (await db()).transaction(['sessions', 'pieces', 'snapshots']);
        const meta = await done(tx.objectStore('sessions').get(id));
        if (!meta) return null;
        const all = await done(tx.objectStore('pieces').getAll(pieces(id, 0)));
        const why = damage(meta, all.map((p) => p.index)) ||
                    (all.some((p, i) => !(p.bytes instanceof Uint8Array) || p.bytes.length !== Math.min(Piece, meta.size - i * Piece))
                      ? 'a piece of its text is damaged' : '');
        if (why) throw new Error(say('it is damaged: {0}', why));
        const snapshots = snapshotsOf(await done(tx.objectStore('snapshots').get(id)));
        return { meta, text: concat(all.map((p) => p.bytes), meta.size), snapshots };
      },
      // The snapshots kept beside the drawing `id`, as read finds them.
      async snapshots(id) {
        const tx = (await db()).transaction(['snapshots']);
        return snapshotsOf(await done(tx.objectStore('snapshots').get(id)));
      },
      // `points` ([{ build, retrace, bytes }]) in place of those kept beside it.
      async writeSnapshots(id, points) {
        const tx = (await db()).transaction(['snapshots'], 'readwrite');
        tx.objectStore('snapshots').put({ id, points });
        return finished(tx);
      },
      // `bytes` are the text from `from` (a multiple of Piece) to its end;
      // what lay beyond goes. One transaction: never half a write.
      async write(meta, from, bytes) {
        const tx = (await db()).transaction(['sessions', 'pieces'], 'readwrite');
        const store = tx.objectStore('pieces');
        let index = from / Piece;
        for (let at = 0; at < bytes.length; at += Piece, ++index) {
          // A copy of its own: a view would store the whole buffer behind it.
          store.put({ id: meta.id, index, bytes: bytes.slice(at, at + Piece) });
        }
        store.delete(pieces(meta.id, index));
        // The name it was given stays, whoever writes.
        const sessions = tx.objectStore('sessions');
        sessions.get(meta.id).onsuccess = (event) => {
          const name = event.target.result && event.target.result.name;
          sessions.put(typeof name === 'string' ? { ...meta, name } : meta);
        };
        return finished(tx);
      },
      // The drawing `id` named `name` ('' for none); false when it is no longer kept.
      async rename(id, name) {
        const tx = (await db()).transaction(['sessions'], 'readwrite');
        const sessions = tx.objectStore('sessions');
        const meta = await done(sessions.get(id));
        if (meta) sessions.put({ ...meta, name });
        await finished(tx);
        return !!meta;
      },
      // The drawing `id` gone, once this tab holds it: false when another tab draws it.
      async remove(id) {
        const release = await hold(id);
        if (!release) return false;
        try {
          const tx = (await db()).transaction(Parts, 'readwrite');
          remove(tx, id);
          await finished(tx);
        } finally {
          release();
        }
        return true;
      },
      async picture(id, blob) {
        const tx = (await db()).transaction(['pictures'], 'readwrite');
        tx.objectStore('pictures').put({ id, blob });
        return finished(tx);
      },
      // All but the newest `keep`, `current` (the one being drawn) among
      // them, and but those another tab draws: each goes only while this
      // tab holds it, so that none is taken up again as it goes. A drawing
      // the person named is theirs to remove: never pruned, nor counted.
      async prune(keep, current) {
        const beyond = async (tx) => {
          const newestFirst = (await done(tx.objectStore('sessions').index('updated').getAll())).reverse();
          return newestFirst.filter((meta) => meta.id !== current && !keptName(meta)).slice(keep - 1).map((meta) => meta.id);
        };
        const held = new Map();
        for (const id of await beyond((await db()).transaction(['sessions']))) {
          const release = await hold(id);
          if (release) held.set(id, release);
        }
        if (held.size === 0) return;
        try {
          // Asked again: one of them may have been drawn on before it was held.
          const tx = (await db()).transaction(Parts, 'readwrite');
          for (const id of await beyond(tx)) if (held.has(id)) remove(tx, id);
          await finished(tx);
        } finally {
          for (const release of held.values()) release();
        }
      },
    };
  })();

  // ---- Which tab draws which kept drawing ----
  // A tab holds a lock named after the kept drawing it writes into, and
  // only the holder writes there: two tabs never overwrite each other's
  // strokes. The browser lets go of it when the tab closes or crashes. A
  // browser without locks (a page not served from a secure origin) keeps
  // each tab's drawing as it comes, as before.
  const lockName = (id) => 'm13paint-kept-' + id;
  const letting = new Map();  // id -> this tab's hold of it, being let go
  // The kept drawing `id` held for this tab unless another tab holds it: a
  // function that lets it go (its promise settles once it is gone), or null.
  async function hold(id) {
    if (!navigator.locks) return () => Promise.resolve();
    await letting.get(id);  // this tab's own last hold of it ends first
    return new Promise((resolve) => {
      const request = navigator.locks.request(lockName(id), { ifAvailable: true }, (lock) => {
        if (!lock) { resolve(null); return null; }
        return new Promise((release) => resolve(() => { release(); return request.catch(() => {}); }));
      });
      request.catch(() => resolve(null));
    });
  }
  // The kept drawings other tabs hold now, by id.
  async function heldElsewhere(ids) {
    if (!navigator.locks) return new Set();
    const names = new Set((await navigator.locks.query().catch(() => ({ held: [] }))).held.map((l) => l.name));
    return new Set(ids.filter((id) => names.has(lockName(id))));
  }

  // A name for a new kept drawing: when it began (UTC, so that the order
  // never depends on the time zone) and a few random letters.
  function newKeptId() {
    const random = crypto.getRandomValues(new Uint32Array(1))[0].toString(36);
    return timeStamp() + '-' + random;
  }
  // Now in UTC as the window names its kept sessions: 20261225-020300.123Z.
  function timeStamp() {
    return new Date().toISOString().replace(/[-:]/g, '').replace('T', '-');
  }

  const MaxName = 60;
  const keptName = (meta) => (typeof meta.name === 'string' ? meta.name.slice(0, MaxName) : '');
  // A kept drawing in the list: its picture and name (or when it was last
  // drawn) to go on with it; below them a field to name it, and Remove,
  // which asks first: a second tap removes it, a tap elsewhere keeps it.
  function keptItem(entry) {
    const item = document.createElement('div');
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.action = 'pick';
    button.dataset.kept = entry.id;
    if (entry.picture) {
      const img = document.createElement('img');
      img.alt = '';
      img.width = 160;
      img.height = 100;
      img.src = URL.createObjectURL(entry.picture);
      img.onload = () => URL.revokeObjectURL(img.src);
      img.onerror = () => { URL.revokeObjectURL(img.src); img.remove(); };  // not a picture: none
      button.appendChild(img);
    }
    if (entry.elsewhere) button.dataset.openElsewhere = '';
    const label = document.createElement('span');
    label.textContent = shownWhen(entry);
    button.append(label);
    button.onclick = () => continueKept(entry.id);
    const name = Object.assign(document.createElement('input'), { value: keptName(entry), maxLength: MaxName,
                                                                  placeholder: say('Name this drawing') });
    name.setAttribute('aria-label', name.placeholder);
    name.onchange = () => {
      const given = name.value.trim();
      kept.rename(entry.id, given).then((done) => { if (done) entry.name = given; label.textContent = shownWhen(entry); }, () => {});
    };
    const remove = Object.assign(document.createElement('button'), { type: 'button', textContent: say('Remove') });
    remove.dataset.action = 'remove';
    remove.onclick = async () => {
      if (!remove.dataset.asked) {
        remove.dataset.asked = '1';
        remove.textContent = say('Remove it for good? Tap again');
        return;
      }
      // The list offered again: Continue then goes on with the newest left.
      if (await kept.remove(entry.id).catch(() => false)) offerKept(await kept.list().catch(() => ({ drawings: [], damaged: [] })));
      else remove.textContent = say('It is open in another tab: close that first.');
    };
    remove.onblur = () => { delete remove.dataset.asked; remove.textContent = say('Remove'); };
    item.append(button, name, remove);
    return item;
  }
  // A kept drawing's name, or when it was last drawn, and whether it is open.
  function shownWhen(entry) {
    const when = keptName(entry) || new Date(entry.updated).toLocaleString(document.documentElement.lang);
    return entry.elsewhere ? say('{0} (open in another tab)', when) : entry.ended ? when : say('{0} (left open)', when);
  }

  let keepWarned = false;
  function keepFailed(error) {
    if (keepWarned) return;
    keepWarned = true;
    console.warn('m13paint: this drawing cannot be kept: ' + (error && error.message ? error.message : error));
    if (current && !current.over) message(say('m13paint: this drawing cannot be kept in this browser ({0}); it goes on unkept', shown(String(error && error.message ? error.message : error))), { dismiss: true });
  }

  // ---- One run of the program: a fresh instance each time ----
  let current = null;
  let wasmModule = null;  // compiled once, while it downloads; each run instantiates it

  class Run {
    // `keep`: the kept drawing it writes into, { id, started }; `release`
    // lets go of this tab's hold of it (none: the run is not kept).
    constructor(options, keep, release) {
      this.options = options;
      this.events = [];
      this.wake = null;       // resolves a wait cut short by input or by showing the tab
      this.over = false;
      this.endedSession = null;
      this.module = null;     // the program's module, once it is ready
      this.keep = keep;
      this.release = release;
      this.writes = Promise.resolve();    // of the text: one after another, as they were asked
      this.pictures = Promise.resolve();  // of its picture, likewise
      this.kept = false;      // written once: from then on only what changed is
      this.picture = document.createElement('canvas');  // the last picture shown, small
      this.picture.width = 160;
      this.picture.height = 100;
      this.snapshotsAt = 0;   // the retrace of the newest snapshot written beside the drawing
      this.pictureNew = false;  // drawn since it was last kept
      this.onCanvas = false;    // the canvas holds a picture (not the text screen's black)
      this.previous = null;     // the drawing this run replaced, { text, keep }
      this.back = false;        // its replay, if any, has handed over
      this.liveParts = [];      // a drawing watched live: its lines to come, as they came
      this.liveRunsTo = 0;      // and the retrace start its machine may run on to
    }

    // More of a drawing watched live (`bytes`, whole lines), its maker at
    // retrace start `runsTo`: the host takes it at its next look.
    feedLive(bytes, runsTo) {
      if (this.over) return;
      this.liveParts.push(bytes);
      this.liveRunsTo = Math.max(this.liveRunsTo, runsTo);
      this.push(EventKind.LiveMore);
    }
    liveSize() { return this.liveParts.reduce((n, part) => n + part.length, 0); }
    liveTake(heap, at, size) {
      for (const part of this.liveParts) {
        heap.set(part.subarray(0, Math.min(part.length, size)), at);
        at += part.length;
        size -= part.length;
      }
      this.liveParts = [];
      return this.liveRunsTo;
    }

    // The picture on the canvas, small, for the list of kept drawings.
    takePicture() {
      if (!this.onCanvas) return;
      const c = this.picture.getContext('2d');
      c.imageSmoothingEnabled = true;
      c.imageSmoothingQuality = 'high';
      c.drawImage(canvas, 0, 0, this.picture.width, this.picture.height);
      this.pictureNew = true;
    }

    // What changed in the recording since the last look written to the
    // browser's storage; the whole text, ended, at the end.
    save(ended = null) {
      // A kept drawing gone on with is written again only once it is back
      // whole: what its replay has got to so far is less than what is kept.
      if (!this.release || (this.options.unseen && !this.back)) return;
      let from = 0, bytes = ended;
      if (!ended) {
        const m = this.module;
        if (!m || this.over || !m._m13paint_kept_take) return;
        const low = m._m13paint_kept_take(), size = m._m13paint_kept_size() >>> 0;
        if (low === size && this.kept) { this.savePicture(); return; }
        const text = m._m13paint_kept_text() >>> 0;
        from = this.kept ? Math.floor(low / Piece) * Piece : 0;
        bytes = m.HEAPU8.slice(text + from, text + size);
      }
      const first = !this.kept;
      this.kept = true;
      const meta = { id: this.keep.id, started: this.keep.started, updated: Date.now(), size: from + bytes.length,
                     ended: ended !== null };
      this.writes = this.writes.then(() => kept.write(meta, from, bytes)).then(() => {
        ++status.keptSaves;
        status.keptBytes = meta.size;
        if (first) {
          kept.prune(Kept, this.keep.id).catch(keepFailed);
          if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
        }
      }, (error) => { this.kept = false; keepFailed(error); });
      this.savePicture();
    }
    // The machine's latest snapshots beside the drawing, once they have moved
    // on since the last write and the text they follow is on its way: made
    // at rest (a second without change, the tab hidden or leaving), where
    // the few milliseconds they take are never in a stroke's way.
    saveSnapshots() {
      const m = this.module;
      if (!this.release || (this.options.unseen && !this.back) || this.over || !m || !m._m13paint_resume_latest) return;
      const latest = m._m13paint_resume_latest();
      if (latest === 0 || latest === this.snapshotsAt) return;
      this.save();
      const points = [];
      for (let i = 0, n = m._m13paint_resume_points_make(); i < n; ++i) {
        const at = m._m13paint_resume_point(i) >>> 0;
        points.push({ build: this.options.build, retrace: m._m13paint_resume_point_retrace(i),
                      bytes: m.HEAPU8.slice(at, at + (m._m13paint_resume_point_size(i) >>> 0)) });
      }
      m._m13paint_resume_points_free();
      this.snapshotsAt = latest;
      const id = this.keep.id;
      this.writes = this.writes.then(() => kept.writeSnapshots(id, points)).then(() => { ++status.resumePointsKept; },
                                                                                  keepFailed);
    }
    savePicture() {
      if (!this.pictureNew || !this.release) return;
      if (this.onCanvas) this.takePicture();
      this.pictureNew = false;
      const blob = new Promise((resolve) => this.picture.toBlob(resolve, 'image/png'));
      this.pictures = this.pictures.then(() => blob).then((b) => b && kept.picture(this.keep.id, b)).catch(keepFailed);
    }
    // Done with the kept drawing: this tab lets go of it once what was
    // asked to be written is written, and writes nothing more.
    letGo() {
      const release = this.release, id = this.keep.id;
      if (!release) return;
      this.release = null;
      const gone = Promise.all([this.writes, this.pictures]).then(release);
      letting.set(id, gone);
      gone.then(() => { if (letting.get(id) === gone) letting.delete(id); });
    }

    // The host's side of the page (see web_host.cpp).
    option(which) { const v = this.options[which]; return v === undefined ? null : v; }
    resumePoints() { return this.options.resumePoints || []; }
    // The host has read its options: the page keeps no second copy of the
    // drawing and its snapshots.
    resumePointsTaken() {
      delete this.options.resumePoints;
      delete this.options.replay;
    }
    resumed(retrace, offered) {
      status.resumedAt = retrace;
      if (offered > 0 && retrace === 0) {
        console.info('m13paint: the snapshots kept beside the drawing do not fit it or this build; it is played from the start');
      }
    }

    wait(due, idle) {
      return new Promise((resolve) => {
        let late = 0;
        const go = () => {
          if (this.stopped) return;  // another run has the page: this one never goes on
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
      if (kind === EventKind.MouseMoved && last && last.kind === EventKind.MouseMoved) {
        last.x = x; last.y = y;  // moves between two retraces: only where it ended counts
      } else if (this.events.length < 4096) {
        this.events.push({ kind, ints, x, y, name });
      }
      if (this.wake) this.wake();
    }
    takeEvent() { return this.events.shift() || null; }

    show(rgba) {
      if (!rgba) {
        this.takePicture();  // the last picture, before the text screen's black
        this.onCanvas = false;
        blank();
        return;
      }
      context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length),
                                         FrameWidth, FrameHeight), 0, 0);
      drawView();
      this.onCanvas = true;
      this.pictureNew = true;
      if (status.firstFrameMs < 0) status.firstFrameMs = performance.now();
    }
    retrace(n, snapshots, restores, undoSteps) {
      status.retraces = n;
      status.snapshots = snapshots;
      status.restores = restores;
      status.undoSteps = undoSteps;
    }
    // How far a replay has got ("42%"): played unseen, between two of its
    // slices; `watched`, as the person watches it (a drawing watched live
    // says its own). Null once it is over. Shown only once it lasts, so
    // that a quick one does not flash; a watched one at once, as it is seen.
    progress(done, watched) {
      if (watched && this.options.live) return;
      if (done === null) {
        this.unseenSince = 0;
        $('progress').hidden = true;
        return;
      }
      if (!this.unseenSince) this.unseenSince = performance.now();
      if (!watched && performance.now() - this.unseenSince < ProgressAfterMs) return;
      $('progress-text').textContent = watched ? say('Replaying {0}: {1}. Tap to take over.', shown(this.options['replay-name']), done)
                                               : say('Replaying {0}', done);
      $('progress').hidden = false;
    }
    replayDone(check, done, whole) {
      this.back = true;
      if (this.options.live && live) live.handedOver(this);
      if (!whole && this.options.unseen) this.goOnAsCopy();
      if (!done) return;
      status.replayCheck = check;
      canvas.dataset.replayCheck = check.toString(16).padStart(8, '0');
      setState('replay-done');
    }
    // A kept drawing that was not played back whole (stopped, or a check that
    // failed) stays kept as it was; this run goes on as a drawing of its own.
    async goOnAsCopy() {
      const release = this.release;
      if (!release) return;
      this.release = null;
      release();
      this.keep = { id: newKeptId(), started: Date.now() };
      this.kept = false;
      status.keptId = this.keep.id;
      this.release = await hold(this.keep.id);  // a new name: no other tab has it
      if (this.over) {
        // It ended meanwhile: kept now, whole.
        if (this.endedSession) this.save(this.endedSession);
        this.letGo();
      }
    }
    // The tool in hand, as the program has it (1-13; 0: no picture shown).
    tool(n) {
      this.toolShown = n;
      showTool(n);
    }
    notice(text) { message(text, { dismiss: true }); }
    refuse(text) {
      this.over = true;
      this.progress(null);
      this.letGo();
      blank();
      setState('error');
      // A file opened over a drawing under way: that drawing is there to go on with.
      const previous = this.previous;
      if (previous) resume = () => goOn(previous.text, previous.keep);
      message(text, { restart: true, resume: previous !== null });
    }

    // The recording as it stands, while the run lasts.
    text() {
      const m = this.module;
      if (!m || !m._m13paint_kept_text) return null;
      const at = m._m13paint_kept_text() >>> 0;
      return m.HEAPU8.slice(at, at + (m._m13paint_kept_size() >>> 0));
    }
    offer(kind, bytes) { offer(kind, bytes); }
    ended(code, session, report) {
      this.takePicture();
      this.saveSnapshots();
      this.over = true;
      this.progress(null);
      this.endedSession = session;
      showTool(0);
      this.save(session);
      this.letGo();
      resume = () => goOn(session, this.keep);
      blank();
      setState('ended');
      message(code ? say('m13paint has ended (exit status {0}). The drawing is kept.', code)
                   : say('m13paint has ended. The drawing is kept.'),
              { report, restart: true, resume: true, session: true });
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

  // The tools as the program numbers them.
  const ToolNames = ['', word('Random points'), word('Random lines'), word('Random circles'), word('Random discs'),
    word('Random rectangles'), word('Random filled rectangles'), word('Eraser'), word('Point'), word('Line'), word('Circle'),
    word('Disc'), word('Rectangle'), word('Filled rectangle')];
  function showTool(n) {
    $('tool').textContent = n ? say('Tool: {0}', say(ToolNames[n])) : '\u00a0';
    $('tool').dataset.tool = String(n);
  }

  // A yield to the browser that costs microseconds, not a timer's clamp.
  const channel = new MessageChannel();
  const yielded = [];
  channel.port1.onmessage = () => { const f = yielded.shift(); if (f) f(); };
  function yieldNow(f) { yielded.push(f); channel.port2.postMessage(0); }

  // A run of `options`, kept in `keep` ({ id, started }), which `release`
  // lets go of: a new drawing unless it goes on with a kept one this tab holds.
  async function startRun(options, keep = null, release = null) {
    if (!keep) {
      keep = { id: newKeptId(), started: Date.now() };
      release = await hold(keep.id);  // a new name: no other tab has it
    }
    let previous = null;
    if (current && !current.over) {
      // The run under way is kept as it stands, and stops.
      current.save();
      const text = current.text();
      if (text) previous = { text, keep: current.keep };
      current.over = current.stopped = true;
      current.letGo();
    }
    hideMessage();
    $('progress').hidden = true;
    blank();
    showTool(0);
    status.retraces = status.snapshots = status.restores = status.undoSteps = 0;
    status.resumedAt = -1;
    status.replayCheck = -1;
    delete canvas.dataset.replayCheck;
    // Known once the program has loaded, which every run waits for.
    if (buildId) options.build = buildId;
    const run = new Run(options, keep, release);
    run.previous = previous;
    current = run;
    status.keptId = keep.id;
    setState('running');
    createM13paint({
      page: run,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then((instance) => done(instance, wasmModule),
                                                           (error) => run.refuse(say('m13paint could not start: {0}', error)));
        return {};
      },
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    }).then((module) => { run.module = module; }).catch((error) => run.refuse(say('m13paint could not start: {0}', error)));
  }

  function timeOfDay() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds()) + '.' +
           two(Math.floor(d.getMilliseconds() / 10));
  }

  function baseOptions() {
    const options = { clock: params.get('clock') || timeOfDay() };
    // The program's own reasons (a file refused, a replay stopped) in the page's language.
    if (words === window.m13paintFrench) options.lang = 'fr';
    if (params.get('speed') !== null) options.speed = params.get('speed');
    if (params.get('run-ahead') !== null) options['run-ahead'] = params.get('run-ahead');
    if (params.get('png-scale') !== null) options['png-scale'] = params.get('png-scale');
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
      throw new Error(say('it is not on this page\'s server'));
    }
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new Error(say('it could not be fetched'));
    }
    if (!response.ok) {
      throw new Error(say('the server answered {0}', response.status + (response.statusText ? ' ' + response.statusText : '')));
    }
    return readRecording(response.body);
  }

  // A shared link's session past the limit of a recording.
  const TooLarge = () => say('it is larger than {0} MiB, the most read of a recording', MaxRecordingBytes >> 20);

  // A file's bytes from `stream` (a file, a download), decompressed when it
  // is gzip, for the program to read by its rules: no more than the largest
  // file it takes and one byte, so that it refuses a larger one as soon as
  // it is, never read whole.
  async function readRecording(stream) {
    const reader = stream.getReader();
    const first = await reader.read().catch(() => { throw new Error(say('it could not be read')); });
    let head = first.done ? new Uint8Array(0) : first.value;
    if (head.length < 2 && !first.done) {
      // Too short to tell gzip by: one more piece.
      const more = await reader.read();
      if (!more.done) head = concat([head, more.value], head.length + more.value.length);
    }
    const gzip = head.length >= 2 && head[0] === 0x1f && head[1] === 0x8b;
    // The bytes as they come, the first piece again in front.
    const raw = new ReadableStream({
      start(controller) { if (head.length) controller.enqueue(head); if (first.done) controller.close(); },
      async pull(controller) {
        const { done, value } = await reader.read();
        if (done) controller.close();
        else controller.enqueue(value);
      },
      cancel() { reader.cancel(); },
    });
    if (!gzip) return collect(raw, MaxFileBytes + 1, (error) => error, { cut: true });
    return collect(raw.pipeThrough(new DecompressionStream('gzip')), MaxFileBytes + 1,
      () => new Error(say('it is damaged: not a whole gzip file')), { cut: true });
  }

  // Every piece of `stream` in one array, refused past `limit` bytes, or
  // with `cut` its first `limit` bytes, read no further; `why` turns a
  // failure of the stream into the message shown.
  async function collect(stream, limit, why, { cut = false } = {}) {
    const reader = stream.getReader();
    const chunks = [];
    let size = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (size + value.length > limit) {
          reader.cancel().catch(() => {});
          if (!cut) throw new Error(TooLarge());
          chunks.push(value.subarray(0, limit - size));
          size = limit;
          break;
        }
        size += value.length;
        chunks.push(value);
      }
    } catch (error) {
      throw error.message === TooLarge() ? error : why(error);
    }
    return concat(chunks, size);
  }

  function concat(chunks, size) {
    const out = new Uint8Array(size);
    let at = 0;
    for (const c of chunks) { out.set(c, at); at += c.length; }
    return out;
  }

  let wasmReady = null;  // the compiled program, or why it could not be loaded
  // The program's build, named by the first 160 bits of its code's SHA-256:
  // a snapshot of its machine fits only the build that made it. Null where
  // the browser has no digest (a page not served from a secure origin):
  // no snapshot is then kept or used.
  let buildId = null;
  async function digestOf(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest.subarray(0, 20), (b) => b.toString(16).padStart(2, '0')).join('');
  }

  async function boot() {
    const replay = params.get('replay');
    wasmReady = fetch('m13paint.wasm').then((r) => {
      if (!r.ok) throw new Error('m13paint.wasm: ' + say('the server answered {0}', r.status));
      const named = window.crypto && crypto.subtle
        ? r.clone().arrayBuffer().then(digestOf).then((id) => { buildId = id; }, () => {}) : null;
      // Compiled as it comes, where the server says what it is.
      const compiled = WebAssembly.compileStreaming ? WebAssembly.compileStreaming(r) : r.arrayBuffer().then(WebAssembly.compile);
      return Promise.all([compiled, named]);
    }).then(([module]) => { wasmModule = module; });
    wasmReady.catch(() => {});
    await worded;
    const options = baseOptions();
    let listing = { drawings: [], damaged: [] };
    if (location.hash.startsWith('#live=')) {
      if (!(await loaded())) return;
      (await loadLive()).watch(location.hash.slice(6));
      return;
    }
    if (location.hash.startsWith('#s=')) {
      try {
        options['replay'] = await readLink(location.hash.slice(3));
        options['replay-name'] = say('the shared drawing');
      } catch (error) {
        setState('error');
        message(say('m13paint: cannot replay {0}: {1}', say('the shared drawing'), error.message), { restart: true });
        return;
      }
      // Played once: a reload goes on with it as a kept drawing.
      history.replaceState(null, '', location.href.replace(/#.*$/, ''));
    } else if (replay !== null) {
      try {
        options['replay'] = await fetchReplay(replay);
        options['replay-name'] = replay;
      } catch (error) {
        setState('error');
        message(say('m13paint: cannot replay {0}: {1}', shown(replay), error.message), { restart: true });
        return;
      }
    } else {
      // A browser that keeps nothing (storage turned off) starts anew.
      listing = await kept.list().catch(() => listing);
    }
    if (!(await loaded())) return;
    if (listing.drawings.length > 0 || listing.damaged.length > 0) offerKept(listing);
    else startRun(options);
  }

  // Whether the program is there to run; the page says why when it is not.
  async function loaded() {
    try {
      await wasmReady;
      return true;
    } catch (error) {
      setState('error');
      message(say('m13paint could not be loaded: {0}', error.message));
      return false;
    }
  }

  // ---- Going on with a kept drawing ----
  let resume = null;  // what the Continue button goes on with

  // The kept drawings (`listing`, as kept.list gives it), the newest to go
  // on with at once; those open in another tab say so. Those that cannot be
  // read are named, in one sentence, and passed over.
  const unreadable = new Set();  // the ids of those found damaged on this visit
  function passOver(id, why) {
    if (unreadable.has(id)) return;
    unreadable.add(id);
    console.warn('m13paint: the kept drawing ' + id + ' cannot be read: ' + why);
  }
  async function offerKept({ drawings, damaged }) {
    for (const { id, why } of damaged) passOver(id, why);
    const list = drawings.filter((entry) => !unreadable.has(entry.id));
    const count = unreadable.size;
    const passed = count === 0 ? '' : count === 1 ? say(' One kept drawing could not be read; it is passed over.')
                                                  : say(' {0} kept drawings could not be read; they are passed over.', count);
    const elsewhere = await heldElsewhere(list.map((entry) => entry.id));
    for (const entry of list) entry.elsewhere = elsewhere.has(entry.id);
    setState('choosing');
    if (list.length === 0) {
      resume = null;
      message(say('Start a new drawing?{0}', passed), { restart: true });
      return;
    }
    resume = () => continueKept(list[0].id);
    const last = list[0].elsewhere ? say(' The last one is open in another tab.') : '';
    message(list.length === 1
      ? say('Go on with your last drawing, or start a new one? One drawing is kept in this browser; pick one to go on with it.{0}{1}', last, passed)
      : say('Go on with your last drawing, or start a new one? Your last {0} drawings are kept in this browser; pick one to go on with it.{1}{2}',
            list.length, last, passed),
            { resume: true, restart: true, kept: list });
  }

  async function continueKept(id) {
    hideMessage();
    setState('loading');
    const release = await hold(id);
    if (!release) { heldElsewhereAsk(() => continueCopy(id)); return; }
    const found = await readKept(id, say('the kept drawing'));
    if (found) goOn(found.text, { id, started: found.meta.started, name: keptName(found.meta) }, release, found.snapshots);
    else release();
  }
  // The kept drawing `id`, or null once the page has said why it cannot be
  // read: damaged, the others are offered again without it.
  async function readKept(id, what) {
    let found = null, why = say('it is no longer kept');
    try {
      found = await kept.read(id);
    } catch (error) {
      passOver(id, error.message);
      const listing = await kept.list().catch(() => null);
      if (listing) { offerKept(listing); return null; }
      why = error.message;
    }
    if (!found) {
      setState('error');
      message(say('m13paint: cannot go on with {0}: {1}', what, why), { restart: true });
    }
    return found;
  }

  // Replayed unseen to where it stopped, its whole history undoable, and
  // kept on under the same name, held by this tab (`release` when it
  // already is). The replay resumes from the latest of the snapshots kept
  // beside it (`snapshots`, or those kept under its name) that fits; it is
  // read whole however long, being the person's own.
  async function goOn(text, keep, release = null, snapshots = null) {
    hideMessage();
    if (!(await loaded())) { if (release) release(); return; }
    if (!snapshots) snapshots = await kept.snapshots(keep.id).catch(() => []);
    if (!release) release = await hold(keep.id);
    if (!release) { heldElsewhereAsk(() => goOn(text, { id: newKeptId(), started: Date.now() }, null, snapshots)); return; }
    const options = { ...baseOptions(), replay: text, 'replay-name': say('the kept drawing'), unseen: '1', own: '1' };
    options.resumePoints = snapshots.filter((p) => buildId && p.build === buildId)
      .sort((a, b) => b.retrace - a.retrace).map((p) => p.bytes);
    startRun(options, keep, release);
  }

  // A drawing another tab draws: this one never writes into it, but offers
  // to go on with a copy of it (`copy`), so that both are kept.
  let copy = null;  // what the Continue a copy button does
  function heldElsewhereAsk(then) {
    copy = then;
    setState('choosing');
    message(say('This drawing is open in another tab, which keeps it as you draw there. Go on here with a copy of it? Both are then kept.'), { copy: true, restart: true });
  }
  // What the other tab has kept of it so far, as a drawing of its own.
  async function continueCopy(id) {
    hideMessage();
    setState('loading');
    const found = await readKept(id, say('a copy of the kept drawing'));
    if (found) goOn(found.text, { id: newKeptId(), started: Date.now() }, null, found.snapshots);
  }

  async function startNew() {
    if (!(await loaded())) return;
    startRun(baseOptions());
  }

  // What changed is written each second, and at once when the page goes
  // away; the machine's snapshots at rest and then.
  setInterval(() => {
    if (!current) return;
    current.save();
    if (status.idle) current.saveSnapshots();
  }, 1000);
  window.addEventListener('pagehide', () => { if (current) current.saveSnapshots(); });

  // ---- The browser's events, as the host's ----
  function framePosition(event) {
    const rect = canvas.getBoundingClientRect();
    return [(event.clientX - rect.left) * FrameWidth / rect.width,
            (event.clientY - rect.top) * FrameHeight / rect.height];
  }
  // A viewer of a live drawing only watches: what it asks of its own (a
  // picture, the session) goes, its pointer, keys, undo and redo do not.
  const WatcherAsks = new Set([EventKind.SavePicture, EventKind.OfferSession]);
  function send(kind, ints, x, y, name) {
    if (!current) return;
    if (current.options.live && current.back === false && !WatcherAsks.has(kind)) return;
    current.push(kind, ints, x, y, name);
  }

  const MouseButtons = { 0: 0, 2: 1, 1: 2 };  // the page's numbering to left, right, middle
  canvas.addEventListener('mousedown', (event) => {
    event.preventDefault();
    const [x, y] = framePosition(event);
    send(EventKind.MouseMoved, undefined, x, y);
    if (event.button in MouseButtons) send(EventKind.MouseButton, [MouseButtons[event.button], 1, 0, 0]);
  });
  window.addEventListener('mouseup', (event) => {
    if (event.button in MouseButtons) send(EventKind.MouseButton, [MouseButtons[event.button], 0, 0, 0]);
  });
  window.addEventListener('mousemove', (event) => {
    const [x, y] = framePosition(event);
    send(EventKind.MouseMoved, undefined, x, y);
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
  canvas.addEventListener('touchstart', touches(EventKind.TouchStarted), { passive: false });
  canvas.addEventListener('touchmove', touches(EventKind.TouchMoved), { passive: false });
  canvas.addEventListener('touchend', touches(EventKind.TouchEnded), { passive: false });
  canvas.addEventListener('touchcancel', (event) => { event.preventDefault(); send(EventKind.TouchCancelled); }, { passive: false });

  // Keys go to the machine by their place on the keyboard (event.code) with
  // the modifier flags of its own keyboard; it finds them in its table.
  const ModShift = 1, ModCtrl = 2, ModAlt = 4, ModCaps = 8, ModNum = 16;
  function modifiers(event) {
    const on = (name) => event.getModifierState && event.getModifierState(name);
    return (event.shiftKey ? ModShift : 0) | (event.ctrlKey ? ModCtrl : 0) | (event.altKey ? ModAlt : 0) |
           (on('CapsLock') ? ModCaps : 0) | (on('NumLock') ? ModNum : 0);
  }
  function keyDown(code, mods) { send(EventKind.KeyDown, [mods, 0, 0, 0], 0, 0, code); }
  function keyUp(code, mods) { send(EventKind.KeyUp, [mods, 0, 0, 0], 0, 0, code); }
  window.addEventListener('keydown', (event) => {
    // Undo and redo are the page's, as in the desktop window's: never the program's keys.
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (event.code === 'KeyZ' || event.code === 'KeyY')) {
      event.preventDefault();
      if (!event.repeat) send(event.code === 'KeyZ' && !event.shiftKey ? EventKind.UndoStep : EventKind.RedoStep);
      return;
    }
    // F11 and F12 stay the browser's, but F12 without Ctrl or Alt saves
    // the picture; the system's keys (Meta) stay the system's.
    if (event.code === 'F11' || event.code === 'F12' || event.metaKey) {
      if (event.code === 'F12' && !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        send(EventKind.SavePicture, [aspect ? 1 : 0, 0, 0, 0]);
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
  window.addEventListener('blur', () => send(EventKind.FocusLost));
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      send(EventKind.FocusLost);
      if (current) current.saveSnapshots();
      if (current) current.save();
    }
    if (current && current.wake) current.wake();
  });

  // ---- The bar: keys for devices without a keyboard, and the page's own ----
  for (const button of document.querySelectorAll('#bar button[data-key]')) {
    const code = button.dataset.key;
    // A finger lands on Escape by mistake more easily than a mouse: there
    // it asks before the program ends.
    const asks = (event) => code === 'Escape' && event.pointerType !== 'mouse';
    let down = false;
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      try {
        button.setPointerCapture(event.pointerId);  // the release comes here wherever it happens
      } catch (error) { /* a pointer the page does not know */ }
      if (asks(event)) return;
      down = true;
      keyDown(code, 0);
    });
    button.addEventListener('pointerup', (event) => {
      if (down) {
        down = false;
        keyUp(code, 0);
      } else if (asks(event) && current && !current.over && event.target === button) {
        message(say('End m13paint? Your drawing is kept: you can go on with it later.'), { confirmEnd: true });
      }
    });
    button.addEventListener('pointercancel', () => { if (down) { down = false; keyUp(code, 0); } });
  }
  $('aspect').addEventListener('click', () => { aspect = !aspect; layout(); });
  $('fullscreen').addEventListener('click', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  });
  document.addEventListener('fullscreenchange', layout);
  $('save').addEventListener('click', () => send(EventKind.SavePicture, [aspect ? 1 : 0, 0, 0, 0]));
  $('undo').addEventListener('click', () => send(EventKind.UndoStep));
  $('redo').addEventListener('click', () => send(EventKind.RedoStep));
  $('session').addEventListener('click', () => {
    if (current && current.over) offer('session', current.sessionBytes());
    else send(EventKind.OfferSession);
  });
  $('ended-session').addEventListener('click', () => {
    if (current && current.over) offer('session', current.sessionBytes());
    else send(EventKind.OfferSession);
  });
  $('restart').addEventListener('click', () => {
    if (wasmReady) startNew();
    else location.reload();
  });
  $('resume').addEventListener('click', () => { if (resume) resume(); });
  $('copy').addEventListener('click', () => { if (copy) copy(); });
  $('end-confirm').addEventListener('click', () => {
    hideMessage();
    keyDown('Escape', 0);
    keyUp('Escape', 0);
  });
  $('end-cancel').addEventListener('click', hideMessage);
  // The replay stops where it has got to, and the drawing goes on from there.
  $('stop-replay').addEventListener('click', () => send(EventKind.StopReplay));
  $('dismiss').addEventListener('click', hideMessage);

  // ---- Export timelapse ----
  // In a file of its own (m13paint-export.js), loaded only when asked, as
  // the worker that makes the timelapse is: the page hands it what it
  // needs of itself.
  let exporter = null;
  // The session up to now, as Download session gives it.
  function sessionNow() {
    if (!current) return Promise.resolve(null);
    if (current.over) return Promise.resolve(current.sessionBytes());
    return new Promise((resolve) => {
      sessionWanted = resolve;
      send(EventKind.OfferSession);
    });
  }
  $('timelapse').addEventListener('click', () => {
    if (!exporter) {
      exporter = loadScript('m13paint-export.js', 'm13paintExport')
        .then((make) => make({ status, message, hideMessage, shown, say, offer, sessionNow, aspect: () => aspect }));
      exporter.catch(() => { exporter = null; });
    }
    exporter.then((e) => e.choose(), (error) => message(say('m13paint: {0}', error.message), { dismiss: true }));
  });

  // ---- A drawing shared as a link ----
  // The session in the address's fragment, which no server sees: `#s=`,
  // the link's version, a dot, then the recording compressed (deflate-raw)
  // in base64url. Opening it replays it to the byte and hands over.
  const MaxLink = 25000;  // the shortest limit of the browsers of today
  async function squeeze(bytes, how, limit = Infinity) {
    const stream = new Blob([bytes]).stream().pipeThrough(how === 'inflate' ? new DecompressionStream('deflate-raw')
                                                                            : new CompressionStream('deflate-raw'));
    return collect(stream, limit, () => new Error(say('it is damaged: not a whole compressed session')));
  }
  function toBase64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error(say('it is damaged: not base64url'));
    const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '==='.slice((text.length + 3) % 4));
    return Uint8Array.from(plain, (c) => c.charCodeAt(0));
  }

  // The compact form of a recording (docs/headless-script.md): one op byte
  // a line, numbers as varints, a move told as its change from the move
  // before (a hand's motion changes slowly), and "wait 1" with such a move
  // of at most one step each way in the op byte itself. Any line it cannot
  // say exactly goes as it is, so that the text comes back byte for byte.
  const Op = { Line: 0, Wait: 1, MoveBy: 3, Key: 10, Check: 11, Step: 16 };
  const Buttons = ['left', 'right', 'middle'];
  const number = (text) => (/^(0|-?[1-9][0-9]{0,9})$/.test(text) && Math.abs(Number(text)) < 2 ** 31 ? Number(text) : null);
  function compact(bytes) {
    let text = '';  // a byte a character, whatever the bytes
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    if (!text.endsWith('\n')) return null;  // every line ends with one: what cannot be said
    const out = [];
    const varint = (v) => { for (; v >= 0x80; v = Math.floor(v / 0x80)) out.push(v % 0x80 | 0x80); out.push(v); };
    const zigzag = (v) => varint(v < 0 ? -2 * v - 1 : 2 * v);
    let px = 0, py = 0;
    const lines = text.slice(0, -1).split('\n');
    for (let i = 0; i < lines.length; ++i) {
      const line = lines[i];
      let m;
      if (line === 'wait 1' && i + 1 < lines.length && (m = /^move (\S+) (\S+)$/.exec(lines[i + 1]))) {
        const x = number(m[1]), y = number(m[2]);
        if (x !== null && y !== null && Math.abs(x - px) <= 1 && Math.abs(y - py) <= 1) {
          out.push(Op.Step + 3 * (x - px + 1) + (y - py + 1));
          px = x; py = y; ++i;
          continue;
        }
      }
      if ((m = /^wait (\S+)$/.exec(line)) && number(m[1]) !== null && number(m[1]) >= 0) {
        out.push(Op.Wait); varint(number(m[1]));
      } else if ((m = /^move (\S+) (\S+)$/.exec(line)) && number(m[1]) !== null && number(m[2]) !== null) {
        const x = number(m[1]), y = number(m[2]);
        out.push(Op.MoveBy); zigzag(x - px); zigzag(y - py);
        px = x; py = y;
      } else if ((m = /^(press|release) (left|right|middle)$/.exec(line))) {
        out.push(4 + (m[1] === 'release' ? 3 : 0) + Buttons.indexOf(m[2]));
      } else if ((m = /^key (\S+) (\S+)$/.exec(line)) && number(m[1]) !== null && number(m[1]) >= 0 && number(m[1]) < 256 &&
                 number(m[2]) !== null && number(m[2]) >= 0 && number(m[2]) < 256) {
        out.push(Op.Key, number(m[1]), number(m[2]));
      } else if ((m = /^check 0x([0-9a-f]{8})$/.exec(line))) {
        const v = parseInt(m[1], 16);
        out.push(Op.Check, v >>> 24, (v >>> 16) & 255, (v >>> 8) & 255, v & 255);
      } else {
        out.push(Op.Line); varint(line.length);
        for (let k = 0; k < line.length; ++k) out.push(line.charCodeAt(k));
      }
    }
    return Uint8Array.from(out);
  }
  function expand(bin) {
    let at = 0, px = 0, py = 0, text = '';
    const damaged = () => new Error(say('it is damaged: not a whole compact session'));
    const byte = () => { if (at >= bin.length) throw damaged(); return bin[at++]; };
    const varint = () => { let v = 0, scale = 1, b; do { b = byte(); v += (b & 0x7f) * scale; scale *= 0x80; if (scale > 2 ** 56) throw damaged(); } while (b & 0x80); return v; };
    const zigzag = () => { const v = varint(); return v % 2 ? -(v + 1) / 2 : v / 2; };
    while (at < bin.length) {
      const op = byte();
      if (op >= Op.Step && op < Op.Step + 9) {
        px += Math.floor((op - Op.Step) / 3) - 1; py += (op - Op.Step) % 3 - 1;
        text += 'wait 1\nmove ' + px + ' ' + py + '\n';
      } else if (op === Op.Wait) text += 'wait ' + varint() + '\n';
      else if (op === Op.MoveBy) { px += zigzag(); py += zigzag(); text += 'move ' + px + ' ' + py + '\n'; }
      else if (op >= 4 && op < 10) text += (op < 7 ? 'press ' : 'release ') + Buttons[(op - 4) % 3] + '\n';
      else if (op === Op.Key) { const a = byte(), b = byte(); text += 'key ' + a + ' ' + b + '\n'; }
      else if (op === Op.Check) {
        let v = 0;
        for (let k = 0; k < 4; ++k) v = v * 256 + byte();
        text += 'check 0x' + v.toString(16).padStart(8, '0') + '\n';
      } else if (op === Op.Line) {
        const n = varint();
        if (at + n > bin.length) throw damaged();
        for (let k = 0; k < n; ++k) text += String.fromCharCode(bin[at++]);
        text += '\n';
      } else throw damaged();
      if (text.length > MaxRecordingBytes) throw new Error(TooLarge());
    }
    return Uint8Array.from(text, (c) => c.charCodeAt(0));
  }
  status.compact = compact;
  status.expand = expand;
  // For the figures: the length of the link of version 1 for the recording now.
  status.textLinkLength = async () => {
    const text = current && (current.over ? current.sessionBytes() : current.text());
    return text ? (location.href.replace(/[?#].*$/, '') + '#s=1.' + toBase64url(await squeeze(text, 'deflate'))).length : 0;
  };

  // Version 1: the text itself; 2: its compact form. Both deflate-raw, base64url.
  async function shareLink(text) {
    const base = location.href.replace(/[?#].*$/, '');
    const small = compact(text);
    return small ? base + '#s=2.' + toBase64url(await squeeze(small, 'deflate'))
                 : base + '#s=1.' + toBase64url(await squeeze(text, 'deflate'));
  }
  // The recording a link holds; an error says why it cannot be read.
  async function readLink(fragment) {
    const dot = fragment.indexOf('.'), version = fragment.slice(0, Math.max(dot, 0));
    if (dot < 0 || (version !== '1' && version !== '2')) {
      throw new Error(say('it is of another version of the page ({0})', shown(version, 16)));
    }
    const bytes = await squeeze(fromBase64url(fragment.slice(dot + 1)), 'inflate', version === '1' ? MaxRecordingBytes : MaxRecordingBytes / 2);
    return version === '1' ? bytes : expand(bytes);
  }
  async function share() {
    const text = current ? (current.over ? current.sessionBytes() : current.text()) : null;
    if (!text || text.length === 0) return;
    const link = await shareLink(text);
    status.lastLink = link;
    const field = $('share-link');
    if (link.length > MaxLink) {
      field.value = '';
      field.hidden = true;
      message(say('This drawing is too long for a link ({0} characters; browsers take {1}). Download the session instead, and send the file.', link.length, MaxLink), { session: true, dismiss: true });
      return;
    }
    field.value = link;
    field.hidden = false;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (error) { /* no clipboard here: the link is on the page */ }
    message(copied ? say('The link is copied: whoever opens it sees this drawing replayed, and draws on.')
                   : say('The link: whoever opens it sees this drawing replayed, and draws on.'), { dismiss: true, link: true });
    field.select();
  }
  $('share').addEventListener('click', share);

  // The script `src`, loaded once asked for: what it sets as window[name].
  function loadScript(src, name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = () => resolve(window[name]);
      script.onerror = () => reject(new Error(say('{0} could not be loaded', src)));
      document.head.appendChild(script);
    });
  }

  // ---- Live: the drawing sent as it is made, and watched ----
  // In a file of its own (m13paint-live.js), loaded only when asked: Go
  // live, or a live link opened. It is handed what it needs of the page.
  let live = null;
  let liveLoading = null;
  function loadLive() {
    if (!liveLoading) {
      liveLoading = loadScript('m13paint-live.js', 'm13paintLive').then((make) => {
        live = make({
          status, message, hideMessage, setState, shown, say, compact, expand, squeeze, toBase64url, fromBase64url, concat,
          current: () => current,
          // The drawer's recording now: where it changed since the last look
          // (`low`), its bytes from there (from 0 when `whole`), its size, and
          // the retrace start its machine may be run on to.
          take(whole) {
            const m = current && current.module;
            if (!current || !m || !m._m13paint_live_take) return null;
            const runsTo = m._m13paint_live_runs_to();
            if (current.over) {
              const text = current.sessionBytes();
              return { run: current, low: 0, bytes: text, size: text.length, runsTo, over: true };
            }
            const low = m._m13paint_live_take(), size = m._m13paint_kept_size() >>> 0, at = m._m13paint_kept_text() >>> 0;
            return { run: current, low, bytes: m.HEAPU8.slice(at + (whole ? 0 : low), at + size), size, runsTo, over: false };
          },
          // A run that watches `text` and follows what is fed to it.
          watch(text) {
            return startRun({ ...baseOptions(), replay: text, 'replay-name': say('the live drawing'), unseen: '1', live: '1' },
                            { id: newKeptId(), started: Date.now() }, null).then(() => current);
          },
          // The drawing watched so far, as a kept drawing of this browser's own.
          async keepCopy() {
            const text = current && (current.over ? current.sessionBytes() : current.text());
            if (!text || text.length === 0) return null;
            const meta = { id: newKeptId(), started: Date.now(), updated: Date.now(), size: text.length, ended: false };
            await kept.write(meta, 0, text);
            current.takePicture();
            const blob = await new Promise((resolve) => current.picture.toBlob(resolve, 'image/png'));
            if (blob) await kept.picture(meta.id, blob);
            return meta.id;
          },
        });
        return live;
      });
      liveLoading.catch(() => { liveLoading = null; });
    }
    return liveLoading;
  }
  // A live link opened in a tab that has the page already: the page
  // starts again on it (what is drawn here is kept first, as on leaving).
  window.addEventListener('hashchange', () => { if (location.hash.startsWith('#live=')) location.reload(); });
  $('live').addEventListener('click', async () => {
    try {
      (await loadLive()).toggle();
    } catch (error) {
      message(say('m13paint: cannot go live: {0}', error.message), { dismiss: true });
    }
  });
  $('keep-copy').addEventListener('click', () => { if (live) live.keepCopy(); });

  // ---- A recording opened or dropped: played, then the person draws on ----
  // What the program under way makes of `bytes`, asked before it is stopped
  // for them: { opens, plain (a picture that carries no session), why };
  // null when no program is there to ask (the run then says it itself).
  function checkFile(bytes) {
    const m = current && current.module;
    if (!m || !m._m13paint_check_recording) return null;
    const picture = [0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10].every((b, i) => bytes[i] === b);  // the PNG signature
    const { found, text } = askProgram(m, bytes, picture ? m._m13paint_session_from_png : m._m13paint_check_recording);
    const why = found ? '' : new TextDecoder().decode(text);
    return { opens: found, plain: picture && !why, why };
  }
  // `bytes` handed to the program `m`, and what `ask` (one of its exports)
  // makes of them: whether it found what it looks for, and the text it left.
  function askProgram(m, bytes, ask) {
    m.HEAPU8.set(bytes, m._m13paint_picture_buffer(bytes.length));
    const found = ask() !== 0, at = m._m13paint_session_text();
    return { found, text: m.HEAPU8.slice(at, at + m._m13paint_session_size()) };
  }
  async function openRecording(file) {
    const name = shown(file.name || say('the file'));
    let bytes;
    try {
      bytes = await readRecording(file.stream());
    } catch (error) {
      message(say('m13paint: cannot replay {0}: {1}', name, error.message), { dismiss: true });
      return;
    }
    if (!(await loaded())) return;
    // A file that is not a session leaves the drawing as it is, and says what opens.
    const check = checkFile(bytes);
    if (check && !check.opens) {
      message(check.plain
        ? say('{0}: this picture carries no drawing\'s session: m13paint goes on only with pictures it saved.', name)
        : say('{0} is not a drawing\'s session: m13paint opens the sessions it recorded (.m13s, .m13s.gz) and the pictures it saved (.png).', name),
              { dismiss: true, report: check.why });
      return;
    }
    startRun({ ...baseOptions(), replay: bytes, 'replay-name': file.name || say('the file') });
  }
  const picker = $('open-file');
  $('open').addEventListener('click', () => picker.click());
  picker.addEventListener('change', () => {
    if (picker.files.length > 0) openRecording(picker.files[0]);
    picker.value = '';
  });
  const dragged = (event) => event.dataTransfer && Array.from(event.dataTransfer.types || []).includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!dragged(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', (event) => { if (!event.relatedTarget) document.body.classList.remove('dropping'); });
  document.addEventListener('drop', (event) => {
    document.body.classList.remove('dropping');
    if (!dragged(event)) return;
    event.preventDefault();
    const file = event.dataTransfer.files[0];
    if (file) openRecording(file);
  });

  // ---- Installed and offline ----
  // The service worker keeps this version's files for the next visit. A new
  // version, once whole, waits: the page offers to reload into it (the
  // drawing is kept first), and never runs half of one and half of another.
  let reloading = false;
  function offerUpdate(worker) {
    if (!worker || !navigator.serviceWorker.controller) return;  // a first visit: nothing to update
    const show = () => {
      if (current && !current.over && !$('message').hidden) return;  // not over another question
      message(say('A new version of m13paint is ready.'), { update: true, dismiss: true });
      $('update').onclick = () => {
        if (current) current.save();
        worker.postMessage('take-over');
      };
    };
    if (worker.state === 'installed') show();
    else worker.addEventListener('statechange', () => { if (worker.state === 'installed') show(); });
  }
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      // Taken over at the page's own asking: the new version, whole.
      if (reloading || !status.updateAsked) return;
      reloading = true;
      location.reload();
    });
    navigator.serviceWorker.register('sw.js').then((registration) => {
      if (registration.waiting) offerUpdate(registration.waiting);
      registration.addEventListener('updatefound', () => offerUpdate(registration.installing));
    }, (error) => console.warn('m13paint: no offline copy: ' + error.message));
  }
  $('update').addEventListener('click', () => { status.updateAsked = true; });

  boot();
})();
