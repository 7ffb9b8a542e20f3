// The user preset list the native side sends with "quillmerePresets".
import { isPlainObject, userRecord } from '../model/records.js';

// Items of a "quillmerePresets" list as user preset records; bad items are skipped.
export function presetListRecords(payload) {
  const list = isPlainObject(payload) && Array.isArray(payload.list) ? payload.list : [];
  const records = [];
  for (const item of list) {
    if (!isPlainObject(item)) continue;
    let parsed;
    try {
      parsed = typeof item.json === 'string' && item.json !== '' ? JSON.parse(item.json) : {};
    } catch {
      continue;
    }
    if (!isPlainObject(parsed)) continue;
    const rawName = typeof item.name === 'string' && item.name !== '' ? item.name : parsed.name;
    const name = typeof rawName === 'string' ? rawName.trim() : '';
    const record = userRecord(name, parsed.p);
    if (record) records.push(record);
  }
  return records;
}
