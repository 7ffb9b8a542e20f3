// Saving and deleting user presets: through the native side when there is
// one, else in the browser's storage, replacing a preset of the same name.
// Each action takes a callback that learns whether it was done: from the
// native side's answer, or at once from the storage. A delete names the file
// the native side listed (fileNameOf), whatever the preset's shown name.
import { isPlainObject, userPresetText } from '../model/records.js';
import { MSG } from '../protocol.js';
import { loadBrowserPresets, saveBrowserPresets } from './browserPresets.js';

export function presetActions({ store, storage, send, native, fileNameOf = (name) => name }) {
  if (native) {
    // Sent and not yet answered, oldest first.
    const waiting = [];
    const ask = (message, done) => {
      waiting.push({ type: message.type, name: message.name, done });
      send(message);
    };
    return {
      savePreset(name, done) {
        ask({ type: MSG.presetSave, name, json: userPresetText(name, store.snapshot(name).p) }, done);
      },
      deletePreset(name, done) {
        ask({ type: MSG.presetDelete, name: fileNameOf(name) }, done);
      },
      // An answer {action, name, ok} settles the oldest request it matches.
      answer(result) {
        if (!isPlainObject(result)) return;
        const i = waiting.findIndex((w) => w.type === result.action && w.name === result.name);
        if (i < 0) return;
        const [request] = waiting.splice(i, 1);
        request.done?.(result.ok === true);
      },
    };
  }
  // Lists only what was stored, then tells the caller.
  const keep = (list, done) => {
    const stored = saveBrowserPresets(list, storage);
    if (stored) store.setUser(list);
    done?.(stored);
  };
  return {
    savePreset(name, done) {
      const lower = String(name).toLowerCase();
      const list = loadBrowserPresets(storage).filter((r) => !(isPlainObject(r) && String(r.n).toLowerCase() === lower));
      list.push(store.snapshot(name));
      keep(list, done);
    },
    deletePreset(name, done) {
      keep(
        loadBrowserPresets(storage).filter((r) => !(isPlainObject(r) && r.n === name)),
        done,
      );
    },
    answer() {},
  };
}
