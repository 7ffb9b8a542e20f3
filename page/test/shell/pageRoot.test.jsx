import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { PageRoot, resetActiveController, scaleFor } from '../../src/shell/PageRoot.jsx';
import { installJuceDouble, removeJuceDouble } from '../helpers/juceDouble.js';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let container;
let reactRoot;

async function mount() {
  container = document.createElement('div');
  document.body.appendChild(container);
  reactRoot = createRoot(container);
  await act(async () => reactRoot.render(<PageRoot />));
}

const text = (id) => container.querySelector(`[data-testid="${id}"]`).textContent;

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
    expect(text('preset-name')).toBe('First Quillmere');
    expect(container.querySelector('.quillmere img').getAttribute('src')).toMatch(/logo/);
    expect(container.textContent).toContain('QUILLMERE');
  });

  test('applies the answers to "ready" in order and keeps the native side in step', async () => {
    const juce = installJuceDouble();
    await mount();
    const hostile = '<img src=x onerror="window.hacked=1">';
    await act(async () => {
      juce.emit('quillmerePresets', { list: [{ name: hostile, json: '{"v":1,"p":{}}' }, { name: 'Bad', json: '{' }] });
      juce.emit('vxRestore', { uiState: JSON.stringify({ p: { drive: 0.7 }, preset: -1, presetName: hostile, dirty: false }) });
      juce.emit('quillmereFrame', { fresh: false, host: [{ t: 'drive', v: 0.4 }], version: '1.0.0', hostPlaying: true });
    });
    expect(text('preset-count')).toBe('1');
    expect(text('last-restore')).toBe(hostile);
    expect(text('preset-name')).toBe(hostile);
    expect(text('frame-count')).toBe('1');
    expect(container.querySelector('.quillmere img[src="x"]')).toBeNull();
    expect(window.hacked).toBeUndefined();
    expect(container.textContent).toContain('DAW transport playing — audition stopped');
    expect(container.textContent).toContain('quillmere 1.0.0');
    // Host values and the restore are not echoed back as values.
    expect(juce.types()).toEqual(['ready']);
  });

  test('an empty restore is ignored', async () => {
    const juce = installJuceDouble();
    await mount();
    await act(async () => juce.emit('vxRestore', { uiState: '' }));
    expect(text('last-restore')).toBe('—');
  });
});

test('without a backend frames come through the window hook', async () => {
  await mount();
  expect(typeof window.__quillmereFrame).toBe('function');
  await act(async () => window.__quillmereFrame({ fresh: false }));
  expect(text('frame-count')).toBe('1');
});

test.each([
  [1200, 760, 1],
  [600, 760, 0.5],
  [2400, 380, 0.5],
  [100, 100, 0.3],
])('a %i x %i viewport scales the instrument by %s', (w, h, s) => {
  expect(scaleFor(w, h)).toBe(s);
});
