// Meter smoothing, peak holds and clip lamps, in decibels; and the intake
// that makes every number of a view frame safe to draw.
export const FLOOR_DB = -90;
export const SMOOTH_SECONDS = 0.06;
export const HOLD_FALL_DB_PER_S = 8;
export const CLIP_PEAK = 0.99;
export const CLIP_HOLD_S = 1.5;

const CHANNELS = ['inL', 'inR', 'outL', 'outR'];

export function levelDb(linear) {
  return 20 * Math.log10(linear + 1e-9);
}

export function createMeterState() {
  const state = { inClip: 0, outClip: 0, level: {}, hold: {} };
  for (const ch of CHANNELS) {
    state.level[ch] = FLOOR_DB;
    state.hold[ch] = FLOOR_DB;
  }
  return state;
}

export function stepMeters(state, frame, dt) {
  const k = 1 - Math.exp(-dt / SMOOTH_SECONDS);
  for (const ch of CHANNELS) {
    state.level[ch] += k * (levelDb(frame[ch]) - state.level[ch]);
    state.hold[ch] = Math.max(state.level[ch], state.hold[ch] - HOLD_FALL_DB_PER_S * dt);
  }
  state.inClip = frame.inPeak > CLIP_PEAK ? CLIP_HOLD_S : Math.max(0, state.inClip - dt);
  state.outClip = frame.outPeak > CLIP_PEAK ? CLIP_HOLD_S : Math.max(0, state.outClip - dt);
}

// 0 at -42 dB and below, 1 at -2 dB and above.
export function screenLevel(state) {
  const out = Math.max(state.level.outL, state.level.outR);
  return Math.min(1, Math.max(0, (out + 42) / 40));
}

const level = (x) => (typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : 0);
const finiteOr = (x, fallback) => (typeof x === 'number' && Number.isFinite(x) ? x : fallback);
const LEVEL_KEYS = ['inL', 'inR', 'outL', 'outR', 'inPeak', 'outPeak', 'chip', 'noise', 'echo', 'drive'];

// Copies the frame into `out` with levels >= 0, velocities in 0..1 and
// finite counts, so one bad native frame never stops a drawing.
export function cleanFrame(frame, out = {}) {
  Object.assign(out, frame);
  for (const key of LEVEL_KEYS) out[key] = level(frame[key]);
  out.glitches = Math.max(0, finiteOr(frame.glitches, 0));
  out.bpm = finiteOr(frame.bpm, 120);
  out.bits = Math.max(0, finiteOr(frame.bits, 0));
  out.rate = Math.max(0, finiteOr(frame.rate, 0));
  out.hits = (Array.isArray(frame.hits) ? frame.hits : []).map((hit) => ({
    ...hit,
    v: Math.min(1, Math.max(0, finiteOr(hit?.v, 0))),
    beat: finiteOr(hit?.beat, 0),
  }));
  return out;
}
