// The record handed to the view each drawn frame, and how a native frame
// updates it. Every number from the frame is checked before it is used.
const finite = (x) => typeof x === 'number' && Number.isFinite(x);
const numberOr = (x, fallback) => (finite(x) ? x : fallback);

const LEVEL_KEYS = ['inL', 'inR', 'outL', 'outR', 'chip', 'noise', 'echo', 'drive'];

export function initialViewFrame() {
  return {
    playing: false,
    beat: 0,
    bpm: 120,
    hostBpm: 0,
    hostPlaying: false,
    preview: false,
    hostBypass: false,
    hits: [],
    bits: 0,
    rate: 0,
    chip: 0,
    noise: 0,
    echo: 0,
    drive: 0,
    glitches: 0,
    dropout: false,
    inL: 0,
    inR: 0,
    outL: 0,
    outR: 0,
    inPeak: 0,
    outPeak: 0,
    scopeL: null,
    scopeR: null,
    sr: 48000,
    noOutput: '',
  };
}

export function takeTransport(viewFrame, frame, loopBpm) {
  const hostBpm = finite(frame.hostBpm) && frame.hostBpm > 0 ? frame.hostBpm : 0;
  viewFrame.bpm = hostBpm || loopBpm || 120;
  viewFrame.playing = Boolean(frame.playing || frame.hostAudio);
  viewFrame.hostBpm = hostBpm;
  viewFrame.hostPlaying = Boolean(frame.hostPlaying);
  viewFrame.preview = Boolean(frame.playing);
  viewFrame.hostBypass = Boolean(frame.bypassed);
  if (finite(frame.sr) && frame.sr > 0) viewFrame.sr = frame.sr;
  // The standalone program's reason nothing can play, for as long as it holds.
  viewFrame.noOutput = typeof frame.noOutput === 'string' ? frame.noOutput.slice(0, 200) : '';
}

// What the transport fields of a frame show (tempo, play states, bypass):
// the same key, nothing to redraw for them.
export function transportKey(viewFrame) {
  const f = viewFrame;
  return [f.bpm, f.playing, f.hostBpm, f.hostPlaying, f.preview, f.hostBypass, f.noOutput].join('|');
}

// Levels, converter state and hits of a fresh frame; glitches add up until
// drawn. Returns the frame's beat, or null when it has none.
export function takeFreshMeters(viewFrame, frame, hits) {
  for (const key of [...LEVEL_KEYS, 'inPeak', 'outPeak']) viewFrame[key] = numberOr(frame[key], 0);
  viewFrame.bits = numberOr(frame.bits, viewFrame.bits);
  viewFrame.rate = numberOr(frame.rate, viewFrame.rate);
  if (finite(frame.glitches) && frame.glitches > 0) viewFrame.glitches += frame.glitches;
  viewFrame.dropout = Boolean(frame.dropout);
  for (const hit of Array.isArray(frame.hits) ? frame.hits : []) {
    if (!Array.isArray(hit) || ![0, 1, 2].includes(hit[0])) continue;
    hits.push({ b: hit[0], v: numberOr(hit[1], 0), beat: numberOr(hit[2], 0) });
  }
  return finite(frame.beat) ? frame.beat : null;
}

// A frame with no new meters lets the levels fall; peaks, bits and rate stay.
export function decayMeters(viewFrame) {
  for (const key of LEVEL_KEYS) viewFrame[key] *= 0.8;
  viewFrame.dropout = false;
}

// Below this a level moves nothing on the page (the meters start at -60 dB,
// a stage light at a 0.005 step of its activity).
const QUIET_LEVEL = 5e-4;

// Whether a frame brings something to show: sound, hits, a glitch or a dropout.
export function frameIsLively(viewFrame, pendingHits) {
  return (
    viewFrame.playing ||
    pendingHits.length > 0 ||
    viewFrame.glitches > 0 ||
    viewFrame.dropout ||
    LEVEL_KEYS.some((key) => viewFrame[key] > QUIET_LEVEL)
  );
}
