// What the preset browser shows, as plain values: which presets a search or
// folder lists, their tags, the blurb, and the save form's check.
import { CONSOLES } from '../../model/params.js';
import { FACTORY_FOLDERS, USER_FOLDER, cleanPresetName } from '../../model/presets.js';

export const USER_BLURB = "Presets you've saved. They're files on this computer, shared by every DAW.";
export const USER_EMPTY_BLURB = 'Nothing saved yet. Shape a sound, then Save preset… to keep it here for every DAW on this computer.';

// The presets of `all` that match the search text q, or those of the folder
// when there is none; each with its index in `all`.
export function listedPresets(all, folder, q) {
  const query = String(q ?? '')
    .trim()
    .toLowerCase();
  const out = [];
  all.forEach((record, index) => {
    const hit = query ? record.n.toLowerCase().includes(query) || record.c.toLowerCase().includes(query) : record.c === folder;
    if (hit) out.push({ record, index });
  });
  return out;
}

// "clean" for a preset with its crusher off, else its console's name.
export function consoleTag(record) {
  const p = record.p ?? {};
  if (p.crushOn === 0) return 'clean';
  const i = Number.isFinite(p.console) ? Math.round(p.console) : 1;
  return CONSOLES[Math.max(0, Math.min(CONSOLES.length - 1, i))].name;
}

export function searchBlurb(count, typed) {
  return `${count} ${count === 1 ? 'match' : 'matches'} for “${String(typed).trim()}”`;
}

export function folderBlurb(folder, userCount) {
  if (folder === USER_FOLDER) return userCount ? USER_BLURB : USER_EMPTY_BLURB;
  return FACTORY_FOLDERS.find((f) => f.name === folder)?.blurb ?? '';
}

// The save form's state for the typed text: the cleaned name, the user preset
// it would replace, and what the button and message say.
export function saveCheck(text, user, factory, armed) {
  const name = cleanPresetName(text);
  const lower = name.toLowerCase();
  const existing = name ? (user.find((r) => r.n.toLowerCase() === lower) ?? null) : null;
  const taken = existing !== null;
  const replacing = taken && armed === lower;
  let message = '';
  if (replacing) message = 'Replace the saved one?';
  else if (taken) message = 'That name is taken';
  else if (name && factory.some((r) => r.n.toLowerCase() === lower)) message = 'Same name as a factory preset';
  return {
    name,
    existing,
    taken,
    replacing,
    disabled: name === '',
    button: replacing ? 'Replace' : 'Save',
    message,
  };
}
