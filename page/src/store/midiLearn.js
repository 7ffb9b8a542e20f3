// MIDI learn: binds parameter keys to control changes and loads factory
// presets on program changes. The messages come from the native side (the
// host's MIDI, or the standalone program's inputs) or from the web view's own
// MIDI access where it has one.
import { PARAMS, isParamKey } from '../model/params.js';
import { isPlainObject } from '../model/records.js';

export const MIDI_STORAGE_KEY = 'quillmere.midi.v1';

export const LEARN_NOTE = 'MIDI learn: click a control, move a controller · Esc stops';
// Where no MIDI can arrive, learning is not offered; these say why, and fit
// the status line.
export const NO_MIDI_NOTE = "No MIDI reaches this window · use your host's MIDI learn";
export const NO_INPUT_NOTE = 'No MIDI input is on · choose one in Audio/MIDI Settings';

const inRange = (x, hi) => Number.isInteger(x) && x >= 0 && x <= hi;

// Parameter keys only, channels 0..15, controllers 0..127, one key per pair.
export function cleanMidiMap(raw) {
  const map = {};
  if (!isPlainObject(raw)) return map;
  const taken = new Set();
  for (const key of Object.keys(raw)) {
    const entry = raw[key];
    if (!isParamKey(key) || !isPlainObject(entry)) continue;
    const { ch, cc } = entry;
    if (!inRange(ch, 15) || !inRange(cc, 127)) continue;
    const pair = ch * 128 + cc;
    if (taken.has(pair)) continue;
    taken.add(pair);
    map[key] = { ch, cc };
  }
  return map;
}

function defaultStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export class MidiLearn {
  constructor({ storage = defaultStorage(), navigator = globalThis.navigator } = {}) {
    this.storage = storage;
    this.navigator = navigator;
    this.map = {};
    this.learning = false;
    this.waiting = null;
    this.supported = typeof navigator?.requestMIDIAccess === 'function';
    // Whether the native side can pass MIDI on: unknown (null) until it says.
    this.nativeInput = null;
    this.access = null;
    this.requesting = null;
    this.onValue = () => {};
    this.onProgram = () => {};
    this.onNote = () => {};
    this.onMapChange = () => {};
    try {
      const text = this.storage?.getItem(MIDI_STORAGE_KEY);
      if (text) this.map = cleanMidiMap(JSON.parse(text));
    } catch {
      this.map = {};
    }
  }

  async start() {
    if (!this.supported || this.access || this.requesting) return;
    this.requesting = this.navigator.requestMIDIAccess({ sysex: false });
    try {
      const access = await this.requesting;
      this.access = access;
      const route = () => {
        for (const input of access.inputs.values()) {
          input.onmidimessage = (event) => this.handle(event.data);
        }
      };
      route();
      access.onstatechange = route;
    } catch {
      // Refused: learn mode still works, no messages arrive.
    } finally {
      this.requesting = null;
    }
  }

  // Whether a controller can reach the page at all.
  get canLearn() {
    return this.nativeInput === true || this.supported;
  }

  // "learn", "noInput" (the native side has no MIDI input on) or "none".
  availability() {
    if (this.canLearn) return 'learn';
    return this.nativeInput === false ? 'noInput' : 'none';
  }

  toggle() {
    if (!this.learning && !this.canLearn) {
      this.onNote(this.availability() === 'noInput' ? NO_INPUT_NOTE : NO_MIDI_NOTE);
      return;
    }
    this.learning = !this.learning;
    this.waiting = null;
    if (!this.learning) return;
    this.start();
    this.onNote(LEARN_NOTE);
  }

  // What the native side says of its MIDI input. Learning ends, saying why,
  // when no controller can reach the page any more.
  setNativeInput(open) {
    const value = Boolean(open);
    if (value === this.nativeInput) return;
    this.nativeInput = value;
    if (this.learning && !this.canLearn) {
      this.learning = false;
      this.waiting = null;
      this.onNote(NO_INPUT_NOTE);
    }
  }

  // Messages passed on by the native side: each an array of its bytes.
  handleNative(messages) {
    if (!Array.isArray(messages)) return;
    for (const bytes of messages) {
      if (Array.isArray(bytes) && bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) this.handle(bytes);
    }
  }

  target(key) {
    if (!this.learning || !isParamKey(key)) return;
    this.waiting = key;
    this.onNote('Move a controller for ' + PARAMS[key].label);
  }

  setMap(map) {
    this.map = cleanMidiMap(map);
    this.save();
  }

  handle(bytes) {
    if (!bytes || bytes.length < 2) return;
    const status = bytes[0] & 0xf0;
    const channel = bytes[0] & 0x0f;
    const d1 = bytes[1] & 0x7f;
    const d2 = bytes.length > 2 ? bytes[2] & 0x7f : 0;
    if (status === 0xc0) {
      this.onProgram(d1);
      return;
    }
    if (status !== 0xb0) return;
    if (this.learning && this.waiting) {
      const key = this.waiting;
      this.waiting = null;
      for (const k of Object.keys(this.map)) {
        if (this.map[k].ch === channel && this.map[k].cc === d1) delete this.map[k];
      }
      this.map[key] = { ch: channel, cc: d1 };
      this.save();
      this.onNote(PARAMS[key].label + ' ← CC ' + d1 + ' · ch ' + (channel + 1));
      return;
    }
    for (const key of Object.keys(this.map)) {
      const entry = this.map[key];
      if (entry.ch === channel && entry.cc === d1) this.onValue(key, d2 / 127);
    }
  }

  save() {
    try {
      this.storage?.setItem(MIDI_STORAGE_KEY, JSON.stringify(this.map));
    } catch {
      // Storage full or unavailable: the map still works for this page load.
    }
    this.onMapChange();
  }
}
