// What the page tells the helper about the pictures it draws over the page:
// where they are, which page shows, and what leaves them to the page.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { createNativeAreas, measureArea, AREAS, getNativeBridge } from '../../src/controller/nativeAreas.js';
import { ParamStore } from '../../src/store/paramStore.js';

// An element laid out at a box of the viewport, `layout` pixels wide before
// the page's scale.
function place(el, box, layout = box) {
  el.getBoundingClientRect = () => ({ left: box.x, top: box.y, right: box.x + box.w, bottom: box.y + box.h, width: box.w, height: box.h });
  el.getClientRects = () => (box.w > 0 ? [el.getBoundingClientRect()] : []);
  Object.defineProperty(el, 'offsetWidth', { value: layout.w, configurable: true });
  Object.defineProperty(el, 'offsetHeight', { value: layout.h, configurable: true });
  return el;
}

function page() {
  document.body.innerHTML = `
    <div class="quillmere">
      <section class="page page-console"><div class="monitor"><div class="scr"></div></div></section>
      <section class="page page-circuit" hidden></section>
      <footer class="foot"><canvas class="cv meters"></canvas></footer>
      <div class="tip" hidden></div>
    </div>`;
  const root = document.querySelector('.quillmere');
  // The instrument at 0.75 of its design size.
  place(root.querySelector('.scr'), { x: 42, y: 64.5, w: 420, h: 315 }, { w: 560, h: 420 });
  place(root.querySelector('canvas.meters'), { x: 0, y: 486, w: 900, h: 84 }, { w: 1200, h: 112 });
  place(root.querySelector('.tip'), { x: 0, y: 0, w: 0, h: 0 });
  for (const corner of ['TopLeft', 'TopRight', 'BottomRight', 'BottomLeft'])
    root.querySelector('.scr').style[`border${corner}Radius`] = '22px 18px';
  return root;
}

function setUp() {
  const root = page();
  const sent = [];
  const bridge = { post: (text) => sent.push(JSON.parse(text)), failed: false, onFail: null };
  const onChange = vi.fn();
  const store = new ParamStore();
  const areas = createNativeAreas({ root, store, bridge, onChange });
  return { root, sent, bridge, onChange, store, areas, last: () => sent.at(-1) };
}

// After the change's own frame: its check is asked for once the observer has run.
const frame = async () => {
  await Promise.resolve();
  await new Promise((resolve) => requestAnimationFrame(resolve));
  await new Promise((resolve) => requestAnimationFrame(resolve));
};

afterEach(() => {
  document.body.innerHTML = '';
});

describe('native areas', () => {
  test('without the helper drawing, there is nothing to tell', () => {
    expect(getNativeBridge({})).toBeNull();
    expect(createNativeAreas({ root: page(), store: new ParamStore(), bridge: null })).toBeNull();
  });

  test('the screen and the meters go to the helper at their place, scale and corners, with the values and colours', () => {
    const { areas, last } = setUp();
    expect(areas.draws('screen')).toBe(true);
    expect(areas.draws('meterIn')).toBe(true);
    expect(areas.draws('scope')).toBe(false);
    const told = last();
    expect(told.circuit).toBe(false);
    expect(told.values.console).toBe(1);
    expect(told.colours.accent).toMatch(/^#/);
    expect(told.areas.screen).toMatchObject({ x: 42, y: 64.5, w: 420, h: 315, dw: 560, dh: 420, scale: 0.75 });
    expect(told.areas.screen.radii).toEqual([16.5, 13.5, 16.5, 13.5, 16.5, 13.5, 16.5, 13.5]);
    // The input meter's levels: the design box (32, 40, 274 x 32) inside the footer's canvas.
    expect(told.areas.meterIn).toMatchObject({ x: 24, y: 516, w: 205.5, h: 24, bx: 32, by: 40, dw: 274, dh: 32 });
  });

  test("an area something covers, or that shows dimmed, is the page's while that lasts", async () => {
    const { root, areas, onChange, last } = setUp();
    const tip = root.querySelector('.tip');
    place(tip, { x: 100, y: 505, w: 120, h: 20 });
    tip.hidden = false;
    await frame();
    expect(areas.draws('meterIn')).toBe(false);
    expect(areas.draws('screen')).toBe(true);
    expect(last().areas.meterIn).toBeUndefined();
    expect(onChange).toHaveBeenCalled();

    tip.hidden = true;
    place(tip, { x: 0, y: 0, w: 0, h: 0 });
    root.classList.add('bypassed');
    root.querySelector('.page-console').style.opacity = '0.5';
    await frame();
    expect(areas.draws('meterIn')).toBe(true);
    expect(areas.draws('screen')).toBe(false);
  });

  test('a change of value is told on the next frame, once; the same state is not told again', async () => {
    const { store, sent } = setUp();
    const before = sent.length;
    store.set('drive', 0.7);
    store.set('drive', 0.8);
    await frame();
    expect(sent.length).toBe(before + 1);
    expect(sent.at(-1).values.drive).toBe(0.8);
    document.querySelector('.foot').setAttribute('class', 'foot');
    await frame();
    expect(sent.length).toBe(before + 1);
  });

  test("when the helper stops drawing, every area is the page's again", () => {
    const { bridge, areas, onChange, last } = setUp();
    bridge.failed = true;
    bridge.onFail();
    expect(areas.draws('screen')).toBe(false);
    expect(last().areas).toEqual({});
    expect(onChange).toHaveBeenCalled();
  });

  test('each area is found by its element and measured; one not laid out is left out', () => {
    const root = page();
    const scope = AREAS.find((a) => a.name === 'scope');
    expect(measureArea(root, scope, window)).toBeNull();
    const screen = measureArea(root, AREAS[0], window);
    expect(screen.opacity).toBe(1);
  });
});
