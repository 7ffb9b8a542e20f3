// Saving and deleting user presets: through the native side when there is
// one, else in the browser's storage, replacing a preset of the same name.
import { isPlainObject, userPresetText } from '../model/records.js';
import { MSG } from '../protocol.js';
import { loadBrowserPresets, saveBrowserPresets } from './browserPresets.js';

export function presetActions({ store, storage, send, native }) {
  if (native) {
    return {
      savePreset(name) {
        send({ type: MSG.presetSave, name, json: userPresetText(name, store.snapshot(name).p) });
      },
      deletePreset(name) {
        send({ type: MSG.presetDelete, name });
      },
    };
  }
  const keep = (list) => {
    saveBrowserPresets(list, storage);
    store.setUser(list);
  };
  return {
    savePreset(name) {
      const lower = String(name).toLowerCase();
      const list = loadBrowserPresets(storage).filter((r) => !(isPlainObject(r) && String(r.n).toLowerCase() === lower));
      list.push(store.snapshot(name));
      keep(list);
    },
    deletePreset(name) {
      keep(loadBrowserPresets(storage).filter((r) => !(isPlainObject(r) && r.n === name)));
    },
  };
}
