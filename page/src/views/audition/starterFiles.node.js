// Build time only (read by vite.config.js): the file names of the synthesised
// starter loops, taken from the manifest that the loop generator writes beside
// them. Without a manifest (tests, a plain page build) the names carry no hash.
import { readFileSync } from 'node:fs';

export function starterFileNames(manifestPath) {
  if (!manifestPath) return {};
  const list = JSON.parse(readFileSync(manifestPath, 'utf8'));
  if (!Array.isArray(list)) throw new Error(`${manifestPath}: not a list of loops`);
  const names = {};
  for (const entry of list) {
    if (typeof entry?.title !== 'string' || typeof entry.file !== 'string' || !/^[A-Za-z0-9_.-]+\.wav$/.test(entry.file)) {
      throw new Error(`${manifestPath}: a loop without a usable title or file name`);
    }
    names[entry.title] = entry.file;
  }
  return names;
}
