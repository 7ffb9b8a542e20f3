import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, test } from 'vitest';
import { FACTORY_PRESETS, STARTUP_PRESET_INDEX, FACTORY_FOLDERS, cleanPresetName } from '../../src/model/presets.js';
import { PARAMS, PARAM_KEYS, defaultParamValues } from '../../src/model/params.js';
import { RECIPES, FULL_PRESETS, REQUIRED_KEYS, START_ONLY_KEYS, fits } from '../../../tools/page/presetRecipes.mjs';
import { makePresets, presetsText } from '../../../tools/page/make_presets.mjs';

const presets = FACTORY_PRESETS.presets;

describe('factory list', () => {
  test('300 presets, 25 per folder, folders in order, names as listed', () => {
    expect(presets).toHaveLength(300);
    expect(FACTORY_PRESETS.categories.map((c) => c.name)).toEqual(RECIPES.map((r) => r.folder));
    RECIPES.forEach((recipe, f) => {
      const slice = presets.slice(25 * f, 25 * f + 25);
      expect(slice.map((p) => p.c)).toEqual(Array(25).fill(recipe.folder));
      expect(slice.map((p) => p.n)).toEqual(recipe.names);
    });
  });

  test('starts on First Quillmere at index 125, which holds every default', () => {
    expect(STARTUP_PRESET_INDEX).toBe(125);
    expect(presets[125].n).toBe('First Quillmere');
    const defaults = defaultParamValues();
    for (const [key, value] of Object.entries(presets[125].p)) expect(value, key).toBe(defaults[key]);
    expect(Object.keys(presets[125].p)).toHaveLength(32);
  });

  test.each([
    [75, 'Living Room'],
    [225, 'Two Bits'],
    [200, 'Sub Layer'],
    [100, 'Sixteenth Roll'],
  ])('preset %i is %s, copied exactly', (index, name) => {
    expect(presets[index].n).toBe(name);
    expect(presets[index].p).toEqual(FULL_PRESETS[name]);
  });

  test('names are unique, also ignoring case', () => {
    expect(new Set(presets.map((p) => p.n.toLowerCase())).size).toBe(300);
  });

  test('folder records carry a blurb', () => {
    expect(FACTORY_FOLDERS.every((f) => typeof f.blurb === 'string' && f.blurb.endsWith('.'))).toBe(true);
  });

  test('the committed data is what the generator writes', () => {
    const committed = readFileSync(resolve(process.cwd(), 'src/data/factoryPresets.json'), 'utf8');
    expect(committed).toBe(presetsText(makePresets()));
  });
});

describe('every preset follows its folder recipe', () => {
  test.each(RECIPES.map((r) => [r.folder, r]))('%s', (folder, recipe) => {
    const own = presets.filter((p) => p.c === folder);
    const extraKeys = Object.keys(recipe.extras?.keys ?? {});
    const baseCount = Object.keys(recipe.fixed).length + Object.keys(recipe.varied).length;
    const problems = [];
    const seen = {};

    for (const { n, p } of own) {
      const keys = Object.keys(p);
      const start = n === 'First Quillmere';
      if (keys.join() !== PARAM_KEYS.filter((k) => k in p).join()) problems.push(`${n}: keys out of table order`);
      for (const key of REQUIRED_KEYS) if (!(key in p)) problems.push(`${n}: lacks ${key}`);
      for (const key of ['mix', '_byp']) if (key in p) problems.push(`${n}: holds ${key}`);
      for (const key of START_ONLY_KEYS) if (!start && key in p) problems.push(`${n}: holds ${key}`);

      for (const [key, value] of Object.entries(p)) {
        if (PARAMS[key].options ? !Number.isInteger(value) : Math.round(value * 1000) / 1000 !== value) {
          problems.push(`${n}: ${key} ${value} is not a whole index or three decimals`);
        }
      }
      for (const [key, value] of Object.entries(recipe.fixed)) {
        if (p[key] !== value) problems.push(`${n}: ${key} ${p[key]} instead of ${value}`);
      }
      for (const [key, rule] of Object.entries(recipe.varied)) {
        if (!fits(rule, p[key])) problems.push(`${n}: ${key} ${p[key]} outside ${JSON.stringify(rule)}`);
        (seen[key] ??= new Set()).add(p[key]);
      }
      if (start) continue;
      const extras = keys.filter((k) => !(k in recipe.fixed) && !(k in recipe.varied));
      for (const key of extras) {
        if (!extraKeys.includes(key)) problems.push(`${n}: unexpected ${key}`);
        else if (!fits(recipe.extras.keys[key], p[key])) problems.push(`${n}: extra ${key} ${p[key]} out of range`);
      }
      if (recipe.extras?.all && !recipe.extras.all.includes(n) && extras.length) problems.push(`${n}: extras not allowed`);
      if (recipe.extras?.all?.includes(n) && extras.length !== extraKeys.length) problems.push(`${n}: lacks extras`);
      if (recipe.extras?.max !== undefined && extras.length > recipe.extras.max) problems.push(`${n}: too many extras`);
      if (keys.length !== baseCount + extras.length) problems.push(`${n}: ${keys.length} keys`);
    }

    // The ranges are what the folder spans, not just bounds.
    for (const [key, rule] of Object.entries(recipe.varied)) {
      const wanted = Array.isArray(rule) ? rule : rule.of;
      for (const value of wanted) if (!seen[key].has(value)) problems.push(`${key} never takes ${value}`);
    }
    expect(problems).toEqual([]);
  });

  test('key counts per folder', () => {
    const counts = (folder) => presets.filter((p) => p.c === folder && p.n !== 'First Quillmere').map((p) => Object.keys(p.p).length);
    expect(new Set(counts('Polish'))).toEqual(new Set([19, 20, 21]));
    expect(counts('Console').filter((c) => c > 11).length).toBeGreaterThan(0);
    expect(counts('Console').filter((c) => c > 11).length).toBeLessThanOrEqual(5);
    expect(counts('Crush').filter((c) => c === 19)).toHaveLength(2);
    expect(counts('Extreme').filter((c) => c === 14)).toHaveLength(1);
  });
});

describe('cleanPresetName', () => {
  test.each([
    ['slashes, colons and a tab', 'Big/Fat:Kit\tTwo', 'BigFatKit Two'],
    ['line breaks become blanks', 'Night\r\nShift', 'Night Shift'],
    ['runs of blanks collapse', '  Warm   Bus  ', 'Warm Bus'],
    ['other controls vanish', 'A\u0001B\u007f', 'AB'],
    ['a control between blanks', 'a \u0001 b', 'a b'],
    ['forbidden characters', '\\/:*?"<>|ok', 'ok'],
    ['dots only', '....', ''],
    ['leading dots', '...hidden', 'hidden'],
    ['dots and blanks mixed', '. . .name', 'name'],
    ['no-break space is white space', 'a\u00a0\u00a0b', 'a b'],
    ['inner dots stay', 'v1.2 mix.', 'v1.2 mix.'],
  ])('%s', (_, input, output) => {
    expect(cleanPresetName(input)).toBe(output);
  });

  test('keeps the first 60 units', () => {
    expect(cleanPresetName('x'.repeat(70))).toBe('x'.repeat(60));
  });

  test('never cuts inside a character', () => {
    const name = 'a'.repeat(59) + '\u{1F941}';
    expect(cleanPresetName(name)).toBe('a'.repeat(59));
  });

  test('trims a blank left at the cut', () => {
    expect(cleanPresetName('a'.repeat(59) + ' bcd')).toBe('a'.repeat(59));
  });
});
