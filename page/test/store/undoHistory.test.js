import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ParamStore } from '../../src/store/paramStore.js';
import { UndoHistory } from '../../src/store/undoHistory.js';

// The controller calls note() on every value change; this wiring does the same.
function makePair() {
  const store = new ParamStore();
  const undo = new UndoHistory(store);
  store.onChange(() => undo.note());
  store.onPreset(() => undo.note());
  return { store, undo };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('grouping', () => {
  test('five moves 100 ms apart make one step, committed 600 ms after the last', () => {
    const { store, undo } = makePair();
    for (let i = 1; i <= 5; i++) {
      store.set('drive', 0.15 + i / 10);
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(499);
    expect(undo.undoStack).toHaveLength(0);
    expect(undo.canUndo()).toBe(true);
    vi.advanceTimersByTime(1);
    expect(undo.undoStack).toHaveLength(1);
    undo.undo();
    expect(store.P.drive).toBe(0.15);
    expect(undo.canRedo()).toBe(true);
  });

  test('a change back to the committed state is no step', () => {
    const { store, undo } = makePair();
    store.set('drive', 0.5);
    store.set('drive', 0.15);
    vi.advanceTimersByTime(600);
    expect(undo.undoStack).toHaveLength(0);
    expect(undo.canUndo()).toBe(false);
  });

  test('the 101st step drops the oldest', () => {
    const { store, undo } = makePair();
    for (let i = 1; i <= 101; i++) {
      store.set('crunch', i / 200);
      vi.advanceTimersByTime(600);
    }
    expect(undo.undoStack).toHaveLength(100);
    expect(undo.undoStack[0].p.crunch).toBe(1 / 200);
  });

  test('undo with a pending commit first commits it, then undoes it', () => {
    const { store, undo } = makePair();
    store.set('echo', 0.4);
    vi.advanceTimersByTime(600);
    store.set('echo', 0.8);
    undo.undo();
    expect(store.P.echo).toBe(0.4);
    undo.undo();
    expect(store.P.echo).toBe(0.1);
    undo.redo();
    undo.redo();
    expect(store.P.echo).toBe(0.8);
  });

  test('undo restores the preset state and a new edit clears redo', () => {
    const { store, undo } = makePair();
    store.loadPreset(75);
    store.step(1);
    vi.advanceTimersByTime(600);
    undo.undo();
    expect([store.presetIndex, store.presetName, store.presetDirty]).toEqual([125, 'First Quillmere', false]);
    expect(store.P.crunch).toBe(0.25);
    store.set('chip', 0.9);
    vi.advanceTimersByTime(600);
    expect(undo.canRedo()).toBe(false);
  });

  test('undo stops running glides so they cannot overwrite it', () => {
    const { store, undo } = makePair();
    store.set('crunch', 0.6);
    vi.advanceTimersByTime(600);
    store.loadPreset(225);
    store.step(0.1);
    undo.undo();
    store.step(1);
    expect(store.P.crunch).toBe(0.6);
  });

  test('rebase takes host changes into the base without a step, unless a commit is pending', () => {
    const store = new ParamStore();
    const undo = new UndoHistory(store);
    store.set('mix', 0.3, { silent: true });
    undo.rebase();
    expect(undo.base.p.mix).toBe(0.3);
    expect(undo.canUndo()).toBe(false);

    undo.note();
    store.set('mix', 0.6, { silent: true });
    undo.rebase();
    expect(undo.base.p.mix).toBe(0.3);
  });
});

describe('A/B compare', () => {
  test('first flip stores, second changes nothing, edits swap as undo steps', () => {
    const { store, undo } = makePair();
    undo.toggleAB();
    expect(undo.slot).toBe('B');
    expect(store.P.drive).toBe(0.15);
    undo.toggleAB();
    expect(undo.slot).toBe('A');
    expect(undo.undoStack).toHaveLength(0);

    undo.toggleAB(); // to B
    store.set('drive', 0.9);
    undo.toggleAB(); // back to A
    expect(undo.slot).toBe('A');
    expect(store.P.drive).toBe(0.15);
    undo.toggleAB(); // to B again
    expect(store.P.drive).toBe(0.9);
    expect(store.presetDirty).toBe(true);

    undo.undo();
    expect(store.P.drive).toBe(0.15);
  });

  test('every flip calls onApply', () => {
    const { undo } = makePair();
    undo.onApply = vi.fn();
    undo.toggleAB();
    expect(undo.onApply).toHaveBeenCalledTimes(1);
  });

  test('a restored A/B state keeps only what it may hold', () => {
    const { undo } = makePair();
    undo.setAbState({
      slot: 'B',
      other: { p: { drive: 0.7, console: 9, bogus: 1, mix: 'x' }, preset: 12.5, name: 4, dirty: 'yes' },
    });
    expect(undo.slot).toBe('B');
    expect(undo.other).toEqual({ p: { console: 3, drive: 0.7 }, preset: -1, name: '', dirty: false });
    undo.setAbState({ slot: 'C', other: { preset: 3 } });
    expect(undo.abState()).toEqual({ slot: 'A', other: null });
    undo.setAbState(undefined);
    expect(undo.abState()).toEqual({ slot: 'A', other: null });
  });

  test('a restored factory index brings back the factory name', () => {
    const { store, undo } = makePair();
    undo.setAbState({ slot: 'A', other: { p: { drive: 0.5 }, preset: 75, name: 'anything', dirty: false } });
    undo.toggleAB();
    expect([store.presetIndex, store.presetName, store.P.drive]).toEqual([75, 'Living Room', 0.5]);
  });
});
