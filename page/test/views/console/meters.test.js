import { describe, expect, test } from 'vitest';
import { cleanFrame, createMeterState, levelDb, screenLevel, stepMeters } from '../../../src/views/console/meterState.js';
import {
  METER_BLOCKS,
  createMeterPainter,
  meterBlockKey,
  meterReadout,
  metersMoving,
  segmentColour,
  segmentCount,
} from '../../../src/views/console/meters.js';
import { createRecordingContext } from '../helpers/recordingCanvas.js';

const quiet = { inL: 0, inR: 0, outL: 0, outR: 0, inPeak: 0, outPeak: 0 };

describe('meter segments', () => {
  test('284 design pixels hold 42 segments', () => {
    expect(segmentCount(284)).toBe(42);
  });

  test('an empty meter lights nothing, not even the first segment', () => {
    const n = 42;
    for (const db of [levelDb(0), -90, -60]) {
      expect(Array.from({ length: n }, (_, i) => segmentColour(i, n, db, 'A')).filter(Boolean), String(db)).toEqual([]);
    }
  });

  test.each([
    // level, segments lit, colours of the last lit one
    [-30, 21, 'A'],
    [-6, 37, '#D9A02B'],
    [0, 42, '#D2362F'],
    [-59, 1, 'A'],
  ])('at %s dB, %i segments light, the top one %s', (db, lit, top) => {
    const colours = Array.from({ length: 42 }, (_, i) => segmentColour(i, 42, db, 'A')).filter(Boolean);
    expect(colours).toHaveLength(lit);
    expect(colours.at(-1)).toBe(top);
  });

  test.each([
    [-180, '−∞'],
    [-59.5, '−∞'],
    [-12.34, '-12.3 dB'],
    [0, '0.0 dB'],
  ])('%s dB reads %s', (db, text) => {
    expect(meterReadout(db)).toBe(text);
  });
});

describe('meter state at a fixed frame time', () => {
  const dt = 1 / 60;

  test('levels move toward the frame by 1 - exp(-dt / 0.06) and holds fall 8 dB a second', () => {
    const state = createMeterState();
    stepMeters(state, { ...quiet, outL: 1 }, dt);
    const k = 1 - Math.exp(-dt / 0.06);
    expect(state.level.outL).toBeCloseTo(-90 + k * 90, 6);
    expect(state.hold.outL).toBeCloseTo(state.level.outL, 12);
    for (let i = 0; i < 300; i += 1) stepMeters(state, { ...quiet, outL: 1 }, dt);
    const top = state.hold.outL;
    expect(top).toBeCloseTo(0, 3);
    stepMeters(state, quiet, dt);
    expect(state.hold.outL).toBeCloseTo(top - 8 * dt, 9);
  });

  test('a level of 0 sinks toward -180 dB, which reads as empty', () => {
    const state = createMeterState();
    for (let i = 0; i < 600; i += 1) stepMeters(state, quiet, dt);
    expect(state.level.inL).toBeLessThan(-179);
    expect(meterReadout(state.level.inL)).toBe('−∞');
  });

  test.each([
    [0.995, 1.5],
    [0.99, 0],
  ])('an output peak of %s sets the clip timer to %s', (peak, timer) => {
    const state = createMeterState();
    stepMeters(state, { ...quiet, outPeak: peak }, dt);
    expect(state.outClip).toBe(timer);
    expect(state.inClip).toBe(0);
  });

  test('the clip lamp stays lit 1.5 s after the last peak', () => {
    const state = createMeterState();
    stepMeters(state, { ...quiet, inPeak: 1 }, dt);
    for (let t = 0; t < 1.4; t += 0.1) stepMeters(state, quiet, 0.1);
    expect(state.inClip).toBeGreaterThan(0);
    stepMeters(state, quiet, 0.1);
    stepMeters(state, quiet, 0.1);
    expect(state.inClip).toBe(0);
  });

  test.each([
    [-90, 0],
    [-42, 0],
    [-22, 0.5],
    [-2, 1],
    [0, 1],
  ])('an output at %s dB is screen level %s', (db, level) => {
    const state = createMeterState();
    state.level.outL = db;
    state.level.outR = -90;
    expect(screenLevel(state)).toBeCloseTo(level, 12);
  });
});

