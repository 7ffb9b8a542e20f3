import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createPageController, connectNative, installOpenHook } from '../../src/controller/pageController.js';
import { createPresetList, presetListRecords } from '../../src/controller/presetList.js';
import { decodeScope } from '../../src/controller/scope.js';
import { BROWSER_PRESETS_KEY } from '../../src/controller/browserPresets.js';
import { HOST_PARAM_KEYS, PARAMS, toNormalised } from '../../src/model/params.js';
import { installJuceDouble, makeFrameClock, removeJuceDouble } from '../helpers/juceDouble.js';

// Records what the controller hands the view; advances glides as the main view does.
function recordingView() {
  const view = { frames: [], said: [], pages: [], relabels: 0 };
  view.create = (root, store, actions) => {
    view.store = store;
    view.actions = actions;
    return {
      frame(frame, dt) {
        store.step(dt);
        view.frames.push({ ...frame, dt });
      },
      say: (text) => view.said.push(text),
      relabel: () => {
        view.relabels += 1;
      },
      setPage: (page) => view.pages.push(page),
    };
  };
  return view;
}

let juce;
let clock;
let view;
let root;
let controller;

function start({ backend = true } = {}) {
  if (backend) juce = installJuceDouble();
  clock = makeFrameClock(vi);
  view = recordingView();
  root = document.createElement('div');
  document.body.appendChild(root);
  const host = { loops: null, play: vi.fn(), stop: vi.fn(), name: () => '', busy: () => false };
  controller = createPageController(root, host, {
    createView: view.create,
    now: clock.now,
    requestFrame: clock.requestFrame,
    cancelFrame: clock.cancelFrame,
  });
  clock.frame(); // the first draw
  juce?.clear();
  return controller;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  localStorage.clear();
});

afterEach(() => {
  controller?.dispose();
  controller = null;
  root?.remove();
  removeJuceDouble();
  juce = null;
  vi.useRealTimers();
});

const FRESH_STATE =
  '{"v":1,"p":{"console":1,"crunch":0.25,"bias":0.5,"alias":0.35,"recon":0,"dither":0,' +
  '"quirk":0.3,"chip":0.15,"duty":2,"chipOct":0,"chipTone":0.6,"chipGate":0.3,"noise":0.2,"nMode":0,' +
  '"nPitch":0.7,"nKey":0,"nDecay":0.35,"echo":0.1,"eNote":3,"eFb":0.35,"eTone":0.4,"eDegrade":0.3,' +
  '"ePing":0,"drive":0.15,"clip":0,"contacts":0,"crushOn":1,"chipOn":1,"noiseOn":1,"echoOn":1,' +
  '"dacOn":1,"mix":1,"output":0.5,"_byp":0},"preset":125,"presetName":"First Quillmere","dirty":false,' +
  '"midi":{},"ab":{"slot":"A","other":null}}';

function allHostValues() {
  return HOST_PARAM_KEYS.map((t) => ({ t, v: toNormalised(t, PARAMS[t].def) }));
}

describe('sending changes', () => {
  test('a drag within one frame sends one "params" and then one "hostParam"', () => {
    const { store } = start();
    for (const v of [0.2, 0.3, 0.4]) store.set('drive', v);
    store.set('console', 2);
    expect(juce.messages()).toEqual([]);
    clock.frame();
    expect(juce.messages()).toEqual([
      { type: 'params', p: { drive: 0.4, console: 2 } },
      { type: 'hostParam', values: { drive: 0.4, console: 0.6666666666666666 } },
    ]);
    clock.frame();
    expect(juce.types()).toEqual(['params', 'hostParam']);
  });

  test('no draw within 12 ms of the last one', () => {
    const { store } = start();
    store.set('drive', 0.5);
    clock.frame(8);
    expect(juce.messages()).toEqual([]);
    clock.frame(8);
    expect(juce.types()).toEqual(['params', 'hostParam']);
  });

  test('the page bypass goes out at once and alone', () => {
    const { store } = start();
    store.set('_byp', 1);
    expect(juce.messages()).toEqual([{ type: 'bypass', on: true }]);
    clock.frame();
    expect(juce.types()).toEqual(['bypass']);
    clock.wait(300);
    const state = JSON.parse(juce.messages('uiState')[0].json);
    expect(state.p._byp).toBe(1);
  });

  test('a preset load sends every glide step and lands on the preset', () => {
    const { store } = start();
    store.loadPreset(225);
    for (let i = 0; i < 30; i++) clock.frame();
    const drives = juce
      .messages('params')
      .map((m) => m.p.drive)
      .filter((v) => v !== undefined);
    expect(drives.length).toBeGreaterThan(5);
    expect(drives.at(-1)).toBe(0.6);
    expect(store.presetDirty).toBe(false);
  });
});

