import { describe, expect, test } from 'vitest';
import { createRecordingContext } from '../helpers/recordingCanvas.js';
import { deviceSize } from '../../../src/views/screen/screenGeometry.js';
import { createPictureChanges, drawnChangedBox } from '../../../src/views/screen/pictureChanges.js';
import { createScenePainter } from '../../../src/views/screen/scenePainter.js';
import { paintGlass } from '../../../src/views/screen/screenGlass.js';
import { nextStillChange, screenMoving } from '../../../src/views/screen/screenSchedule.js';
import { DISC_SHIMMER_PHASES, nextShimmerChange, shimmerAt } from '../../../src/views/screen/backgrounds.js';
import { createScreenState } from '../../../src/views/screen/screenState.js';
import { createRandom } from '../../../src/views/screen/random.js';

describe('device size', () => {
  test.each([
    ['Window M, the box scaled by 759/760', { width: 559.26, height: 419.45 }, 1, [559, 419]],
    ['Window S', { width: 420, height: 315 }, 1, [420, 315]],
    ['2400 wide at ratio 2', { width: 1120, height: 840 }, 2, [2240, 1680]],
    ['a ratio the browser does not give counts as 1', { width: 560, height: 420 }, undefined, [560, 420]],
  ])('%s', (_, shown, ratio, size) => {
    const got = deviceSize(shown, ratio);
    expect([got.width, got.height]).toEqual(size);
    // The CSS size stretched by this much covers exactly the backing store.
    expect(shown.width * (ratio ?? 1) * got.stretchX).toBeCloseTo(size[0], 9);
  });

  test('a box that is not laid out has no size', () => {
    expect(deviceSize({ width: 0, height: 0 }, 1)).toBeNull();
  });
});

describe('picture changes', () => {
  const picture = (w, h, changed = []) => {
    const px = new Uint8ClampedArray(4 * w * h).fill(7);
    for (const [x, y] of changed) px[4 * (y * w + x)] = 200;
    return px;
  };

  test('the box of the pixels that differ from the last picture, or null', () => {
    const changes = createPictureChanges();
    expect(changes.changedBox(picture(4, 3), 4, 3)).toEqual({ x0: 0, y0: 0, x1: 4, y1: 3 });
    expect(changes.changedBox(picture(4, 3), 4, 3)).toBeNull();
    expect(
      changes.changedBox(
        picture(4, 3, [
          [2, 1],
          [1, 2],
        ]),
        4,
        3,
      ),
    ).toEqual({ x0: 1, y0: 1, x1: 3, y1: 3 });
    // Back to the first picture: the same pixels changed again.
    expect(changes.changedBox(picture(4, 3), 4, 3)).toEqual({ x0: 1, y0: 1, x1: 3, y1: 3 });
  });

  test('from two frames of drawing calls: the box of the calls that differ, old and new places, or null', () => {
    const painter = createScenePainter({ fillRect() {}, drawImage() {} });
    const frame = (calls) => {
      painter.begin();
      for (const [x, y, w, h, fill] of calls) painter.rect(x, y, w, h, fill);
      return painter.drawn();
    };
    const sky = [0, 0, 10, 10, '#000'];
    let last = frame([sky, [2, 2, 1, 1, '#fff']]);
    const cases = [
      ['a call moved', [sky, [5.4, 3, 1, 1, '#fff']], { x0: 2, y0: 2, x1: 6, y1: 4 }],
      ['nothing changed', [sky, [5, 3, 1, 1, '#fff']], null],
      ['a colour changed', [sky, [5, 3, 1, 1, '#f00']], { x0: 5, y0: 3, x1: 6, y1: 4 }],
      ['a call added', [sky, [5, 3, 1, 1, '#f00'], [7, 7, 2, 1, '#0f0']], { x0: 7, y0: 7, x1: 9, y1: 8 }],
      ['a call removed', [sky, [5, 3, 1, 1, '#f00']], { x0: 7, y0: 7, x1: 9, y1: 8 }],
    ];
    for (const [what, calls, box] of cases) {
      const next = frame(calls);
      expect(drawnChangedBox(last, next), what).toEqual(box);
      last = next;
    }
    // The context used directly: the frame cannot be compared by its calls.
    painter.begin();
    expect(painter.ctx && painter.drawn().raw).toBe(true);
  });

  test('a new size or forget() makes everything new', () => {
    const changes = createPictureChanges();
    changes.changedBox(picture(4, 3), 4, 3);
    expect(changes.changedBox(picture(5, 3), 5, 3)).toEqual({ x0: 0, y0: 0, x1: 5, y1: 3 });
    changes.forget();
    expect(changes.changedBox(picture(5, 3), 5, 3)).toEqual({ x0: 0, y0: 0, x1: 5, y1: 3 });
  });
});

