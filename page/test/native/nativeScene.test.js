// The scene the helper runs: where its areas go, when it draws, and which
// frames the page still needs while the helper draws its pictures.
import { describe, expect, test } from 'vitest';
import { createNativeScene, placeArea, PAGE_FRAME_GAP_MS } from '../../src/native/nativeScene.js';
import { createFakeHost } from './fakeHost.js';

const screenArea = {
  x: 42.5,
  y: 64.5,
  w: 420,
  h: 315,
  dw: 560,
  dh: 420,
  bx: 0,
  by: 0,
  scale: 0.75,
  radii: [22, 18, 22, 18, 22, 18, 22, 18],
};
const meterArea = (x) => ({ x, y: 516, w: 205.5, h: 24, dw: 274, dh: 32, bx: 32, by: 40, scale: 0.75, radii: [0, 0, 0, 0, 0, 0, 0, 0] });
const consoleAreas = { screen: screenArea, meterIn: meterArea(24), meterOut: meterArea(681) };

function setUp(state = { areas: consoleAreas }) {
  const host = createFakeHost({ capacity: 1 << 16 });
  const scene = createNativeScene(host, { dacRandom: () => 0.5 });
  if (state) scene.page(JSON.stringify({ circuit: false, values: {}, colours: {}, ...state }));
  return { host, scene };
}

const quiet = { fresh: true, playing: false, hostAudio: false, inL: 0, inR: 0, outL: 0, outR: 0 };
const loud = { ...quiet, playing: true, outL: 0.3, outR: 0.3 };

