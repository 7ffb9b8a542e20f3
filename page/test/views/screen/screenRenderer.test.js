import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { installRecordingCanvases, createRecordingContext, rectsIn } from '../helpers/recordingCanvas.js';
import { drawPixelText, PIXEL_FONT, BAYER_4X4 } from '../../../src/views/screen/index.js';
import { createScreenRenderer } from '../../../src/views/screen/screenRenderer.js';
import { crushLook, screenPlacement } from '../../../src/views/screen/screenRenderer.js';
import { pixelEdge } from '../../../src/views/screen/screenGeometry.js';
import { paintDuskSky } from '../../../src/views/screen/backgrounds.js';
import { createRandom } from '../../../src/views/screen/random.js';

let restore;
beforeAll(() => {
  restore = installRecordingCanvases();
});
afterAll(() => restore());

function makeScreen(options) {
  const canvas = document.createElement('canvas');
  canvas.width = 576;
  canvas.height = 432;
  const renderer = createScreenRenderer(canvas, options);
  const out = canvas.getContext('2d');
  return { canvas, renderer, out };
}

const values = (extra = {}) => ({ console: 0, crunch: 0, bias: 0.5, crushOn: 1, ...extra });
const playing = (extra = {}) => ({
  playing: true,
  bpm: 120,
  out: 0.5,
  hits: [],
  noise: 0,
  echo: 0,
  drive: 0,
  glitches: 0,
  dropout: false,
  ...extra,
});
const images = (ctx) => ctx.calls.filter((c) => c.op === 'drawImage');

describe('pixel text', () => {
  test('glyph bits become squares of the pixel size at rounded places', () => {
    const ctx = createRecordingContext();
    drawPixelText(ctx, '1', 0.4, 2.6, '#123456', 2);
    const rects = rectsIn(ctx.calls, '#123456');
    // Rows of "1": 4 12 4 4 4 4 14, so 1 + 2 + 1 + 1 + 1 + 1 + 3 squares.
    expect(rects).toHaveLength(10);
    expect(rects[0]).toEqual([4, 3, 2, 2]);
    expect(rects.at(-1)).toEqual([6, 15, 2, 2]);
  });

  test('lower case is upper-cased; letters without a glyph advance as spaces', () => {
    const upper = createRecordingContext();
    const lower = createRecordingContext();
    drawPixelText(upper, 'AJB', 0, 0, '#fff');
    drawPixelText(lower, 'aqb', 0, 0, '#fff');
    expect(lower.calls).toEqual(upper.calls);
    const xs = rectsIn(upper.calls, '#fff').map((r) => r[0]);
    expect(Math.min(...xs.filter((x) => x >= 6))).toBe(12);
    expect(Object.keys(PIXEL_FONT)).toHaveLength(38);
  });
});

describe('converter look', () => {
  test.each([
    // console, crunch, bias, on, block size, levels, crush canvas
    ['POCKET 4 at Crunch 0', 0, 0, 0.5, 1, 1, 0, null],
    ['POCKET 4 at Crunch 1', 0, 1, 0.5, 1, 3, 3, [54, 48]],
    ['HOME 8 at the default Crunch', 1, 0.25, 0.5, 1, 1, 28, [256, 240]],
    ['SUPER 16, all on bits', 2, 1, 0, 1, 1, 3, [256, 224]],
    ['DISC 32, all on rate', 3, 1, 1, 1, 3, 0, [107, 80]],
    ['HOME 8 with the stage off', 1, 1, 0.5, 0, 1, 0, null],
  ])('%s', (_, c, crunch, bias, on, k, levels, size) => {
    expect(crushLook(c, crunch, bias, Boolean(on))).toEqual({ k, levels });
    const { renderer, out } = makeScreen();
    renderer.draw(playing(), 1 / 60, values({ console: c, crunch, bias, crushOn: on }));
    const source = images(out)[0].args[0];
    const onEcho = images(source.getContext('2d'));
    const picture = onEcho[0].args[0];
    if (size === null) {
      // Drawn straight from the scene, never read back.
      expect(picture.width).toBe(source.width);
      expect(picture.getContext('2d').calls.some((call) => call.op === 'getImageData')).toBe(false);
    } else {
      expect([picture.width, picture.height]).toEqual(size);
      expect(picture.getContext('2d').calls.some((call) => call.op === 'getImageData')).toBe(levels > 0);
    }
  });
});

