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
    const charcoal = tokens(block('.quillmere[data-skin="charcoal"]'));
    const names = [
      '--bg',
      '--bg-hi',
      '--shell',
      '--panel',
      '--panel-2',
      '--well',
      '--line',
      '--line-2',
      '--ink',
      '--mut',
      '--faint',
      '--accent',
      '--accent-ink',
      '--warn',
      '--red',
      '--housing',
      '--housing-hi',
      '--well-dark',
      '--trace',
      '--pop',
      '--slot',
      '--cap',
      '--cap-line',
      '--cap-hi',
      '--hover',
      '--hover-2',
      '--grid',
      '--mark-shell',
      '--c05',
      '--c09',
      '--c14',
      '--c18',
      '--c22',
      '--c26',
      '--c40',
      '--c45',
    ];
    for (const name of names) {
      expect(consoleSkin[name], name).toBeDefined();
      expect(charcoal[name], name).toBeDefined();
    }
    expect([consoleSkin['--bg'], charcoal['--bg'], consoleSkin['--accent'], charcoal['--accent']]).toEqual([
      '#D2CEC6',
      '#1D1C21',
      '#B0477F',
      '#D0629C',
    ]);
    expect([consoleSkin['--c45'], charcoal['--c45']]).toEqual(['rgba(176,71,127,.45)', 'rgba(208,98,156,.45)']);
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
