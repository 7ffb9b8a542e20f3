import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { ParamStore } from '../../../src/store/paramStore.js';
import { initialViewFrame } from '../../../src/controller/viewFrame.js';
import { createMainView, converterText, stageActivity } from '../../../src/views/main/mainView.js';
import { statusText, IDLE_TEXT } from '../../../src/views/main/statusLine.js';
import { MIDI_TITLE, NO_INPUT_TITLE, NO_MIDI_TITLE, randomOtherIndex } from '../../../src/views/main/header.js';
import { consoleAt } from '../../../src/views/console/consolePage.js';
import { defaultParamValues } from '../../../src/model/params.js';

describe('status line', () => {
  const base = {
    now: 10000,
    said: 'Said',
    saidAt: -Infinity,
    pageBypass: false,
    hostBypass: false,
    hostBpm: 0,
    hostPlaying: false,
    preview: false,
    bpm: 120,
  };
  test.each([
    ['a fresh message wins even while bypassed', { saidAt: 6001, pageBypass: true }, 'Said'],
    ['after 4 s the bypass shows', { saidAt: 6000, pageBypass: true }, 'Bypassed'],
    ['host bypass', { hostBypass: true, hostBpm: 120 }, 'Bypassed by the host'],
    ['host tempo 120', { hostBpm: 120, hostPlaying: true }, 'Host · 120 BPM · playing'],
    ['host tempo 97.46', { hostBpm: 97.46 }, 'Host · 97.5 BPM · stopped'],
    ['the audition loop', { preview: true, bpm: 93.6 }, 'Audition · 94 BPM · playing'],
    ['no audio output, after the 4 s of a message', { saidAt: 6000, noOutput: 'No output', pageBypass: true }, 'No output'],
    ['a fresh message before it', { saidAt: 6001, noOutput: 'No output' }, 'Said'],
    ['nothing else', {}, IDLE_TEXT],
  ])('%s', (_, over, text) => {
    expect(statusText({ ...base, ...over })).toBe(text);
  });
});

test('the dice never picks the current preset', () => {
  const draws = [0, 0.5, 0.9999];
  expect(draws.map((r) => randomOtherIndex(0, 300, () => r))).toEqual([1, 150, 299]);
  expect(draws.map((r) => randomOtherIndex(150, 300, () => r))).toEqual([0, 149, 299]);
  expect(draws.map((r) => randomOtherIndex(299, 300, () => r))).toEqual([0, 149, 298]);
});

describe('converter readout and stage lights', () => {
  const P = { ...defaultParamValues(), console: 1, crunch: 0.25, bias: 0.5, crushOn: 1 };
  const F = { ...initialViewFrame() };
  test.each([
    ['nothing plays: from the controls', {}, {}, '5.8-bit · 9.96 kHz'],
    ['playing before bits are known', { playing: true, bits: 0, rate: 0 }, {}, '5.8-bit · 9.96 kHz'],
    ['playing: the measured values', { playing: true, bits: 6.04, rate: 12000 }, {}, '6.0-bit · 12 kHz'],
    ['the converter off', { playing: true, bits: 6 }, { crushOn: 0 }, 'converter off · clean'],
  ])('%s', (_, f, p, text) => {
    expect(converterText({ ...F, ...f }, { ...P, ...p })).toBe(text);
  });

  test.each([
    [0.5, [0.85, 0.25, 0.25, 0.25]],
    [0, [0.55, 0.25, 0.25, 0.25]],
  ])('crunch %s: the lights read %j with no activity', (crunch, lights) => {
    expect(stageActivity({ ...F }, { ...P, crunch })).toEqual(lights);
  });

  test('stage activity tops out at 1', () => {
    expect(stageActivity({ ...F, chip: 0.05, noise: 1, echo: 0 }, P).slice(1)).toEqual([0.65, 1, 0.25]);
  });
});

