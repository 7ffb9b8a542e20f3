import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import {
  applySkin,
  canvasScale,
  folderColour,
  makeCanvas,
  rgbaFromHex,
  storedSkin,
  SKIN_STORAGE_KEY,
} from '../../../src/views/theme/index.js';
import { makeElement } from '../../../src/views/kit/element.js';
import { ICONS } from '../../../src/views/theme/icons.js';

test.each([
  ['#B0477F', 0.25, 'rgba(176,71,127,0.250)'],
  ['#b0477f', 1.5, 'rgba(176,71,127,1.000)'],
  ['#D2362F', -1, 'rgba(210,54,47,0.000)'],
])('rgbaFromHex(%s, %s) is %s', (hex, alpha, text) => {
  expect(rgbaFromHex(hex, alpha)).toBe(text);
});

test.each([
  ['Crush', '#B0477F'],
  ['User', '#C79A2B'],
  ['Unknown', '#8A8F99'],
  ['toString', '#8A8F99'],
])('folder %s has the colour %s', (name, colour) => {
  expect(folderColour(name)).toBe(colour);
});

describe('canvases', () => {
  const saved = window.devicePixelRatio;
  afterEach(() => {
    window.devicePixelRatio = saved;
  });

  test.each([
    [2, 2.5],
    [1, 1.25],
    [undefined, 1.25],
    [0, 1.25],
    [1.6, 2],
  ])('pixel ratio %s enlarges by %s', (ratio, k) => {
    expect(canvasScale(ratio)).toBe(k);
  });

  test('a 552 x 182 canvas at pixel ratio 2 gets a 1380 x 455 backing store placed in design pixels', () => {
    window.devicePixelRatio = 2;
    const parent = document.createElement('div');
    const { canvas, width, height } = makeCanvas(parent, 10, 20, 552, 182, 'scopecv');
    expect([canvas.width, canvas.height, width, height]).toEqual([1380, 455, 552, 182]);
    expect(canvas.className).toBe('cv scopecv');
    expect([canvas.style.left, canvas.style.top, canvas.style.width]).toEqual(['10px', '20px', '552px']);
  });
});

