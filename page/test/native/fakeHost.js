// A stand-in for the helper's host: canvases whose commands are read back as
// lists of numbers, a clock and timers the test moves, and where areas go.
const OPS = [
  ['SAVE', 0],
  ['RESTORE', 0],
  ['SET_TRANSFORM', 6],
  ['TRANSFORM', 6],
  ['SET_ALPHA', 1],
  ['SET_OPERATOR', 1],
  ['SET_SMOOTHING', 1],
  ['SET_FILL_COLOUR', 4],
  ['SET_STROKE_COLOUR', 4],
  ['SET_FILL_GRADIENT', -1],
  ['SET_LINE', 3],
  ['BEGIN_PATH', 0],
  ['CLOSE_PATH', 0],
  ['MOVE_TO', 2],
  ['LINE_TO', 2],
  ['RECT', 4],
  ['ROUND_RECT', 5],
  ['ARC', 6],
  ['FILL', 0],
  ['STROKE', 0],
  ['CLIP', 0],
  ['FILL_RECT', 4],
  ['CLEAR_RECT', 4],
  ['DRAW_IMAGE', 9],
];

export function createFakeHost({ capacity = 4096 } = {}) {
  const opcodes = Object.fromEntries(OPS.map(([name], i) => [name, i + 1]));
  const names = Object.fromEntries(OPS.map(([name, count], i) => [i + 1, [name, count]]));
  const commandBuffer = new ArrayBuffer(8 * capacity);
  const numbers = new Float64Array(commandBuffer);
  let time = 1000;
  let nextTimer = 1;
  const timers = new Map();
  let canvases = 0;
  const host = {
    opcodes,
    commandBuffer,
    commands: [],
    flushes: 0,
    resized: [],
    placed: {},
    presented: 0,
    texts: [],
    flush(count) {
      host.flushes += 1;
      for (let at = 0; at < count;) {
        const [name, fixed] = names[numbers[at]];
        const n = fixed >= 0 ? fixed : 8 + 5 * numbers[at + 9];
        host.commands.push([name, numbers[at + 1], ...numbers.slice(at + 2, at + 2 + n)]);
        at += 2 + n;
      }
    },
    createCanvas: () => ++canvases,
    resize(id, w, h) {
      host.resized.push([id, w, h]);
    },
    getImageData() {},
    putImageData() {},
    fillText(id, text, x, y, font, align) {
      host.texts.push({ id, text, x, y, font, align });
    },
    measureText: (font, text) => 6 * text.length,
    now: () => time,
    setTimeout(fn, ms) {
      const id = nextTimer++;
      timers.set(id, { at: time + ms, fn });
      return id;
    },
    clearTimeout(id) {
      timers.delete(id);
    },
    place(name, id, x, y, w, h, shown, ...radii) {
      host.placed[name] = { id, x, y, w, h, shown, radii };
    },
    present() {
      host.presented += 1;
    },
    // Moves the clock, running the timers that fall due on the way.
    advance(ms) {
      const until = time + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of timers) if (t.at <= until && (!due || t.at < due[1].at)) due = [id, t];
        if (!due) break;
        timers.delete(due[0]);
        time = Math.max(time, due[1].at);
        due[1].fn();
      }
      time = until;
    },
    pendingTimers: () => timers.size,
    ops: (name) => host.commands.filter((c) => c[0] === name),
  };
  return host;
}
