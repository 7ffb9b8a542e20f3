// Canvases drawn by the helper: the subset of the 2D canvas the renderers use,
// recorded as numbers into the helper's command buffer and run there with
// cairo when the buffer is flushed (before any read-back, text or resize, and
// at the end of each drawn frame). The context keeps the state a script can
// read back; the helper keeps its own copy for drawing.
//
// The opcodes are the helper's (the table in
// editor/webview/helper/CanvasCommands.h, handed over by name); the count of
// numbers each command writes after its canvas is the table's too, which the
// tests check against that table.
//
// host: { opcodes, commandBuffer (an ArrayBuffer the helper reads),
//   flush(count), resize(id, w, h), getImageData(id, x, y, w, h, bytes),
//   putImageData(id, bytes, w, h, x, y), fillText(id, text, x, y, font, align,
//   baseline), measureText(font, text), createCanvas() -> id (0 when the
//   helper makes no more) }
import { parseCssColour } from './cssColour.js';

const COMPOSITE = Object.freeze({ 'source-over': 0, lighter: 1, copy: 2 });
const JOINS = Object.freeze({ miter: 0, round: 1, bevel: 2 });
const CAPS = Object.freeze({ butt: 0, round: 1, square: 2 });
const DEFAULT_FONT = '10px sans-serif';

const initialState = () => ({
  fillStyle: '#000000',
  strokeStyle: '#000000',
  globalAlpha: 1,
  globalCompositeOperation: 'source-over',
  imageSmoothingEnabled: true,
  lineWidth: 1,
  lineJoin: 'miter',
  lineCap: 'butt',
  font: DEFAULT_FONT,
  textAlign: 'start',
  textBaseline: 'alphabetic',
});

class Gradient {
  constructor(kind, coords) {
    this.kind = kind;
    this.coords = coords;
    this.stops = [];
  }

  addColorStop(offset, colour) {
    const c = parseCssColour(colour);
    if (c && Number.isFinite(offset)) this.stops.push([offset, ...c]);
  }
}

