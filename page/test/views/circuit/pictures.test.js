import { describe, expect, test } from 'vitest';
import { defaultParamValues } from '../../../src/model/params.js';
import {
  crushBand,
  crushWave,
  chipTrace,
  echoRepeats,
  dacCurve,
  shiftNoise,
  advanceNoise,
  createNoiseRegister,
  noiseTapCells,
  drawCrushPicture,
  drawChipPicture,
  drawNoisePicture,
  drawEchoPicture,
  drawDacPicture,
} from '../../../src/views/circuit/pictures.js';
import { scopeTrigger, quantiserRows, drawConverterScope, SCOPE_WINDOW } from '../../../src/views/circuit/converterScope.js';
import { createRecordingContext } from '../helpers/recordingCanvas.js';

const values = (extra = {}) => ({ ...defaultParamValues(), ...extra });
const colours = { wellDark: '#1B1A1F', trace: '#ECE6DA', accent: '#B0477F' };
const picture = (width, height = 64) => ({ ctx: createRecordingContext(), width, height });
const texts = (ctx) => ctx.calls.filter((c) => c.op === 'fillText').map((c) => c.args[0]);

describe('crush picture', () => {
  test('DISC 32 at Crunch 0: 12 bits, 85 steps of a 520 Hz sine at 22.05 kHz', () => {
    const wave = crushWave(values({ console: 3, crunch: 0 }), 232, 64);
    expect(wave.bits).toBe(12);
    expect(wave.steps).toBe(85);
    const pic = picture(232);
    drawCrushPicture(pic, values({ console: 3, crunch: 0 }), colours);
    expect(texts(pic.ctx)).toEqual(['12.0-bit · 22.1 kHz']);
  });

  test.each([
    ['Native joins step midpoints', 0],
    ['Raw is a staircase', 1],
    ['Soft joins step midpoints', 2],
  ])('%s', (_, recon) => {
    const { points, steps } = crushWave(values({ console: 0, crunch: 0.5, recon }), 232, 64);
    const step = 232 / steps;
    expect(points[0]).toEqual([0, points[0][1]]);
    expect(points.at(-1)[0]).toBe(232);
    const inner = points.slice(1, -1);
    if (recon === 1) {
      expect(inner).toHaveLength(2 * steps);
      for (let i = 0; i < inner.length; i += 2) {
        // Across at the old level, then down or up at the same x.
        expect(inner[i][0]).toBeCloseTo(inner[i + 1][0], 9);
        expect(inner[i][1]).toBe(i === 0 ? points[0][1] : inner[i - 1][1]);
      }
    } else {
      expect(inner).toHaveLength(steps);
      inner.forEach((p, i) => expect(p[0]).toBeCloseTo((i + 1) * step + step / 2, 9));
    }
  });

  test('quantised to 2^(bits-1) levels only while the stage is on', () => {
    const h = 64;
    const { c, a } = crushBand(h);
    const level = (p) => ((c - p[1]) / a) * 8;
    const on = crushWave(values({ console: 0, crunch: 0 }), 232, h).points;
    expect(on.every((p) => Math.abs(level(p) - Math.round(level(p))) < 1e-9)).toBe(true);
    const off = crushWave(values({ console: 0, crunch: 0, crushOn: 0 }), 232, h).points;
    expect(off.some((p) => Math.abs(level(p) - Math.round(level(p))) > 0.01)).toBe(true);
  });
});

describe('chip picture', () => {
  test.each([
    // duty, octave, rising edges, share of columns high
    [0, 0, 9, 0.245],
    [1, 0, 9, 0.364],
    [2, 0, 9, 0.5],
    [2, 1, 5, 0.56],
    [2, 2, 3, 0.549],
  ])('duty %s octave %s: %s pulses', (duty, chipOct, rises, share) => {
    const { pulse } = chipTrace(values({ duty, chipOct, chipGate: 0 }), 184);
    let edges = 0;
    pulse.forEach((p, i) => {
      if (i > 0 && p > 0 && !(pulse[i - 1] > 0)) edges++;
    });
    expect(edges).toBe(rises);
    expect(pulse.filter((p) => p > 0).length / 184).toBeCloseTo(share, 3);
  });

  test.each([
    ['gate 0 (-60 dB) lets the pulse run across', 0, 184],
    ['gate 1 (-12 dB) keeps it flat everywhere', 1, 0],
  ])('%s', (_, chipGate, open) => {
    expect(chipTrace(values({ chipGate }), 184).pulse.filter((p) => p !== null)).toHaveLength(open);
  });

  test('caption names the duty and the octave with a minus sign', () => {
    const pic = picture(184);
    drawChipPicture(pic, values({ duty: 1, chipOct: 2 }), colours);
    drawChipPicture(pic, values({ duty: 2, chipOct: 0 }), colours);
    expect(texts(pic.ctx)).toEqual(['25% · \u22122 oct', '50% · 0 oct']);
  });
});

