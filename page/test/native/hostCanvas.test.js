// The canvases drawn by the helper: what the renderers' calls become in the
// helper's command stream, checked against the helper's own table of
// commands, and which calls the renderers make.
import { describe, expect, test } from 'vitest';
import { createHostCanvases } from '../../src/native/hostCanvas.js';
import { parseCssColour } from '../../src/native/cssColour.js';
import { decodeBase64 } from '../../src/native/base64.js';
import { createNativeScene } from '../../src/native/nativeScene.js';
import { createRandom } from '../../src/views/screen/random.js';
import { CANVAS_OPS, createFakeHost } from './fakeHost.js';
import { frameAt, pageState } from './lookRun.js';

function setUp(options) {
  const host = createFakeHost(options);
  const canvases = createHostCanvases(host);
  const canvas = canvases.createCanvas(40, 20);
  return { host, canvases, canvas, ctx: canvas.getContext('2d') };
}

describe('host canvases', () => {
  test('drawing calls become commands for the canvas, sent when flushed, in order', () => {
    const { host, canvases, canvas, ctx } = setUp();
    ctx.fillStyle = 'rgba(10,20,30,.5)';
    ctx.fillRect(1, 2, 3, 4);
    ctx.globalAlpha = 0.25;
    ctx.globalCompositeOperation = 'lighter';
    ctx.drawImage(canvas, 5, 6);
    expect(host.commands).toEqual([]);
    canvases.flush();
    const id = canvas.id;
    expect(host.commands).toEqual([
      ['SET_FILL_COLOUR', id, 10, 20, 30, 0.5],
      ['FILL_RECT', id, 1, 2, 3, 4],
      ['SET_ALPHA', id, 0.25],
      ['SET_OPERATOR', id, 1],
      ['DRAW_IMAGE', id, id, 0, 0, 40, 20, 5, 6, 40, 20],
    ]);
  });

  test('values a canvas refuses change nothing and send nothing', () => {
    const { host, canvases, ctx } = setUp();
    ctx.fillStyle = 'not a colour';
    ctx.globalAlpha = 2;
    ctx.globalCompositeOperation = 'multiply';
    ctx.lineWidth = -1;
    canvases.flush();
    expect(host.commands).toEqual([]);
    expect([ctx.fillStyle, ctx.globalAlpha, ctx.globalCompositeOperation, ctx.lineWidth]).toEqual(['#000000', 1, 'source-over', 1]);
  });

  test('restore brings back what save kept, on both sides', () => {
    const { host, canvases, ctx } = setUp();
    ctx.font = '400 9px monospace';
    ctx.save();
    ctx.font = '500 10px sans-serif';
    ctx.globalAlpha = 0.5;
    ctx.restore();
    canvases.flush();
    expect([ctx.font, ctx.globalAlpha]).toEqual(['400 9px monospace', 1]);
    expect(host.commands.map((c) => c[0])).toEqual(['SAVE', 'SET_ALPHA', 'RESTORE']);
  });

  test('a new size empties the helper canvas and resets the context, as a canvas does', () => {
    const { host, canvas, ctx } = setUp();
    ctx.fillStyle = '#ff0000';
    canvas.width = 64;
    expect(host.resized.at(-1)).toEqual([canvas.id, 64, 20]);
    expect(ctx.fillStyle).toBe('#000000');
    expect(host.ops('SET_FILL_COLOUR')).toHaveLength(1); /* flushed before the resize */
  });

  test('read-backs of one size share one image, which the helper fills at each read', () => {
    const { host, ctx } = setUp();
    let reads = 0;
    host.getImageData = (id, x, y, w, h, bytes) => bytes.fill(++reads);
    const first = ctx.getImageData(0, 0, 4, 2);
    expect(first.data[0]).toBe(1);
    const second = ctx.getImageData(1, 1, 4, 2);
    expect(second.data).toBe(first.data);
    expect(second.data[7]).toBe(2);
    const other = ctx.getImageData(0, 0, 2.7, 3);
    expect([other.width, other.height, other.data.length]).toEqual([2, 3, 24]);
    expect(ctx.createImageData(4, 2).data).not.toBe(first.data);
  });

  test('a full buffer is flushed on its own; text, read-back and gradients flush first', () => {
    const { host, ctx } = setUp({ capacity: 30 });
    for (let i = 0; i < 10; i++) ctx.fillRect(i, 0, 1, 1);
    expect(host.flushes).toBeGreaterThan(0);
    const gradient = ctx.createLinearGradient(0, 0, 10, 0);
    gradient.addColorStop(0, 'rgba(255,255,255,0.05)');
    gradient.addColorStop(0.38, 'rgba(255,255,255,0)');
    ctx.fillStyle = gradient;
    ctx.fillText('-6.0 dB', 3, 9);
    expect(host.ops('FILL_RECT')).toHaveLength(10);
    expect(host.ops('SET_FILL_GRADIENT')[0].slice(2)).toEqual([0, 0, 0, 0, 10, 0, 0, 2, 0, 255, 255, 255, 0.05, 0.38, 255, 255, 255, 0]);
    expect(host.texts).toEqual([{ id: 1, text: '-6.0 dB', x: 3, y: 9, font: '10px sans-serif', align: 'start' }]);
  });
});