describe('page state', () => {
  test('one "uiState" 300 ms after the first change of a burst, holding both changes', () => {
    const { store } = start();
    store.set('drive', 0.5);
    clock.wait(200);
    store.set('echo', 0.7);
    clock.wait(99);
    expect(juce.messages('uiState')).toEqual([]);
    clock.wait(1);
    const sent = juce.messages('uiState');
    expect(sent).toHaveLength(1);
    const state = JSON.parse(sent[0].json);
    expect([state.p.drive, state.p.echo, state.dirty]).toEqual([0.5, 0.7, true]);
    clock.wait(1000);
    expect(juce.messages('uiState')).toHaveLength(1);
  });

  test('a burst that ends on the text last sent sends nothing', () => {
    const { store } = start();
    store.set('drive', 0.5);
    clock.wait(300);
    store.set('drive', 0.6);
    store.set('drive', 0.5);
    clock.wait(300);
    expect(juce.messages('uiState')).toHaveLength(1);
  });

  test('a fresh instance given the host defaults reports its exact state and echoes nothing', () => {
    start();
    controller.onFrame({ fresh: false, host: allHostValues() });
    clock.frame();
    clock.wait(300);
    expect(juce.messages()).toEqual([{ type: 'uiState', json: FRESH_STATE }]);
  });
});