describe('skins', () => {
  const memory = (entries = {}) => ({
    data: { ...entries },
    getItem(k) {
      return this.data[k] ?? null;
    },
    setItem(k, v) {
      this.data[k] = v;
    },
  });
  const throwing = {
    getItem() {
      throw new Error('denied');
    },
    setItem() {
      throw new Error('denied');
    },
  };

  test.each([
    ['charcoal', 'charcoal'],
    ['console', 'console'],
    ['neon', 'console'],
    [undefined, 'console'],
  ])('stored %s gives %s', (stored, skin) => {
    expect(storedSkin(memory(stored ? { [SKIN_STORAGE_KEY]: stored } : {}))).toBe(skin);
  });

  test('storage that throws reads as console and applying still works', () => {
    expect(storedSkin(throwing)).toBe('console');
    const root = document.createElement('div');
    expect(applySkin(root, 'charcoal', throwing)).toBe('charcoal');
    expect(root.getAttribute('data-skin')).toBe('charcoal');
  });

  test('applying a skin sets or clears the attribute and remembers the choice', () => {
    const root = document.createElement('div');
    const storage = memory();
    applySkin(root, 'charcoal', storage);
    expect(root.getAttribute('data-skin')).toBe('charcoal');
    expect(storage.data[SKIN_STORAGE_KEY]).toBe('charcoal');
    applySkin(root, 'console', storage);
    expect(root.hasAttribute('data-skin')).toBe(false);
    expect(storage.data[SKIN_STORAGE_KEY]).toBe('console');
  });

  test('both skins define every design token, with the listed values', () => {
    const css = readFileSync(resolve(import.meta.dirname, '../../../src/views/theme/instrument.css'), 'utf8');
    const block = (selector) => {
      const start = css.indexOf(selector + ' {');
      return css.slice(start, css.indexOf('}', start));
    };
    const tokens = (text) => Object.fromEntries([...text.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
    const consoleSkin = tokens(block('.quillmere'));
    // The charcoal skin overrides on the same element: what it leaves out stays as the console skin has it.
    const charcoal = { ...consoleSkin, ...tokens(block('.quillmere[data-skin="charcoal"]')) };
    const tints = (rgb) =>
      Object.fromEntries(
        [5, 9, 14, 18, 22, 26, 40, 45].map((a) => [`--c${String(a).padStart(2, '0')}`, `rgba(${rgb},${String(a / 100).slice(1)})`]),
      );
    // name: [console, charcoal]
    const listed = {
      '--bg': ['#D2CEC6', '#1D1C21'],
      '--bg-hi': ['#DCD8D1', '#232227'],
      '--shell': ['#C4BFB6', '#17161A'],
      '--panel': ['#DDD9D1', '#25242A'],
      '--panel-2': ['#E6E2DB', '#2C2B32'],
      '--well': ['#CCC7BE', '#1A191E'],
      '--line': ['#B9B3A9', '#35333B'],
      '--line-2': ['#A39D92', '#47454E'],
      '--ink': ['#24232A', '#ECE7DE'],
      '--mut': ['#5C5852', '#ADA79D'],
      '--faint': ['#8C867C', '#77726A'],
      '--accent': ['#B0477F', '#D0629C'],
      '--accent-ink': ['#FFF4FA', '#1B0E15'],
      '--warn': ['#B9771C', '#D9A04A'],
      '--red': ['#C2362E', '#E0574E'],
      '--housing': ['#2B2A30', '#121115'],
      '--housing-hi': ['#3A3940', '#1F1E23'],
      '--well-dark': ['#1B1A1F', '#111014'],
      '--trace': ['#ECE6DA', '#ECE6DA'],
      '--pop': ['#E7E3DC', '#25242A'],
      '--slot': ['#B3ADA2', '#0F0E12'],
      '--cap': ['#2E2D33', '#3A3940'],
      '--cap-line': ['#17161A', '#0F0E12'],
      '--cap-hi': ['#3B3A41', '#46454D'],
      '--hover': ['rgba(36,35,42,.05)', 'rgba(255,255,255,.05)'],
      '--hover-2': ['rgba(36,35,42,.09)', 'rgba(255,255,255,.09)'],
      '--grid': ['rgba(36,35,42,.1)', 'rgba(236,231,222,.1)'],
      '--mark-shell': ['#5E5B63', '#77737E'],
      '--mark-label': ['#F1E7D6', '#F1E7D6'],
      '--mark-pins': ['#C9A24A', '#C9A24A'],
      '--c': ['var(--accent)', 'var(--accent)'],
      '--sans': ['"IBM Plex Sans",system-ui,sans-serif', '"IBM Plex Sans",system-ui,sans-serif'],
      '--mono': ['"IBM Plex Mono",ui-monospace,monospace', '"IBM Plex Mono",ui-monospace,monospace'],
    };
    const consoleTints = tints('176,71,127');
    const charcoalTints = tints('208,98,156');
    for (const name of Object.keys(consoleTints)) listed[name] = [consoleTints[name], charcoalTints[name]];
    const asListed = (value) => value?.replace(/,\s+/g, ',');
    for (const [name, [inConsole, inCharcoal]] of Object.entries(listed)) {
      expect(asListed(consoleSkin[name]), name).toBe(inConsole);
      expect(asListed(charcoal[name]), name).toBe(inCharcoal);
    }
  });
});

test('only the constant icons go in as markup; any other content is text', () => {
  const hostile = '<img src=x onerror="window.hacked=1">';
  const el = makeElement('span', { class: 'x' }, hostile);
  expect(el.textContent).toBe(hostile);
  expect(el.querySelector('img')).toBeNull();
  const icon = makeElement('button', {}, ICONS.dice);
  expect(icon.querySelectorAll('svg circle')).toHaveLength(5);
  expect(icon.querySelector('svg').getAttribute('aria-hidden')).toBe('true');
});