// Every command the context writes, with the numbers the helper reads after
// the canvas id: the fake host reads them by the helper's own table.
describe("the helper's canvas commands", () => {
  const calls = [
    ['SAVE', (ctx) => ctx.save(), []],
    ['RESTORE', (ctx) => (ctx.save(), ctx.restore()), []],
    ['SET_TRANSFORM', (ctx) => ctx.setTransform(1, 2, 3, 4, 5, 6), [1, 2, 3, 4, 5, 6]],
    ['TRANSFORM', (ctx) => ctx.scale(2, 3), [2, 0, 0, 3, 0, 0]],
    ['SET_ALPHA', (ctx) => (ctx.globalAlpha = 0.25), [0.25]],
    ['SET_OPERATOR', (ctx) => (ctx.globalCompositeOperation = 'copy'), [2]],
    ['SET_SMOOTHING', (ctx) => (ctx.imageSmoothingEnabled = false), [0]],
    ['SET_FILL_COLOUR', (ctx) => (ctx.fillStyle = '#102030'), [16, 32, 48, 1]],
    ['SET_STROKE_COLOUR', (ctx) => (ctx.strokeStyle = 'rgba(1,2,3,.5)'), [1, 2, 3, 0.5]],
    [
      'SET_FILL_GRADIENT',
      (ctx) => {
        const gradient = ctx.createRadialGradient(1, 2, 3, 4, 5, 6);
        gradient.addColorStop(0.5, '#fff');
        ctx.fillStyle = gradient;
      },
      [1, 1, 2, 3, 4, 5, 6, 1, 0.5, 255, 255, 255, 1],
    ],
    ['SET_LINE', (ctx) => (ctx.lineJoin = 'bevel'), [1, 2, 0]],
    ['BEGIN_PATH', (ctx) => ctx.beginPath(), []],
    ['CLOSE_PATH', (ctx) => ctx.closePath(), []],
    ['MOVE_TO', (ctx) => ctx.moveTo(1, 2), [1, 2]],
    ['LINE_TO', (ctx) => ctx.lineTo(3, 4), [3, 4]],
    ['RECT', (ctx) => ctx.rect(1, 2, 3, 4), [1, 2, 3, 4]],
    ['ROUND_RECT', (ctx) => ctx.roundRect(1, 2, 3, 4, 5), [1, 2, 3, 4, 5]],
    ['ARC', (ctx) => ctx.arc(1, 2, 3, 4, 5, true), [1, 2, 3, 4, 5, 1]],
    ['FILL', (ctx) => ctx.fill(), []],
    ['STROKE', (ctx) => ctx.stroke(), []],
    ['CLIP', (ctx) => ctx.clip(), []],
    ['FILL_RECT', (ctx) => ctx.fillRect(1, 2, 3, 4), [1, 2, 3, 4]],
    ['CLEAR_RECT', (ctx) => ctx.clearRect(1, 2, 3, 4), [1, 2, 3, 4]],
    ['DRAW_IMAGE', (ctx, image) => ctx.drawImage(image, 1, 2, 3, 4), [2, 0, 0, 8, 4, 1, 2, 3, 4]],
  ];

  test('the calls write every opcode of the helper', () => {
    expect(calls.map(([name]) => name).sort()).toEqual(CANVAS_OPS.map(([name]) => name).sort());
  });

  test.each(calls)('%s', (name, call, numbers) => {
    const { host, canvases, canvas, ctx } = setUp();
    const image = canvases.createCanvas(8, 4);
    call(ctx, image);
    canvases.flush();
    expect(host.commands.at(-1)).toEqual([name, canvas.id, ...numbers]);
  });
});

