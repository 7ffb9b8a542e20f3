// Window sizes the resize grip asks for.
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
