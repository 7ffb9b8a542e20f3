// The page's single source of truth for the 34 values, the current preset
// and the user presets. Preset loads glide continuous values over 0.35 s.
import { PARAMS, PARAM_KEYS, PRESET_PARAM_KEYS, defaultParamValues, clampParam, isParamKey, formatValue } from '../model/params.js';
import { FACTORY_PRESETS, FACTORY_COUNT, STARTUP_PRESET_INDEX, USER_FOLDER } from '../model/presets.js';
import { isPlainObject, userRecord } from '../model/records.js';

export const GLIDE_SECONDS = 0.35;

const nameCollator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });

export class ParamStore {
  constructor() {
    this.P = defaultParamValues();
    this.presetIndex = STARTUP_PRESET_INDEX;
    this.presetName = FACTORY_PRESETS.presets[STARTUP_PRESET_INDEX]?.n ?? '';
    this.presetDirty = false;
    this.user = [];
    this.listeners = new Set();
    this.presetListeners = new Set();
    this.userListeners = new Set();
    this.bindings = new Map();
    this.tweens = [];
  }

  onChange(callback) {
    this.listeners.add(callback);
    return () => this.listeners.delete(callback);
  }

  onPreset(callback) {
    this.presetListeners.add(callback);
    return () => this.presetListeners.delete(callback);
  }

  onUser(callback) {
    this.userListeners.add(callback);
    return () => this.userListeners.delete(callback);
  }

  all() {
    return this.user.length ? [...FACTORY_PRESETS.presets, ...this.user] : FACTORY_PRESETS.presets;
  }

  current() {
    if (this.presetIndex >= 0) return FACTORY_PRESETS.presets[this.presetIndex] ?? FACTORY_PRESETS.presets[0];
    return this.user.find((r) => r.n === this.presetName) ?? { c: USER_FOLDER, n: this.presetName, p: {} };
  }

  position() {
    if (this.presetIndex >= 0) return this.presetIndex;
    const i = this.user.findIndex((r) => r.n === this.presetName);
    return i >= 0 ? FACTORY_COUNT + i : FACTORY_COUNT - 1;
  }

  setUser(list) {
    const kept = [];
    for (const entry of Array.isArray(list) ? list : []) {
      if (!isPlainObject(entry)) continue;
      const record = userRecord(entry.n, entry.p);
      if (record) kept.push(record);
    }
    kept.sort((a, b) => nameCollator.compare(a.n, b.n));
    this.user = kept;
    for (const cb of [...this.userListeners]) cb();
  }

  snapshot(name) {
    const p = {};
    for (const key of PRESET_PARAM_KEYS) p[key] = this.P[key];
    return { c: USER_FOLDER, n: name, p };
  }

  markSaved(name) {
    this.presetIndex = -1;
    this.presetName = name;
    this.presetDirty = false;
    this.notifyPreset(-1, this.current());
  }

  bind(key, callback) {
    if (!this.bindings.has(key)) this.bindings.set(key, new Set());
    this.bindings.get(key).add(callback);
    callback(this.P[key]);
    return () => this.bindings.get(key)?.delete(callback);
  }

  set(key, value, options = {}) {
    if (!isParamKey(key)) return;
    const clamped = clampParam(key, value);
    if (clamped === null) return;
    const quiet = Boolean(options.fromPreset || options.silent);
    // A change from anywhere but the glide itself takes the key out of a
    // running glide, which would otherwise overwrite it on the next frame.
    if (!options.fromPreset) this.stopGlide(key);
    this.P[key] = clamped;
    if (!quiet && key !== '_byp') this.presetDirty = true;
    for (const cb of [...(this.bindings.get(key) ?? [])]) cb(clamped);
    for (const cb of [...this.listeners]) cb(key, clamped, quiet);
  }

  fmt(key, value = this.P[key]) {
    return formatValue(key, value);
  }

  loadPreset(index) {
    if (!Number.isInteger(index)) return;
    const list = this.all();
    const n = list.length;
    const at = ((index % n) + n) % n;
    const record = list[at];
    const target = { ...defaultParamValues(), ...(isPlainObject(record.p) ? record.p : {}) };
    this.tweens = [];
    for (const key of PARAM_KEYS) {
      if (key === '_byp' || key === 'mix') continue;
      const row = PARAMS[key];
      const b = clampParam(key, target[key]);
      if (b === null) continue;
      if (row.options || row.instant) {
        this.set(key, b, { fromPreset: true });
      } else if (Math.abs(b - this.P[key]) > 1e-6) {
        this.tweens.push({ k: key, a: this.P[key], b, t: 0 });
      }
    }
    this.presetIndex = at < FACTORY_COUNT ? at : -1;
    this.presetName = record.n;
    this.presetDirty = false;
    this.notifyPreset(at, record);
  }

  step(seconds) {
    // Listeners may stop or replace glides while this runs; work on a copy.
    for (const tween of [...this.tweens].reverse()) {
      if (!this.tweens.includes(tween)) continue;
      tween.t += seconds / GLIDE_SECONDS;
      const e = tween.t >= 1 ? 1 : 1 - Math.pow(1 - tween.t, 3);
      this.set(tween.k, tween.a + (tween.b - tween.a) * e, { fromPreset: true });
      if (tween.t >= 1) this.tweens = this.tweens.filter((t) => t !== tween);
    }
  }

  stopGlide(key) {
    if (this.tweens.length) this.tweens = this.tweens.filter((t) => t.k !== key);
  }

  stopGlides() {
    this.tweens = [];
  }

  // Restores the preset state without notifying (undo, A/B, session restore).
  setPresetState(index, name, dirty) {
    this.presetIndex = index;
    this.presetName = name;
    this.presetDirty = dirty;
  }

  notifyPreset(index, record) {
    for (const cb of [...this.presetListeners]) cb(index, record);
  }
}
