import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { PageRoot, resetActiveController, scaleFor } from '../../src/shell/PageRoot.jsx';
import { installJuceDouble, removeJuceDouble } from '../helpers/juceDouble.js';
import { SLOW } from '../helpers/waits.js';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let container;
let reactRoot;

async function mount() {
  container = document.createElement('div');
  document.body.appendChild(container);
  reactRoot = createRoot(container);
  await act(async () => reactRoot.render(<PageRoot />));
}

const presetTitle = () => container.querySelector('.ptitle .pn').textContent;
const status = () => container.querySelector('.status').textContent;

beforeEach(() => localStorage.clear());

afterEach(async () => {
  await act(async () => reactRoot.unmount());
  container.remove();
  resetActiveController();
  removeJuceDouble();
  delete window.__quillmereFrame;
});

describe('with the native side', () => {
  test('starts on First Quillmere and says "ready" once', async () => {
    const juce = installJuceDouble();
    await mount();
    expect(juce.messages()).toEqual([{ type: 'ready' }]);
    expect(presetTitle()).toBe('First Quillmere');
    expect(container.querySelector('.quillmere .brand .word').textContent).toBe('QUILLMERE');
  });

  test('applies the answers to "ready" in order and keeps the native side in step', async () => {
    const juce = installJuceDouble();
    await mount();
    const hostile = '<img src=x onerror="window.hacked=1">';
    await act(async () => {
      juce.emit('quillmerePresets', {
        list: [
          { name: hostile, json: '{"v":1,"p":{}}' },
          { name: 'Bad', json: '{' },
        ],
      });
      juce.emit('vxRestore', { uiState: JSON.stringify({ p: { drive: 0.7 }, preset: -1, presetName: hostile, dirty: false }) });
      juce.emit('quillmereFrame', { fresh: false, host: [{ t: 'drive', v: 0.4 }], version: '1.0.0', hostPlaying: true });
    });
    expect(presetTitle()).toBe(hostile);
    expect(status()).toBe('Session restored · ' + hostile);
    expect(container.querySelector('.quillmere img[src="x"]')).toBeNull();
    expect(window.hacked).toBeUndefined();
    expect(container.textContent).toContain('DAW transport playing — audition stopped');
    expect(container.textContent).toContain('v1.0.0');
    // Host values and the restore are not echoed back as values.
    expect(juce.types()).toEqual(['ready']);
  });

  test('an empty restore is ignored', async () => {
    const juce = installJuceDouble();
    await mount();
    await act(async () => juce.emit('vxRestore', { uiState: '' }));
    expect(status()).not.toMatch(/Session restored/);
  });
});

test('without a backend frames come through the window hook', async () => {
  await mount();
  expect(typeof window.__quillmereFrame).toBe('function');
  await act(async () => window.__quillmereFrame({ fresh: false, hostBpm: 97.46, hostPlaying: true }));
  // Drawn at once, or on the next animation frame when one was just drawn.
  await vi.waitFor(() => expect(status()).toBe('Host · 97.5 BPM · playing'), SLOW);
});

test.each([
  [1200, 760, 1],
  [600, 760, 0.5],
  [2400, 380, 0.5],
  [100, 100, 0.3],
])('a %i x %i viewport scales the instrument by %s', (w, h, s) => {
  expect(scaleFor(w, h)).toBe(s);
});
