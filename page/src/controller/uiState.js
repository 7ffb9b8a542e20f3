// The page state the native side keeps with the host session.
import { PARAM_KEYS } from '../model/params.js';

// JSON without white space, keys in this order; the native side stores the
// text verbatim.
export function uiStateText(store, midi, undo) {
  const p = {};
  for (const key of PARAM_KEYS) p[key] = store.P[key];
  return JSON.stringify({
    v: 1,
    p,
    preset: store.presetIndex,
    presetName: store.presetName,
    dirty: store.presetDirty,
    midi: midi.map,
    ab: undo.abState(),
  });
}