describe('frames', () => {
  test('host values are applied without echo and without an undo step', () => {
    const { store, undo } = start();
    controller.onFrame({
      fresh: false,
      host: [
        { t: 'drive', v: 0.5 },
        { t: 'eNote', v: 0.5 },
        { t: 'console', v: Math.fround(2 / 3) },
        { t: '_byp', v: 1 },
        { t: 'bogus', v: 1 },
        { t: 'mix', v: '0.2' },
        'junk',
        { t: 'toString', v: 1 },
      ],
    });
    for (let i = 0; i < 3; i++) clock.frame();
    expect([store.P.drive, store.P.eNote, store.P.console, store.P._byp, store.P.mix]).toEqual([0.5, 3, 2, 0, 1]);
    expect(juce.types()).toEqual([]);
    expect(store.presetDirty).toBe(false);
    clock.wait(600);
    expect(undo.canUndo()).toBe(false);
  });

  test('fresh frames set the levels; stale ones let them decay and keep peaks, bits and rate', () => {
    start();
    controller.onFrame({
      fresh: true,
      inL: 0.5,
      outR: 0.25,
      inPeak: 0.9,
      outPeak: 0.8,
      bits: 5,
      rate: 9000,
      glitches: 2,
      dropout: true,
      beat: 4,
      hits: [[0, 0.9, 4], [3, 1, 4], [1, 'x', 4], 'junk'],
      hostBpm: 100,
    });
    controller.onFrame({ fresh: true, glitches: 1, hostBpm: 100 });
    clock.frame();
    const first = view.frames.at(-1);
    expect(first.hits).toEqual([
      { b: 0, v: 0.9, beat: 4 },
      { b: 1, v: 0, beat: 4 },
    ]);
    expect([first.glitches, first.bits, first.rate, first.bpm]).toEqual([3, 5, 9000, 100]);

    controller.onFrame({ fresh: true, inL: 0.5, inPeak: 0.9, bits: 5, rate: 9000, dropout: true });
    controller.onFrame({ fresh: false });
    clock.frame();
    const stale = view.frames.at(-1);
    expect([stale.inL, stale.inPeak, stale.bits, stale.rate, stale.dropout]).toEqual([0.4, 0.9, 5, 9000, false]);
    expect([stale.glitches, stale.hits]).toEqual([0, []]);
  });

  test('frames reach the view every 120 ms while animation frames are held back', () => {
    start();
    const drawn = view.frames.length;
    clock.wait(100);
    controller.onFrame({ fresh: false });
    expect(view.frames.length).toBe(drawn);
    clock.wait(30);
    controller.onFrame({ fresh: false });
    expect(view.frames.length).toBe(drawn + 1);
    expect(view.frames.at(-1).dt).toBe(0.1);
  });

  test('a host value that is the page value in single precision leaves the exact page value', () => {
    const { store } = start();
    // Four Bits sets its quirk to 0.385, which reads 39 %; the host keeps 0.38499999.
    controller.onRestore(JSON.stringify({ v: 1, p: { quirk: 0.385, crunch: 0.553, console: 0 } }));
    controller.onFrame({
      fresh: false,
      host: [
        { t: 'quirk', v: Math.fround(0.385) },
        { t: 'crunch', v: Math.fround(0.553) },
        { t: 'console', v: 0 },
      ],
    });
    clock.frame();
    expect([store.P.quirk, store.P.crunch, store.P.console]).toEqual([0.385, 0.553, 0]);
    expect(store.fmt('quirk', store.P.quirk)).toBe(store.fmt('quirk', 0.385));

    // A value the host really moved is taken.
    controller.onFrame({ fresh: false, host: [{ t: 'quirk', v: Math.fround(0.3849) }] });
    clock.frame();
    expect(store.P.quirk).toBe(Math.fround(0.3849));
  });

  test('the reason nothing can play stays in every frame until an output is open', () => {
    start();
    const reason = 'No audio output is open: choose one in Audio/MIDI Settings';
    controller.onFrame({ fresh: false, noOutput: reason });
    clock.frame();
    expect(view.frames.at(-1).noOutput).toBe(reason);
    clock.wait(5000);
    controller.onFrame({ fresh: false, noOutput: reason });
    clock.frame();
    expect(view.frames.at(-1).noOutput).toBe(reason);
    controller.onFrame({ fresh: false });
    clock.frame();
    expect(view.frames.at(-1).noOutput).toBe('');
    controller.onFrame({ fresh: false, noOutput: 42 });
    clock.frame();
    expect(view.frames.at(-1).noOutput).toBe('');
  });

  test('a bad scope keeps the previous one', () => {
    start();
    const bytes = new Uint8Array(8);
    bytes[0] = 0xff;
    bytes[1] = 0x7f; // 32767
    const good = btoa(String.fromCharCode(...bytes));
    controller.onFrame({ fresh: false, scope: good, scopeN: 2 });
    controller.onFrame({ fresh: false, scope: 'not base64!', scopeN: 2 });
    clock.frame();
    expect(view.frames.at(-1).scopeL[0]).toBe(1);
  });

  test.each([null, 'text', 42, []])('ignores a frame that is %j', (frame) => {
    start();
    expect(() => controller.onFrame(frame)).not.toThrow();
  });
});

describe('decodeScope', () => {
  const encode = (samples) => {
    const bytes = new Uint8Array(samples.length * 2);
    samples.forEach((s, i) => {
      bytes[2 * i] = s & 0xff;
      bytes[2 * i + 1] = (s >> 8) & 0xff;
    });
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  };

  test('reads left then right, little-endian, over 32767', () => {
    const [left, right] = decodeScope(encode([32767, -32767, 16383, -16383]), 2);
    expect([...left]).toEqual([1, -1]);
    expect([...right]).toEqual([Math.fround(16383 / 32767), Math.fround(-16383 / 32767)]);
  });

  test.each([
    ['1024 samples need 4096 bytes', () => encode(new Array(2047).fill(0)), 1024, null],
    ['exactly enough', () => encode(new Array(2048).fill(0)), 1024, 1024],
    ['not base64', () => '@@@', 1, null],
    ['no count', () => encode([1, 2]), 0, null],
    ['a count that is no integer', () => encode([1, 2]), 0.5, null],
  ])('%s', (_, text, n, length) => {
    const result = decodeScope(text(), n);
    if (length === null) expect(result).toBeNull();
    else expect(result[0]).toHaveLength(length);
  });
});