describe('native scene', () => {
  test('areas land on whole device pixels with the design drawn where the page draws it', () => {
    expect(placeArea(screenArea, 2)).toEqual({
      x: 85,
      y: 129,
      w: 840,
      h: 630,
      transform: [1.5, 0, 0, 1.5, 0, 0],
      radii: [44, 36, 44, 36, 44, 36, 44, 36],
    });
    // A box inside a larger design: its design origin maps to the area's
    // corner, less the part of a pixel the rounding took.
    const meters = placeArea(meterArea(24.2), 1);
    expect([meters.x, meters.w, meters.h]).toEqual([24, 206, 24]);
    expect(meters.transform[4]).toBeCloseTo(0.2 - 32 * 0.75, 9);
  });

  test('reported areas are placed and shown, the others hidden; a page with none hides them all', () => {
    const { host, scene } = setUp();
    expect(host.placed.screen).toMatchObject({ x: 43, y: 65, w: 420, h: 315, shown: true });
    expect(host.placed.meterOut.shown).toBe(true);
    expect(host.placed.scope.shown).toBe(false);
    scene.page(JSON.stringify({ areas: {} }));
    expect(Object.values(host.placed).some((a) => a.shown)).toBe(false);
  });

  // The page reports CSS pixels; the helper's view has a window scale (device
  // pixels per logical pixel) and a text zoom (logical pixels per CSS pixel).
  test.each([
    ['scale 1', '1 1 900 598', { x: 43, y: 65, w: 420, h: 315 }],
    ['scale 2', '2 1 900 598', { x: 85, y: 129, w: 840, h: 630 }],
    ['zoom 1.25', '1 1.25 1125 747.5', { x: 53, y: 81, w: 525, h: 394 }],
    ['zoom 1.5 at scale 2', '2 1.5 1350 897', { x: 128, y: 194, w: 1260, h: 945 }],
  ])("at %s the areas land on the whole device pixels of the page's rectangle", (_, display, screen) => {
    const { host, scene } = setUp(null);
    scene.display(display);
    const zoom = Number(display.split(' ')[1]);
    scene.page(JSON.stringify({ view: { w: 900, h: 598 }, areas: consoleAreas }));
    expect(host.placed.screen).toMatchObject({ ...screen, shown: true });
    // The screen's canvas is drawn at device resolution.
    host.advance(100);
    const ratio = Number(display.split(' ')[0]) * zoom;
    expect(host.resized.some(([, w, h]) => w === Math.round(420 * ratio) && h === Math.round(315 * ratio))).toBe(true);
  });

  test('a layout made for another size of the view hides the areas until the page lays them out for this one', () => {
    const { host, scene } = setUp(null);
    scene.display('1 1 900 598');
    scene.page(JSON.stringify({ view: { w: 900, h: 598 }, areas: consoleAreas }));
    expect(host.placed.screen.shown).toBe(true);
    // The view grows (a grip, an editor that adopts the page): at once, before the page knows.
    scene.display('1 1 1200 788');
    expect(Object.values(host.placed).some((a) => a.shown)).toBe(false);
    scene.page(JSON.stringify({ view: { w: 900, h: 598 }, areas: consoleAreas }));
    expect(host.placed.screen.shown).toBe(false);
    scene.page(JSON.stringify({ view: { w: 1200, h: 788 }, areas: consoleAreas }));
    expect(host.placed.screen.shown).toBe(true);
  });

  // Hostile layouts: nothing out of bounds is placed, and the scene goes on.
  test.each([
    ['an area a billion pixels wide', { screen: { ...screenArea, w: 1e9 } }],
    ['an area at 1e308', { screen: { ...screenArea, x: 1e308 } }],
    ['a design size of 1e308', { screen: { ...screenArea, dw: 1e308 } }],
    ['a scale of 1e6', { screen: { ...screenArea, scale: 1e6 } }],
    ['a corner of NaN', { screen: { ...screenArea, radii: [NaN, 0, 0, 0, 0, 0, 0, 0] } }],
    ['an area that is not an object', { screen: 'wide' }],
    ['a device area past any surface', { screen: { ...screenArea, w: 9000, h: 9000 } }],
  ])('%s is not placed', (_, reported) => {
    const { host, scene } = setUp(null);
    scene.display('2 1.5 0 0');
    scene.page(JSON.stringify({ areas: { ...reported, meterIn: meterArea(24) } }));
    expect(host.placed.screen.shown).toBe(false);
    expect(host.placed.meterIn.shown).toBe(true);
    host.advance(200);
    expect(host.resized.every(([, w, h]) => w <= 16384 && h <= 16384)).toBe(true);
  });

  test.each([['1000000 1 900 598'], ['1 1000000 900 598'], ['1.5 1 900 598'], ['1 NaN 900 598'], ['1 1 1e308 598'], ['nonsense']])(
    'the view told as "%s" keeps the view known before',
    (display) => {
      const { host, scene } = setUp(null);
      scene.display('1 1 900 598');
      scene.display(display);
      scene.page(JSON.stringify({ view: { w: 900, h: 598 }, areas: consoleAreas }));
      expect(host.placed.screen).toMatchObject({ x: 43, y: 65, w: 420, h: 315, shown: true });
    },
  );

  test('it draws on its own clock while something moves, and rests when nothing does', () => {
    const { host, scene } = setUp();
    host.advance(100);
    expect(host.presented).toBeGreaterThan(0);
    scene.frame(JSON.stringify(loud));
    const drawn = host.presented;
    host.advance(1000);
    expect(host.presented - drawn).toBeGreaterThanOrEqual(25);
    scene.frame(JSON.stringify({ ...quiet, fresh: true }));
    host.advance(10000);
    const resting = host.presented;
    host.advance(1000);
    // At rest the screen's own changes (a scroll pixel, the blink) and the
    // still draws every 100 ms: fewer than while moving.
    expect(host.presented - resting).toBeLessThan(20);
  });

  test('a hidden page rests its pictures; shown again, they are drawn whole', () => {
    const { host, scene } = setUp();
    host.advance(200);
    scene.show('0');
    expect(host.pendingTimers()).toBe(0);
    host.commands.length = 0;
    scene.show('1');
    host.advance(100);
    const screen = host.placed.screen.id;
    expect(host.commands.some((c) => c[0] === 'DRAW_IMAGE' && c[1] === screen)).toBe(true);
  });

  test('without an area for the screen, the screen moves on but draws nothing', () => {
    const { host, scene } = setUp({ areas: { meterIn: meterArea(24) } });
    scene.frame(JSON.stringify(loud));
    host.advance(500);
    const screen = host.placed.screen.id;
    expect(host.commands.filter((c) => c[1] === screen)).toEqual([]);
  });

  describe('which frames the page still needs', () => {
    const allNative = { areas: consoleAreas };
    test.each([
      ['before the page said where its areas are', null, quiet, true],
      ['when the page draws a moving picture itself', { areas: { screen: screenArea } }, loud, true],
      ['host values', allNative, { ...loud, host: [{ t: 'drive', v: 0.5 }] }, true],
      ['controller events', allNative, { ...loud, midi: [[176, 74, 1]] }, true],
      ['whether MIDI can arrive, newly', allNative, { ...loud, midiIn: false }, true],
      ['a new transport state', allNative, { ...loud, hostPlaying: true }, true],
      ['no new meters (levels falling on the page)', allNative, { ...loud, fresh: false }, true],
      ['levels falling quiet', allNative, quiet, true],
      ['sound again, 33 ms later', allNative, loud, false],
    ])('%s', (_, state, frame, forwarded) => {
      const { host, scene } = setUp(state);
      expect(scene.frame(JSON.stringify(loud))).toBe(true);
      host.advance(33);
      expect(scene.frame(JSON.stringify(frame))).toBe(forwarded);
    });

    test('with all pictures drawn here, sound reaches the page ten times a second', () => {
      const { host, scene } = setUp();
      let forwarded = 0;
      for (let i = 0; i < 30; i++) {
        forwarded += scene.frame(JSON.stringify(loud)) ? 1 : 0;
        host.advance(33);
      }
      expect(PAGE_FRAME_GAP_MS).toBeLessThanOrEqual(99);
      expect(forwarded).toBe(10);
    });

    test('a frame that is not JSON goes to the page, which drops it as ever', () => {
      const { scene } = setUp();
      expect(scene.frame('{broken')).toBe(true);
    });
  });
});
