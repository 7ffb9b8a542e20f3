// The footer's input and output meter blocks, and the painter that redraws
// a block only when what it shows has changed.
import { CANVAS_COLOURS, UI_CONSTANTS } from '../theme/constants.js';
import { CLIP_HOLD_S } from './meterState.js';

export const SEGMENT_WIDTH = 3;
export const SEGMENT_PITCH = 4.5;
export const METER_SCALE = [-60, -48, -36, -24, -12, -6, 0];
const CLIP_ON = '#D2362F';
const CLIP_OFF = 'rgba(210,54,47,.18)';
const TITLE_FONT = '500 10px ' + UI_CONSTANTS.SANS_FONT;
const SMALL_FONT = '400 9px ' + UI_CONSTANTS.MONO_FONT;
const READOUT_FONT = '400 10px ' + UI_CONSTANTS.MONO_FONT;
// Levels and holds below these show nothing (no segment, no tick).
export const LOWEST_SHOWN_DB = -60;
export const LOWEST_HOLD_DB = -59;
export const METER_WIDTH = 284;
export const METER_BLOCKS = Object.freeze([
  Object.freeze({ title: 'INPUT', x: 20, y: 30, channels: Object.freeze(['inL', 'inR']), clip: 'inClip' }),
  Object.freeze({ title: 'OUTPUT', x: 896, y: 30, channels: Object.freeze(['outL', 'outR']), clip: 'outClip' }),
]);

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
  return db < LOWEST_HOLD_DB ? '−∞' : db.toFixed(1) + ' dB';
}

// The parts of a block that never move: title, row letters and scale.
export function drawMeterLabels(ctx, x, y, width, title) {
  const colours = CANVAS_COLOURS;
  const b = x + 18;
  const L = width - 92;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.font = TITLE_FONT;
  ctx.fillStyle = colours.muted;
  ctx.fillText(title, x, y);
  ctx.font = SMALL_FONT;
  ctx.fillStyle = colours.faint;
  for (let row = 0; row < 2; row += 1) ctx.fillText(row === 0 ? 'L' : 'R', x, y + 20 + 16 * row);
  ctx.textAlign = 'center';
  for (const v of METER_SCALE) ctx.fillText(String(v), b + ((v + 60) / 60) * L, y + 56);
}

// Where a hold's tick stands, or null below the lowest shown hold. The tick
// snaps to the backing store's pixels (pixelsPerUnit of them per design
// pixel), so a hold moving by less than one shows no change.
export function holdTickX(x, width, hold, pixelsPerUnit = 1) {
  if (!(hold > LOWEST_HOLD_DB)) return null;
  const at = x + 18 + fillFraction(hold) * (width - 92 - 2);
  return Math.round(at * pixelsPerUnit) / pixelsPerUnit;
}

// The area drawMeterLevels paints, clear of the labels around it.
export function meterLevelsBox(x, y, width) {
  return { x: x + 12, y: y + 10, width: width - 10, height: 32 };
}

// Segments, hold marks, readouts and the clip lamp.
export function drawMeterLevels(ctx, x, y, width, levels, holds, clip, pixelsPerUnit = 1) {
  const colours = CANVAS_COLOURS;
  const b = x + 18;
  const L = width - 92;
  const n = segmentCount(width);
  ctx.textBaseline = 'alphabetic';
  ctx.font = READOUT_FONT;
  ctx.textAlign = 'right';
  for (let row = 0; row < 2; row += 1) {
    const r = y + 12 + 16 * row;
    const db = levels[row];
    for (let i = 0; i < n; i += 1) {
      ctx.fillStyle = segmentColour(i, n, db, colours.accent) ?? colours.grid;
      ctx.fillRect(b + SEGMENT_PITCH * i, r, SEGMENT_WIDTH, 10);
    }
    const tick = holdTickX(x, width, holds[row], pixelsPerUnit);
    if (tick !== null) {
      ctx.fillStyle = colours.ink;
      ctx.fillRect(tick, r - 1, 1.5, 12);
    }
    ctx.fillStyle = colours.muted;
    ctx.fillText(meterReadout(db), x + width, r + 9);
  }
  ctx.fillStyle = clip > 0 ? CLIP_ON : CLIP_OFF;
  ctx.beginPath();
  ctx.arc(b + L + 7, y + 20, 2.5, 0, Math.PI * 2);
  ctx.fill();
}

