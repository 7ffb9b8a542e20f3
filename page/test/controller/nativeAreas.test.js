// What the page tells the helper about the pictures it draws over the page:
// where they are, which page shows, and what leaves them to the page.
import { afterEach, describe, expect, test, vi } from 'vitest';
import { createNativeAreas, measureArea, AREAS, getNativeBridge, shadowReach } from '../../src/controller/nativeAreas.js';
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

// The page's floating elements are lifted by its stylesheet or their own
// style; none of them is named to the areas.
function page() {
  document.body.innerHTML = `
    <style>
      .quillmere .tip { position: absolute; z-index: 60; }
      .quillmere .ddlist { position: absolute; z-index: 30; box-shadow: rgba(0, 0, 0, 0.5) 0px 12px 36px 0px; }
    </style>
    <div class="outer">
      <div class="quillmere">
        <section class="page page-console"><div class="monitor"><div class="scr"></div></div></section>
        <section class="page page-circuit" hidden></section>
        <footer class="foot"><canvas class="cv meters"></canvas></footer>
        <div class="tip" hidden></div>
        <div class="ddlist" hidden></div>
      </div>
    </div>`;
  const root = document.querySelector('.quillmere');
  // The instrument at 0.75 of its design size.
  place(root.querySelector('.scr'), { x: 42, y: 64.5, w: 420, h: 315 }, { w: 560, h: 420 });
  place(root.querySelector('canvas.meters'), { x: 0, y: 486, w: 900, h: 84 }, { w: 1200, h: 112 });
  for (const corner of ['TopLeft', 'TopRight', 'BottomRight', 'BottomLeft'])
    root.querySelector('.scr').style[`border${corner}Radius`] = '22px 18px';
  return root;
}

