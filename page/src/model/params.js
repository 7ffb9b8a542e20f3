// The page's own description of the instrument's parameters: the 33 host
// parameters in the native order with the same defaults and option counts,
// plus the page's bypass. Static data and pure functions only.
import { roundHalfUp, roundStep, clamp } from './rounding.js';
import { formatHz, parseHz, parseNumber, parsePercent, formatBias, parseBias, formatSignedDb } from './formats.js';

export const CONSOLES = Object.freeze(
  [
    {
      id: 'pocket',
      name: 'POCKET 4',
      year: 1989,
      bits: 4,
      rate: 8192,
      chip: '4-bit wave',
      quirk: 'Speaker',
      quirkWhat: "the handheld's tiny speaker: no lows, a honky upper-mid peak",
      w: 160,
      h: 144,
      screen: '160×144 · 4 shades',
      shell: '#A8A49C',
      shellEdge: '#7F7B74',
      label: '#D9B36A',
      labelInk: '#2B2216',
    },
    {
      id: 'home',
      name: 'HOME 8',
      year: 1985,
      bits: 7,
      rate: 16744,
      chip: '7-bit DPCM',
      quirk: 'DPCM',
      quirkWhat: '1-bit delta modulation: a counter that can only step up or down, slew-limited and grainy',
      w: 256,
      h: 240,
      screen: '256×240 · 25 colours',
      shell: '#3A393F',
      shellEdge: '#232227',
      label: '#E7E1D2',
      labelInk: '#2A2830',
    },
    {
      id: 'super',
      name: 'SUPER 16',
      year: 1991,
      bits: 8,
      rate: 32000,
      chip: '8-voice BRR',
      quirk: 'BRR',
      quirkWhat: '4-bit samples in 16-sample blocks sharing one scale, so tails pump and grit',
      w: 256,
      h: 224,
      screen: '256×224 · 256 colours',
      shell: '#77747F',
      shellEdge: '#55525C',
      label: '#B9B0DE',
      labelInk: '#221E33',
    },
    {
      id: 'disc',
      name: 'DISC 32',
      year: 1995,
      bits: 12,
      rate: 22050,
      chip: 'CD-ROM ADPCM',
      quirk: 'ADPCM',
      quirkWhat: 'adaptive 4-bit coding: slope overload on every attack, granular noise in the tails',
      w: 320,
      h: 240,
      screen: '320×240 · dithered',
      shell: '#2B2B31',
      shellEdge: '#18181C',
      label: '#CCD3DE',
      labelInk: '#1D2230',
    },
  ].map((c) => Object.freeze(c)),
);

export const ECHO_NOTE_LABELS = Object.freeze(['1/16', '1/8T', '1/8', '1/8D', '1/4', '1/4D', '1/2']);
export const ECHO_NOTE_BEATS = Object.freeze([0.25, 1 / 3, 0.5, 0.75, 1, 1.5, 2]);
export const NOISE_PERIODS = Object.freeze([4, 8, 16, 32, 64, 96, 128, 160, 202, 254, 380, 508, 762, 1016, 2034, 4068]);
export const OFF_ON = Object.freeze(['Off', 'On']);

// Value mappings.
export const chipToneHz = (v) => 800 * Math.pow(15, v);
export const chipGateDb = (v) => -60 + 48 * v;
export const noiseDecayMs = (v) => 10 * Math.pow(40, v);
export const echoToneHz = (v) => 1200 * Math.pow(10, v);
export const noisePitchStep = (v) => clamp(roundStep(clamp(v, 0, 1) * 15), 0, 15);
export const noiseClockHz = (v) => 1789773 / NOISE_PERIODS[15 - noisePitchStep(v)];

const consoleAt = (i) => CONSOLES[clamp(Math.trunc(i) || 0, 0, CONSOLES.length - 1)];

export function effectiveBits(consoleIndex, crunch, bias) {
  const b = consoleAt(consoleIndex).bits;
  const d = Math.min(1, 2 * (1 - bias));
  return Math.max(2, b - crunch * d * (b - 2));
}

export function effectiveRate(consoleIndex, crunch, bias) {
  return consoleAt(consoleIndex).rate * Math.pow(2, -3 * crunch * Math.min(1, 2 * bias));
}

// A row's parser gets the typed text; `number` wraps a mapping of the first
// number in it.
const number = (mapping) => (text) => {
  const n = parseNumber(text);
  return n === null ? null : mapping(n);
};

