// Window sizes the resize grip and the More menu ask for.
export const DESIGN_ASPECT = 760 / 1200;
export const STRIP_HEIGHT = 28;
// The editor's own limits: a width outside them would give a height that
// no longer matches the width the native side keeps.
export const MIN_WIDTH = 900;
export const MAX_WIDTH = 2400;

// The size for a drag of dx screen pixels from a window startWidth wide:
// the width is clamped first, and the height follows the design's aspect
// plus the bottom strip.
export function gripSize(startWidth, dx) {
  const raw = Math.round(startWidth + dx);
  const width = Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, Number.isFinite(raw) ? raw : MIN_WIDTH));
  return { width, height: Math.round(width * DESIGN_ASPECT + STRIP_HEIGHT) };
}

// The More menu's window sizes, smallest first; their heights follow the
// same rule as the grip's.
export const WINDOW_SIZES = [
  ['s', 900],
  ['m', 1200],
  ['l', 1600],
];

export function windowSizeOf(key) {
  const width = (WINDOW_SIZES.find(([k]) => k === key) ?? WINDOW_SIZES[2])[1];
  return { width, height: Math.round(width * DESIGN_ASPECT + STRIP_HEIGHT) };
}

// Whether a window size fits the room the screen has (any size does while
// the room is unknown).
export function windowFits(key, room) {
  if (!room) return true;
  const size = windowSizeOf(key);
  return size.width <= room.width && size.height <= room.height;
}

// The largest window size that fits the room, S when none does.
export function largestWindowWithin(room) {
  const fitting = WINDOW_SIZES.filter(([key]) => windowFits(key, room));
  return fitting.length ? fitting.at(-1)[0] : 's';
}

// The size a choice gets: itself when it fits, else the largest that fits.
export function windowForChoice(key, room) {
  return windowFits(key, room) ? key : largestWindowWithin(room);
}
