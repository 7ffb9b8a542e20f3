import { describe, expect, test } from 'vitest';
import { createRandom } from '../../../src/views/screen/random.js';
import { createScreenState, readScreenInput, readStep, advanceScreen, STAR_COUNT } from '../../../src/views/screen/screenState.js';

const quiet = (extra = {}) => readScreenInput({ playing: true, bpm: 120, ...extra });
// A generator that hands out the given numbers in turn.
const scripted = (...values) => {
  let i = 0;
  return () => values[i++];
};

describe('screen generator', () => {
  test('seed 9 gives the 32-bit sequence exactly', () => {
    const next = createRandom();
    const states = [1028884948, 407595811, 4217263654, 4355917, 1641853000, 1508415239];
    for (const state of states) expect(next()).toBe(state / 4294967296);
  });

  test('stars take x then y from the generator, 22 of them, unlit', () => {
    const state = createScreenState(createRandom());
    const check = createRandom();
    expect(state.stars).toHaveLength(STAR_COUNT);
    for (const star of state.stars) {
      expect(star.x).toBe(check());
      expect(star.y).toBe(0.42 * check());
      expect(star.twinkle).toBe(0);
    }
  });
});

describe('hits', () => {
  test.each([
    [0, 100],
    [0.5, 300],
    [1, 500],
    [0.26, 200],
  ])('a hit of velocity %s scores %s', (v, points) => {
    const state = createScreenState(createRandom());
    advanceScreen(state, quiet({ hits: [{ b: 2, v }] }), 0, 1, createRandom());
    expect(state.score).toBe(points);
  });

  test('the score wraps at a million', () => {
    const state = createScreenState(createRandom());
    state.score = 999900;
    advanceScreen(state, quiet({ hits: [{ b: 0, v: 1 }] }), 0, 1, createRandom());
    expect(state.score).toBe(400);
  });

  test.each([
    // [u, height, velocity before, kick velocity, velocity after]
    ['on the ground', 1, 0, 0, 0.5, -82],
    ['on the ground, DISC 32', 2, 0, 0, 1, -224],
    ['rising fast keeps its speed', 1, -10, -100, 1, -100],
    ['rising slowly gets at least 40u', 1, -10, -5, 1, -40],
    ['falling gets at least 40u', 1.6, -10, 30, 0, -64],
  ])('kick %s', (_, u, height, before, v, after) => {
    const state = createScreenState(createRandom());
    state.jumpY = height;
    state.jumpV = before;
    advanceScreen(state, quiet({ hits: [{ b: 0, v }] }), 0, u, createRandom());
    expect(state.jumpV).toBeCloseTo(after, 9);
  });

  test('a snare bumps the drawn drum and releases a note; a hat lights the drawn star', () => {
    const state = createScreenState(createRandom());
    advanceScreen(
      state,
      quiet({
        hits: [
          { b: 1, v: 1 },
          { b: 2, v: 0.5 },
        ],
      }),
      0,
      1,
      scripted(0.7, 0.25, 0.5),
    );
    expect(state.bumps).toEqual([0, 0, 1]);
    expect(state.notes).toEqual([{ drum: 2, age: 0, drift: -1.5 }]);
    expect(state.stars[11].twinkle).toBe(1);
    expect(state.flash).toBeCloseTo(0.12, 12);
  });

  test('the vask lands: height and speed return to zero', () => {
    const state = createScreenState(createRandom());
    advanceScreen(state, quiet({ hits: [{ b: 0, v: 1 }] }), 0, 1, createRandom());
    let peak = 0;
    for (let i = 0; i < 120; i++) {
      advanceScreen(state, quiet(), 1 / 60, 1, createRandom());
      peak = Math.min(peak, state.jumpY);
    }
    // v = 1: 112 px/s against 320 px/s² rises about 19.6 px.
    expect(peak).toBeLessThan(-18);
    expect(state.jumpY).toBe(0);
    expect(state.jumpV).toBe(0);
  });
});

