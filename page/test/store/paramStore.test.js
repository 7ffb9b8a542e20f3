import { describe, expect, test, vi } from 'vitest';
import { ParamStore } from '../../src/store/paramStore.js';
import { FACTORY_PRESETS } from '../../src/model/presets.js';
import { defaultParamValues } from '../../src/model/params.js';

function recordChanges(store) {
  const changes = [];
  store.onChange((key, value, quiet) => changes.push([key, value, quiet]));
  return changes;
}

describe('set', () => {
  test.each([
    ['console', 7, 3],
    ['console', 1.6, 2],
    ['eNote', -1, 0],
    ['crunch', -2, 0],
    ['crunch', 1.5, 1],
    ['crunch', 0.123456789, 0.123456789],
  ])('set(%s, %s) stores %s', (key, value, stored) => {
    const store = new ParamStore();
    store.set(key, value);
    expect(store.P[key]).toBe(stored);
  });

  test.each([
    ['a key that is no parameter', 'loudness', 0.5],
    ['an inherited name', 'toString', 0.5],
    ['NaN', 'crunch', NaN],
    ['infinity', 'crunch', Infinity],
    ['text', 'crunch', '0.5'],
  ])('ignores %s and notifies nobody', (_, key, value) => {
    const store = new ParamStore();
    const changes = recordChanges(store);
    const bound = vi.fn();
    store.bind('crunch', bound);
    store.set(key, value);
    expect(changes).toEqual([]);
    expect(bound).toHaveBeenCalledTimes(1);
    expect(store.P).toEqual(defaultParamValues());
  });

  test('the page bypass never marks the preset edited; other user changes do', () => {
    const store = new ParamStore();
    store.set('_byp', 1);
    expect(store.presetDirty).toBe(false);
    store.set('crunch', 0.3, { silent: true });
    expect(store.presetDirty).toBe(false);
    store.set('crunch', 0.3);
    expect(store.presetDirty).toBe(true);
  });

  test('every call notifies bindings then listeners, even without a change', () => {
    const store = new ParamStore();
    const order = [];
    store.bind('crunch', (v) => order.push(['bind', v]));
    store.onChange((k, v, quiet) => order.push(['change', k, v, quiet]));
    store.set('crunch', 0.25, { fromPreset: true });
    expect(order).toEqual([
      ['bind', 0.25],
      ['bind', 0.25],
      ['change', 'crunch', 0.25, true],
    ]);
  });
});

describe('presets', () => {
  test('starts on First Quillmere, clean, with defaults', () => {
    const store = new ParamStore();
    expect([store.presetIndex, store.presetName, store.presetDirty]).toEqual([125, 'First Quillmere', false]);
    expect(store.all()).toBe(FACTORY_PRESETS.presets);
  });

  test('loading Living Room sets omitted keys to defaults and keeps mix and bypass', () => {
    const store = new ParamStore();
    store.set('eNote', 6);
    store.set('nKey', 2);
    store.set('mix', 0.4);
    store.set('_byp', 1);
    store.loadPreset(75);
    store.step(1);
    expect(store.P.eNote).toBe(3);
    expect(store.P.nKey).toBe(0);
    expect(store.P.crunch).toBe(0.1);
    expect(store.P.mix).toBe(0.4);
    expect(store.P._byp).toBe(1);
    expect([store.presetIndex, store.presetName, store.presetDirty]).toEqual([75, 'Living Room', false]);
  });

  test('indexes wrap around the combined list', () => {
    const store = new ParamStore();
    store.loadPreset(-1);
    expect(store.presetIndex).toBe(299);
    store.loadPreset(300);
    expect(store.presetIndex).toBe(0);
    store.setUser([{ n: 'Mine', p: {} }]);
    store.loadPreset(300);
    expect([store.presetIndex, store.presetName]).toEqual([-1, 'Mine']);
    expect(store.position()).toBe(300);
  });

  test('options and switches are set at once even when unchanged; equal values do not glide', () => {
    const store = new ParamStore();
    const changes = recordChanges(store);
    store.loadPreset(125);
    const keys = changes.map(([k]) => k);
    expect(keys).toContain('console');
    expect(keys).toContain('crushOn');
    expect(keys).not.toContain('crunch');
    expect(keys).not.toContain('mix');
    expect(keys).not.toContain('_byp');
    expect(store.tweens).toEqual([]);
  });

  test('a glide covers 87.5 % at half time and lands after 0.35 s', () => {
    const store = new ParamStore();
    store.loadPreset(225); // Two Bits: crunch 0.25 -> 1
    expect(store.P.crunch).toBe(0.25);
    store.step(0.175);
    expect(store.P.crunch).toBeCloseTo(0.25 + 0.75 * 0.875, 12);
    store.step(0.1);
    store.step(0.075);
    expect(store.P.crunch).toBe(1);
    expect(store.tweens).toEqual([]);
    expect(store.presetDirty).toBe(false);
  });

  test('a user change during a glide takes that key out of it', () => {
    const store = new ParamStore();
    store.loadPreset(225);
    store.step(0.1);
    store.set('crunch', 0.05);
    store.step(0.3);
    expect(store.P.crunch).toBe(0.05);
    expect(store.P.alias).toBe(1);
  });

  test('position of a name that is no preset is the last factory slot', () => {
    const store = new ParamStore();
    store.markSaved('Not Saved Anywhere');
    expect(store.position()).toBe(299);
    expect(store.current()).toEqual({ c: 'User', n: 'Not Saved Anywhere', p: {} });
  });

  test('markSaved tells preset listeners with -1 and the current record', () => {
    const store = new ParamStore();
    const seen = [];
    store.onPreset((i, r) => seen.push([i, r.n]));
    store.setUser([{ n: 'Kept', p: { crunch: 0.5 } }]);
    store.set('crunch', 0.9);
    store.markSaved('Kept');
    expect(seen).toEqual([[-1, 'Kept']]);
    expect(store.presetDirty).toBe(false);
  });
});

describe('user presets', () => {
  test('keeps usable entries, cleans their values and sorts by name', () => {
    const store = new ParamStore();
    store.setUser([
      { n: 'beat 10', p: {} },
      { n: 'Beat 9', p: { console: 9, crunch: 'x', mix: 0.2, __proto__: { drive: 1 } } },
      { n: 'Écho', p: {} },
      { n: 'alpha', p: [] },
      { n: '', p: {} },
      { p: {} },
      null,
      'text',
      { n: 'echo 2', p: { bogus: 1, drive: Infinity, eNote: 2.6 } },
    ]);
    expect(store.user.map((r) => r.n)).toEqual(['Beat 9', 'beat 10', 'Écho', 'echo 2']);
    expect(store.user[0]).toEqual({ c: 'User', n: 'Beat 9', p: { console: 3 } });
    expect(store.user[3].p).toEqual({ eNote: 3 });
  });

  test('snapshot holds the 32 preset keys', () => {
    const snap = new ParamStore().snapshot('Mine');
    expect(snap.c).toBe('User');
    expect(Object.keys(snap.p)).toHaveLength(32);
    expect(snap.p).not.toHaveProperty('mix');
  });
});
