import { describe, expect, test, vi } from 'vitest';
import { LEARN_NOTE, MidiLearn, MIDI_STORAGE_KEY, NO_INPUT_NOTE, NO_MIDI_NOTE, cleanMidiMap } from '../../src/store/midiLearn.js';
import { SLOW } from '../helpers/waits.js';

function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial));
  return {
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => items.set(k, String(v)),
    items,
  };
}

function fakeMidiAccess() {
  const input = { onmidimessage: null };
  return {
    input,
    access: { inputs: new Map([['in', input]]), onstatechange: null },
  };
}

// native: what the native side says of its MIDI input (undefined: nothing yet).
function makeMidi({ storage = memoryStorage(), supported = false, native } = {}) {
  const midi = fakeMidiAccess();
  const navigator = supported ? { requestMIDIAccess: vi.fn(async () => midi.access) } : {};
  const learn = new MidiLearn({ storage, navigator });
  if (native !== undefined) learn.setNativeInput(native);
  learn.onValue = vi.fn();
  learn.onProgram = vi.fn();
  learn.onNote = vi.fn();
  learn.onMapChange = vi.fn();
  return { learn, storage, navigator, midi };
}

const CC = 0xb0;

describe('learning', () => {
  test('a second key learned on the same controller takes it over', () => {
    const { learn, storage } = makeMidi({ native: true });
    learn.toggle();
    learn.target('crunch');
    learn.handle([CC | 1, 74, 10]);
    expect(learn.onNote).toHaveBeenLastCalledWith('Crunch ← CC 74 · ch 2');
    learn.target('mix');
    learn.handle([CC | 1, 74, 10]);
    expect(learn.map).toEqual({ mix: { ch: 1, cc: 74 } });
    expect(JSON.parse(storage.getItem(MIDI_STORAGE_KEY))).toEqual({ mix: { ch: 1, cc: 74 } });
    expect(learn.onValue).not.toHaveBeenCalled();
    expect(learn.onMapChange).toHaveBeenCalledTimes(2);
  });

  test('with no key waiting a control change drives bound keys; the last pressed control waits', () => {
    const { learn } = makeMidi({ native: true });
    learn.setMap({ drive: { ch: 0, cc: 1 } });
    learn.toggle();
    learn.handle([CC, 1, 127]);
    expect(learn.onValue).toHaveBeenCalledWith('drive', 1);
    learn.target('echo');
    learn.target('chip');
    expect(learn.onNote).toHaveBeenLastCalledWith('Move a controller for Chip');
    learn.handle([CC, 5, 0]);
    expect(learn.map.chip).toEqual({ ch: 0, cc: 5 });
    expect(learn.map.echo).toBeUndefined();
  });

  test('target does nothing outside learn mode', () => {
    const { learn } = makeMidi();
    learn.target('crunch');
    learn.handle([CC, 3, 64]);
    expect(learn.map).toEqual({});
  });

  // Nothing invites a learn that can never happen: the note says why instead.
  test.each([
    ['nothing from the native side, no Web MIDI', undefined, NO_MIDI_NOTE],
    ['the native side has no MIDI input on', false, NO_INPUT_NOTE],
  ])('%s: learn mode stays off and the note says why', (_, native, note) => {
    const { learn } = makeMidi({ native });
    learn.toggle();
    expect(learn.learning).toBe(false);
    expect(learn.onNote).toHaveBeenLastCalledWith(note);
    learn.target('crunch');
    expect(learn.waiting).toBeNull();
  });

  test('MIDI from the native side: learning, then learning ends when the input goes', () => {
    const { learn } = makeMidi({ native: true });
    learn.toggle();
    expect(learn.learning).toBe(true);
    expect(learn.onNote).toHaveBeenLastCalledWith(LEARN_NOTE);
    learn.target('echo');
    learn.setNativeInput(true);
    expect(learn.waiting).toBe('echo');
    learn.setNativeInput(false);
    expect([learn.learning, learn.waiting]).toEqual([false, null]);
    expect(learn.onNote).toHaveBeenLastCalledWith(NO_INPUT_NOTE);
  });

  test('native messages are handled as bytes; anything else is passed over', () => {
    const { learn } = makeMidi({ native: true });
    learn.setMap({ crunch: { ch: 0, cc: 20 } });
    learn.handleNative([[0xb0, 20, 127], [0xb0, 20, 'x'], [0xb0, 20, 300], 'junk', [0xc0, 4]]);
    learn.handleNative(null);
    expect(learn.onValue.mock.calls).toEqual([['crunch', 1]]);
    expect(learn.onProgram.mock.calls).toEqual([[4]]);
  });

  test('with Web MIDI access is requested once without sysex and inputs are routed', async () => {
    const { learn, navigator, midi } = makeMidi({ supported: true });
    learn.toggle();
    expect(learn.onNote).toHaveBeenCalledWith(LEARN_NOTE);
    await vi.waitFor(() => expect(learn.access).not.toBeNull(), SLOW);
    learn.toggle();
    learn.toggle();
    expect(navigator.requestMIDIAccess).toHaveBeenCalledTimes(1);
    expect(navigator.requestMIDIAccess).toHaveBeenCalledWith({ sysex: false });
    midi.input.onmidimessage({ data: new Uint8Array([0xc0, 7]) });
    expect(learn.onProgram).toHaveBeenCalledWith(7);
  });
});