const ROWS = [
  ['console', 'Console', 1, { options: CONSOLES.map((c) => c.name) }],
  ['crunch', 'Crunch', 0.25],
  ['bias', 'Bits ↔ Rate', 0.5, { fmt: formatBias, parse: parseBias }],
  ['alias', 'Aliasing', 0.35],
  ['recon', 'DAC filter', 0, { options: ['Native', 'Raw', 'Soft'] }],
  ['dither', 'Dither', 0],
  ['quirk', 'Quirk', 0.3],
  ['chip', 'Chip', 0.15],
  ['duty', 'Duty', 2, { options: ['12.5%', '25%', '50%'] }],
  ['chipOct', 'Octave', 0, { options: ['0', '\u22121', '\u22122'] }],
  [
    'chipTone',
    'Chip tone',
    0.6,
    {
      fmt: (v) => formatHz(chipToneHz(v)),
      parse: (t) => parseHz(t, (hz) => Math.log(hz / 800) / Math.log(15)),
    },
  ],
  [
    'chipGate',
    'Chip gate',
    0.3,
    {
      fmt: (v) => roundHalfUp(chipGateDb(v)) + ' dB',
      parse: number((n) => (n + 60) / 48),
    },
  ],
  ['noise', 'Noise', 0.2],
  ['nMode', 'Noise mode', 0, { options: ['Long', 'Short'] }],
  [
    'nPitch',
    'Noise pitch',
    0.7,
    {
      fmt: (v) => noisePitchStep(v) + 1 + '/16',
      parse: number((n) => (n - 1) / 15),
    },
  ],
  ['nKey', 'Noise key', 0, { options: ['Hats', 'Snare', 'All', 'Free'] }],
  [
    'nDecay',
    'Noise decay',
    0.35,
    {
      fmt: (v) => roundHalfUp(noiseDecayMs(v)) + ' ms',
      parse: number((n) => (n > 0 ? Math.log(n / 10) / Math.log(40) : null)),
    },
  ],
  ['echo', 'Echo', 0.1],
  ['eNote', 'Echo time', 3, { options: ECHO_NOTE_LABELS }],
  [
    'eFb',
    'Feedback',
    0.35,
    {
      fmt: (v) => roundHalfUp(90 * v) + '%',
      parse: number((n) => n / 90),
    },
  ],
  [
    'eTone',
    'Echo tone',
    0.4,
    {
      fmt: (v) => formatHz(echoToneHz(v)),
      parse: (t) => parseHz(t, (hz) => Math.log10(hz / 1200)),
    },
  ],
  ['eDegrade', 'Degrade', 0.3],
  ['ePing', 'Ping-pong', 0, { options: OFF_ON }],
  [
    'drive',
    'Drive',
    0.15,
    {
      fmt: (v) => formatSignedDb(24 * v),
      parse: number((n) => n / 24),
    },
  ],
  ['clip', 'Clip', 0, { options: ['Soft', 'Hard', 'Wrap'] }],
  ['contacts', 'Bad contacts', 0],
  ['crushOn', 'Crush on', 1, { options: OFF_ON, instant: true }],
  ['chipOn', 'Chip on', 1, { options: OFF_ON, instant: true }],
  ['noiseOn', 'Noise on', 1, { options: OFF_ON, instant: true }],
  ['echoOn', 'Echo on', 1, { options: OFF_ON, instant: true }],
  ['dacOn', 'DAC on', 1, { options: OFF_ON, instant: true }],
  ['mix', 'Mix', 1],
  [
    'output',
    'Output',
    0.5,
    {
      fmt: (v) => formatSignedDb((v - 0.5) * 24),
      parse: number((n) => 0.5 + n / 24),
    },
  ],
  ['_byp', 'Bypass', 0, { options: OFF_ON, instant: true }],
];

export const PARAMS = Object.freeze(
  Object.fromEntries(
    ROWS.map(([key, label, def, extra = {}]) => {
      const row = { label, def, ...extra };
      if (row.options) row.options = Object.freeze([...row.options]);
      return [key, Object.freeze(row)];
    }),
  ),
);

export const PARAM_KEYS = Object.freeze(ROWS.map(([key]) => key));
export const HOST_PARAM_KEYS = Object.freeze(PARAM_KEYS.filter((k) => k !== '_byp'));
export const PRESET_PARAM_KEYS = Object.freeze(HOST_PARAM_KEYS.filter((k) => k !== 'mix'));

export function isParamKey(key) {
  return typeof key === 'string' && Object.hasOwn(PARAMS, key);
}

export function optionCount(key) {
  const options = PARAMS[key].options;
  return options ? options.length : 0;
}

export function defaultParamValues() {
  const values = {};
  for (const key of PARAM_KEYS) values[key] = PARAMS[key].def;
  return values;
}

// The one clamp every value from anywhere goes through: option rows hold a
// whole index in range, continuous rows 0..1. Null for a value that is not a
// finite number.
export function clampParam(key, value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  const count = optionCount(key);
  if (count) return clamp(roundHalfUp(value), 0, count - 1);
  return clamp(value, 0, 1);
}

export function toNormalised(key, plain) {
  const count = optionCount(key);
  return count ? plain / Math.max(1, count - 1) : plain;
}

// A host value to an option index uses the engine's step rule.
export function fromNormalised(key, normalised) {
  const count = optionCount(key);
  if (!count) return normalised;
  return clamp(roundStep(clamp(normalised, 0, 1) * (count - 1)), 0, count - 1);
}

// The text of a value: the option label, the row's own text, or a percent.
export function formatValue(key, value) {
  const row = PARAMS[key];
  if (row.options) return row.options[clamp(roundHalfUp(value), 0, row.options.length - 1)];
  if (row.fmt) return row.fmt(value);
  return roundHalfUp(100 * value) + '%';
}

// A typed text to a plain value, or null when refused. Option rows are never typed.
export function parseValue(key, text) {
  const row = PARAMS[key];
  if (row.options) return null;
  let value;
  if (row.parse) {
    value = row.parse(text);
  } else {
    value = parsePercent(text);
  }
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}