describe('output', () => {
  // The first paint fills the canvas black and lays the picture over it.
  test.each([
    ['POCKET 4 at 3, 48 pixels of black each side', 0, [48, 0, 480, 432], 3],
    ['HOME 8 at 1.8, centred on whole pixels', 1, [58, 0, 461, 432], 1.8],
    ['DISC 32 fills the canvas at 1.8', 3, [0, 0, 576, 432], 1.8],
  ])('%s', (_, c, box, scale) => {
    const [q, J] = c === 0 ? [160, 144] : c === 1 ? [256, 240] : [320, 240];
    const place = screenPlacement(576, 432, q, J);
    expect(place.s).toBeCloseTo(scale, 12);
    expect([place.x, place.y, place.width, place.height]).toEqual(box);
    const { renderer, out } = makeScreen();
    renderer.draw(playing(), 1 / 60, values({ console: c }));
    const [first] = images(out);
    expect(first.args.slice(1)).toEqual([0, 0, q, J, ...box]);
    const before = out.calls.slice(0, out.calls.indexOf(first)).filter((call) => call.op === 'fillRect');
    expect(before.map((call) => [call.fillStyle, ...call.args])).toEqual([['#050506', 0, 0, 576, 432]]);
  });

  test('every console pixel covers whole device pixels at every window size', () => {
    // The screen's box is 560 x 420 design pixels; windows 900 to 2400 wide
    // show it 420 to 1120 device pixels wide.
    const thin = [];
    for (let W = 420; W <= 1120; W++) {
      const H = Math.round((W * 420) / 560);
      for (const [q, J] of [
        [160, 144],
        [256, 240],
        [256, 224],
        [320, 240],
      ]) {
        const { width, height } = screenPlacement(W, H, q, J);
        for (const [n, size] of [
          [q, width],
          [J, height],
        ]) {
          for (let i = 0; i < n; i++) if (pixelEdge(i + 1, n, size) - pixelEdge(i, n, size) < 1) thin.push([W, q, i]);
        }
      }
    }
    expect(thin).toEqual([]);
  });

  test('a frame given to other parts moves the scene but leaves the canvas alone', () => {
    const { renderer, out } = makeScreen();
    renderer.draw(playing(), 1 / 60, values({ console: 1 }));
    const drawn = out.calls.length;
    const scroll = renderer.state.scroll;
    renderer.draw(playing({ paint: false }), 1 / 60, values({ console: 1 }));
    expect(out.calls).toHaveLength(drawn);
    expect(renderer.state.scroll).toBeGreaterThan(scroll);
  });

  test('the scene moves by whole scene pixels: a scroll between two draws the same scene', () => {
    const { renderer, canvas } = makeScreen();
    const sceneAt = (scroll) => {
      renderer.state.scroll = scroll;
      renderer.draw(playing(), 0, values({ console: 1 }));
      const calls = createScreenRendererScene(canvas).calls;
      const frame = calls.slice(calls.findLastIndex((call) => call.op === 'fillRect' && call.args[2] === 256 && call.args[3] > 100));
      return frame.map((call) => [call.op, call.fillStyle, ...call.args.filter((a) => typeof a === 'number')]);
    };
    expect(sceneAt(40.1)).toEqual(sceneAt(40.9));
    expect(sceneAt(41.0)).not.toEqual(sceneAt(40.9));
  });

  test('while still, it names when it next changes and draws a repeated scene only once', () => {
    const { renderer, canvas } = makeScreen();
    const idle = { playing: false, bpm: 120 };
    renderer.state.scroll = 10.5;
    let plan = renderer.draw(idle, 0, values({ console: 1 }));
    // HOME 8 scrolls 4 x 1.6 scene pixels a second: the next one in 0.5 / 6.4 s.
    expect(plan.moving).toBe(false);
    expect(plan.wakeMs).toBeCloseTo(1000 * (0.5 / 6.4), 9);
    const scene = createScreenRendererScene(canvas);
    const rendered = scene.calls.length;
    plan = renderer.draw(idle, 0.01, values({ console: 1 }));
    expect(scene.calls).toHaveLength(rendered);
    renderer.draw(idle, 0.07, values({ console: 1 }));
    expect(scene.calls.length).toBeGreaterThan(rendered);
    expect(renderer.draw(playing(), 0, values({ console: 1 })).moving).toBe(true);
  });

  test('the screen shows the echo canvas, which keeps the last frames at the echo level', () => {
    const { renderer, out } = makeScreen();
    renderer.draw(playing({ echo: 0.1 }), 1 / 60, values({ console: 2 }));
    const echoCanvas = images(out)[0].args[0];
    expect([echoCanvas.width, echoCanvas.height]).toEqual([256, 224]);
    renderer.draw(playing({ echo: 0.1 }), 1 / 60, values({ console: 2 }));
    renderer.draw(playing({ echo: 0.002 }), 1 / 60, values({ console: 2 }));
    // The first picture fills the empty canvas; later ones let the last show through.
    expect(images(echoCanvas.getContext('2d')).map((call) => call.globalAlpha)).toEqual([1, 0.5, 1]);
    const glass = images(out).at(-1).args[0];
    expect(images(out).every((call) => call.args[0] === echoCanvas || call.args[0] === glass)).toBe(true);
  });

  test('the LCD grid covers every scene pixel boundary on POCKET 4 only', () => {
    for (const c of [0, 3]) {
      const { renderer, out } = makeScreen();
      renderer.draw(playing(), 1 / 60, values({ console: c }));
      const grid = out.calls.filter((call) => call.op === 'rect' && call.fillStyle === 'rgba(46,33,20,.10)');
      expect(grid).toHaveLength(c === 0 ? 161 + 145 : 0);
    }
  });

  test('snow: 900 a flakes at alpha a, at most 450', () => {
    for (const [noise, flakes] of [
      [0.05, 180],
      [1, 450],
      [0.002, 0],
    ]) {
      const { renderer, out } = makeScreen();
      renderer.draw(playing({ noise }), 1 / 60, values({ console: 3 }));
      // The first rect is the paint's clip.
      const rects = out.calls.filter((call) => call.op === 'rect').slice(1);
      expect(rects).toHaveLength(flakes);
      if (flakes) expect(rects[0].args.slice(2)).toEqual([2, 1.2]);
    }
  });

  test('a torn frame is copied in 12 bands, and a seeded run repeats exactly', () => {
    const run = () => {
      const { renderer, out } = makeScreen();
      renderer.draw(
        playing({
          glitches: 4,
          noise: 0.05,
          hits: [
            { b: 1, v: 1 },
            { b: 2, v: 1 },
          ],
        }),
        1 / 60,
        values({ console: 1 }),
      );
      renderer.draw(playing({ noise: 0.05 }), 1 / 60, values({ console: 1 }));
      return out.calls.map((call) => JSON.stringify([call.op, call.args.filter((a) => typeof a !== 'object')]));
    };
    const first = run();
    expect(run()).toEqual(first);
    const { renderer, out } = makeScreen();
    renderer.draw(playing({ glitches: 4 }), 0, values({ console: 1 }));
    const bands = images(out).filter((call) => call.args[0].width === 256);
    expect(bands).toHaveLength(12);
    expect(bands.some((b) => b.args[5] !== 58)).toBe(true);
    // The bands stack on whole device rows.
    expect(bands.map((b) => b.args[6] + b.args[8]).slice(0, 11)).toEqual(bands.map((b) => b.args[6]).slice(1));
  });

  test('glow adds the echo canvas with lighter blending; a dropout covers the canvas; the glass goes on last', () => {
    const { renderer, out } = makeScreen();
    renderer.draw(playing({ drive: 0.5, dropout: true }), 1 / 60, values({ console: 3 }));
    const glow = images(out).find((call) => call.composite === 'lighter');
    expect(glow.globalAlpha).toBeCloseTo(0.25, 12);
    const cover = out.calls.findLast((call) => call.op === 'fillRect');
    expect(cover).toMatchObject({ fillStyle: 'rgba(5,5,6,0.92)', args: [0, 0, 576, 432] });
    expect(images(out).at(-1).args.slice(1)).toEqual([0, 0, 576, 432, 0, 0, 576, 432]);
    expect(out.calls.indexOf(images(out).at(-1))).toBeGreaterThan(out.calls.indexOf(cover));
  });

  test('PRESS PLAY blinks 0.625 s on and 0.625 s off while nothing plays', () => {
    const { renderer, canvas } = makeScreen();
    const scene = () => createScreenRendererScene(canvas);
    const shown = [];
    for (const dt of [0.01, 0.6, 0.1, 0.6]) {
      renderer.draw({ playing: false, bpm: 120 }, dt, values({ console: 0 }));
      // "PRESS PLAY" (60 pixels of text) sits on row round(0.38 x 144) = 55, centred.
      const last = scene().calls.slice(scene().calls.findLastIndex((call) => call.op === 'fillRect' && call.args[2] === 160));
      shown.push(last.some((call) => call.op === 'drawImage' && call.args[0].width === 60 && call.args[1] === 50 && call.args[2] === 55));
    }
    expect(shown).toEqual([true, true, false, true]);
  });

  test('non-finite screen input draws a normal frame', () => {
    const { renderer, out } = makeScreen();
    renderer.draw(playing({ bpm: NaN, out: Infinity, echo: NaN, drive: NaN, noise: NaN, glitches: Infinity }), NaN, {
      console: NaN,
      crunch: NaN,
    });
    expect(out.calls.every((call) => Number.isFinite(call.globalAlpha))).toBe(true);
    expect(images(out).every((call) => call.args.slice(1).every(Number.isFinite))).toBe(true);
    expect(
      Object.values(renderer.state)
        .filter((v) => typeof v === 'number')
        .every(Number.isFinite),
    ).toBe(true);
  });
});

