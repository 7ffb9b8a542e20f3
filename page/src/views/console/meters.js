// The footer's input and output meter blocks.
import { CANVAS_COLOURS } from '../theme/constants.js';

export const SEGMENT_WIDTH = 3;
export const SEGMENT_PITCH = 4.5;
export const METER_SCALE = [-60, -48, -36, -24, -12, -6, 0];
const CLIP_ON = '#D2362F';
const CLIP_OFF = 'rgba(210,54,47,.18)';

export function segmentCount(width) {
  return Math.floor((width - 92) / SEGMENT_PITCH);
}

export function fillFraction(db) {
  return Math.min(1, Math.max(0, (db + 60) / 60));
}

// The colour of segment i of n at a level, or null when it is unlit. An
// empty meter lights nothing, not even the first segment.
export function segmentColour(i, n, db, accent = CANVAS_COLOURS.accent) {
  const f = fillFraction(db);
  const p = i / (n - 1);
  if (f <= 0 || p > f) return null;
  const segDb = -60 + 60 * p;
  if (segDb > -3) return '#D2362F';
  if (segDb > -12) return '#D9A02B';
  return accent;
}

export function meterReadout(db) {
  return db < -59 ? '−∞' : db.toFixed(1) + ' dB';
}

// The parts of a block that never move: title, row letters and scale.
export function drawMeterLabels(ctx, x, y, width, title) {
  const colours = CANVAS_COLOURS;
  const b = x + 18;
  const L = width - 92;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.font = '500 10px "IBM Plex Sans",system-ui,sans-serif';
  ctx.fillStyle = colours.muted;
  ctx.fillText(title, x, y);
  ctx.font = '400 9px "IBM Plex Mono",ui-monospace,monospace';
  ctx.fillStyle = colours.faint;
  for (let row = 0; row < 2; row += 1) ctx.fillText(row === 0 ? 'L' : 'R', x, y + 20 + 16 * row);
  ctx.textAlign = 'center';
  for (const v of METER_SCALE) ctx.fillText(String(v), b + ((v + 60) / 60) * L, y + 56);
}

// The area drawMeterLevels paints, clear of the labels around it.
export function meterLevelsBox(x, y, width) {
  return { x: x + 12, y: y + 10, width: width - 10, height: 32 };
}

// Segments, hold marks, readouts and the clip lamp.
export function drawMeterLevels(ctx, x, y, width, levels, holds, clip) {
  const colours = CANVAS_COLOURS;
  const b = x + 18;
  const L = width - 92;
  const n = segmentCount(width);
  ctx.textBaseline = 'alphabetic';
  ctx.font = '400 10px "IBM Plex Mono",ui-monospace,monospace';
  ctx.textAlign = 'right';
  for (let row = 0; row < 2; row += 1) {
    const r = y + 12 + 16 * row;
    const db = levels[row];
    for (let i = 0; i < n; i += 1) {
      ctx.fillStyle = segmentColour(i, n, db, colours.accent) ?? colours.grid;
      ctx.fillRect(b + SEGMENT_PITCH * i, r, SEGMENT_WIDTH, 10);
    }
    if (holds[row] > -59) {
      ctx.fillStyle = colours.ink;
      ctx.fillRect(b + fillFraction(holds[row]) * (L - 2), r - 1, 1.5, 12);
    }
    ctx.fillStyle = colours.muted;
    ctx.fillText(meterReadout(db), x + width, r + 9);
  }
  ctx.fillStyle = clip > 0 ? CLIP_ON : CLIP_OFF;
  ctx.beginPath();
  ctx.arc(b + L + 7, y + 20, 2.5, 0, Math.PI * 2);
  ctx.fill();
}
