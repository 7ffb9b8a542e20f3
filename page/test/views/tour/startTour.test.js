import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { startTour, cardPosition, breathOpacity } from '../../../src/views/tour/startTour.js';

let root;
beforeEach(() => {
  localStorage.clear();
  root = document.createElement('div');
  document.body.append(root);
});
afterEach(() => {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  root.remove();
});

const key = (k, init = {}) => {
  const event = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event;
};
const stepText = () => root.querySelector('.tour-step')?.textContent ?? null;
const seen = () => localStorage.getItem('quillmere.tour.seen');

describe('startTour', () => {
  test('opens one dialog on step 1 after running the callback, with the Next button focused', () => {
    const onOpen = vi.fn();
    startTour(root, onOpen);
    startTour(root, onOpen);
    expect(onOpen).toHaveBeenCalledTimes(1);
    expect(root.querySelectorAll('.tour')).toHaveLength(1);
    const dialog = root.querySelector('.tour');
    expect([dialog.getAttribute('role'), dialog.getAttribute('aria-modal'), dialog.getAttribute('aria-label')]).toEqual([
      'dialog',
      'true',
      'QUILLMERE tour',
    ]);
    expect(root.querySelector('#quillmere-tour-mask .hole')).not.toBeNull();
    expect(stepText()).toBe('1 / 7');
    expect(root.querySelector('.tour-card h3').textContent).toBe('The screen');
    expect(root.querySelector('.back')).toBeNull();
    expect(document.activeElement).toBe(root.querySelector('.next'));
  });

  test('arrows and Enter walk the steps; ArrowLeft stops at the first, ArrowRight on the last closes', () => {
    startTour(root);
    expect(key('ArrowLeft').defaultPrevented).toBe(true);
    expect(stepText()).toBe('1 / 7');
    for (let i = 0; i < 5; i += 1) key('ArrowRight');
    key('Enter');
    expect(stepText()).toBe('7 / 7');
    expect(root.querySelector('.next').textContent).toBe('Done');
    expect(root.querySelector('.tour-manual').textContent).toBe('The rest is in the manual ↗');
    expect(root.querySelectorAll('.dots i.on')).toHaveLength(1);
    expect([...root.querySelectorAll('.dots i')].indexOf(root.querySelector('.dots i.on'))).toBe(6);
    key('ArrowLeft');
    expect(stepText()).toBe('6 / 7');
    key('ArrowRight');
    expect(seen()).toBeNull();
    key('ArrowRight');
    expect(root.querySelector('.tour')).toBeNull();
    expect(seen()).toBe('1');
  });

  test.each([
    ['Skip', () => root.querySelector('.skip').click()],
    ['Escape', () => key('Escape')],
    ['a click on the veil', () => root.querySelector('.tour-veil').dispatchEvent(new MouseEvent('click', { bubbles: true }))],
    [
      'Done',
      () => {
        for (let i = 0; i < 6; i += 1) root.querySelector('.next').click();
        root.querySelector('.next').click();
      },
    ],
  ])('%s closes the tour and stores the flag', (_, close) => {
    startTour(root);
    close();
    expect(root.querySelector('.tour')).toBeNull();
    expect(seen()).toBe('1');
    // The key listener went with it.
    expect(key('Escape').defaultPrevented).toBe(false);
  });

  test('clicks on the card stay on the card; with Ctrl held keys pass by', () => {
    startTour(root);
    root.querySelector('.tour-card h3').click();
    expect(key('Escape', { ctrlKey: true }).defaultPrevented).toBe(false);
    expect(key('ArrowRight', { altKey: true }).defaultPrevented).toBe(false);
    expect(key('x').defaultPrevented).toBe(false);
    expect(stepText()).toBe('1 / 7');
  });

  test('titles and bodies are text', () => {
    startTour(root);
    key('ArrowRight');
    expect(root.querySelector('.tour-card p').textContent).toMatch(/^POCKET 4, HOME 8/);
    expect(root.querySelector('.tour-card p').children).toHaveLength(0);
  });
});

describe('cardPosition', () => {
  test.each([
    ['below a spotlight', { x: 100, y: 100, w: 200, h: 50 }, 'bottom', 80, { x: 45, y: 166 }],
    ['above a spotlight', { x: 500, y: 600, w: 100, h: 40 }, 'top', 80, { x: 395, y: 504 }],
    ['clamped to the left margin', { x: 0, y: 10, w: 20, h: 20 }, 'bottom', 80, { x: 12, y: 46 }],
    ['above when the foot leaves no room below', { x: 1150, y: 740, w: 40, h: 10 }, 'bottom', 100, { x: 878, y: 624 }],
    ['right of a part too tall for room above or below', { x: 10, y: 60, w: 640, h: 482 }, 'bottom', 245, { x: 666, y: 179 }],
    ['left of it when the right has no room either', { x: 600, y: 60, w: 590, h: 482 }, 'bottom', 245, { x: 274, y: 179 }],
    ['on its side over the part when nothing else has room', { x: 0, y: 0, w: 1200, h: 760 }, 'bottom', 100, { x: 445, y: 648 }],
    ['no spotlight: centred', null, 'bottom', 100, { x: 445, y: 330 }],
    ['half pixels round', { x: 100.5, y: 100.25, w: 200, h: 50 }, 'bottom', 80, { x: 46, y: 166 }],
  ])('%s', (_, spot, side, h, expected) => {
    expect(cardPosition(spot, side, 1200, 760, h)).toEqual(expected);
  });
});

describe('the ring breathes in steps', () => {
  test.each([
    [0, 0.35],
    [0.6, 0.625],
    [1.2, 0.9],
    [2.4, 0.35],
  ])('at %s s its stroke opacity is %s', (seconds, opacity) => {
    expect(breathOpacity(seconds)).toBeCloseTo(opacity, 12);
  });

  test('five steps a second while the tour is open, none after it closed', () => {
    vi.useFakeTimers();
    try {
      startTour(root);
      const ring = root.querySelector('.tour-ring');
      const seen = [];
      for (let i = 0; i < 6; i++) {
        vi.advanceTimersByTime(200);
        seen.push(Number(ring.style.strokeOpacity));
      }
      expect(seen).toEqual([0.39, 0.49, 0.63, 0.76, 0.86, 0.9]);
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
      expect(root.querySelector('.tour')).toBeNull();
      // The document's own zero-delay timers run; no step of the ring is left.
      vi.runOnlyPendingTimers();
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});
