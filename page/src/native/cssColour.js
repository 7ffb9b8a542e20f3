// CSS colour texts as the renderers write them (#rgb, #rrggbb, #rrggbbaa,
// rgb(), rgba() and a few names) into [r, g, b, a] with r, g, b 0..255 and
// a 0..1; null for anything else, which a canvas ignores.
const NAMED = Object.freeze({
  black: [0, 0, 0, 1],
  white: [255, 255, 255, 1],
  transparent: [0, 0, 0, 0],
});

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

function hex(text) {
  const digits = text.slice(1);
  if (!/^[0-9a-f]+$/i.test(digits)) return null;
  const long = digits.length === 3 || digits.length === 4 ? [...digits].map((d) => d + d).join('') : digits;
  if (long.length !== 6 && long.length !== 8) return null;
  const n = (i) => parseInt(long.slice(2 * i, 2 * i + 2), 16);
  return [n(0), n(1), n(2), long.length === 8 ? n(3) / 255 : 1];
}

function functional(text) {
  const m = /^rgba?\(([^)]*)\)$/i.exec(text);
  if (!m) return null;
  const parts = m[1].split(/[\s,/]+/).filter(Boolean);
  if (parts.length !== 3 && parts.length !== 4) return null;
  const channel = (p) => (p.endsWith('%') ? (parseFloat(p) * 255) / 100 : parseFloat(p));
  const rgb = parts.slice(0, 3).map(channel);
  const alpha = parts.length === 4 ? (parts[3].endsWith('%') ? parseFloat(parts[3]) / 100 : parseFloat(parts[3])) : 1;
  if (![...rgb, alpha].every(Number.isFinite)) return null;
  return [...rgb.map((v) => clamp(Math.round(v), 0, 255)), clamp(alpha, 0, 1)];
}

const cache = new Map();

export function parseCssColour(value) {
  const text = String(value).trim().toLowerCase();
  if (cache.has(text)) return cache.get(text);
  const colour = NAMED[text] ?? (text.startsWith('#') ? hex(text) : functional(text));
  if (cache.size > 512) cache.clear();
  cache.set(text, colour);
  return colour;
}
