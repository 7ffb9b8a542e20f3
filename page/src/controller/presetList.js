// The user preset list the native side sends with "quillmerePresets", and the
// page's copy of it: replaced by each list, changed by the answer
// ("vxPresetResult") to each save and delete, and asked which file a preset
// was listed from.
import { isPlainObject, userRecord } from '../model/records.js';

const itemsOf = (payload) => (isPlainObject(payload) && Array.isArray(payload.list) ? payload.list : []);

// One item {name, json} as a user preset record, or null when it is not usable.
function recordOf(item) {
  if (!isPlainObject(item)) return null;
  let parsed;
  try {
    parsed = typeof item.json === 'string' && item.json !== '' ? JSON.parse(item.json) : {};
  } catch {
    return null;
  }
  if (!isPlainObject(parsed)) return null;
  const rawName = typeof item.name === 'string' && item.name !== '' ? item.name : parsed.name;
  const name = typeof rawName === 'string' ? rawName.trim() : '';
  return userRecord(name, parsed.p);
}

// How many presets the native side left out of a list to keep it within its limit.
export function unlistedCount(payload) {
  const n = isPlainObject(payload) ? payload.unlisted : 0;
  return Number.isInteger(n) && n > 0 ? n : 0;
}

// Items of a "quillmerePresets" list as user preset records; bad items are skipped.
export function presetListRecords(payload) {
  return itemsOf(payload).map(recordOf).filter(Boolean);
}

// Entries keep the file's own name, which the answers refer to; records are
// parsed once.
const entryOf = (item) => ({ name: isPlainObject(item) ? item.name : undefined, record: recordOf(item) });

export function createPresetList() {
  let entries = [];
  const records = () => entries.flatMap((e) => (e.record ? [e.record] : []));
  return {
    // The name the native side listed a preset's file under, which a delete
    // sends back; the record's own name may differ (it is trimmed).
    fileNameOf(name) {
      return entries.find((e) => e.record?.n === name)?.name ?? name;
    },
    // The whole list: replaces the copy; returns its records.
    replace(payload) {
      entries = itemsOf(payload).map(entryOf);
      return records();
    },
    // An answer {removed: [names], item?}: each removed name drops one entry
    // of that name, then the written item replaces the entry of its name or
    // joins the list. Returns the records.
    apply(answer) {
      if (!isPlainObject(answer)) return records();
      for (const name of Array.isArray(answer.removed) ? answer.removed : []) {
        const i = entries.findIndex((e) => e.name === name);
        if (i >= 0) entries.splice(i, 1);
      }
      if (isPlainObject(answer.item)) {
        const entry = entryOf(answer.item);
        const i = entries.findIndex((e) => e.name === entry.name);
        if (i >= 0) entries[i] = entry;
        else entries.push(entry);
      }
      return records();
    },
  };
}