export function createHostCanvases(host) {
  const OP = host.opcodes;
  const commands = new Float64Array(host.commandBuffer);
  let count = 0;
  const measured = new Map();
  // Read-back images by size. The renderers are done with an image they read
  // before they read the next one, so one image a size serves them all (a
  // new one each frame is a buffer allocated and zeroed each frame); the
  // helper writes every byte of it at each read.
  const readBack = new Map();

  function readBackImage(width, height) {
    const key = width + 'x' + height;
    let image = readBack.get(key);
    if (!image) {
      if (readBack.size >= 8) readBack.clear();
      image = { width, height, data: new Uint8ClampedArray(4 * width * height) };
      readBack.set(key, image);
    }
    return image;
  }

  function flush() {
    if (count > 0) host.flush(count);
    count = 0;
  }

  // One command of up to nine numbers after its canvas, written in place
  // (no argument list is made per call: a frame writes hundreds of them).
  function emit(op, id, n, a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0) {
    if (count + n + 2 > commands.length) flush();
    const at = count;
    commands[at] = op;
    commands[at + 1] = id;
    if (n > 0) commands[at + 2] = a;
    if (n > 1) commands[at + 3] = b;
    if (n > 2) commands[at + 4] = c;
    if (n > 3) commands[at + 5] = d;
    if (n > 4) commands[at + 6] = e;
    if (n > 5) commands[at + 7] = f;
    if (n > 6) commands[at + 8] = g;
    if (n > 7) commands[at + 9] = h;
    if (n > 8) commands[at + 10] = i;
    count = at + n + 2;
  }

  class Context2D {
    constructor(canvas) {
      this.canvas = canvas;
      this.state = initialState();
      this.stack = [];
    }

    reset() {
      this.state = initialState();
      this.stack = [];
    }

    get id() {
      return this.canvas.id;
    }

    save() {
      this.stack.push({ ...this.state });
      emit(OP.SAVE, this.id, 0);
    }

    restore() {
      if (!this.stack.length) return;
      this.state = this.stack.pop();
      emit(OP.RESTORE, this.id, 0);
    }

    get fillStyle() {
      return this.state.fillStyle;
    }

    set fillStyle(value) {
      if (this.paint(OP.SET_FILL_COLOUR, value)) this.state.fillStyle = value;
    }

    get strokeStyle() {
      return this.state.strokeStyle;
    }

    set strokeStyle(value) {
      if (this.paint(OP.SET_STROKE_COLOUR, value)) this.state.strokeStyle = value;
    }

    // A colour or a gradient as the fill or stroke; false when the value is
    // not one (a canvas keeps its previous style then).
    paint(op, value) {
      if (value instanceof Gradient) {
        if (op !== OP.SET_FILL_COLOUR) return false;
        const [x0, y0, r0, x1, y1, r1] = value.coords;
        const stops = value.stops.flat();
        if (count + 10 + stops.length > commands.length) flush();
        commands.set([OP.SET_FILL_GRADIENT, this.id, value.kind, x0, y0, r0, x1, y1, r1, value.stops.length, ...stops], count);
        count += 10 + stops.length;
        return true;
      }
      const c = parseCssColour(value);
      if (!c) return false;
      emit(op, this.id, 4, c[0], c[1], c[2], c[3]);
      return true;
    }

    get globalAlpha() {
      return this.state.globalAlpha;
    }

    set globalAlpha(value) {
      if (!Number.isFinite(value) || value < 0 || value > 1) return;
      this.state.globalAlpha = value;
      emit(OP.SET_ALPHA, this.id, 1, value);
    }

    get globalCompositeOperation() {
      return this.state.globalCompositeOperation;
    }

    set globalCompositeOperation(value) {
      if (!Object.hasOwn(COMPOSITE, value)) return;
      this.state.globalCompositeOperation = value;
      emit(OP.SET_OPERATOR, this.id, 1, COMPOSITE[value]);
    }

    get imageSmoothingEnabled() {
      return this.state.imageSmoothingEnabled;
    }

    set imageSmoothingEnabled(value) {
      this.state.imageSmoothingEnabled = Boolean(value);
      emit(OP.SET_SMOOTHING, this.id, 1, value ? 1 : 0);
    }

    get lineWidth() {
      return this.state.lineWidth;
    }

    set lineWidth(value) {
      if (!Number.isFinite(value) || value <= 0) return;
      this.state.lineWidth = value;
      this.line();
    }

    get lineJoin() {
      return this.state.lineJoin;
    }

    set lineJoin(value) {
      if (!Object.hasOwn(JOINS, value)) return;
      this.state.lineJoin = value;
      this.line();
    }

    get lineCap() {
      return this.state.lineCap;
    }

    set lineCap(value) {
      if (!Object.hasOwn(CAPS, value)) return;
      this.state.lineCap = value;
      this.line();
    }

    line() {
      emit(OP.SET_LINE, this.id, 3, this.state.lineWidth, JOINS[this.state.lineJoin], CAPS[this.state.lineCap]);
    }

    get font() {
      return this.state.font;
    }

    set font(value) {
      this.state.font = String(value);
    }

    get textAlign() {
      return this.state.textAlign;
    }

    set textAlign(value) {
      this.state.textAlign = String(value);
    }

    get textBaseline() {
      return this.state.textBaseline;
    }

    set textBaseline(value) {
      this.state.textBaseline = String(value);
    }

    setTransform(a, b, c, d, e, f) {
      emit(OP.SET_TRANSFORM, this.id, 6, a, b, c, d, e, f);
    }

    translate(x, y) {
      emit(OP.TRANSFORM, this.id, 6, 1, 0, 0, 1, x, y);
    }

    scale(x, y) {
      emit(OP.TRANSFORM, this.id, 6, x, 0, 0, y, 0, 0);
    }

    beginPath() {
      emit(OP.BEGIN_PATH, this.id, 0);
    }

    closePath() {
      emit(OP.CLOSE_PATH, this.id, 0);
    }

    moveTo(x, y) {
      emit(OP.MOVE_TO, this.id, 2, x, y);
    }

    lineTo(x, y) {
      emit(OP.LINE_TO, this.id, 2, x, y);
    }

    rect(x, y, w, h) {
      emit(OP.RECT, this.id, 4, x, y, w, h);
    }

    roundRect(x, y, w, h, r = 0) {
      const radius = Array.isArray(r) ? r[0] : r;
      emit(OP.ROUND_RECT, this.id, 5, x, y, w, h, Number.isFinite(radius) ? radius : 0);
    }

    arc(x, y, r, start, end, anticlockwise = false) {
      emit(OP.ARC, this.id, 6, x, y, r, start, end, anticlockwise ? 1 : 0);
    }

    fill() {
      emit(OP.FILL, this.id, 0);
    }

    stroke() {
      emit(OP.STROKE, this.id, 0);
    }

    clip() {
      emit(OP.CLIP, this.id, 0);
    }

    fillRect(x, y, w, h) {
      emit(OP.FILL_RECT, this.id, 4, x, y, w, h);
    }

    clearRect(x, y, w, h) {
      emit(OP.CLEAR_RECT, this.id, 4, x, y, w, h);
    }

    createLinearGradient(x0, y0, x1, y1) {
      return new Gradient(0, [x0, y0, 0, x1, y1, 0]);
    }

    createRadialGradient(x0, y0, r0, x1, y1, r1) {
      return new Gradient(1, [x0, y0, r0, x1, y1, r1]);
    }

    // (image, dx, dy), (image, dx, dy, dw, dh) or (image, sx, sy, sw, sh, dx, dy, dw, dh)
    drawImage(image, ...a) {
      if (!(image instanceof HostCanvas) || image.width === 0 || image.height === 0) return;
      const whole = [0, 0, image.width, image.height];
      const [sx, sy, sw, sh, dx, dy, dw, dh] =
        a.length >= 8 ? a : a.length >= 4 ? [...whole, a[0], a[1], a[2], a[3]] : [...whole, a[0], a[1], image.width, image.height];
      emit(OP.DRAW_IMAGE, this.id, 9, image.id, sx, sy, sw, sh, dx, dy, dw, dh);
    }

    createImageData(w, h) {
      const width = Math.max(1, Math.floor(w));
      const height = Math.max(1, Math.floor(h));
      return { width, height, data: new Uint8ClampedArray(4 * width * height) };
    }

    getImageData(x, y, w, h) {
      flush();
      const image = readBackImage(Math.max(1, Math.floor(w)), Math.max(1, Math.floor(h)));
      host.getImageData(this.id, Math.floor(x), Math.floor(y), image.width, image.height, image.data);
      return image;
    }

    putImageData(image, x, y) {
      flush();
      host.putImageData(this.id, image.data, image.width, image.height, Math.floor(x), Math.floor(y));
    }

    fillText(text, x, y) {
      flush();
      host.fillText(this.id, String(text), x, y, this.state.font, this.state.textAlign, this.state.textBaseline);
    }

    measureText(text) {
      const key = this.state.font + '\n' + text;
      if (!measured.has(key)) {
        if (measured.size > 256) measured.clear();
        measured.set(key, host.measureText(this.state.font, String(text)));
      }
      return { width: measured.get(key) };
    }
  }

  class HostCanvas {
    constructor() {
      this.id = host.createCanvas();
      this.w = 0;
      this.h = 0;
      this.context = null;
      this.style = {};
    }

    get width() {
      return this.w;
    }

    set width(value) {
      this.resize(value, this.h);
    }

    get height() {
      return this.h;
    }

    set height(value) {
      this.resize(this.w, value);
    }

    // As a canvas does: a new size empties the picture and resets the context.
    resize(w, h) {
      this.w = Math.max(0, Math.floor(Number(w) || 0));
      this.h = Math.max(0, Math.floor(Number(h) || 0));
      flush();
      host.resize(this.id, this.w, this.h);
      this.context?.reset();
    }

    getContext(kind) {
      if (kind !== '2d') return null;
      this.context ??= new Context2D(this);
      return this.context;
    }
  }

  return {
    createCanvas(w = 0, h = 0) {
      const canvas = new HostCanvas();
      if (w || h) canvas.resize(w, h);
      return canvas;
    },
    flush,
  };
}
