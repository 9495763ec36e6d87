// SPDX-License-Identifier: MIT
// The page's timelapse export, in a worker so that the page never waits on
// it: m13paint-timelapse.wasm replays the drawing's session on a machine of
// its own and writes the timelapse; a video's frames go to the browser's
// encoder (WebCodecs) and an MP4 or WebM muxer. The page sends
// { text, format, speed, aspect } and hears { progress } (0 to 1), then
// { bytes } or { error }. Stopping is ending the worker.
'use strict';

importScripts('m13paint-timelapse.js');

// Frames the video encoder may hold before the replay waits for it: each
// one is a whole enlarged picture in memory.
const MaxQueuedFrames = 8;
// A key frame at least this often, as the native videos have one.
const KeyFrameEvery = 250;
// Each frame's quantizer where the encoder takes one, for a constant
// quality as the native videos have (H.264's 0 to 51, VP9's 0 to 63), or
// else a rate well above what a timelapse needs: either keeps every frame
// far within 45 dB of its picture.
const Quantizer = { mp4: 16, webm: 24 };
const Bitrate = 8e6;
// The frames' colours, as the maker gives them: BT.601 at video levels.
const Bt601 = { primaries: 'smpte170m', transfer: 'smpte170m', matrix: 'smpte170m', fullRange: false };
// Each hundredth of the timelapse, in a video's microseconds.
const MicrosPerHundredth = 10000;

// A yield to the worker's own tasks (the encoder's output) that costs
// microseconds, not a timer's clamp.
const channel = new MessageChannel();
const yielded = [];
channel.port1.onmessage = () => { const f = yielded.shift(); if (f) f(); };
const yieldNow = () => new Promise((resolve) => { yielded.push(resolve); channel.port2.postMessage(0); });

// The candidates for each video format, best first: H.264 High, Main and
// then Constrained Baseline at a level that takes the enlarged picture; VP9.
const Codecs = { mp4: ['avc1.640028', 'avc1.4d0028', 'avc1.42e028'], webm: ['vp09.00.40.08'] };

// The browser's encoder and its muxer for one video.
function videoMaker() {
  let encoder = null, muxer = null, error = '', frames = 0, bytes = null, quantizer = {};
  const fail = (why) => { if (!error) error = String(why && why.message ? why.message : why); };
  return {
    // An MP4 (`mp4`) or a WebM of `width` x `height`: 1 once the encoder
    // takes it, 0 with the reason.
    async start(mp4, width, height) {
      try {
        return await this.open(mp4, width, height);
      } catch (e) {
        fail(e);
        return 0;
      }
    },
    async open(mp4, width, height) {
      if (typeof VideoEncoder === 'undefined') { fail('this browser cannot encode video'); return 0; }
      let config = null;
      const modes = [{ bitrateMode: 'quantizer' }, { bitrateMode: 'variable', bitrate: Bitrate }];
      for (const codec of Codecs[mp4 ? 'mp4' : 'webm']) {
        for (const mode of modes) {
          const candidate = { codec, width, height, ...mode, latencyMode: 'quality', avc: mp4 ? { format: 'avc' } : undefined };
          const answer = await VideoEncoder.isConfigSupported(candidate).catch(() => null);
          if (answer && answer.supported) { config = answer.config; break; }
        }
        if (config) break;
      }
      if (!config) { fail('this browser cannot encode ' + (mp4 ? 'H.264' : 'VP9') + ' video'); return 0; }
      importScripts(mp4 ? 'mp4-muxer.js' : 'webm-muxer.js');
      const Library = mp4 ? self.Mp4Muxer : self.WebMMuxer;
      muxer = new Library.Muxer({
        target: new Library.ArrayBufferTarget(),
        video: { codec: mp4 ? 'avc' : 'V_VP9', width, height },
        ...(mp4 ? { fastStart: 'in-memory' } : {}),
        firstTimestampBehavior: 'offset',
      });
      if (config.bitrateMode === 'quantizer') {
        quantizer = mp4 ? { avc: { quantizer: Quantizer.mp4 } } : { vp9: { quantizer: Quantizer.webm } };
      }
      encoder = new VideoEncoder({ output: (chunk, meta) => muxer.addVideoChunk(chunk, meta), error: fail });
      encoder.configure(config);
      return 1;
    },
    async frame(planes, width, height, start, delay) {
      if (error) return 0;
      try {
        this.encode(planes, width, height, start, delay);
      } catch (e) {
        fail(e);
      }
      while (!error && encoder.encodeQueueSize > MaxQueuedFrames) await yieldNow();
      return error ? 0 : 1;
    },
    encode(planes, width, height, start, delay) {
      const frame = new VideoFrame(planes, { format: 'I420', codedWidth: width, codedHeight: height, colorSpace: Bt601,
                                             timestamp: start * MicrosPerHundredth, duration: delay * MicrosPerHundredth });
      encoder.encode(frame, { keyFrame: frames % KeyFrameEvery === 0, ...quantizer });
      frame.close();
      ++frames;
    },
    async end() {
      try {
        if (!error) await encoder.flush();
        if (!error) { muxer.finalize(); bytes = new Uint8Array(muxer.target.buffer); }
      } catch (e) {
        fail(e);
      }
      if (encoder && encoder.state !== 'closed') encoder.close();
      return error ? -1 : bytes.length;
    },
    bytes() { return bytes; },
    error() { return error; },
  };
}

self.onmessage = (event) => {
  const { text, format, speed, aspect } = event.data;
  const video = videoMaker();
  let lastError = '';
  const lapse = {
    text, format, speed, aspect: aspect ? 1 : 0, scale: 0,
    async pause(done) {
      postMessage({ progress: done });
      await yieldNow();
    },
    done(bytes) { postMessage({ bytes }, [bytes.buffer]); },
    failed(why) { postMessage({ error: lastError || why }); },
    videoStart: (mp4, w, h) => video.start(mp4 !== 0, w, h),
    videoFrame: (planes, w, h, start, delay) => video.frame(planes, w, h, start, delay),
    videoEnd: () => video.end(),
    videoBytes: () => video.bytes(),
    videoError: () => video.error(),
  };
  createM13paintTimelapse({
    lapse,
    print: (line) => console.log(line),
    // The maker's own word for what went wrong, as a native run writes it.
    printErr: (line) => { console.warn(line); lastError = line.replace(/^m13paint: /, ''); },
  }).catch((error) => postMessage({ error: 'the timelapse maker could not start: ' + error }));
};
