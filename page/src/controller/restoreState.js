// A saved session back into the store, the preset state, MIDI learn and A/B.
// Values that are missing or not finite keep their current setting.
import { PARAM_KEYS } from '../model/params.js';
import { FACTORY_PRESETS, FACTORY_COUNT } from '../model/presets.js';
import { isPlainObject } from '../model/records.js';

const finite = (x) => typeof x === 'number' && Number.isFinite(x);

// The parsed session, or null when the text is not a JSON object.
export function parseSessionState(text) {
  let state = null;
  try {
    state = JSON.parse(text);
  } catch {
    state = null;
  }
  return isPlainObject(state) ? state : null;
}

export function applySessionState(state, { store, midi, undo }) {
  // A running glide would overwrite the restored values.
  store.stopGlides();
  const p = isPlainObject(state.p) ? state.p : {};
  for (const key of PARAM_KEYS) {
    if (Object.hasOwn(p, key) && finite(p[key])) store.set(key, p[key], { silent: true });
  }
  const preset = state.preset;
  if (Number.isInteger(preset) && preset >= 0 && preset < FACTORY_COUNT) {
    store.setPresetState(preset, FACTORY_PRESETS.presets[preset].n, store.presetDirty);
  } else if (preset === -1 && typeof state.presetName === 'string' && state.presetName !== '') {
    store.setPresetState(-1, state.presetName, store.presetDirty);
  }
  store.presetDirty = Boolean(state.dirty);
  if (state.midi !== undefined) midi.setMap(state.midi);
  undo.setAbState(state.ab);
}