describe('messages', () => {
  test.each([
    ['short message ignored', [0xc0], null],
    ['program change with two bytes', [0xc3, 5], ['program', 5]],
    ['note on ignored', [0x90, 60, 100], null],
    ['bound controller', [CC, 20, 64], ['value', 'crunch', 64 / 127]],
    ['bound controller, two bytes', [CC, 20], ['value', 'crunch', 0]],
    ['other channel', [CC | 2, 20, 64], null],
  ])('%s', (_, bytes, expected) => {
    const { learn } = makeMidi();
    learn.setMap({ crunch: { ch: 0, cc: 20 } });
    learn.handle(new Uint8Array(bytes));
    const calls = [...learn.onProgram.mock.calls.map((c) => ['program', ...c]), ...learn.onValue.mock.calls.map((c) => ['value', ...c])];
    expect(calls).toEqual(expected ? [expected] : []);
  });
});

describe('stored map', () => {
  test('loads a clean map and drops what it may not hold', () => {
    const storage = memoryStorage({
      [MIDI_STORAGE_KEY]: JSON.stringify({
        crunch: { ch: 0, cc: 74 },
        bogus: { ch: 0, cc: 1 },
        mix: { ch: 1.5, cc: 2 },
        drive: { ch: 16, cc: 3 },
        echo: { ch: 0, cc: 128 },
        chip: { ch: 0, cc: 74 },
        toString: { ch: 0, cc: 9 },
        _byp: { ch: 15, cc: 127 },
      }),
    });
    const { learn } = makeMidi({ storage });
    expect(learn.map).toEqual({ crunch: { ch: 0, cc: 74 }, _byp: { ch: 15, cc: 127 } });
  });

  test.each([
    ['broken JSON', '{nope'],
    ['an array', '[1]'],
    ['null', 'null'],
  ])('%s leaves the map empty', (_, text) => {
    const { learn } = makeMidi({ storage: memoryStorage({ [MIDI_STORAGE_KEY]: text }) });
    expect(learn.map).toEqual({});
  });

  test('a storage failure is ignored and the map still works', () => {
    const storage = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('full');
      },
    };
    const { learn } = makeMidi({ storage });
    learn.setMap({ drive: { ch: 0, cc: 1 } });
    learn.handle([CC, 1, 127]);
    expect(learn.onValue).toHaveBeenCalledWith('drive', 1);
    expect(learn.onMapChange).toHaveBeenCalled();
  });

  test('cleanMidiMap copies entries rather than keeping outside objects', () => {
    const entry = { ch: 0, cc: 1, extra: 'x' };
    expect(cleanMidiMap({ drive: entry }).drive).toEqual({ ch: 0, cc: 1 });
  });
});