describe('noise picture', () => {
  test.each([
    [false, 32767],
    [true, 93],
  ])('short mode %s: the register repeats after %s steps', (short, period) => {
    let r = 1;
    let n = 0;
    do {
      r = shiftNoise(r, short);
      n++;
    } while (r !== 1 && n < 40000);
    expect(n).toBe(period);
  });

  test('the register steps 2 to 20 times a second with the pitch', () => {
    for (const [nPitch, steps] of [
      [0, 2],
      [1, 20],
    ]) {
      const reg = createNoiseRegister();
      const check = createNoiseRegister();
      advanceNoise(reg, 0.5, values({ nPitch }));
      advanceNoise(reg, 0.5, values({ nPitch }));
      for (let i = 0; i < steps; i++) check.value = shiftNoise(check.value, false);
      expect(reg.value).toBe(check.value);
    }
  });

  test('taps sit under the last two cells in long mode, under cells 8 and 14 in short mode', () => {
    expect(noiseTapCells(false)).toEqual([13, 14]);
    expect(noiseTapCells(true)).toEqual([8, 14]);
    const pic = picture(184);
    drawNoisePicture(pic, values({ nMode: 1 }), colours, createNoiseRegister(), 0, { noise: 0 });
    const taps = pic.ctx.calls.filter((c) => c.op === 'fillRect' && c.args[1] === 34);
    const cw = (184 - 16) / 15;
    expect(taps.map((c) => c.args[0])).toEqual([8 + 8 * cw + 1, 8 + 14 * cw + 1]);
    expect(texts(pic.ctx)[0]).toMatch(/^short · 93 steps · /);
  });
});

describe('echo picture', () => {
  test.each([
    ['no feedback: at most one repeat', { echo: 1, eFb: 0, eNote: 0 }, [0.25]],
    ['1/2 (two beats): one repeat fits', { echo: 1, eFb: 1, eNote: 6 }, [2]],
    ['quarter notes with full feedback fill two beats', { echo: 1, eFb: 1, eNote: 4 }, [1, 2]],
    ['stage off: no repeats', { echo: 1, eFb: 1, echoOn: 0 }, []],
    ['send too small', { echo: 0.05 }, []],
  ])('%s', (_, extra, times) => {
    expect(echoRepeats(values(extra)).map((r) => r.t)).toEqual(times);
  });

  test('degrade splits later repeats into fewer segments; ping-pong hollows odd repeats', () => {
    const P = values({ echo: 1, eFb: 1, eNote: 2, eDegrade: 1, ePing: 1 });
    expect(echoRepeats(P).map((r) => r.segments)).toEqual([8, 5, 3, 1]);
    const pic = picture(200);
    drawEchoPicture(pic, P, colours, { playing: false });
    const cores = pic.ctx.calls.filter((c) => c.op === 'fillRect' && c.args[2] === 2 && c.fillStyle.startsWith('rgba(27,26,31'));
    expect(cores).toHaveLength(2);
    expect(texts(pic.ctx)).toEqual(['1/8 · ping-pong']);
  });

  test('the beat marker follows the frame beat modulo 2 while playing', () => {
    const pic = picture(200);
    drawEchoPicture(pic, values(), colours, { playing: true, beat: 5.5 });
    const marker = pic.ctx.calls.filter((c) => c.op === 'fillRect' && c.fillStyle === 'rgba(255,255,255,0.300)');
    expect(marker.map((c) => c.args[0])).toEqual([8 + (1.5 * 184) / 2]);
  });
});

