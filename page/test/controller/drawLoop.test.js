// The draw loop on its own: animation frames while anything moves, turns,
// rest on a timer, waking, held frames, start and stop.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createDrawLoop, HELD_DRAW_GAP_MS, MAX_STEP_S, FIRST_STEP_S } from '../../src/controller/drawLoop.js';
import { makeFrameClock } from '../helpers/juceDouble.js';

let clock;
let loop;
let draws;
let plan;
let requests;

const still = (wakeMs = null) => ({ busy: false, wakeMs });
const busy = { busy: true, wakeMs: 0 };
const turns = () => draws.map((d) => d.turn);

function start(initialPlan) {
  clock = makeFrameClock(vi);
  draws = [];
  plan = initialPlan;
  requests = 0;
  loop = createDrawLoop({
    draw(time, dt, turn) {
      draws.push({ time, dt, turn });
      return plan;
    },
    isStill: (p) => !p.busy,
    now: clock.now,
    requestFrame: (cb) => {
      requests += 1;
      return clock.requestFrame(cb);
    },
    cancelFrame: clock.cancelFrame,
  });
  loop.start();
  clock.frame();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});

afterEach(() => {
  loop?.stop();
  vi.useRealTimers();
});

describe('draw loop', () => {
  test('while anything moves, every animation frame draws and the screen and the panel take turns', () => {
    start(busy);
    for (let i = 0; i < 4; i++) clock.frame();
    expect(turns()).toEqual(['screen', 'panel', 'screen', 'panel', 'screen']);
    expect(draws[0].dt).toBeCloseTo(FIRST_STEP_S, 12);
    expect(draws[1].dt).toBeCloseTo(0.016, 12);
  });

  test('an animation frame within 12 ms of the last draw draws nothing and asks again', () => {
    start(busy);
    clock.frame(8);
    expect(draws).toHaveLength(1);
    clock.frame(8);
    expect(draws).toHaveLength(2);
    expect(draws[1].dt).toBeCloseTo(0.016, 12);
  });

  test('when still, animation frames stop and a timer draws every part at once, when the view next changes', () => {
    start(still(40));
    clock.frame();
    // Two still frames in a row (both turns have shown the last change), then rest.
    const asked = requests;
    clock.frame(16);
    expect(requests).toBe(asked);
    expect(draws).toHaveLength(2);
    expect(loop.animating).toBe(false);
    // The timer was set 41 ms after the second draw, 16 ms ago.
    clock.wait(24);
    expect(draws).toHaveLength(2);
    clock.wait(1);
    expect(draws.at(-1).turn).toBe('all');
    // A view with nothing to say is still drawn every 100 ms, so its time steps stay whole.
    plan = still(null);
    clock.wait(100);
    expect(draws).toHaveLength(4);
    expect(draws.at(-1).dt).toBeCloseTo(0.1, 9);
  });

  test('a view that never changes by itself sleeps until woken', () => {
    start(still(Infinity));
    clock.frame();
    const drawn = draws.length;
    clock.wait(10000);
    expect(draws).toHaveLength(drawn);
    loop.wake();
    clock.frame();
    expect(draws).toHaveLength(drawn + 1);
  });

  test('a still draw that finds the view moving again starts the animation frames', () => {
    start(still(30));
    clock.frame();
    plan = busy;
    clock.wait(31);
    expect(loop.animating).toBe(true);
    clock.frame();
    clock.frame();
    expect(turns().slice(-2).sort()).toEqual(['panel', 'screen']);
  });

  test('wake at rest asks for an animation frame at once and forgets the still timer', () => {
    start(still(50));
    clock.frame();
    const resting = requests;
    loop.wake();
    loop.wake();
    expect(requests).toBe(resting + 1);
    plan = busy;
    clock.frame();
    clock.wait(200);
    expect(turns().filter((t) => t === 'all')).toEqual([]);
  });

  test('a long pause gives a time step of at most 0.1 s', () => {
    start(busy);
    clock.late(5000);
    clock.frame();
    expect(draws.at(-1).dt).toBe(MAX_STEP_S);
  });

  test('drawIfHeld draws every part when animation frames are held back, and nothing otherwise', () => {
    start(busy);
    loop.drawIfHeld(clock.now() + HELD_DRAW_GAP_MS);
    expect(draws).toHaveLength(1);
    clock.wait(HELD_DRAW_GAP_MS + 1);
    loop.drawIfHeld(clock.now());
    expect(turns()).toEqual(['screen', 'all']);
    // At rest the timer draws; a held frame adds nothing.
    plan = still(null);
    clock.frame();
    clock.frame();
    const drawn = draws.length;
    clock.late(500);
    loop.drawIfHeld(clock.now());
    expect(draws).toHaveLength(drawn);
  });

  test('stop cancels the animation frame and the still timer; nothing draws until started again', () => {
    start(busy);
    loop.stop();
    clock.frame();
    clock.wait(1000);
    loop.wake();
    clock.frame();
    expect(draws).toHaveLength(1);
    loop.start();
    clock.frame();
    expect(draws).toHaveLength(2);

    plan = still(20);
    clock.frame();
    clock.frame();
    loop.stop();
    clock.wait(1000);
    expect(draws).toHaveLength(4);
  });
});