describe('frame intake', () => {
  test('bad numbers become safe ones so a drawing never stops', () => {
    const f = cleanFrame({
      inL: NaN,
      inR: -0.5,
      outL: Infinity,
      outR: 0.5,
      outPeak: 'x',
      chip: -1,
      glitches: NaN,
      bpm: Infinity,
      bits: NaN,
      hits: [
        { b: 0, v: 2, beat: 1 },
        { b: 1, v: NaN, beat: NaN },
        { b: 2, v: -1, beat: 3 },
      ],
    });
    expect([f.inL, f.inR, f.outL, f.outR, f.outPeak, f.chip]).toEqual([0, 0, 0, 0.5, 0, 0]);
    expect([f.glitches, f.bpm, f.bits]).toEqual([0, 120, 0]);
    expect(f.hits.map((h) => [h.v, h.beat])).toEqual([
      [1, 1],
      [0, 0],
      [0, 3],
    ]);
  });

  test('after a bad frame the meters keep drawing finite levels', () => {
    const state = createMeterState();
    stepMeters(state, cleanFrame({ inL: NaN, inR: -1, outL: Infinity, outR: 0, inPeak: NaN, outPeak: NaN }), 1 / 60);
    stepMeters(state, cleanFrame({ ...quiet, outL: 0.5 }), 1 / 60);
    for (const v of [...Object.values(state.level), ...Object.values(state.hold), state.inClip, state.outClip]) {
      expect(Number.isFinite(v)).toBe(true);
    }
    expect(screenLevel(state)).toBeGreaterThanOrEqual(0);
  });
});

describe('meters redrawn only when what they show changes', () => {
  const settled = () => {
    const state = createMeterState();
    for (const ch of ['inL', 'inR', 'outL', 'outR']) state.level[ch] = -180;
    return state;
  };
  const [input] = METER_BLOCKS;

  test('a hold below the lowest shown level changes nothing; one above moves its tick', () => {
    const a = settled();
    const b = settled();
    a.hold.inL = -70;
    b.hold.inL = -80;
    expect(meterBlockKey(input, a, 1.25)).toBe(meterBlockKey(input, b, 1.25));
    a.hold.inL = -30;
    b.hold.inL = -30.01;
    // 0.01 dB moves the tick by 0.03 design pixels: the same backing pixel.
    expect(meterBlockKey(input, a, 1.25)).toBe(meterBlockKey(input, b, 1.25));
    b.hold.inL = -31;
    expect(meterBlockKey(input, a, 1.25)).not.toBe(meterBlockKey(input, b, 1.25));
  });

  test('the painter draws the labels once and a block again only when its key changes', () => {
    const ctx = createRecordingContext({ width: 1500, height: 140 });
    const draw = createMeterPainter({ canvas: ctx.canvas, ctx, width: 1200, height: 112 }, null);
    const state = settled();
    expect(draw(state)).toBe(true);
    const labels = ctx.calls.filter((call) => call.op === 'fillText' && call.args[0] === 'INPUT');
    expect(labels).toHaveLength(1);
    ctx.calls.length = 0;
    state.hold.outR = -75;
    expect(draw(state)).toBe(false);
    expect(ctx.calls).toEqual([]);
    state.level.outR = -20;
    expect(draw(state)).toBe(true);
    // Only the output block's level area: cleared and drawn, no labels.
    expect(ctx.calls.filter((call) => call.op === 'clearRect').map((call) => call.args[0])).toEqual([896 + 12]);
    expect(ctx.calls.some((call) => call.op === 'fillText' && call.args[0] === 'OUTPUT')).toBe(false);
  });

  test('levels another painter draws are emptied once and left to it, the labels stay; back here they are drawn', () => {
    const ctx = createRecordingContext({ width: 1500, height: 140 });
    const draw = createMeterPainter({ canvas: ctx.canvas, ctx, width: 1200, height: 112 }, null);
    const state = settled();
    draw(state);
    ctx.calls.length = 0;
    const elsewhere = (title) => title === 'OUTPUT';
    expect(draw(state, elsewhere)).toBe(true);
    expect(ctx.calls.map((call) => [call.op, call.args[0]])).toEqual([['clearRect', 896 + 12]]);
    ctx.calls.length = 0;
    state.level.outR = -20;
    expect(draw(state, elsewhere)).toBe(false);
    expect(draw(state)).toBe(true);
    expect(ctx.calls.filter((call) => call.op === 'fillRect').length).toBeGreaterThan(80);
  });

  test.each([
    ['settled', {}, false],
    ['a level still above the meters floor', { level: -50 }, true],
    ['a hold tick still showing', { hold: -40 }, true],
    ['a clip lamp counting down', { inClip: 0.7 }, true],
    ['a clip lamp held lit by a standing peak', { inClip: 1.5 }, false],
  ])('%s: moving %s', (_, change, moving) => {
    const state = settled();
    if (change.level !== undefined) state.level.outL = change.level;
    if (change.hold !== undefined) state.hold.inR = change.hold;
    if (change.inClip !== undefined) state.inClip = change.inClip;
    expect(metersMoving(state)).toBe(moving);
  });
});
