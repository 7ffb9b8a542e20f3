// Reading values and preset records that come from outside the script
// (files, sessions, local storage): own keys only, finite numbers, option
// indexes rounded and clamped.
import { PARAM_KEYS, PRESET_PARAM_KEYS, clampParam } from './params.js';
import { USER_FOLDER } from './folders.js';

export function isPlainObject(x) {
  return typeof x === 'object' && x !== null && !Array.isArray(x);
}

// The usable values of `raw` for `keys`, in key order; everything else is dropped.
export function cleanValues(raw, keys = PARAM_KEYS) {
  const out = {};
  if (!isPlainObject(raw)) return out;
  for (const key of keys) {
    if (!Object.hasOwn(raw, key)) continue;
    const value = clampParam(key, raw[key]);
    if (value !== null) out[key] = value;
  }
  return out;
}

// A user preset record {c: "User", n, p}, or null when the name is empty or
// "p" is not an object.
export function userRecord(name, p) {
  if (typeof name !== 'string' || name === '' || !isPlainObject(p)) return null;
  return { c: USER_FOLDER, n: name, p: cleanValues(p, PRESET_PARAM_KEYS) };
}

// The text of one user preset file: {"v":1,"name","p"} with the 32 preset
// keys in table order. JSON numbers are the shortest text that reads back as
// the same double.
export function userPresetText(name, values) {
  const p = {};
  for (const key of PRESET_PARAM_KEYS) p[key] = values[key];
  return JSON.stringify({ v: 1, name, p });
}
