// The screen's 32-bit linear congruential generator: the same seed gives the
// same stars, hits, tearing and snow on every engine.
export const SCREEN_SEED = 9;

export function createRandom(seed = SCREEN_SEED) {
  let state = seed >>> 0;
  const next = () => {
    // Math.imul keeps the product's low 32 bits exact, which a plain
    // double multiplication of two 32-bit numbers would not.
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  next.state = () => state;
  return next;
}
