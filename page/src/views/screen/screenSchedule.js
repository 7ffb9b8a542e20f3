// When the screen needs drawing. While something moves (the audio plays, a
// hit, glitch or dropout is fading, an effect is on) every frame may differ.
// Otherwise the scene changes only when the scroll reaches the next whole
// scene pixel, PRESS PLAY blinks or, on DISC 32, a peak shimmers; then a
// key of what the scene shows tells a changed picture from a repeated one.
import { DISC_SHIMMER_PHASES, nextShimmerChange, shimmerAt } from './backgrounds.js';

export const IDLE_SCROLL_PER_U = 0.25 * 16;
export const BLINK_RATE = 1.6;
// Below these the effects draw nothing.
export const GLOW_MIN = 0.01;
export const SNOW_MIN = 0.01;
export const GHOST_MIN = 0.02;
export const TEAR_MIN = 0.02;
export const BLACK_MIN = 0.02;
export const TWINKLE_LIT = 0.08;

export const glowOf = (state, input) => Math.min(0.35, 0.5 * input.drive) + state.flash;
export const snowOf = (input) => Math.min(0.5, 4 * input.noise);
export const ghostOf = (input) => Math.min(0.6, 5 * input.echo);
export const pressPlayShown = (time) => Math.floor(BLINK_RATE * time) % 2 === 0;

export function screenMoving(state, input, u) {
  return (
    input.playing ||
    state.jumpY < 0 ||
    state.jumpV !== 0 ||
    state.notes.length > 0 ||
    glowOf(state, input) > GLOW_MIN ||
    snowOf(input) > SNOW_MIN ||
    ghostOf(input) > GHOST_MIN ||
    state.tear > TEAR_MIN ||
    state.black > BLACK_MIN ||
    state.stars.some((star) => star.twinkle > TWINKLE_LIT) ||
    // A drum stands 5 u x bump pixels high; a hundredth of a pixel can still tip its rounding.
    state.bumps.some((bump) => 5 * u * bump > 0.01)
  );
}

// Seconds until the still scene changes by itself.
export function nextStillChange(state, u, consoleIndex) {
  const scroll = (Math.floor(state.scroll) + 1 - state.scroll) / (IDLE_SCROLL_PER_U * u);
  const blink = (Math.floor(BLINK_RATE * state.time) + 1) / BLINK_RATE - state.time;
  const shimmer = consoleIndex === 3 ? nextShimmerChange(state.time) : Infinity;
  return Math.min(scroll, blink, shimmer);
}

// Everything the still scene shows that can change: the same key, the same
// picture.
export function stillSceneKey(state, input, consoleIndex, look) {
  return [
    consoleIndex,
    Math.floor(state.scroll),
    input.playing || pressPlayShown(state.time),
    consoleIndex === 3 ? DISC_SHIMMER_PHASES.map((phase) => shimmerAt(state.time, phase)).join(' ') : '',
    Math.floor(state.score),
    Math.round(input.bpm),
    Math.round(8 * Math.min(1, input.out)),
    look.k,
    look.levels,
  ].join('|');
}
