import { afterEach, describe, expect, test } from 'vitest';
import { auditionDroppedFile, bytesToBase64 } from '../../src/controller/droppedLoop.js';
import { installJuceDouble, removeJuceDouble } from '../helpers/juceDouble.js';

const wavBytes = new Uint8Array([82, 73, 70, 70, 0, 255, 128, 7]);
const served = (bytes, ok = true) => async () => ({ ok, arrayBuffer: async () => bytes.buffer });

describe('a file dropped on the window', () => {
  afterEach(() => removeJuceDouble());

  test('comes back as the audition loop, then plays', async () => {
    const juce = installJuceDouble();
    const url = 'quillmere://app/drop/0123abcd/kit%20loop.wav';
    expect(await auditionDroppedFile({ url, name: 'kit loop.wav' }, served(wavBytes))).toBe(true);
    expect(juce.messages()).toEqual([
      { type: 'loop', base64: 'UklGRgD/gAc=', bpm: 0, name: 'kit loop.wav' },
      { type: 'play' },
    ]);
  });

  test.each([
    ['no payload', null, served(wavBytes)],
    ['a url outside the drop folder', { url: 'quillmere://app/plugin.html', name: 'x' }, served(wavBytes)],
    ['a url that is not text', { url: 7, name: 'x' }, served(wavBytes)],
    ['a file no longer served', { url: 'drop/a/x.wav', name: 'x' }, served(wavBytes, false)],
    ['an empty file', { url: 'drop/a/x.wav', name: 'x' }, served(new Uint8Array(0))],
    ['a failing fetch', { url: 'drop/a/x.wav', name: 'x' }, async () => { throw new Error('gone'); }],
  ])('sends nothing for %s', async (_, payload, fetchImpl) => {
    const juce = installJuceDouble();
    expect(await auditionDroppedFile(payload, fetchImpl)).toBe(false);
    expect(juce.messages()).toEqual([]);
  });

  test('large files encode in chunks', () => {
    const bytes = new Uint8Array(100000).map((_, i) => i & 255);
    expect(atob(bytesToBase64(bytes)).length).toBe(100000);
  });
});