describe('restore', () => {
  test('applies values and preset state silently, then reports its state once', () => {
    const { store, midi, undo } = start();
    const text = JSON.stringify({
      v: 1,
      p: { drive: 0.8, eNote: 5.4, console: 'x', _byp: 1, bogus: 3 },
      preset: 125,
      presetName: 'Something Else',
      dirty: true,
      midi: { crunch: { ch: 0, cc: 74 }, echo: { ch: 99, cc: 1 } },
      ab: { slot: 'B', other: { p: { drive: 0.2 }, preset: -1, name: 'Mine', dirty: true } },
    });
    controller.onRestore(text);
    expect([store.P.drive, store.P.eNote, store.P.console, store.P._byp]).toEqual([0.8, 5, 1, 1]);
    expect([store.presetIndex, store.presetName, store.presetDirty]).toEqual([125, 'First Quillmere', true]);
    expect(midi.map).toEqual({ crunch: { ch: 0, cc: 74 } });
    expect(undo.slot).toBe('B');
    expect(view.said).toEqual(['Session restored · First Quillmere (edited)']);
    expect(juce.messages()).toEqual([{ type: 'bypass', on: true }]);
    clock.frame();
    clock.wait(300);
    expect(juce.types()).toEqual(['bypass', 'uiState']);
    expect(JSON.parse(juce.messages('uiState')[0].json).p.drive).toBe(0.8);
    clock.wait(600);
    expect(undo.canUndo()).toBe(false);
  });

  test.each([
    ['-1 with an empty name keeps the preset state', { preset: -1, presetName: '' }, [125, 'First Quillmere']],
    ['-1 with a name takes it', { preset: -1, presetName: 'Mine' }, [-1, 'Mine']],
    ['an index that is no whole number is ignored', { preset: 12.5 }, [125, 'First Quillmere']],
    ['an index past the factory list is ignored', { preset: 300 }, [125, 'First Quillmere']],
    ['a factory index takes the factory name', { preset: 75, presetName: 'x' }, [75, 'Living Room']],
  ])('preset %s', (_, state, expected) => {
    const { store } = start();
    controller.onRestore(JSON.stringify(state));
    expect([store.presetIndex, store.presetName]).toEqual(expected);
  });

  test('text that is not a state object changes nothing but the status', () => {
    const { store } = start();
    for (const text of ['{broken', '[1,2]', 'null', '']) controller.onRestore(text);
    expect(store.P.drive).toBe(0.15);
    expect(view.said).toHaveLength(4);
    expect(juce.messages()).toEqual([]);
  });

  test('a restore stops running glides', () => {
    const { store } = start();
    store.loadPreset(225);
    clock.frame();
    controller.onRestore(JSON.stringify({ p: { crunch: 0.3 } }));
    for (let i = 0; i < 30; i++) clock.frame();
    expect(store.P.crunch).toBe(0.3);
  });

  test('a name from a session is shown as text', () => {
    const { store } = start();
    const name = '<img src=x onerror="window.hacked=1">';
    controller.onRestore(JSON.stringify({ preset: -1, presetName: name }));
    expect(store.presetName).toBe(name);
    expect(view.said[0]).toBe('Session restored · ' + name);
  });
});

