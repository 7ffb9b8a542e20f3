export { UI_CONSTANTS, SKIN_KEYS, CANVAS_COLOURS, readThemeColours, FOLDER_COLOURS, folderColour, rgbaFromHex } from './constants.js';
export { makeIcon, ICONS, BRAND_MARK } from './icons.js';
export { makeCanvas, canvasScale } from './canvas.js';
export { SKIN_STORAGE_KEY, storedSkin, applySkin } from './skins.js';
