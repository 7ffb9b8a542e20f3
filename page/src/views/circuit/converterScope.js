// The Circuit page's live scope: the converter's output on the left channel,
// triggered on a rising zero crossing, over its quantisation grid and the
// ticks of its hold clock.
import { effectiveBits, effectiveRate } from '../../model/params.js';
import { UI_CONSTANTS } from '../theme/constants.js';
import { strokePoints, fillBox, withAlpha } from './pictureCanvas.js';

export const SCOPE_WINDOW = 384;
const WHITE = '#FFFFFF';
const positive = (x) => typeof x === 'number' && Number.isFinite(x) && x > 0;

// The first rising zero crossing that leaves a whole window after it, else 0.
export function scopeTrigger(samples) {
  const last = samples.length - SCOPE_WINDOW - 1;
  for (let i = 1; i <= last; i++) {
    if (samples[i - 1] <= 0 && samples[i] > 0) return i;
  }
  return 0;
}

// The grid's rows: one per quantiser level that lands inside the canvas.
export function quantiserRows(bits, h) {
  const q = 2 ** (bits - 1);
  const c = h / 2;
  const a = h / 2 - 10;
  const rows = [];
  if (!(q <= 32)) return rows;
  for (let k = -Math.floor(q); k <= q; k++) {
    const y = c - (k / q) * a * 2.2;
    if (y > 2 && y < h - 2) rows.push(y);
  }
  return rows;
}

export function drawConverterScope(pic, P, colours, frame) {
  if (!pic.ctx) return;
  const { ctx, width: w, height: h } = pic;
  const c = h / 2;
  const a = h / 2 - 10;
  const crushOn = P.crushOn >= 0.5;
  ctx.globalAlpha = 1;
  ctx.fillStyle = colours.wellDark;
  ctx.fillRect(0, 0, w, h);

  const bits = positive(frame?.bits) ? frame.bits : effectiveBits(P.console, P.crunch, P.bias);
  if (crushOn) for (const y of quantiserRows(bits, h)) fillBox(ctx, 0, y, w, 1, WHITE, 0.05);
  fillBox(ctx, 0, c, w, 1, WHITE, 0.12);

  const samples = frame?.scopeL;
  if (!samples || !samples.length || !frame.playing) {
    ctx.font = '400 11px ' + UI_CONSTANTS.MONO_FONT;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = withAlpha(ctx, colours.trace, 0.55);
    ctx.fillText('play something to see the converter work', w / 2, c - 8);
    ctx.globalAlpha = 1;
    ctx.textAlign = 'left';
    return;
  }

  const start = scopeTrigger(samples);
  const count = Math.min(SCOPE_WINDOW, samples.length - start);
  let peak = 0.02;
  for (let j = 0; j < count; j++) peak = Math.max(peak, Math.abs(samples[start + j]));
  const gain = Math.min(2.2, 0.9 / peak);
  const points = [];
  for (let j = 0; j < count; j++) points.push([(j * w) / SCOPE_WINDOW, c - samples[start + j] * gain * a]);
  strokePoints(ctx, points, colours.trace, 0.95, 1.4);

  if (crushOn) {
    const rate = positive(frame.rate) ? frame.rate : effectiveRate(P.console, P.crunch, P.bias);
    const sr = positive(frame.sr) ? frame.sr : 48000;
    const spacing = (sr / rate) * (w / SCOPE_WINDOW);
    if (spacing > 3) {
      ctx.fillStyle = withAlpha(ctx, colours.accent, 0.7);
      for (let x = 0; x <= w; x += spacing) ctx.fillRect(x, h - 6, 1, 4);
      ctx.globalAlpha = 1;
    }
  }
}
