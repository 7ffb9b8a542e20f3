export { createCircuitPage, PICTURE_KEYS, CLIP_NOTES } from './circuitPage.js';
export { drawCrushPicture, drawChipPicture, drawNoisePicture, drawEchoPicture, drawDacPicture } from './pictures.js';
export { drawConverterScope } from './converterScope.js';