describe('DAC picture', () => {
  test('Hard clip at Drive 0 is a straight diagonal of slope 0.9', () => {
    const points = dacCurve(values({ clip: 1, drive: 0 }), 168, 64);
    expect(points).toHaveLength(121);
    for (const [x, y] of points) {
      const u = (x - 84) / 74;
      expect(y).toBeCloseTo(32 - 0.9 * u * 24, 9);
    }
  });

  test('Wrap at high Drive breaks into separate saw segments', () => {
    const points = dacCurve(values({ clip: 2, drive: 1 }), 168, 64);
    expect(points.filter((p) => p === null).length).toBeGreaterThan(4);
    expect(dacCurve(values({ clip: 0, drive: 1 }), 168, 64)).not.toContain(null);
  });

  test('six specks on a frame with glitches or a dropout, none otherwise; caption', () => {
    for (const [frame, specks] of [
      [null, 0],
      [{ glitches: 2 }, 6],
      [{ dropout: true }, 6],
      [{ glitches: 0 }, 0],
    ]) {
      const pic = picture(168);
      drawDacPicture(pic, values({ clip: 1, drive: 0.5 }), colours, frame, () => 0.5);
      expect(pic.ctx.calls.filter((c) => c.op === 'fillRect' && c.args[2] === 2 && c.args[3] === 2)).toHaveLength(specks);
      expect(texts(pic.ctx)).toEqual(['hard · +12.0 dB']);
    }
  });
});

describe('picture background', () => {
  test('a rounded well is drawn by hand where the canvas has no roundRect', () => {
    const pic = picture(168);
    drawDacPicture(pic, values(), colours);
    const arcs = pic.ctx.calls.filter((c) => c.op === 'arcTo');
    expect(arcs).toHaveLength(4);
    expect(pic.ctx.calls.find((c) => c.op === 'moveTo').args).toEqual([4.5, 0.5]);
    const withRoundRect = picture(168);
    withRoundRect.ctx.roundRect = (...args) => withRoundRect.ctx.calls.push({ op: 'roundRect', args });
    drawDacPicture(withRoundRect, values(), colours);
    expect(withRoundRect.ctx.calls.find((c) => c.op === 'roundRect').args).toEqual([0.5, 0.5, 167, 63, 4]);
  });
});

describe('converter scope', () => {
  const samples = (n, f) => Float32Array.from({ length: n }, (_, i) => f(i));

  test.each([
    ['first rising zero crossing', samples(600, (i) => (i < 10 ? -0.5 : 0.5)), 10],
    ['a crossing that leaves no whole window is ignored', samples(600, (i) => (i < 300 ? -0.5 : 0.5)), 0],
    ['no crossing', samples(600, () => 0.3), 0],
    ['zero then positive counts', samples(600, (i) => (i < 4 ? 0 : 0.2)), 4],
  ])('%s', (_, data, trigger) => {
    expect(scopeTrigger(data)).toBe(trigger);
  });

  test.each([
    ['12 bits draw no grid', 12, 0],
    ['6 bits: q = 32 still draws', 6, 31],
    ['4 bits', 4, 7],
  ])('%s', (_, bits, rows) => {
    expect(quantiserRows(bits, 182)).toHaveLength(rows);
  });

  test('idle: the hint and no trace', () => {
    const pic = picture(552, 182);
    drawConverterScope(pic, values(), colours, { playing: false, scopeL: samples(1024, Math.sin) });
    expect(texts(pic.ctx)).toEqual(['play something to see the converter work']);
    expect(pic.ctx.calls.some((c) => c.op === 'stroke')).toBe(false);
  });

  test('playing: a 384-sample trace and the hold-clock ticks', () => {
    const pic = picture(552, 182);
    const frame = { playing: true, bits: 4, rate: 8192, sr: 48000, scopeL: samples(1024, (i) => 0.5 * Math.sin(i / 9)) };
    drawConverterScope(pic, values({ console: 0 }), colours, frame);
    expect(pic.ctx.calls.filter((c) => c.op === 'lineTo')).toHaveLength(SCOPE_WINDOW - 1);
    const spacing = (48000 / 8192) * (552 / 384);
    const ticks = pic.ctx.calls.filter((c) => c.op === 'fillRect' && c.args[2] === 1 && c.args[3] === 4);
    expect(ticks).toHaveLength(Math.floor(552 / spacing) + 1);
    // The peak 0.5 is lifted to 0.9 of the height: gain 1.8.
    const ys = pic.ctx.calls.filter((c) => c.op === 'lineTo').map((c) => c.args[1]);
    expect(Math.min(...ys)).toBeGreaterThan(91 - 0.9 * 81 - 1e-6);
    expect(Math.min(...ys)).toBeLessThan(91 - 0.89 * 81);
  });
});
