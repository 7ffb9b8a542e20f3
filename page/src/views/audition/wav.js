// The page's side of an audition loop's bytes: its own 24-bit WAV writer for
// decoded audio, the base64 step for the "loop" message and the tempo rule
// for file names.

const CHUNK = 32768;

function writeText(view, offset, text) {
  for (let i = 0; i < text.length; i++) view.setUint8(offset + i, text.charCodeAt(i));
}

// x in [-1, 1] as a signed 24-bit integer, halves rounded up; not-a-number is silence.
function quantise24(x) {
  if (!(x === x)) return 0;
  const v = Math.min(1, Math.max(-1, x));
  return Math.floor((v < 0 ? v * 8388608 : v * 8388607) + 0.5);
}

// The size of encodeWav's file for a decoded buffer, known before it is written.
export function encodedWavSize(buffer) {
  return 44 + buffer.length * Math.min(2, buffer.numberOfChannels) * 3;
}

// A decoded Web Audio buffer as a 24-bit PCM WAV file of at most two channels.
export function encodeWav(buffer) {
  const channels = Math.min(2, buffer.numberOfChannels);
  const frames = buffer.length;
  const rate = buffer.sampleRate;
  const dataSize = frames * channels * 3;
  const out = new ArrayBuffer(44 + dataSize);
  const view = new DataView(out);
  writeText(view, 0, 'RIFF');
  view.setUint32(4, 36 + dataSize, true);
  writeText(view, 8, 'WAVE');
  writeText(view, 12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels * 3, true);
  view.setUint16(32, channels * 3, true);
  view.setUint16(34, 24, true);
  writeText(view, 36, 'data');
  view.setUint32(40, dataSize, true);

  const bytes = new Uint8Array(out);
  const data = [];
  for (let c = 0; c < channels; c++) data.push(buffer.getChannelData(c));
  let p = 44;
  for (let i = 0; i < frames; i++) {
    for (let c = 0; c < channels; c++) {
      const q = quantise24(data[c][i]);
      bytes[p] = q & 0xff;
      bytes[p + 1] = (q >> 8) & 0xff;
      bytes[p + 2] = (q >> 16) & 0xff;
      p += 3;
    }
  }
  return out;
}

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const DIGITS = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const PAD = '='.charCodeAt(0);

// The text's characters as bytes, turned into a string by one decoder call:
// in WebKit twice as fast as a binary string for btoa (a data URL read by
// FileReader is slower still).
function encodeWithTable(bytes) {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3, o += 4) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o] = DIGITS[v >> 18];
    out[o + 1] = DIGITS[(v >> 12) & 63];
    out[o + 2] = DIGITS[(v >> 6) & 63];
    out[o + 3] = DIGITS[v & 63];
  }
  if (i < n) {
    const v = (bytes[i] << 16) | (i + 1 < n ? bytes[i + 1] << 8 : 0);
    out[o] = DIGITS[v >> 18];
    out[o + 1] = DIGITS[(v >> 12) & 63];
    out[o + 2] = i + 1 < n ? DIGITS[(v >> 6) & 63] : PAD;
    out[o + 3] = PAD;
  }
  // Every byte is ASCII, which latin1 maps to itself.
  return new TextDecoder('latin1').decode(out);
}

function encodeWithBtoa(bytes) {
  const parts = [];
  for (let i = 0; i < bytes.length; i += CHUNK) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK)));
  }
  return btoa(parts.join(''));
}

// Standard base64 of the bytes ("=" padding, no line breaks). Where there is
// no TextDecoder, the binary string for btoa is built a chunk at a time, so a
// file of several megabytes never goes through one call.
export async function bytesToBase64(data) {
  const bytes = data instanceof Uint8Array ? data : new Uint8Array(data);
  return typeof TextDecoder === 'function' ? encodeWithTable(bytes) : encodeWithBtoa(bytes);
}

const TEMPO_IN_NAME = /(\d{2,3})(\s*bpm)?\.wav$/i;

// The tempo written at the end of a file name ("loop_95.wav", "beat 120 BPM.wav"),
// when it lies in 50..200; otherwise 0.
export function bpmFromFileName(name) {
  const match = TEMPO_IN_NAME.exec(String(name));
  if (!match) return 0;
  const bpm = Number(match[1]);
  return bpm >= 50 && bpm <= 200 ? bpm : 0;
}

export function isWavName(name) {
  return typeof name === 'string' && name.toLowerCase().endsWith('.wav');
}

export function withoutWavEnding(name) {
  return isWavName(name) ? name.slice(0, -4) : String(name);
}
