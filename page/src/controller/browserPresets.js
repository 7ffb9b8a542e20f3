// User presets in local storage, for a page that runs without the native side.
export const BROWSER_PRESETS_KEY = 'quillmere.userPresets.v1';

export function loadBrowserPresets(storage = globalThis.localStorage) {
  try {
    const list = JSON.parse(storage.getItem(BROWSER_PRESETS_KEY));
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// False when the storage is full or unavailable.
export function saveBrowserPresets(list, storage = globalThis.localStorage) {
  try {
    storage.setItem(BROWSER_PRESETS_KEY, JSON.stringify(list));
    return true;
  } catch {
    return false;
  }
}
