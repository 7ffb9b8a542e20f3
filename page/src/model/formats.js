// Value texts and the parsers that read typed texts back. Every text shown
// here types back to itself through its row's parser.
import { roundHalfUp } from './rounding.js';

const FIRST_NUMBER = /[-+]?(?:\d+(?:\.\d*)?|\.\d+)/;

// The first number in the text: "12/16" reads 12, "-6.0 dB" reads -6.
export function parseNumber(text) {
  const match = FIRST_NUMBER.exec(String(text));
  if (!match) return null;
  const n = Number(match[0]);
  return Number.isFinite(n) ? n : null;
}

// The plain decimal read of percent rows: the leading number, over 100.
export function parsePercent(text) {
  const n = parseFloat(String(text));
  return Number.isFinite(n) ? n / 100 : null;
}

export function formatPercent(v) {
  return roundHalfUp(100 * v) + '%';
}

// The unit follows the rounded number, so 999.6 Hz reads "1 kHz" rather than
// "1000 Hz", which would type back as a different text.
export function formatHz(hz) {
  const whole = roundHalfUp(hz);
  if (whole < 1000) return whole + ' Hz';
  const digits = hz >= 10000 ? 1 : 2;
  const text = (hz / 1000).toFixed(digits).replace(/\.?0+$/, '');
  return text + ' kHz';
}

export function parseHz(text, mapping) {
  const n = parseNumber(text);
  if (n === null || !(n > 0)) return null;
  const hz = /k/i.test(String(text)) ? n * 1000 : n;
  return mapping(hz);
}

export function formatBias(v) {
  const i = roundHalfUp((v - 0.5) * 200);
  if (i === 0) return 'both';
  return i < 0 ? 'bits ' + -i + '%' : 'rate ' + i + '%';
}

export function parseBias(text) {
  const t = String(text).trim();
  if (/both|c/i.test(t) && !/\d/.test(t)) return 0.5;
  const n = parseNumber(t);
  if (n === null) return null;
  const m = /bit/i.test(t) ? -Math.abs(n) : n;
  return 0.5 + m / 200;
}

// A level that rounds to zero reads "+0.0 dB", never "-0.0 dB".
export function formatSignedDb(db) {
  const text = db.toFixed(1);
  if (text === '-0.0') return '+0.0 dB';
  return (text.startsWith('-') ? '' : '+') + text + ' dB';
}