// How many segments of a meter are lit; the colours follow from the count.
export function litSegments(n, db) {
  let lit = 0;
  while (lit < n && segmentColour(lit, n, db) !== null) lit += 1;
  return lit;
}

// What a block shows, as text: lit segments, readouts, tick places, lamp.
export function meterBlockKey(block, state, pixelsPerUnit = 1) {
  const n = segmentCount(METER_WIDTH);
  const rows = block.channels.map((ch) => {
    const db = state.level[ch];
    return litSegments(n, db) + ' ' + meterReadout(db) + ' ' + holdTickX(block.x, METER_WIDTH, state.hold[ch], pixelsPerUnit);
  });
  return rows.join('|') + '|' + (state[block.clip] > 0);
}

// Whether the meters can still change without new input: a level or hold
// above what they show, or a clip lamp counting down.
export function metersMoving(state) {
  for (const block of METER_BLOCKS) {
    for (const ch of block.channels) if (state.level[ch] > LOWEST_SHOWN_DB - 1 || state.hold[ch] > LOWEST_HOLD_DB) return true;
    if (state[block.clip] > 0 && state[block.clip] < CLIP_HOLD_S) return true;
  }
  return false;
}

// A block's levels, its box cleared first.
export function drawBlockLevels(ctx, block, state, pixelsPerUnit = 1) {
  const box = meterLevelsBox(block.x, block.y, METER_WIDTH);
  ctx.clearRect(box.x, box.y, box.width, box.height);
  const levels = block.channels.map((ch) => state.level[ch]);
  const holds = block.channels.map((ch) => state.hold[ch]);
  drawMeterLevels(ctx, block.x, block.y, METER_WIDTH, levels, holds, state[block.clip], pixelsPerUnit);
}

// Draws the two blocks on the footer's canvas: the labels again only when
// the colours or the fonts' loading state change, and each block's levels
// only when what they show changed, so an update repaints two small areas
// and nothing when the meters stand still. Levels another painter draws
// (drawn(name) true for "INPUT" or "OUTPUT") are left to it, their box
// emptied once. Returns whether it drew.
export function createMeterPainter(meters, doc) {
  const { ctx } = meters;
  const pixelsPerUnit = meters.canvas ? meters.canvas.width / meters.width : 1;
  const keys = METER_BLOCKS.map(() => '');
  let labels = '';
  return function drawMeters(state, drawnElsewhere = () => false) {
    if (!ctx) return false;
    const c = CANVAS_COLOURS;
    const look = c.ink + c.muted + c.faint + c.grid + c.accent + (doc?.fonts?.status ?? '');
    let drew = false;
    if (look !== labels) {
      labels = look;
      keys.fill('');
      ctx.clearRect(0, 0, meters.width, meters.height);
      for (const block of METER_BLOCKS) drawMeterLabels(ctx, block.x, block.y, METER_WIDTH, block.title);
      drew = true;
    }
    METER_BLOCKS.forEach((block, i) => {
      if (drawnElsewhere(block.title)) {
        if (keys[i] === ELSEWHERE) return;
        keys[i] = ELSEWHERE;
        const box = meterLevelsBox(block.x, block.y, METER_WIDTH);
        ctx.clearRect(box.x, box.y, box.width, box.height);
        drew = true;
        return;
      }
      const key = meterBlockKey(block, state, pixelsPerUnit);
      if (key === keys[i]) return;
      keys[i] = key;
      drawBlockLevels(ctx, block, state, pixelsPerUnit);
      drew = true;
    });
    return drew;
  };
}

const ELSEWHERE = 'elsewhere';