function setUp() {
  const root = page();
  const sent = [];
  const bridge = { post: (text) => sent.push(JSON.parse(text)), failed: false, onFail: null, onShowing: null };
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

// Set up, with the areas settled and the helper showing what it was told.
async function settled() {
  const set = setUp();
  await frame();
  set.bridge.onShowing(Object.keys(set.last().areas).join(','));
  return set;
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('native areas', () => {
  test('without the helper drawing, there is nothing to tell', () => {
    expect(getNativeBridge({})).toBeNull();
    expect(createNativeAreas({ root: page(), store: new ParamStore(), bridge: null })).toBeNull();
  });

  test('the screen and the meters go to the helper at their place, scale and corners, with the view, values and colours', async () => {
    const { areas, last, bridge } = setUp();
    // Shown once the place has held for a frame, and left to the helper once it shows them.
    expect(last().areas).toEqual({});
    await frame();
    const told = last();
    expect(told.circuit).toBe(false);
    expect(told.view).toEqual({ w: window.innerWidth, h: window.innerHeight });
    expect(told.values.console).toBe(1);
    expect(told.colours.accent).toMatch(/^#/);
    expect(told.areas.screen).toMatchObject({ x: 42, y: 64.5, w: 420, h: 315, dw: 560, dh: 420, scale: 0.75 });
    expect(told.areas.screen.radii).toEqual([16.5, 13.5, 16.5, 13.5, 16.5, 13.5, 16.5, 13.5]);
    // The input meter's levels: the design box (32, 40, 274 x 32) inside the footer's canvas.
    expect(told.areas.meterIn).toMatchObject({ x: 24, y: 516, w: 205.5, h: 24, bx: 32, by: 40, dw: 274, dh: 32 });
    expect(told.areas.scope).toBeUndefined();
    expect(areas.draws('screen')).toBe(false);
    bridge.onShowing('screen,meterOut');
    expect([areas.draws('screen'), areas.draws('meterIn'), areas.draws('meterOut')]).toEqual([true, false, true]);
  });

  // Each floats above the pictures by its stylesheet or by its own style,
  // inside the instrument or outside it (the drop overlay), and covers what
  // it lies on, its shadow included, in the same turn it shows.
  test.each([
    ['a tooltip', '.tip', { x: 100, y: 505, w: 120, h: 20 }, ['meterIn'], ['screen', 'meterOut']],
    ['a list, by its shadow', '.ddlist', { x: 300, y: 380, w: 80, h: 100 }, ['screen'], ['meterIn', 'meterOut']],
    ['an overlay in its own style', null, { x: 0, y: 0, w: 900, h: 570 }, ['screen', 'meterIn', 'meterOut'], []],
  ])('%s covers the areas under it at once and gives them back when it goes', async (_, selector, box, covered, kept) => {
    const { root, areas, last } = await settled();
    let el = selector && root.querySelector(selector);
    if (!el) {
      el = document.createElement('div');
      el.style.cssText = 'position: absolute; inset: 0; z-index: 100';
      el.hidden = true;
      document.querySelector('.outer').append(el);
    }
    place(el, box);
    el.hidden = false;
    await Promise.resolve();
    for (const name of covered) {
      expect(areas.draws(name)).toBe(false);
      expect(last().areas[name]).toBeUndefined();
    }
    for (const name of kept) expect(areas.draws(name)).toBe(true);

    el.hidden = true;
    place(el, { x: 0, y: 0, w: 0, h: 0 });
    await frame();
    expect(Object.keys(last().areas).sort()).toEqual(['meterIn', 'meterOut', 'screen']);
  });

  test("an area shown dimmed is the page's", async () => {
    const { root, areas } = await settled();
    root.classList.add('bypassed');
    root.querySelector('.page-console').style.opacity = '0.5';
    await frame();
    expect(areas.draws('meterIn')).toBe(true);
    expect(areas.draws('screen')).toBe(false);
  });

  test('a moved area is hidden in the turn it moves, and shown at its new place once it held for a frame', async () => {
    const { root, areas, last, onChange } = await settled();
    onChange.mockClear();
    // The instrument's holder rescaled (a resize): the screen now lies elsewhere.
    place(root.querySelector('.scr'), { x: 56, y: 86, w: 560, h: 420 }, { w: 560, h: 420 });
    document.querySelector('.outer').style.transform = 'scale(1)';
    await Promise.resolve();
    expect(last().areas.screen).toBeUndefined();
    expect(areas.draws('screen')).toBe(false);
    expect(onChange).toHaveBeenCalled();
    await frame();
    expect(last().areas.screen).toMatchObject({ x: 56, y: 86, w: 560, h: 420 });
  });

  test('a view resized hides every area in that turn; they show once the view and their places held for two frames', async () => {
    const { areas, last } = await settled();
    const width = window.innerWidth;
    Object.defineProperty(window, 'innerWidth', { value: width + 300, configurable: true });
    window.dispatchEvent(new Event('resize'));
    expect(last().areas).toEqual({});
    expect(last().view.w).toBe(width + 300);
    expect(areas.draws('screen')).toBe(false);
    await new Promise((resolve) => requestAnimationFrame(resolve));
    expect(last().areas).toEqual({});
    await frame();
    expect(Object.keys(last().areas).sort()).toEqual(['meterIn', 'meterOut', 'screen']);
    Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  });

  test('a shadow reaches as far as its blur and spread, less its offset', () => {
    expect(shadowReach('none')).toEqual({ left: 0, top: 0, right: 0, bottom: 0 });
    expect(shadowReach('rgba(0, 0, 0, 0.55) 0px 12px 36px 0px')).toEqual({ left: 36, top: 24, right: 36, bottom: 48 });
    expect(shadowReach('rgb(0, 0, 0) 2px 0px 4px 1px, rgba(1, 2, 3, 0.5) 0px 0px 0px 0px inset')).toEqual({
      left: 3,
      top: 5,
      right: 7,
      bottom: 5,
    });
  });

  test('a change of value is told on the next frame, once; the same state is not told again', async () => {
    const { store, sent } = await settled();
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

  test("when the helper stops drawing, every area is the page's again", async () => {
    const { bridge, areas, onChange, last } = await settled();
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
