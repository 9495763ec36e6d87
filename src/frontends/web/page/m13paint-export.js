// SPDX-License-Identifier: MIT
// Export timelapse: the drawing's making as a GIF or a lossless WebP, or as
// a video where the browser can encode one, at the speed the person picks. The session up to
// now is replayed unseen in a worker of its own (m13paint-timelapse-worker.js),
// which makes the same timelapse as a native --timelapse of that session;
// the page only waits for it, shows how far it has got, and may stop it,
// which ends the worker and leaves the drawing as it was. Loaded by the page
// only when asked, which hands it what it needs of itself (`page`).
'use strict';

window.m13paintExport = function (page) {
  // The formats the person may pick, as the worker numbers them.
  const Formats = [
    { kind: 'gif', name: 'GIF', format: 0, video: false },
    { kind: 'webp', name: 'WebP', format: 1, video: false },
    { kind: 'mp4', name: 'MP4 (H.264)', format: 2, video: true },
    { kind: 'webm', name: 'WebM (VP9)', format: 3, video: true },
  ];
  const Speeds = [1, 2, 4, 8, 16, 32, 64];
  const DefaultSpeed = 8;
  const canEncodeVideo = typeof VideoEncoder !== 'undefined' && typeof VideoFrame !== 'undefined';
  let worker = null;  // the one making a timelapse
  let asked = 0;      // exports asked for and stopped: one stopped while its session comes never starts

  const element = (tag, properties = {}, children = []) => {
    const e = Object.assign(document.createElement(tag), properties);
    e.append(...children);
    return e;
  };
  const select = (id, options) => element('select', { id }, options.map(([value, text, disabled]) =>
    element('option', { value, textContent: text, disabled: !!disabled })));
  const button = (text, action, onclick) => {
    const b = element('button', { type: 'button', textContent: text, onclick });
    b.dataset.action = action;
    return b;
  };

  const format = select('timelapse-format', Formats.map((f) => [f.kind, f.name, f.video && !canEncodeVideo]));
  const speed = select('timelapse-speed', Speeds.map((n) => [String(n), page.say('{0} times', n)]));
  speed.value = String(DefaultSpeed);
  const choice = element('div', { id: 'timelapse-choice' }, [
    element('label', {}, [page.say('Format') + ' ', format]), ' ', element('label', {}, [page.say('Speed') + ' ', speed]),
    ...(canEncodeVideo ? [] : [element('div', { textContent: page.say('This browser cannot encode video: it makes GIFs and WebPs only.') })]),
    element('div', { className: 'actions' }, [button(page.say('Export'), 'timelapse-export', start)]),
  ]);

  const progressText = element('span', { id: 'timelapse-progress-text' });
  const progress = element('div', { id: 'timelapse-progress', className: 'progress', role: 'status', hidden: true },
                           [progressText, button(page.say('Stop'), 'stop-timelapse', stop)]);
  // Above a replay's progress line, which may show at the same time.
  progress.style.bottom = '104px';
  document.body.appendChild(progress);
  const bar = document.getElementById('timelapse');

  function showProgress(text) {
    progressText.textContent = text;
    progress.hidden = text === null;
    bar.disabled = text !== null;
  }
  function stop() {
    ++asked;
    showProgress(null);
    if (!worker) return;
    worker.terminate();
    worker = null;
  }
  function failed(why) {
    stop();
    page.message(page.say('m13paint: the timelapse could not be made: {0}', page.shown(String(why))), { dismiss: true });
  }

  async function start() {
    page.hideMessage();
    if (worker) return;
    const mine = ++asked;
    const chosen = Formats.find((f) => f.kind === format.value);
    showProgress(page.say('Timelapse: starting'));
    const text = await page.sessionNow();
    if (mine !== asked) return;  // stopped meanwhile
    if (!text || text.length === 0) {
      showProgress(null);
      page.message(page.say('There is no drawing to make a timelapse of yet.'), { dismiss: true });
      return;
    }
    page.status.timelapseSession = text;
    const making = new Worker('m13paint-timelapse-worker.js');
    worker = making;
    making.onmessage = (event) => {
      if (worker !== making) return;  // stopped meanwhile: nothing of it is offered
      const answer = event.data;
      if (answer.progress !== undefined) {
        showProgress(page.say('Timelapse {0}%', Math.floor(answer.progress * 100)));
      } else if (answer.bytes) {
        stop();
        page.offer(chosen.kind, answer.bytes);
      } else {
        failed(answer.error);
      }
    };
    making.onerror = (event) => {
      event.preventDefault();
      if (worker === making) failed(event.message || page.say('its worker stopped'));
    };
    const copy = text.slice();
    making.postMessage({ text: copy, format: chosen.format, speed: Number(speed.value), aspect: page.aspect() },
                       [copy.buffer]);
  }

  return {
    choose() {
      if (worker) return;
      page.message(page.say('Export a timelapse of this drawing\'s making.'), { extra: choice, dismiss: true });
    },
  };
};
