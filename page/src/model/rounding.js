// The page's two roundings.

// Display rounding: halves go up, so roundHalfUp(-0.5) is 0.
export function roundHalfUp(x) {
  return Math.floor(x + 0.5);
}

// The engine's rule for a step derived from a continuous value: first to six
// decimals, then halves away from zero. 0.7 and 0.7 sent as float both give
// step 11 of 15, so host, engine and page agree on the step.
export function roundStep(x) {
  if (!Number.isFinite(x)) return 0;
  const magnitude = Math.min(Math.abs(x), 1e9);
  const scaled = magnitude * 1e6;
  let micro = Math.floor(scaled);
  if (scaled - micro >= 0.5) micro += 1;
  const step = Math.floor((micro + 500000) / 1000000);
  return x < 0 && step !== 0 ? -step : step;
}

export function clamp(x, lo, hi) {
  return Math.min(hi, Math.max(lo, x));
}