describe('view actions', () => {
  test('window sizes', () => {
    start();
    for (const size of ['s', 'm', 'l']) view.actions.setWindow(size);
    expect(juce.messages().map((m) => [m.type, m.width, m.height])).toEqual([
      ['resizeEditor', 900, 598],
      ['resizeEditor', 1200, 788],
      ['resizeEditor', 1600, 1041],
    ]);
  });

  test('saving with a backend sends the preset file text', () => {
    const { store } = start();
    store.set('crunch', 0.123456789);
    view.actions.savePreset('My Kit');
    const [message] = juce.messages('presetSave');
    expect(message.name).toBe('My Kit');
    const parsed = JSON.parse(message.json);
    expect(Object.keys(parsed)).toEqual(['v', 'name', 'p']);
    expect(parsed.v).toBe(1);
    expect(Object.keys(parsed.p)).toHaveLength(32);
    expect(message.json).toContain('"crunch":0.123456789');
    view.actions.deletePreset('My Kit');
    view.actions.revealPresets();
    expect(juce.types().slice(-2)).toEqual(['presetDelete', 'presetReveal']);
  });

  test('each native answer changes the list by itself and settles its own request', () => {
    start();
    const item = (name, drive) => ({ name, json: JSON.stringify({ v: 1, name, p: { drive } }) });
    controller.onPresetList({ list: [item('KICK', 0.1), item('Snare', 0.2)] });
    const done = { kick: vi.fn(), snare: vi.fn(), hat: vi.fn() };
    view.actions.savePreset('Kick', done.kick);
    view.actions.deletePreset('Snare', done.snare);
    view.actions.savePreset('Hat', done.hat);
    expect(juce.types()).toEqual(['presetSave', 'presetDelete', 'presetSave']);

    // Answers name the request; one for nothing asked changes only the list.
    controller.onPresetResult({ action: 'presetDelete', name: 'Kick', ok: true, removed: [] });
    expect(done.kick).not.toHaveBeenCalled();
    controller.onPresetResult({ action: 'presetSave', name: 'Kick', ok: true, removed: ['KICK'], item: item('Kick', 0.7) });
    expect(done.kick).toHaveBeenCalledWith(true);
    expect(view.store.user.map((r) => [r.n, r.p.drive])).toEqual([
      ['Kick', 0.7],
      ['Snare', 0.2],
    ]);
    controller.onPresetResult({ action: 'presetSave', name: 'Hat', ok: false, removed: [] });
    expect(done.hat).toHaveBeenCalledWith(false);
    controller.onPresetResult({ action: 'presetDelete', name: 'Snare', ok: true, removed: ['Snare'] });
    expect(done.snare).toHaveBeenCalledWith(true);
    expect(view.store.user.map((r) => r.n)).toEqual(['Kick']);

    // Each request is settled once.
    controller.onPresetResult({ action: 'presetSave', name: 'Kick', ok: false, removed: [] });
    expect(done.kick).toHaveBeenCalledTimes(1);
  });

  test.each([
    ['a written item joins the list', { removed: [], item: { name: 'C', json: '{"p":{}}' } }, ['A', 'A', 'B', 'b', 'C']],
    [
      'a written item replaces the entry of its name',
      { removed: [], item: { name: 'B', json: '{"p":{"drive":1}}' } },
      ['A', 'A', 'B', 'b'],
    ],
    ['removed names go before the item comes', { removed: ['b', 'B'], item: { name: 'B', json: '{"p":{}}' } }, ['A', 'A', 'B']],
    ['a name listed twice loses one entry per removal', { removed: ['A'] }, ['A', 'B', 'b']],
    ['unknown names and bad answers change nothing', { removed: ['Z', 7] }, ['A', 'A', 'B', 'b']],
    ['an unusable item is kept out of the records', { removed: ['B'], item: { name: 'B', json: '{' } }, ['A', 'A', 'b']],
  ])('answers applied to the list: %s', (_, answer, names) => {
    const list = createPresetList();
    list.replace({ list: ['A', 'A', 'B', 'b'].map((name) => ({ name, json: '{"p":{}}' })) });
    expect(list.apply(answer).map((r) => r.n)).toEqual(names);
    expect(list.apply(null).map((r) => r.n)).toEqual(names);
  });

  test('without a backend presets live in local storage', () => {
    localStorage.setItem(BROWSER_PRESETS_KEY, JSON.stringify([{ c: 'User', n: 'Kick Room', p: { drive: 0.2 } }]));
    const { store } = start({ backend: false });
    expect(store.user.map((r) => r.n)).toEqual(['Kick Room']);
    expect(view.actions.setWindow).toBeUndefined();
    expect(view.actions.revealPresets).toBeUndefined();

    store.set('drive', 0.7);
    view.actions.savePreset('kick room');
    expect(store.user.map((r) => [r.n, r.p.drive])).toEqual([['kick room', 0.7]]);
    view.actions.deletePreset('KICK ROOM');
    expect(store.user).toHaveLength(1);
    view.actions.deletePreset('kick room');
    expect(JSON.parse(localStorage.getItem(BROWSER_PRESETS_KEY))).toEqual([]);
  });

  test('without a backend a storage that refuses the write says so and lists nothing new', () => {
    const refusing = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
      removeItem() {},
    };
    clock = makeFrameClock(vi);
    view = recordingView();
    root = document.createElement('div');
    const host = { loops: null, play: vi.fn(), stop: vi.fn(), name: () => '', busy: () => false };
    controller = createPageController(root, host, { createView: view.create, storage: refusing, ...clock });
    const done = vi.fn();
    view.actions.savePreset('Kick', done);
    expect(done).toHaveBeenCalledWith(false);
    expect(view.store.user).toEqual([]);
  });

  test('undo and A/B relabel the view and report the state', () => {
    const { store } = start();
    store.set('drive', 0.9);
    clock.wait(600);
    view.actions.undo();
    expect(store.P.drive).toBe(0.15);
    expect(view.relabels).toBeGreaterThan(0);
    clock.frame();
    expect(juce.messages('params').at(-1).p.drive).toBe(0.15);
  });
});

