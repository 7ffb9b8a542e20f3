// The five stage pictures of the Circuit page. Each reads the store's values
// and the canvas colours; the geometry is computed apart from the drawing.
import {
  PARAMS,
  effectiveBits,
  effectiveRate,
  chipGateDb,
  noisePitchStep,
  noiseClockHz,
  ECHO_NOTE_BEATS,
  ECHO_NOTE_LABELS,
} from '../../model/params.js';
import { formatHz } from '../../model/formats.js';
import { CAPTION_FONT, stageAlpha, pictureBackground, caption, strokePoints, fillBox } from './pictureCanvas.js';

const WHITE = '#FFFFFF';
const choice = (P, key) => Math.min(PARAMS[key].options.length - 1, Math.max(0, Math.round(P[key])));

// The caption's own patch of well, drawn over the curves, so a curve that
// reaches the top edge runs behind the text instead of through it.
export const CAPTION_PLATE = Object.freeze({ x: 3, y: 2, height: 12, pad: 3 });

export function plateCaption(pic, colours, text) {
  const { ctx } = pic;
  ctx.font = CAPTION_FONT;
  const width = ctx.measureText(text).width;
  const p = CAPTION_PLATE;
  fillBox(ctx, p.x, p.y, 6 - p.x + width + p.pad, p.height, colours.wellDark, 1);
  caption(pic, colours, text);
}

// The Crush picture's waves stand between 4 px under the caption's plate and
// 8 px above the foot: centre line c, amplitude a of a full-scale sine.
export function crushBand(h) {
  const top = CAPTION_PLATE.y + CAPTION_PLATE.height + 4;
  const bottom = h - 8;
  return { c: (top + bottom) / 2, a: (bottom - top) / 2 / 0.9 };
}

// The converted wave: a 520 Hz sine sampled at the converter's rate over two
// cycles, quantised when the stage is on.
export function crushWave(P, w, h) {
  const { c, a } = crushBand(h);
  const bits = effectiveBits(P.console, P.crunch, P.bias);
  const rate = effectiveRate(P.console, P.crunch, P.bias);
  const q = 2 ** (bits - 1);
  const n = Math.max(2, Math.round((2 * rate) / 520));
  const step = w / n;
  const staircase = P.recon === 1;
  const points = [];
  let previous = 0;
  for (let i = 0; i <= n; i++) {
    const x = i * step;
    let v = 0.9 * Math.sin((4 * Math.PI * i) / n);
    if (P.crushOn >= 0.5) v = Math.round(v * q) / q;
    const y = c - v * a;
    if (i === 0) points.push([x, y]);
    else if (staircase) points.push([x, previous], [x, y]);
    else points.push([x + step / 2, y]);
    if (i === n) points.push([w, y]);
    previous = y;
  }
  return { points, bits, rate, steps: n };
}

export function drawCrushPicture(pic, P, colours) {
  if (!pic.ctx) return;
  const { ctx, width: w, height: h } = pic;
  pictureBackground(pic, colours);
  const { c, a } = crushBand(h);
  const reference = [];
  for (let x = 0; x <= w; x++) reference.push([x, c - 0.9 * a * Math.sin((4 * Math.PI * x) / w)]);
  strokePoints(ctx, reference, WHITE, 0.14, 1);
  const wave = crushWave(P, w, h);
  strokePoints(ctx, wave.points, colours.trace, stageAlpha(P.crushOn), 1.5);
  plateCaption(pic, colours, wave.bits.toFixed(1) + '-bit · ' + formatHz(wave.rate));
}

// A decaying sine through the comparator and its two dividers. Per column:
// the input, and the pulse (null where the gate is closed).
export function chipTrace(P, w) {
  const threshold = [0.72, 0.42, 0][choice(P, 'duty')];
  const octave = choice(P, 'chipOct');
  const gate = 10 ** (chipGateDb(P.chipGate) / 20);
  let on = false;
  let half = false;
  let quarter = false;
  const input = [];
  const pulse = [];
  for (let x = 0; x < w; x++) {
    const u = x / w;
    const e = 0.95 * Math.exp(-2.2 * u);
    const s = e * Math.sin(18 * Math.PI * u);
    const hysteresis = 0.03 * e;
    if (!on && s > threshold * e + hysteresis) {
      on = true;
      half = !half;
      if (half) quarter = !quarter;
    } else if (on && s < threshold * e - hysteresis) {
      on = false;
    }
    const out = [on, half, quarter][octave];
    input.push(s);
    pulse.push(0.25 * e > gate ? (out ? e : -e) : null);
  }
  return { input, pulse };
}

