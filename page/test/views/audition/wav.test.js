import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { bpmFromFileName, bytesToBase64, encodeWav } from '../../../src/views/audition/wav.js';

// A stand-in for a decoded Web Audio buffer.
function audioBuffer(channels, sampleRate) {
  const data = channels.map((c) => Float32Array.from(c));
  return { numberOfChannels: data.length, sampleRate, length: data[0].length, getChannelData: (i) => data[i] };
}

const hex = (buffer, from, to) => [...new Uint8Array(buffer).slice(from, to)].map((b) => b.toString(16).padStart(2, '0')).join(' ');

describe('encodeWav', () => {
  test('a mono buffer of two frames at 48 kHz is a 50-byte 24-bit file', () => {
    const wav = encodeWav(audioBuffer([[1, -1]], 48000));
    const view = new DataView(wav);
    const ascii = (at) => String.fromCharCode(...new Uint8Array(wav, at, 4));
    expect(wav.byteLength).toBe(50);
    expect([ascii(0), ascii(8), ascii(12), ascii(36)]).toEqual(['RIFF', 'WAVE', 'fmt ', 'data']);
    expect({
      riff: view.getUint32(4, true),
      fmtSize: view.getUint32(16, true),
      format: view.getUint16(20, true),
      channels: view.getUint16(22, true),
      rate: view.getUint32(24, true),
      byteRate: view.getUint32(28, true),
      blockAlign: view.getUint16(32, true),
      bits: view.getUint16(34, true),
      dataSize: view.getUint32(40, true),
    }).toEqual({ riff: 42, fmtSize: 16, format: 1, channels: 1, rate: 48000, byteRate: 144000, blockAlign: 3, bits: 24, dataSize: 6 });
    expect(hex(wav, 44, 50)).toBe('ff ff 7f 00 00 80');
  });

  test.each([
    ['1.0', 1, 'ff ff 7f'],
    ['-1.0', -1, '00 00 80'],
    ['0', 0, '00 00 00'],
    ['2.0, limited to 1.0', 2, 'ff ff 7f'],
    ['-3.0, limited to -1.0', -3, '00 00 80'],
    // Values exact in single precision, as Web Audio holds them.
    ['0.5 (4194303.5, rounded up)', 0.5, '00 00 40'],
    ['-2^-24 (-0.5, rounded up to 0)', -(2 ** -24), '00 00 00'],
    ['-3 x 2^-24 (-1.5, rounded up to -1)', -3 * 2 ** -24, 'ff ff ff'],
    ['-0.5', -0.5, '00 00 c0'],
    ['not a number, as silence', NaN, '00 00 00'],
  ])('sample %s encodes as %s', (_, x, bytes) => {
    expect(hex(encodeWav(audioBuffer([[x]], 44100)), 44, 47)).toBe(bytes);
  });

  test('a six-channel buffer writes only its first two channels, interleaved', () => {
    const channels = [0, 1, 2, 3, 4, 5].map((c) => [c / 8, -c / 8]);
    const wav = encodeWav(audioBuffer(channels, 44100));
    const view = new DataView(wav);
    expect(view.getUint16(22, true)).toBe(2);
    expect(view.getUint32(40, true)).toBe(12);
    expect(wav.byteLength).toBe(56);
    // frame 0: L 0, R 1/8; frame 1: L -0, R -1/8
    expect(hex(wav, 44, 56)).toBe('00 00 00 00 00 10 00 00 00 00 00 f0');
  });
});

// Both ways: the table encoder, and btoa where there is no TextDecoder.
describe.each([
  ['by table', false],
  ['by btoa', true],
])('bytesToBase64, %s', (_, withoutTextDecoder) => {
  beforeEach(() => {
    if (withoutTextDecoder) vi.stubGlobal('TextDecoder', undefined);
  });
  afterEach(() => vi.unstubAllGlobals());

  test('matches the standard alphabet with padding, across chunk borders', async () => {
    const bytes = new Uint8Array(100001).map((_, i) => (i * 7) & 255);
    const text = await bytesToBase64(bytes.buffer);
    expect(text).toBe(Buffer.from(bytes).toString('base64'));
    expect(text).not.toMatch(/\s/);
  });

  test.each([
    [[], ''],
    [[0xff], '/w=='],
    [[0xfb, 0xff], '+/8='],
    [[0x00, 0x10, 0x83], 'ABCD'],
    [[0x80, 0x7f, 0xc0, 0x01], 'gH/AAQ=='],
  ])('%j gives "%s"', async (bytes, text) => {
    expect(await bytesToBase64(new Uint8Array(bytes))).toBe(text);
  });
});

describe('bpmFromFileName', () => {
  test.each([
    ['kick_95.wav', 95],
    ['Break 120 BPM.wav', 120],
    ['Break 120bpm.WAV', 120],
    ['loop 045.wav', 0],
    ['slow 45.wav', 0],
    ['fast 250bpm.wav', 0],
    ['long 1000.wav', 0],
    ['track 1195.wav', 195],
    ['no tempo.wav', 0],
    ['loop 95.mp3', 0],
    ['loop 95.wav.txt', 0],
    ['loop 50.wav', 50],
    ['loop 200.wav', 200],
    ['loop 201.wav', 0],
  ])('%s gives %d', (name, bpm) => {
    expect(bpmFromFileName(name)).toBe(bpm);
  });
});
