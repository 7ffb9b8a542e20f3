// Undo steps over the store, grouped 600 ms after the last change, and the
// A/B compare of two whole control states.
import { HOST_PARAM_KEYS } from '../model/params.js';
import { FACTORY_PRESETS, FACTORY_COUNT } from '../model/presets.js';
import { cleanValues, isPlainObject } from '../model/records.js';

export const COMMIT_DELAY_MS = 600;
export const MAX_UNDO_STEPS = 100;

export function snapshotsEqual(a, b) {
  for (const key of HOST_PARAM_KEYS) {
    if (Math.abs((a.p[key] ?? 0) - (b.p[key] ?? 0)) > 1e-6) return false;
  }
  if (a.preset !== b.preset) return false;
  return a.preset !== -1 || a.name === b.name;
}

// A snapshot read from a saved session: host keys only, a factory index only
// when it is a whole number 0..299.
export function cleanSnapshot(raw) {
  if (!isPlainObject(raw) || !isPlainObject(raw.p)) return null;
  const preset = Number.isInteger(raw.preset) && raw.preset >= 0 && raw.preset < FACTORY_COUNT ? raw.preset : -1;
  return {
    p: cleanValues(raw.p, HOST_PARAM_KEYS),
    preset,
    name: typeof raw.name === 'string' ? raw.name : '',
    dirty: raw.dirty === true,
  };
}

export class UndoHistory {
  constructor(store) {
    this.store = store;
    this.undoStack = [];
    this.redoStack = [];
    this.timer = 0;
    this.applying = false;
    this.slot = 'A';
    this.other = null;
    this.onApply = () => {};
    this.base = this.snap();
  }

  snap() {
    const p = {};
    for (const key of HOST_PARAM_KEYS) p[key] = this.store.P[key];
    return { p, preset: this.store.presetIndex, name: this.store.presetName, dirty: this.store.presetDirty };
  }

  note() {
    if (this.applying) return;
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.commit(), COMMIT_DELAY_MS);
  }

  commit() {
    clearTimeout(this.timer);
    this.timer = 0;
    const now = this.snap();
    if (snapshotsEqual(now, this.base)) return;
    this.pushUndo(this.base);
    this.base = now;
    this.redoStack = [];
  }

  flushPending() {
    if (this.timer) this.commit();
  }

  rebase() {
    if (!this.timer) this.base = this.snap();
  }

  canUndo() {
    return this.undoStack.length > 0 || (Boolean(this.timer) && !snapshotsEqual(this.snap(), this.base));
  }

  canRedo() {
    return this.redoStack.length > 0;
  }

  undo() {
    this.flushPending();
    const entry = this.undoStack.pop();
    if (!entry) return;
    this.redoStack.push(this.base);
    this.apply(entry);
  }

  redo() {
    const entry = this.redoStack.pop();
    if (!entry) return;
    this.pushUndo(this.base);
    this.apply(entry);
  }

  apply(snapshot) {
    this.applying = true;
    // A running preset glide would overwrite the applied values.
    this.store.stopGlides();
    for (const key of HOST_PARAM_KEYS) {
      const value = snapshot.p[key];
      if (typeof value === 'number') this.store.set(key, value);
    }
    const index = snapshot.preset;
    const name =
      index >= 0
        ? (FACTORY_PRESETS.presets[index]?.n ?? this.store.presetName)
        : (typeof snapshot.name === 'string' && snapshot.name) || this.store.presetName;
    this.store.setPresetState(index, name, Boolean(snapshot.dirty));
    this.applying = false;
    this.base = this.snap();
    this.onApply();
  }

  toggleAB() {
    this.flushPending();
    const cur = this.snap();
    const prev = this.other;
    this.other = cur;
    this.slot = this.slot === 'A' ? 'B' : 'A';
    if (prev && !snapshotsEqual(prev, cur)) {
      this.pushUndo(this.base);
      this.redoStack = [];
      this.apply(prev);
    }
    this.onApply();
  }

  abState() {
    return { slot: this.slot, other: this.other };
  }

  setAbState(state) {
    if (!isPlainObject(state)) return;
    this.slot = state.slot === 'B' ? 'B' : 'A';
    this.other = cleanSnapshot(state.other);
  }

  pushUndo(snapshot) {
    this.undoStack.push(snapshot);
    if (this.undoStack.length > MAX_UNDO_STEPS) this.undoStack.shift();
  }
}
