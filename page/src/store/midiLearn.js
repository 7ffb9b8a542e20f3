// MIDI learn: binds parameter keys to control changes from the web view's own
// MIDI access and loads factory presets on program changes.
import { PARAMS, isParamKey } from '../model/params.js';
import { isPlainObject } from '../model/records.js';

export const MIDI_STORAGE_KEY = 'quillmere.midi.v1';

const LEARN_NOTE = 'MIDI learn: click a control, then move a controller · Esc stops';
const NO_MIDI_NOTE = "This window has no direct MIDI · map controls with your DAW's MIDI learn — all 33 are automatable";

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

  toggle() {
    this.learning = !this.learning;
    this.waiting = null;
    if (!this.learning) return;
    this.start();
    this.onNote(this.supported ? LEARN_NOTE : NO_MIDI_NOTE);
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