describe('MIDI', () => {
  test('program changes load factory presets; control changes are user changes', () => {
    const { store, midi } = start();
    midi.handle([0xc0, 5]);
    expect(store.presetIndex).toBe(5);
    midi.setMap({ eNote: { ch: 0, cc: 1 }, nKey: { ch: 0, cc: 2 }, drive: { ch: 0, cc: 3 } });
    midi.handle([0xb0, 1, 64]);
    midi.handle([0xb0, 2, 127]);
    midi.handle([0xb0, 3, 127]);
    expect([store.P.eNote, store.P.nKey, store.P.drive, store.presetDirty]).toEqual([3, 3, 1, true]);
    clock.frame();
    expect(juce.messages('params').at(-1).p).toMatchObject({ eNote: 3, nKey: 3, drive: 1 });
  });

  test("the host's controllers in frames learn a control, then drive it as a user change", () => {
    const { store, midi } = start();
    controller.onFrame({ fresh: false, midiIn: true });
    midi.toggle();
    midi.target('crunch');
    controller.onFrame({ fresh: false, midiIn: true, midi: [[0xb1, 74, 5]] });
    expect(midi.map).toEqual({ crunch: { ch: 1, cc: 74 } });
    expect(view.said.at(-1)).toBe('Crunch ← CC 74 · ch 2');
    controller.onFrame({ fresh: false, midiIn: true, midi: [[0xb1, 74, 127]], host: [{ t: 'crunch', v: 0.1 }] });
    expect([store.P.crunch, store.presetDirty]).toEqual([1, true]);
    clock.frame();
    expect(juce.messages('hostParam').at(-1).values.crunch).toBe(1);
    clock.wait(300);
    expect(JSON.parse(juce.messages('uiState').at(-1).json).midi).toEqual({ crunch: { ch: 1, cc: 74 } });

    controller.onFrame({ fresh: false, midiIn: false });
    expect(midi.learning).toBe(false);
  });

  test('the room the screen has comes with the frames; the window sizes asked for', () => {
    start();
    expect(view.actions.windowRoom()).toBeNull();
    controller.onFrame({ fresh: false, room: { width: 1350, height: 672 } });
    controller.onFrame({ fresh: false, room: { width: 'wide' } });
    expect(view.actions.windowRoom()).toEqual({ width: 1350, height: 672 });
    view.actions.setWindow('m');
    expect(juce.messages('resizeEditor')).toEqual([{ type: 'resizeEditor', width: 1200, height: 788 }]);
  });

  test('while learning a press on a control picks it and goes no further', () => {
    const { midi } = start();
    midi.setNativeInput(true);
    const control = document.createElement('div');
    control.setAttribute('data-k', 'chip');
    const inner = document.createElement('span');
    control.appendChild(inner);
    root.appendChild(control);
    const reached = vi.fn();
    control.addEventListener('pointerdown', reached);

    inner.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(reached).toHaveBeenCalledTimes(1);
    midi.toggle();
    inner.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(reached).toHaveBeenCalledTimes(1);
    expect(midi.waiting).toBe('chip');
  });

  test('keys: 1 and 2 switch pages, Escape ends learning', () => {
    const { midi } = start();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '2' }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: '1', ctrlKey: true }));
    const input = document.createElement('input');
    document.body.appendChild(input);
    input.dispatchEvent(new KeyboardEvent('keydown', { key: '1', bubbles: true }));
    input.remove();
    expect(view.pages).toEqual(['circuit']);
    midi.toggle();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    expect(midi.learning).toBe(false);
  });
});

