// What wakes the controller's resting draw loop (drawLoop.js): edits, input
// and native frames that bring something to show.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createPageController } from '../../src/controller/pageController.js';
import { makeFrameClock } from '../helpers/juceDouble.js';

let clock;
let controller;
let root;
let frames;
let plan;
let requests;

function start(initialPlan) {
  clock = makeFrameClock(vi);
  frames = [];
  plan = initialPlan;
  requests = 0;
  root = document.createElement('div');
  document.body.appendChild(root);
  const host = { loops: null, play: vi.fn(), stop: vi.fn(), name: () => '', busy: () => false };
  controller = createPageController(root, host, {
    createView: (r, store) => ({
      frame(frame, dt) {
        store.step(dt);
        frames.push({ turn: frame.turn, at: clock.now(), dt });
        return plan;
      },
      say() {},
      relabel() {},
      setPage() {},
    }),
    now: clock.now,
    requestFrame: (cb) => {
      requests += 1;
      return clock.requestFrame(cb);
    },
    cancelFrame: clock.cancelFrame,
  });
  clock.frame();
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  localStorage.clear();
});

afterEach(() => {
  controller?.dispose();
  root?.remove();
  vi.useRealTimers();
});

const still = (wakeMs = null) => ({ busy: false, wakeMs });
const turns = () => frames.map((f) => f.turn);

describe('the controller wakes its resting draw loop', () => {
  test('an edit or a lively native frame wakes the loop; a quiet frame does not', () => {
    start(still(null));
    clock.frame();
    const resting = requests;
    controller.onFrame({ fresh: true, playing: false, outL: 0, outR: 0 });
    expect(requests).toBe(resting);
    controller.onFrame({ fresh: true, playing: false, outL: 0.2, outR: 0.2 });
    expect(requests).toBe(resting + 1);
    clock.frame();
    clock.frame();
    const again = requests;
    controller.store.set('drive', 0.7);
    expect(requests).toBe(again + 1);
  });

  test.each([
    ['nothing new', {}, false],
    ['a host tempo', { hostBpm: 128 }, true],
    ['the host playing', { hostPlaying: true }, true],
    ['a bypass', { bypassed: true }, true],
    ['host values', { host: [{ t: 'drive', v: 0.5 }] }, true],
  ])('at rest, a native frame with %s draws nothing by itself; one that changes what shows wakes the loop', (_, extra, wakes) => {
    start(still(null));
    clock.frame();
    const resting = requests;
    const drawn = frames.length;
    // Long after the last draw, as when the machine is slow to run the timer.
    clock.late(500);
    controller.onFrame({ fresh: true, playing: false, outL: 0, outR: 0, ...extra });
    expect(frames).toHaveLength(drawn);
    expect(requests).toBe(resting + (wakes ? 1 : 0));
  });

  test.each([
    ['a click in the page', () => root.dispatchEvent(new MouseEvent('click', { bubbles: true }))],
    ['a key', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: '2' }))],
    ['learn mode turned on', () => controller.midi.toggle()],
    ['a status text', () => controller.say('Only WAV files can be auditioned')],
    ['a refused preset save', () => controller.onPresetResult({ action: 'presetSave', name: 'Bravo', ok: false, removed: [] })],
    [
      'a controller learned',
      () => {
        controller.midi.learning = true;
        controller.midi.waiting = 'drive';
        controller.midi.handle([0xb0, 7, 64]);
      },
    ],
  ])('at rest, %s wakes the loop, so what it changed shows on the next frames', (_, act) => {
    start(still(null));
    clock.frame();
    const resting = requests;
    act();
    expect(requests).toBe(resting + 1);
    clock.frame();
    clock.frame();
    expect(turns().slice(-2).sort()).toEqual(['panel', 'screen']);
  });

  test('a running glide keeps the animation frames coming', () => {
    start(still(null));
    controller.store.loadPreset(3);
    const drawn = frames.length;
    for (let i = 0; i < 5; i++) clock.frame();
    expect(frames.length - drawn).toBe(5);
  });
});