export function drawChipPicture(pic, P, colours) {
  if (!pic.ctx) return;
  const { ctx, width: w, height: h } = pic;
  pictureBackground(pic, colours);
  const m = h / 2 + 2;
  const a = h / 2 - 9;
  const { input, pulse } = chipTrace(P, w);
  strokePoints(
    ctx,
    input.map((s, x) => [x, m - s * a]),
    WHITE,
    0.14,
    1,
  );
  strokePoints(
    ctx,
    pulse.map((p, x) => [x, p === null ? m : m - p * a]),
    colours.accent,
    stageAlpha(P.chipOn),
    1.6,
  );
  const octave = choice(P, 'chipOct');
  plateCaption(pic, colours, PARAMS.duty.options[choice(P, 'duty')] + ' · ' + (octave ? '\u2212' + octave : '0') + ' oct');
}

// The noise channel's 15-bit register and its step accumulator.
export function createNoiseRegister() {
  return { value: 1, acc: 0 };
}

export function shiftNoise(value, short) {
  const feedback = (value ^ (value >> (short ? 6 : 1))) & 1;
  return (value >> 1) | (feedback << 14);
}

export function advanceNoise(register, dt, P) {
  const short = P.nMode >= 0.5;
  register.acc += Math.max(0, Number.isFinite(dt) ? dt : 0) * (2 + 1.2 * noisePitchStep(P.nPitch));
  while (register.acc >= 1) {
    register.acc -= 1;
    register.value = shiftNoise(register.value, short);
  }
}

export function noiseTapCells(short) {
  return [short ? 8 : 13, 14];
}

export function drawNoisePicture(pic, P, colours, register, dt, frame) {
  const { ctx, width: w } = pic;
  advanceNoise(register, dt, P);
  if (!pic.ctx) return;
  pictureBackground(pic, colours);
  const short = P.nMode >= 0.5;
  const cw = (w - 16) / 15;
  const level = Number.isFinite(frame?.noise) ? frame.noise : 0;
  const lit = stageAlpha(P.noiseOn) * (0.4 + Math.min(0.6, 6 * Math.max(0, level)));
  for (let i = 0; i < 15; i++) {
    const set = (register.value >> (14 - i)) & 1;
    fillBox(ctx, 8 + i * cw + 1, 18, cw - 2, 14, set ? colours.trace : WHITE, set ? lit : 0.07);
  }
  for (const cell of noiseTapCells(short)) fillBox(ctx, 8 + cell * cw + 1, 34, cw - 2, 2, colours.accent, 0.9);
  let copy = register.value;
  const outAlpha = 0.6 * stageAlpha(P.noiseOn);
  for (let x = 0; x < w - 16; x += 2) {
    fillBox(ctx, 8 + x, copy & 1 ? 44 : 52, 2, 6, colours.trace, outAlpha);
    copy = shiftNoise(copy, short);
  }
  plateCaption(pic, colours, (short ? 'short · 93 steps' : 'long · 32767 steps') + ' · ' + formatHz(noiseClockHz(P.nPitch)));
}

// Repeats of the echo that fit in two beats: time in beats, level, and the
// number of segments its bar is split into.
export function echoRepeats(P) {
  const send = P.echoOn >= 0.5 ? P.echo * P.echo * 1.2 : 0;
  const feedback = 0.9 * P.eFb;
  const note = ECHO_NOTE_BEATS[choice(P, 'eNote')];
  const repeats = [];
  let g = Math.min(1, 1.4 * send);
  for (let k = 1; k < 30 && g > 0.01; k++) {
    const t = k * note;
    if (t > 2.001) break;
    repeats.push({ k, t, g, segments: Math.max(1, Math.round(10 - 2.5 * k * P.eDegrade)) });
    g *= feedback;
  }
  return repeats;
}

