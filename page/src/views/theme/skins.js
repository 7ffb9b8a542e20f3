// The two skins: stored choice, and applying one to the instrument's root.
import { SKIN_KEYS, readThemeColours } from './constants.js';

export const SKIN_STORAGE_KEY = 'quillmere.skin';

export function storedSkin(storage = globalThis.localStorage) {
  try {
    const value = storage?.getItem(SKIN_STORAGE_KEY);
    return SKIN_KEYS.includes(value) ? value : 'console';
  } catch {
    return 'console';
  }
}

// Sets the skin on the root, re-reads the canvas colours, publishes the
// frame colours on the document element and remembers the choice.
export function applySkin(root, skin, storage = globalThis.localStorage) {
  const key = SKIN_KEYS.includes(skin) ? skin : 'console';
  if (key === 'console') root.removeAttribute('data-skin');
  else root.setAttribute('data-skin', key);
  readThemeColours(root);
  const style = root.ownerDocument.defaultView.getComputedStyle(root);
  const docStyle = root.ownerDocument.documentElement.style;
  docStyle.setProperty('--quillmere-shell', style.getPropertyValue('--shell').trim());
  docStyle.setProperty('--quillmere-strip', style.getPropertyValue('--mut').trim());
  docStyle.setProperty('--quillmere-strip-line', style.getPropertyValue('--line').trim());
  docStyle.setProperty('--quillmere-strip-warn', style.getPropertyValue('--strip-warn').trim());
  try {
    storage?.setItem(SKIN_STORAGE_KEY, key);
  } catch {
    // Storage refused: the skin still applies for this page.
  }
  return key;
}
