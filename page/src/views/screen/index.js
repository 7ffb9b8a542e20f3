export {
  PIXEL_FONT,
  VASK_SPRITE,
  VASK_JUMP_SPRITE,
  DRUM_SPRITE,
  NOTE_SPRITE,
  SCREEN_PALETTES,
  DAY_SKY_RAMP,
  DUSK_SKY_RAMP,
  BAYER_4X4,
  drawPixelText,
} from './pixelArt.js';
export { createScreenRenderer } from './screenRenderer.js';
