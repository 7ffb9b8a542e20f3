// atob for a script context that has none: standard base64 (padding
// optional, blanks ignored) to a string of byte values. Throws on anything
// else, as atob does.
const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALUES = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALUES[ALPHABET.charCodeAt(i)] = i;

export function decodeBase64(text) {
  const input = String(text).replace(/[\t\n\f\r ]/g, '');
  const body = input.length % 4 === 0 ? input.replace(/={1,2}$/, '') : input;
  if (body.length % 4 === 1) throw new Error('not base64');
  const bytes = new Uint8Array(Math.floor((body.length * 3) / 4));
  let at = 0;
  let bits = 0;
  let held = 0;
  for (let i = 0; i < body.length; i++) {
    const code = body.charCodeAt(i);
    const value = code < 128 ? VALUES[code] : -1;
    if (value < 0) throw new Error('not base64');
    bits = (bits << 6) | value;
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes[at++] = (bits >> held) & 0xff;
    }
  }
  let out = '';
  for (let i = 0; i < at; i += 8192) out += String.fromCharCode(...bytes.subarray(i, Math.min(at, i + 8192)));
  return out;
}
