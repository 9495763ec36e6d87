// SPDX-License-Identifier: MIT
// The drawings the page's benchmarks play: recordings made up line by line.

// Continuous drawing as the session benchmarks draw it, retrace by retrace:
// a stroke of three seconds, a short pause, every fourth stroke another
// tool, every tenth a clear; the pointer wanders on its own round all the
// while. It ends with the last whole stroke before the minutes are up.
export function drawing(minutes) {
  const round = [[3, 2], [4, -1], [-1, 3], [-4, 2], [-2, -3], [2, -4], [3, 1], [-4, -1]];
  const retraces = Math.floor((minutes * 60 * 70 - 70) / 240) * 240;
  const lines = ['clock 10:00:00.00'];
  for (let r = 1; r <= retraces; ++r) {
    const cycle = r % 240, stroke = Math.floor(r / 240);
    lines.push('wait 1', `move ${round[r % 8][0]} ${round[r % 8][1]}`);
    if (cycle === 10) lines.push('press left');
    else if (cycle === 220) lines.push('release left');
    else if (cycle === 230 && stroke % 4 === 3) lines.push('key space');
    else if (cycle === 235 && stroke % 10 === 9) lines.push('key enter');
  }
  return lines.join('\n') + '\n';
}

// A hand drawing: the pointer moving smoothly with a wandering speed most of
// the time, a stroke every few seconds, pauses, now and then another tool or
// a clear; input at most once a retrace, as the page records it.
export function handDrawing(minutes, seed = 1) {
  let s = seed;
  const random = () => { s = (s * 1103515245 + 12345) % 2147483648; return s / 2147483648; };
  const lines = ['clock 10:00:00.00', 'wait 5'];
  let vx = 0, vy = 0, x = 0, y = 0, held = false, wait = 0;
  const flush = () => { if (wait) lines.push(`wait ${wait}`); wait = 0; };
  for (let r = 0; r < minutes * 60 * 70; ++r) {
    const phase = r % 280;  // four seconds: a stroke of two, a pause, a move to the next place
    if (phase === 40 && !held) { flush(); lines.push('press left'); held = true; }
    if (phase === 180 && held) { flush(); lines.push('release left'); held = false; }
    if (phase === 200 && random() < 0.2) { flush(); lines.push(random() < 0.7 ? 'key space' : 'key enter'); }
    if (phase < 200 || phase > 240) {
      vx = Math.max(-6, Math.min(6, vx + (random() - 0.5) * 1.5));
      vy = Math.max(-6, Math.min(6, vy + (random() - 0.5) * 1.5));
      x += vx; y += vy;
      const dx = Math.round(x), dy = Math.round(y);
      if (dx || dy) { flush(); lines.push(`move ${dx} ${dy}`); x -= dx; y -= dy; }
    }
    ++wait;
  }
  flush();
  return lines.join('\n') + '\n';
}