export function drawEchoPicture(pic, P, colours, frame) {
  if (!pic.ctx) return;
  const { ctx, width: w, height: h } = pic;
  pictureBackground(pic, colours);
  const W = w - 16;
  const top = 16;
  const bottom = h - 8;
  const xAt = (t) => 8 + (t * W) / 2;
  for (let j = 0; j <= 8; j++) fillBox(ctx, xAt(j / 4), top, 1, bottom - top, WHITE, j % 4 === 0 ? 0.12 : 0.05);
  fillBox(ctx, xAt(0) - 2, top, 4, bottom - top, colours.trace, 0.9);
  const stage = P.echoOn >= 0.5 ? 1 : 0.35;
  const ping = P.ePing >= 0.5;
  for (const { k, t, g, segments } of echoRepeats(P)) {
    const x = xAt(t);
    const height = (bottom - top) * g;
    const gap = segments > 1 ? 1.2 : 0;
    const piece = (height - gap * (segments - 1)) / segments;
    const alpha = stage * Math.max(0.35, 1 - 0.07 * k);
    for (let j = 0; j < segments; j++) {
      const y = bottom - j * (piece + gap) - piece;
      fillBox(ctx, x - 2, y, 4, piece, colours.accent, alpha);
    }
    if (ping && k % 2 === 1 && height > 2) fillBox(ctx, x - 1, bottom - height + 1, 2, height - 2, colours.wellDark, 1);
  }
  if (frame?.playing && Number.isFinite(frame.beat)) {
    const beat = ((frame.beat % 2) + 2) % 2;
    fillBox(ctx, xAt(beat), top, 1, bottom - top, WHITE, 0.3);
  }
  plateCaption(pic, colours, ECHO_NOTE_LABELS[choice(P, 'eNote')] + (ping ? ' · ping-pong' : ''));
}

const SHAPERS = [Math.tanh, (x) => Math.min(1, Math.max(-1, x)), (x) => ((((x + 1) % 2) + 2) % 2) - 1];

// The output stage's transfer curve: 121 points, null where the wrap jumps.
export function dacCurve(P, w, h) {
  const gain = 10 ** ((24 * P.drive) / 20);
  const clip = choice(P, 'clip');
  const shape = SHAPERS[clip];
  const normal = gain ** (clip === 2 ? -0.42 : -0.5);
  const points = [];
  let previous = null;
  for (let j = 0; j <= 120; j++) {
    const u = -1 + (2 * j) / 120;
    const v = Math.min(1.1, Math.max(-1.1, shape(u * gain) * normal * Math.sqrt(gain) * 0.9));
    if (previous !== null && Math.abs(v - previous) > 0.8) points.push(null);
    points.push([w / 2 + (u * (w - 20)) / 2, h / 2 - v * (h / 2 - 8)]);
    previous = v;
  }
  return points;
}

export function drawDacPicture(pic, P, colours, frame = null, random = Math.random) {
  if (!pic.ctx) return;
  const { ctx, width: w, height: h } = pic;
  pictureBackground(pic, colours);
  fillBox(ctx, w / 2, 4, 1, h - 8, WHITE, 0.08);
  fillBox(ctx, 8, h / 2, w - 16, 1, WHITE, 0.08);
  strokePoints(ctx, dacCurve(P, w, h), colours.accent, stageAlpha(P.dacOn), 1.6);
  if (frame && (frame.glitches > 0 || frame.dropout)) {
    for (let i = 0; i < 6; i++) {
      fillBox(ctx, 8 + random() * (w - 16), 6 + random() * (h - 12), 2, 2, colours.accent, 0.9);
    }
  }
  const clip = PARAMS.clip.options[choice(P, 'clip')].toLowerCase();
  plateCaption(pic, colours, clip + ' · +' + (24 * P.drive).toFixed(1) + ' dB');
}