test.each([
  [1, 'home'],
  [NaN, 'pocket'],
  [-4, 'pocket'],
  [9, 'disc'],
  [2.4, 'super'],
])('console index %s is %s', (i, id) => {
  expect(consoleAt(i).id).toBe(id);
});

describe('the main view', () => {
  let root;
  let store;
  let actions;
  let view;
  let clock;

  beforeEach(() => {
    localStorage.clear();
    localStorage.setItem('quillmere.tour.seen', '1');
    root = document.createElement('div');
    document.body.appendChild(root);
    store = new ParamStore();
    clock = 1000;
    const map = {};
    actions = {
      toggleLearn: vi.fn(),
      isLearning: () => false,
      learnMap: () => map,
      undo: vi.fn(),
      redo: vi.fn(),
      canUndo: () => true,
      canRedo: () => false,
      toggleAB: vi.fn(),
      abSlot: () => 'A',
      loops: null,
      play: vi.fn(),
      stop: vi.fn(),
      loopName: () => '',
      loopBusy: () => false,
      savePreset: vi.fn(),
      deletePreset: vi.fn(),
      midiCount: () => Object.keys(map).length,
      clearMidi: vi.fn(),
      map,
    };
    view = createMainView(root, store, actions, { now: () => clock });
  });
  afterEach(() => root.remove());

  const frame = (over = {}) => view.frame({ ...initialViewFrame(), ...over }, 1 / 60);
  const menuItem = (text) => [...root.querySelectorAll('.menu [role="menuitem"]')].find((b) => b.textContent.startsWith(text));
  const press = (target, init) => target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));

  test('builds the header, the two pages and the footer with the Console page open', () => {
    expect(root.classList.contains('quillmere')).toBe(true);
    // In build order: the header, the preset browser, the More menu, the two pages, the footer, then the tooltip.
    expect([...root.children].map((el) => el.className)).toEqual([
      'hdr',
      'browser',
      'menu',
      'page page-console',
      'page page-circuit',
      'foot',
      'tip',
    ]);
    expect(root.querySelector('.page-console').hidden).toBe(false);
    expect(root.querySelector('.page-circuit').hidden).toBe(true);
    expect(root.querySelector('.ptitle').textContent).toBe('First Quillmere');
    expect(root.querySelectorAll('.macros .knob.big')).toHaveLength(4);
  });

  test('choosing a console sets the plate, the quirk caption, the screen plate and data-console', () => {
    root.querySelectorAll('.bay .quill')[0].click();
    expect(store.P.console).toBe(0);
    expect(root.getAttribute('data-console')).toBe('pocket');
    expect(root.querySelector('.pl-name').textContent).toBe('POCKET 4');
    expect(root.querySelector('.pl-native').textContent).toBe('4-bit · 8.19 kHz · 4-bit wave');
    expect(root.querySelector('.minor .knob .lab').textContent).toBe('Speaker');
    expect(root.querySelector('.mplate .res').textContent).toBe('160×144 · 4 shades');
    expect(root.querySelectorAll('.bay .quill')[0].getAttribute('aria-checked')).toBe('true');
  });

  test('a stage light toggles its switch and dims its cell', () => {
    const light = root.querySelector('.sled[data-k="chipOn"]');
    light.click();
    expect(store.P.chipOn).toBe(0);
    expect(light.closest('.mac').classList.contains('off')).toBe(true);
  });

  test('the first edit marks the preset edited; a loaded preset is said', () => {
    store.set('crunch', 0.6);
    expect(root.querySelector('.ptitle .edited').textContent).toBe('•');
    root.querySelector('.nx').click();
    frame();
    expect(root.querySelector('.ptitle .edited')).toBeNull();
    expect(root.querySelector('.status').textContent).toBe(store.current().n + ' · ' + store.current().c);
  });

  test('Reset leaves Mix and the page bypass alone', () => {
    store.set('mix', 0.3);
    store.set('_byp', 1);
    store.set('crunch', 0.9);
    root.querySelector('.more').click();
    menuItem('Reset to default sound').click();
    expect([store.P.crunch, store.P.mix, store.P._byp]).toEqual([0.25, 0.3, 1]);
    expect(root.querySelector('.menu').hidden).toBe(true);
  });

  test('the More menu: MIDI mappings, no window row without a native side, skins', () => {
    root.querySelector('.more').click();
    expect(root.querySelector('.more').getAttribute('aria-expanded')).toBe('true');
    expect(menuItem('Clear MIDI mappings').disabled).toBe(true);
    expect(menuItem('Clear MIDI mappings').textContent).toContain('none');
    expect(root.querySelector('.mseg[aria-label="Window"]')).toBeNull();
    expect(menuItem('Show user presets folder')).toBeUndefined();
    const charcoal = [...root.querySelectorAll('.mseg[aria-label="Skin"] button')].find((b) => b.textContent === 'Charcoal');
    charcoal.click();
    expect(root.getAttribute('data-skin')).toBe('charcoal');
    expect(localStorage.getItem('quillmere.skin')).toBe('charcoal');
    expect(root.querySelector('.menu').hidden).toBe(false);
    press(window, { key: 'Escape' });
    expect(root.querySelector('.menu').hidden).toBe(true);

    actions.map.crunch = { ch: 0, cc: 20 };
    root.querySelector('.more').click();
    expect(menuItem('Clear MIDI mappings').textContent).toContain('1 mapped');
    menuItem('Clear MIDI mappings').click();
    expect(actions.clearMidi).toHaveBeenCalled();
    frame();
    expect(root.querySelector('.status').textContent).toBe('MIDI mappings cleared');
  });

  // A size the screen cannot hold gives way to the largest that fits, and the menu says so.
  test.each([
    ['a roomy screen', { width: 1904, height: 1100 }, 'l', 'l', [], ''],
    ['room for M', { width: 1904, height: 984 }, 'l', 'm', ['L'], 'M is the largest that fits this screen'],
    ['room for S', { width: 1350, height: 672 }, 'm', 's', ['M', 'L'], 'S is the largest that fits this screen'],
    ['no room even for S', { width: 800, height: 500 }, 'm', 's', ['S', 'M', 'L'], 'Even S is larger than this screen'],
    ['room not known yet', null, 'l', 'l', [], ''],
  ])('the Window row on %s', (_, room, choice, asked, tooLarge, note) => {
    root.remove();
    root = document.createElement('div');
    document.body.appendChild(root);
    actions.setWindow = vi.fn();
    actions.windowRoom = () => room;
    view = createMainView(root, store, actions, { now: () => clock });
    root.querySelector('.more').click();
    const sizeButtons = () => [...root.querySelectorAll('.mseg[aria-label="Window"] button')];
    expect(
      sizeButtons()
        .filter((b) => b.classList.contains('nofit'))
        .map((b) => b.textContent),
    ).toEqual(tooLarge);
    expect(root.querySelector('.menu .mnote')?.textContent ?? '').toBe(note);
    sizeButtons()
      .find((b) => b.textContent === choice.toUpperCase())
      .click();
    expect(actions.setWindow).toHaveBeenCalledWith(asked);
    expect(sizeButtons().find((b) => b.classList.contains('on')).textContent).toBe(asked.toUpperCase());
  });

  test.each([
    ['learn', MIDI_TITLE],
    ['noInput', NO_INPUT_TITLE],
    ['none', NO_MIDI_TITLE],
  ])('the MIDI button tells what learning can do: %s', (availability, title) => {
    actions.midiAvailability = () => availability;
    frame();
    expect(root.querySelector('.midi').getAttribute('data-tip')).toBe(title);
    expect(title).not.toContain('Logic');
  });

  test('the keys the Undo and Redo titles name undo and redo, except inside a text field', () => {
    // "Undo (Ctrl+Z)" as the key event it names.
    const named = (button) => {
      const keys = /\((.+)\)$/.exec(button.dataset.tip ?? button.title)[1].split('+');
      const key = keys.pop();
      return { key: keys.includes('Shift') ? key : key.toLowerCase(), ctrlKey: keys.includes('Ctrl'), shiftKey: keys.includes('Shift') };
    };
    const [undoButton, redoButton] = root.querySelectorAll('.tools .tb.ic');
    press(root, named(undoButton));
    expect([actions.undo.mock.calls.length, actions.redo.mock.calls.length]).toEqual([1, 0]);
    press(root, named(redoButton));
    expect([actions.undo.mock.calls.length, actions.redo.mock.calls.length]).toEqual([1, 1]);
    const field = document.createElement('input');
    root.appendChild(field);
    const event = new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true, cancelable: true });
    field.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(actions.undo).toHaveBeenCalledTimes(1);
  });

  test('tools follow the frame: bypass, undo and redo, learn tags', () => {
    store.set('_byp', 1);
    frame();
    expect(root.classList.contains('bypassed')).toBe(true);
    expect(root.querySelector('.pwr').classList.contains('on')).toBe(false);
    expect(root.querySelector('.status').textContent).toBe('Bypassed');
    expect([root.querySelectorAll('.tools .tb.ic')[0].disabled, root.querySelectorAll('.tools .tb.ic')[1].disabled]).toEqual([false, true]);
    store.set('_byp', 0);
    frame({ hostBypass: true });
    expect(root.querySelector('.status').textContent).toBe('Bypassed by the host');

    actions.isLearning = () => true;
    actions.map.drive = { ch: 0, cc: 74 };
    frame();
    expect(root.classList.contains('learning')).toBe(true);
    expect(root.querySelector('.knob[data-k="drive"] .mtag').textContent).toBe('CC 74');
    expect(root.querySelector('.knob[data-k="crunch"] .mtag').textContent).toBe('learn');
    expect(root.querySelector('.midi').textContent).toBe('Learning');
    actions.isLearning = () => false;
    frame();
    expect(root.querySelectorAll('.mtag')).toHaveLength(0);
  });

  test('a said message stays 4 seconds', () => {
    view.say('Hello');
    clock += 3999;
    frame();
    expect(root.querySelector('.status').textContent).toBe('Hello');
    clock += 1;
    frame();
    expect(root.querySelector('.status').textContent).toBe(IDLE_TEXT);
  });

  test('a bad frame draws and the next good one still counts', () => {
    frame({ inL: NaN, outL: -1, glitches: Infinity, bpm: NaN, hits: [{ b: 0, v: NaN, beat: 0 }] });
    frame({ outL: 0.5, outR: 0.5 });
    expect(Number.isFinite(view.meters.level.outL)).toBe(true);
    expect(view.meters.level.outL).toBeGreaterThan(-90);
  });

  test('preset names are text', () => {
    const hostile = '<img src=x onerror="window.hacked=1">';
    store.setUser([{ n: hostile, p: {} }]);
    store.loadPreset(store.all().length - 1);
    expect(root.querySelector('.ptitle .pn').textContent).toBe(hostile);
    expect(root.querySelector('img')).toBeNull();
  });
});

test('the tour starts on the Console page with the menu closed', () => {
  localStorage.setItem('quillmere.tour.seen', '1');
  const root = document.createElement('div');
  document.body.appendChild(root);
  const store = new ParamStore();
  const view = createMainView(root, store, {
    isLearning: () => false,
    learnMap: () => ({}),
    canUndo: () => false,
    canRedo: () => false,
    abSlot: () => 'A',
    midiCount: () => 0,
    loops: null,
  });
  view.setPage('circuit');
  root.querySelector('.more').click();
  [...root.querySelectorAll('.menu [role="menuitem"]')].find((b) => b.textContent.startsWith('Show the tour')).click();
  expect(root.querySelectorAll('.tour')).toHaveLength(1);
  expect(root.querySelector('.page-console').hidden).toBe(false);
  expect(root.querySelector('.menu').hidden).toBe(true);
  root.remove();
});