// The scene canvas is the one the echo canvas was first drawn from.
function createScreenRendererScene(canvas) {
  const echoCanvas = images(canvas.getContext('2d'))[0].args[0];
  return images(echoCanvas.getContext('2d'))[0].args[0].getContext('2d');
}

describe('dusk sky', () => {
  test('each pixel takes the lower or upper ramp colour by the dither matrix', () => {
    const image = { data: new Uint8ClampedArray(4 * 8 * 192) };
    paintDuskSky(image, 8, 192);
    const at = (x, y) => Array.from(image.data.slice(4 * (y * 8 + x), 4 * (y * 8 + x) + 4));
    // Row 0: p = 0, f = 0, never above a threshold: the top colour.
    expect(at(3, 0)).toEqual([0x1b, 0x16, 0x40, 255]);
    // Row 17: p = 0.53, f = 0.53 beats thresholds below 8.5/16 only.
    const row = 17;
    for (let x = 0; x < 4; x++) {
      const upper = 0.53125 > BAYER_4X4[row % 4][x] / 16;
      expect(at(x, row)).toEqual(upper ? [0x2e, 0x20, 0x63, 255] : [0x1b, 0x16, 0x40, 255]);
    }
    // Last row: p just below 6, mostly the bottom colour.
    expect(at(0, 191)).toEqual([0xf7, 0xbd, 0x72, 255]);
  });
});

test('the renderer runs without a 2D canvas', () => {
  const canvas = { ownerDocument: { createElement: () => ({ getContext: () => null }) }, getContext: () => null, width: 576, height: 432 };
  const renderer = createScreenRenderer(canvas, { random: createRandom() });
  renderer.draw(playing({ hits: [{ b: 0, v: 1 }] }), 0.1, values());
  expect(renderer.state.score).toBe(500);
});