describe('glass', () => {
  const scanRows = (H, cssHeight, pocket) => {
    const ctx = createRecordingContext({ width: 560, height: H });
    paintGlass(ctx, 560, H, cssHeight, pocket);
    return ctx.calls.filter((call) => call.op === 'fillRect' && call.fillStyle === 'rgba(0,0,0,0.16)').map((call) => call.args[1]);
  };

  test('a dark scan line on every third CSS pixel row, none on POCKET 4', () => {
    expect(scanRows(420, 420, false).slice(0, 3)).toEqual([2, 5, 8]);
    expect(scanRows(420, 420, false)).toHaveLength(140);
    // Window S: 420 CSS rows on 315 device rows; still one in three.
    expect(scanRows(315, 420, false)).toHaveLength(105);
    expect(scanRows(420, 420, true)).toEqual([]);
  });
});

describe('still or moving', () => {
  const still = { playing: false, bpm: 120, out: 0, hits: [], noise: 0, echo: 0, drive: 0, glitches: 0, dropout: false };

  test.each([
    ['nothing', {}, {}, false],
    ['playing', { playing: true }, {}, true],
    ['a note rising', {}, { notes: [{ drum: 0, age: 0.1, drift: 0 }] }, true],
    ['the vask in the air', {}, { jumpY: -3 }, true],
    ['snow', { noise: 0.01 }, {}, true],
    ['echo ghosts', { echo: 0.01 }, {}, true],
    ['a fading flash', {}, { flash: 0.02 }, true],
    ['tearing', {}, { tear: 0.05 }, true],
    ['a dropout fading', {}, { black: 0.05 }, true],
    ['a bumped drum', {}, { bumps: [0.1, 0, 0] }, true],
    ['a drum bump too small to move a pixel', {}, { bumps: [0.0005, 0, 0] }, false],
  ])('%s', (_, input, fields, moving) => {
    const state = { ...createScreenState(createRandom()), ...fields };
    expect(screenMoving(state, { ...still, ...input }, 1.6)).toBe(moving);
  });

  test('the still scene changes at the next scroll pixel, blink or (DISC 32) shimmer', () => {
    const state = createScreenState(createRandom());
    state.scroll = 3.9;
    state.time = 0.5;
    // POCKET 4: 4 pixels a second, so 0.1 / 4 s to the next one; the blink turns at 0.625 s.
    expect(nextStillChange(state, 1, 0)).toBeCloseTo(0.025, 12);
    state.scroll = 3;
    expect(nextStillChange(state, 1, 0)).toBeCloseTo(0.125, 12);
  });

  test.each([0, 0.3, 1.234, 7.77])('at %s s the next shimmer is where a peak first moves', (time) => {
    const shimmers = (t) => DISC_SHIMMER_PHASES.map((phase) => shimmerAt(t, phase)).join();
    const now = shimmers(time);
    let t = time;
    while (shimmers(t) === now) t += 1e-4;
    expect(nextShimmerChange(time)).toBeGreaterThan(t - time - 2e-4);
    expect(nextShimmerChange(time)).toBeLessThanOrEqual(t - time);
  });
});

describe('text canvases', () => {
  test('many texts over time reuse a bounded number of canvases, and a reused canvas counts as a change', () => {
    const made = [];
    const makeCanvas = (width, height) => {
      const calls = [];
      const canvas = { width, height, getContext: () => ({ fillRect: () => calls.push(1), set fillStyle(v) {} }) };
      made.push(canvas);
      return canvas;
    };
    const ctx = { fillRect() {}, drawImage() {}, set fillStyle(v) {} };
    const painter = createScenePainter(ctx, makeCanvas);
    let before = null;
    for (let score = 0; score < 500; score++) {
      painter.begin();
      painter.text('SCORE ' + String(score).padStart(6, '0'), 6, 5, '#FFFFFF');
      const drawn = painter.drawn();
      if (before) expect(drawnChangedBox(before, drawn)).not.toBeNull();
      before = { count: drawn.count, boxes: [...drawn.boxes], keys: [...drawn.keys] };
    }
    expect(made.length).toBeLessThanOrEqual(49);
  });
});
