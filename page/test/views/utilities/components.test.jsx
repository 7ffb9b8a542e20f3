import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { VersionLabel } from '../../../src/views/utilities/VersionLabel.jsx';
import { PageErrorBoundary } from '../../../src/views/utilities/PageErrorBoundary.jsx';
import { ResizeGrip } from '../../../src/views/utilities/ResizeGrip.jsx';
import { UPDATE_PAGE_URL } from '../../../src/views/utilities/settings.js';
import { installJuceDouble, removeJuceDouble } from '../../helpers/juceDouble.js';

globalThis.IS_REACT_ACT_ENVIRONMENT = true;

let container;
let reactRoot;
async function render(element) {
  container = document.createElement('div');
  document.body.append(container);
  reactRoot = createRoot(container);
  await act(async () => reactRoot.render(element));
}
afterEach(async () => {
  await act(async () => reactRoot.unmount());
  container.remove();
  removeJuceDouble();
  vi.restoreAllMocks();
});

const manifest = (body) =>
  vi.fn(async () => ({
    ok: true,
    headers: { get: () => 'application/json' },
    json: async () => body,
  }));

describe('VersionLabel', () => {
  test.each([
    ['a newer version', '1.0.10', 'v1.0.9', 'Update available · v1.0.10 ↗'],
    ['the same version', '1.0.9', 'v1.0.9', null],
    ['a loose version', '1.1', 'v1.0.9', null],
  ])('%s in the manifest', async (_, latest, label, button) => {
    await render(<VersionLabel product="quillmere" version="1.0.9" fetchFn={manifest({ quillmere: latest })} />);
    expect(container.querySelector('.version-text').textContent).toBe(label);
    expect(container.querySelector('.version-update')?.textContent ?? null).toBe(button);
  });

  test('without a version it shows nothing', async () => {
    await render(<VersionLabel product="quillmere" version="" fetchFn={manifest({ quillmere: '9.9.9' })} />);
    expect(container.innerHTML).toBe('');
  });

  test("another product's entry is no update, and markup in the manifest never reaches the page", async () => {
    const fetchFn = manifest({ other: '2.0.0', quillmere: '<b>2</b>' });
    await render(<VersionLabel product="quillmere" version="1.0.0" fetchFn={fetchFn} />);
    expect(fetchFn).toHaveBeenCalled();
    expect(container.querySelector('.version-update')).toBeNull();
    expect(container.querySelector('b')).toBeNull();
    expect(container.querySelector('.version-label').textContent).toBe('v1.0.0');
  });

  test('the update button asks the native side to open the plug-ins page', async () => {
    const juce = installJuceDouble();
    await render(<VersionLabel product="quillmere" version="1.0.0" inline fetchFn={manifest({ quillmere: '1.2.0' })} />);
    const label = container.querySelector('.version-label');
    expect(label.firstChild.className).toBe('version-update');
    await act(async () => label.firstChild.click());
    expect(juce.messages()).toEqual([{ type: 'openExternal', url: UPDATE_PAGE_URL }]);
    expect(UPDATE_PAGE_URL).toMatch(/^https:\/\/.*\?plugins$/);
  });
});

describe('PageErrorBoundary', () => {
  function Broken({ thrown }) {
    throw thrown;
  }

  test.each([
    ['an error', Object.assign(new Error('bad knob'), { stack: 'at knob.js:1' }), 'bad knob\nat knob.js:1'],
    ['a thrown text', '<img src=x>', '<img src=x>'],
  ])('%s becomes the error screen, as text', async (_, thrown, detail) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await render(
      <PageErrorBoundary>
        <Broken thrown={thrown} />
      </PageErrorBoundary>,
    );
    expect(container.querySelector('h1').textContent).toBe('Something broke in the UI');
    expect(container.querySelector('button').textContent).toBe('Reload interface');
    expect(container.querySelector('pre').textContent).toBe(detail);
    expect(container.querySelector('pre img')).toBeNull();
    expect(console.error).toHaveBeenCalled();
  });

  test('with no error it renders its children', async () => {
    await render(
      <PageErrorBoundary>
        <p>fine</p>
      </PageErrorBoundary>,
    );
    expect(container.textContent).toBe('fine');
  });
});

describe('ResizeGrip', () => {
  const pointer = (type, init) => Object.assign(new MouseEvent(type, { bubbles: true, cancelable: true, ...init }), { pointerId: 1 });

  test("a drag sends the newest size of the design's shape once per frame, the last one on release", async () => {
    const juce = installJuceDouble();
    const frames = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((fn) => frames.push(fn));
    vi.spyOn(window, 'cancelAnimationFrame').mockImplementation((id) => (frames[id - 1] = () => {}));
    const runFrame = () => frames.splice(0).forEach((fn) => fn(0));
    await render(<ResizeGrip />);
    const grip = container.querySelector('[role="separator"]');
    expect([grip.getAttribute('aria-label'), grip.getAttribute('title')]).toEqual(['Resize window', 'Drag to resize']);
    window.innerWidth = 1200;
    await act(async () => {
      grip.dispatchEvent(pointer('pointerdown', { button: 0, screenX: 500, screenY: 300 }));
      grip.dispatchEvent(pointer('pointermove', { screenX: 520, screenY: 900 }));
      grip.dispatchEvent(pointer('pointermove', { screenX: 540 }));
      runFrame();
      runFrame();
      grip.dispatchEvent(pointer('pointermove', { screenX: 560 }));
      grip.dispatchEvent(pointer('pointermove', { screenX: 580 }));
      grip.dispatchEvent(pointer('pointerup', { screenX: 600 }));
      runFrame();
      grip.dispatchEvent(pointer('pointermove', { screenX: 900 }));
      runFrame();
    });
    expect(juce.messages().map((m) => [m.type, m.width, m.height])).toEqual([
      ['resizeEditor', 1240, 813],
      ['resizeEditor', 1300, 851],
    ]);
  });

  test('a secondary button does not start a drag', async () => {
    const juce = installJuceDouble();
    await render(<ResizeGrip />);
    const grip = container.querySelector('[role="separator"]');
    await act(async () => {
      grip.dispatchEvent(pointer('pointerdown', { button: 2, screenX: 500 }));
      grip.dispatchEvent(pointer('pointerup', { screenX: 900 }));
    });
    expect(juce.messages()).toEqual([]);
  });
});
