import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, test } from 'vitest';
import {
  applySkin,
  canvasScale,
  folderColour,
  FOLDER_COLOURS,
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
  ['Crush', 'var(--folder-crush, #B0477F)'],
  ['Rhythmic Echo', 'var(--folder-rhythmic-echo, #3F8FB0)'],
  ['Lo-Fi Kits', 'var(--folder-lo-fi-kits, #B08A5A)'],
  ['Unknown', 'var(--folder-other, #8A8F99)'],
  ['toString', 'var(--folder-other, #8A8F99)'],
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
      '--mut': ['#514D47', '#ADA79D'],
      '--faint': ['#544E45', '#A49F96'],
      '--accent': ['#9F3870', '#D566A0'],
      '--accent-ink': ['#FFF4FA', '#1B0E15'],
      '--warn': ['#855205', '#D9A04A'],
      '--red': ['#B42621', '#F76C61'],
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
    // The tints are the skin's accent at their alphas.
    const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(',');
    const consoleTints = tints(rgb(listed['--accent'][0]));
    const charcoalTints = tints(rgb(listed['--accent'][1]));
    for (const name of Object.keys(consoleTints)) listed[name] = [consoleTints[name], charcoalTints[name]];
    const asListed = (value) => value?.replace(/,\s+/g, ',');
    for (const [name, [inConsole, inCharcoal]] of Object.entries(listed)) {
      expect(asListed(consoleSkin[name]), name).toBe(inConsole);
      expect(asListed(charcoal[name]), name).toBe(inCharcoal);
    }
  });

  // WCAG's contrast of two #rrggbb colours, the first laid over the second at alpha.
  const contrast = (text, ground, alpha = 1) => {
    const channels = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
    const lum = (c) => {
      const [r, g, b] = c.map((x) => (x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4));
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const g = channels(ground);
    const t = channels(text).map((x, i) => x * alpha + g[i] * (1 - alpha));
    const [hi, lo] = [lum(t), lum(g)].sort((p, q) => q - p);
    return (hi + 0.05) / (lo + 0.05);
  };

  test.each(['console', 'charcoal'])(
    "every folder's colour on the %s skin reads as text on the pop-ups, on its own tint and under the accent's ink",
    (skin) => {
      const css = readFileSync(resolve(import.meta.dirname, '../../../src/views/theme/instrument.css'), 'utf8');
      const block = (selector) => css.slice(css.indexOf(selector + ' {'), css.indexOf('}', css.indexOf(selector + ' {')));
      const read = (text) => Object.fromEntries([...text.matchAll(/(--[a-z0-9-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
      const tokens = { ...read(block('.quillmere')), ...(skin === 'charcoal' ? read(block('.quillmere[data-skin="charcoal"]')) : {}) };
      const folders = [...Object.keys(FOLDER_COLOURS), 'other'];
      for (const folder of folders) {
        const token = /^var\((--[a-z-]+),/.exec(folderColour(folder === 'other' ? '' : folder))[1];
        const colour = tokens[token];
        expect(colour, token).toMatch(/^#[0-9A-F]{6}$/);
        // The chosen folder's row: its own colour at 14 % over the pop-up.
        const tint =
          '#' +
          [1, 3, 5]
            .map((i) =>
              Math.round(parseInt(colour.slice(i, i + 2), 16) * 0.14 + parseInt(tokens['--pop'].slice(i, i + 2), 16) * 0.86)
                .toString(16)
                .padStart(2, '0'),
            )
            .join('');
        expect(contrast(colour, tokens['--pop']), token).toBeGreaterThanOrEqual(4.5);
        expect(contrast(colour, tint), token).toBeGreaterThanOrEqual(4.5);
        expect(contrast(tokens['--accent-ink'], colour), token).toBeGreaterThanOrEqual(4.5);
      }
    },
  );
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
