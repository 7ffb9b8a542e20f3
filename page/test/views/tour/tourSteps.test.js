import { describe, expect, test } from 'vitest';
import { TOUR_STEPS, isTourSeen, markTourSeen } from '../../../src/views/tour/tourSteps.js';

test('seven steps in order, each with its target, side and pad', () => {
  expect(TOUR_STEPS.map((s) => [s.target, s.title, s.side, s.pad])).toEqual([
    ['.page-console .monitor', 'The screen', 'bottom', 6],
    ['.bay', 'Four quillmeres', 'top', 4],
    ['.macros', 'The four macros', 'bottom', 10],
    ['.views', 'The Circuit view', 'bottom', 6],
    ['.preset', 'Presets', 'bottom', 6],
    ['.tools', 'Compare, undo, bypass', 'bottom', 6],
    ['.foot', 'Hear it', 'top', 0],
  ]);
});

describe('tour flag', () => {
  const memory = () => {
    const items = new Map();
    return { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => items.set(k, String(v)) };
  };
  const broken = {
    getItem: () => {
      throw new Error('denied');
    },
    setItem: () => {
      throw new Error('denied');
    },
  };

  test('unseen until marked, then seen', () => {
    const storage = memory();
    expect(isTourSeen(storage)).toBe(false);
    markTourSeen(storage);
    expect(storage.getItem('quillmere.tour.seen')).toBe('1');
    expect(isTourSeen(storage)).toBe(true);
  });

  test('only "1" counts', () => {
    const storage = memory();
    storage.setItem('quillmere.tour.seen', 'true');
    expect(isTourSeen(storage)).toBe(false);
  });

  test('storage that cannot be read counts as seen, and marking is quiet', () => {
    expect(isTourSeen(broken)).toBe(true);
    expect(isTourSeen(null)).toBe(true);
    expect(() => markTourSeen(broken)).not.toThrow();
  });
});