// The renderers run on canvases that fail on any member the helper's lack,
// read or written: in the helper, a missing method stops the scene and a
// property the canvas does not have draws nothing.
function strictCanvases(host) {
  const canvases = createHostCanvases(host);
  const strict = (target, what) =>
    new Proxy(target, {
      get(t, key, receiver) {
        if (typeof key !== 'symbol' && !(key in t)) throw new Error(`the helper's ${what} has no ${key}`);
        const value = Reflect.get(t, key, receiver);
        if (key !== 'getContext') return value;
        return (...args) => {
          const ctx = value.apply(receiver, args);
          return ctx && strict(ctx, 'context');
        };
      },
      set(t, key, value, receiver) {
        if (!(key in t)) throw new Error(`the helper's ${what} has no ${key} to set`);
        return Reflect.set(t, key, value, receiver);
      },
    });
  return { createCanvas: (w, h) => strict(canvases.createCanvas(w, h), 'canvas'), flush: () => canvases.flush() };
}

describe('what the renderers call', () => {
  const runs = [];
  for (const page of ['console', 'circuit'])
    for (const console of [0, 1, 2, 3])
      runs.push({ size: console % 2 ? 'L' : 'S', skin: console < 2 ? 'console' : 'charcoal', console, page });

  test.each(runs)('$page page, console $console, $size, $skin skin', (config) => {
    const host = createFakeHost({ capacity: 1 << 16 });
    const scene = createNativeScene(host, { canvases: strictCanvases(host), random: createRandom(), dacRandom: createRandom(77) });
    // One run at window scale 2 and text zoom 1.25 (view size not known).
    if (config.console === 3) scene.display('2 1.25 0 0');
    scene.page(JSON.stringify(pageState(config)));
    for (let step = 0; step < 100; step++) {
      const frame = frameAt(step, config);
      if (frame) scene.frame(JSON.stringify(frame));
      host.advance(33);
    }
    expect(host.presented).toBeGreaterThan(20);
    expect(host.commands.length).toBeGreaterThan(100);
  });
});

describe('colours and base64 for the helper', () => {
  test.each([
    ['#fff', [255, 255, 255, 1]],
    ['#B0477F', [176, 71, 127, 1]],
    ['#00000080', [0, 0, 0, 128 / 255]],
    ['rgba(36,35,42,.1)', [36, 35, 42, 0.1]],
    ['rgb(300, -4, 12)', [255, 0, 12, 1]],
    ['rgba(1,2,3,1.5)', [1, 2, 3, 1]],
    ['transparent', [0, 0, 0, 0]],
    ['hsl(0,0%,0%)', null],
    ['#12345', null],
  ])('%s', (text, colour) => {
    expect(parseCssColour(text)).toEqual(colour);
  });

  test('atob for the helper decodes as a browser does and refuses what is not base64', () => {
    for (const text of ['', 'QQ==', 'QUJD', 'AP8A/w==', 'AP8A/w']) expect(decodeBase64(text)).toBe(atob(text));
    expect(() => decodeBase64('not base64!')).toThrow();
    expect(() => decodeBase64('A')).toThrow();
  });
});