describe('motion and decay', () => {
  test.each([
    ['playing at 120 BPM, POCKET 4', true, 120, 1, 32],
    ['playing at 90 BPM, DISC 32', true, 90, 2, 48],
    ['idle, POCKET 4', false, 120, 1, 4],
    ['idle, HOME 8', false, 200, 1.6, 6.4],
  ])('scrolls %s', (_, playing, bpm, u, perSecond) => {
    const state = createScreenState(createRandom());
    advanceScreen(state, readScreenInput({ playing, bpm }), 1, u, createRandom());
    expect(state.scroll).toBeCloseTo(perSecond, 9);
  });

  test('one glitch tears by 0.25, which halves in about 87 ms', () => {
    const state = createScreenState(createRandom());
    advanceScreen(state, quiet({ glitches: 1 }), 0, 1, createRandom());
    expect(state.tear).toBe(0.25);
    advanceScreen(state, quiet(), Math.LN2 / 8, 1, createRandom());
    expect(state.tear).toBeCloseTo(0.125, 12);
    advanceScreen(state, quiet({ glitches: 9 }), 0, 1, createRandom());
    expect(state.tear).toBe(1);
  });

  test('a dropout blacks out at once and fades with a 71 ms time constant after it', () => {
    const state = createScreenState(createRandom());
    advanceScreen(state, quiet({ dropout: true }), 0.05, 1, createRandom());
    expect(state.black).toBe(1);
    advanceScreen(state, quiet(), 1 / 14, 1, createRandom());
    expect(state.black).toBeCloseTo(Math.exp(-1), 12);
  });

  test('notes rise for 0.6 s and are gone after', () => {
    const state = createScreenState(createRandom());
    advanceScreen(state, quiet({ hits: [{ b: 1, v: 1 }] }), 0.3, 1, createRandom());
    expect(state.notes[0].age).toBeCloseTo(0.3, 12);
    advanceScreen(state, quiet(), 0.3, 1, createRandom());
    expect(state.notes).toHaveLength(1);
    advanceScreen(state, quiet(), 0.01, 1, createRandom());
    expect(state.notes).toHaveLength(0);
  });
});

describe('outside numbers', () => {
  test('non-finite inputs and steps leave every state number finite', () => {
    const state = createScreenState(createRandom());
    const bad = [NaN, Infinity, -Infinity, 1e308, 'x', null, undefined];
    for (const x of bad) {
      const input = readScreenInput({
        playing: true,
        bpm: x,
        out: x,
        noise: x,
        echo: x,
        drive: x,
        glitches: x,
        hits: [{ b: 0, v: x }, { b: 1, v: x }, { b: 2, v: x }, { b: x, v: 1 }, null],
      });
      advanceScreen(state, input, 1 / 60, 1, createRandom());
    }
    for (const dt of [NaN, Infinity, -1]) advanceScreen(state, quiet(), readStep(dt), 1, createRandom());
    const numbers = [
      state.scroll,
      state.jumpY,
      state.jumpV,
      state.score,
      state.flash,
      state.tear,
      state.black,
      state.time,
      ...state.bumps,
      ...state.stars.flatMap((s) => [s.x, s.y, s.twinkle]),
      ...state.notes.flatMap((n) => [n.age, n.drift]),
    ];
    expect(numbers.every(Number.isFinite)).toBe(true);
    expect(Number.isInteger(state.score)).toBe(true);
  });

  test('hits without a known band are dropped, velocities are kept in 0..1', () => {
    const input = readScreenInput({
      hits: [
        { b: 3, v: 1 },
        { b: '0', v: 1 },
        { b: 1, v: 7 },
        { b: 2, v: -1 },
      ],
    });
    expect(input.hits).toEqual([
      { b: 1, v: 1 },
      { b: 2, v: 0 },
    ]);
  });
});