describe('native connection', () => {
  test('listens to the native events before saying "ready"', () => {
    juce = installJuceDouble();
    const handlers = {
      frame: vi.fn(),
      presets: vi.fn(),
      restore: vi.fn(),
      loopError: vi.fn(),
      droppedFile: vi.fn(),
      presetResult: vi.fn(),
    };
    const registeredAtReady = [];
    const emit = window.__JUCE__.backend.emitEvent;
    window.__JUCE__.backend.emitEvent = (id, payload) => {
      registeredAtReady.push(...juce.listenerIds());
      emit(id, payload);
    };
    expect(connectNative(handlers)).toBe(true);
    expect(juce.messages()).toEqual([{ type: 'ready' }]);
    expect(registeredAtReady.sort()).toEqual([
      'quillmereFrame',
      'quillmerePresets',
      'vxDroppedFile',
      'vxLoopError',
      'vxPresetResult',
      'vxRestore',
    ]);
    juce.emit('quillmereFrame', { fresh: false });
    expect(handlers.frame).toHaveBeenCalledWith({ fresh: false });
    juce.emit('vxLoopError', { name: 'kit.wav', reason: 'refused' });
    expect(handlers.loopError).toHaveBeenCalledWith({ name: 'kit.wav', reason: 'refused' });
    juce.emit('vxPresetResult', { action: 'presetSave', name: 'A', ok: true, removed: [] });
    expect(handlers.presetResult).toHaveBeenCalledWith({ action: 'presetSave', name: 'A', ok: true, removed: [] });
  });

  test('without a backend frames come through the window hook and nothing is sent', () => {
    const handlers = { frame: vi.fn(), presets: vi.fn(), restore: vi.fn() };
    expect(connectNative(handlers)).toBe(false);
    window.__quillmereFrame({ fresh: true });
    expect(handlers.frame).toHaveBeenCalledWith({ fresh: true });
    delete window.__quillmereFrame;
  });

  test('the window open hook sends https addresses only and opens nothing', () => {
    juce = installJuceDouble();
    installOpenHook();
    expect(window.open('https://example.org/manual')).toBeNull();
    expect(window.open('http://example.org')).toBeNull();
    expect(window.open('HTTPS://example.org')).toBeNull();
    expect(juce.messages()).toEqual([{ type: 'openExternal', url: 'https://example.org/manual' }]);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });

  test('preset list items become user records; bad items are skipped', () => {
    const json = (o) => JSON.stringify(o);
    const records = presetListRecords({
      list: [
        { name: '', json: json({ name: '  From File ', p: { drive: 0.3 } }) },
        { name: 'Named', json: json({ name: 'ignored', p: {} }) },
        { name: 'Broken', json: '{' },
        { name: 'No Values', json: json({ name: 'x' }) },
        { name: 'Array', json: '[]' },
        { name: 'Empty', json: '' },
        'junk',
      ],
    });
    expect(records).toEqual([
      { c: 'User', n: 'From File', p: { drive: 0.3 } },
      { c: 'User', n: 'Named', p: {} },
    ]);
    expect(presetListRecords({})).toEqual([]);
    expect(presetListRecords(null)).toEqual([]);
  });
});
