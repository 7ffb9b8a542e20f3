// A stand-in for the helper's host: canvases whose commands are read back as
// lists of numbers, a clock and timers the test moves, and where areas go.
// Its opcodes, their numbers and their counts of numbers come from the
// helper's own table (the X-macro in CanvasCommands.h), and it reads the
// stream as the helper does: a command it cannot read fails the test.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const TABLE_FILE = resolve(import.meta.dirname, '../../../editor/webview/helper/CanvasCommands.h');

// [name, count of numbers after the canvas id (-1: counted by the command)],
// in opcode order from 1.
export const CANVAS_OPS = Object.freeze(
  [...readFileSync(TABLE_FILE, 'utf8').matchAll(/X \((\w+), "(\w+)", (-?\d+)\)/g)].map(([, , name, count]) => [name, Number(count)]),
);

if (CANVAS_OPS.length === 0) throw new Error(`no canvas commands read from ${TABLE_FILE}`);

// A gradient's numbers: kind, six coordinates, the count of stops, then five
// numbers a stop.
const countOf = (fixed, numbers, at) => (fixed >= 0 ? fixed : 8 + 5 * numbers[at + 9]);

export function createFakeHost({ capacity = 4096 } = {}) {
  const opcodes = Object.fromEntries(CANVAS_OPS.map(([name], i) => [name, i + 1]));
  const names = Object.fromEntries(CANVAS_OPS.map(([name, count], i) => [i + 1, [name, count]]));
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
        if (!Object.hasOwn(names, numbers[at])) throw new Error(`no opcode ${numbers[at]} at ${at} of ${count}`);
        const [name, fixed] = names[numbers[at]];
        const n = countOf(fixed, numbers, at);
        if (!(Number.isInteger(n) && n >= 0 && at + 2 + n <= count))
          throw new Error(`${name} at ${at} runs past the ${count} numbers flushed`);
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
