// The value arithmetic of drags, wheel turns and key presses. The store
// clamps and rounds whatever comes out.
export const DRAG_RANGE_PX = 200;
export const FINE_DRAG_RANGE_PX = 900;
export const CHOICE_DRAG_PX = 28;
export const WHEEL_STEP = 0.0012;
export const FINE_WHEEL_STEP = 0.0003;
export const KEY_STEP = 0.05;
export const FINE_KEY_STEP = 0.01;

// d: pixels of movement, upwards (or rightwards) positive.
export function dragValue(start, d, choice, fine) {
  if (choice) return start + Math.sign(d) * Math.round(Math.abs(d) / CHOICE_DRAG_PX);
  return start + d / (fine ? FINE_DRAG_RANGE_PX : DRAG_RANGE_PX);
}

// The vertical wheel delta; with Shift, some systems turn the wheel into a
// horizontal one, so the horizontal delta stands in when the vertical is 0.
export function wheelDelta(deltaY, deltaX, shift) {
  const dy = Number.isFinite(deltaY) ? deltaY : 0;
  if (dy !== 0 || !shift) return dy;
  return Number.isFinite(deltaX) ? deltaX : 0;
}

// The value after one wheel event, or null when nothing should change.
export function wheelValue(value, delta, choice, fine) {
  if (delta === 0) return null;
  if (choice) return value + (delta < 0 ? 1 : -1);
  return value - delta * (fine ? FINE_WHEEL_STEP : WHEEL_STEP);
}

// The change of one arrow key, or 0 for other keys.
export function keyDelta(key, choice, fine) {
  const step = choice ? 1 : fine ? FINE_KEY_STEP : KEY_STEP;
  if (key === 'ArrowUp' || key === 'ArrowRight') return step;
  if (key === 'ArrowDown' || key === 'ArrowLeft') return -step;
  return 0;
}
