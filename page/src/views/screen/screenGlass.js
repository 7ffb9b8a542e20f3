// The screen's glass, painted into the canvas over the picture instead of
// lying over it as a styled element: an element over a canvas is painted
// again with every change of the canvas below it. Layers from the bottom: a
// diagonal sheen, a vignette and dark scan lines (none on POCKET 4, whose
// vignette is lighter and wider).
const SHEEN = [
  [0, 'rgba(255,255,255,0.05)'],
  [0.38, 'rgba(255,255,255,0)'],
];

export function glassLook(pocket) {
  return pocket
    ? { vignetteFrom: 0.7, vignetteAlpha: 0.3, scanLines: false }
    : { vignetteFrom: 0.62, vignetteAlpha: 0.42, scanLines: true };
}

// Paints the glass onto a context of W x H device pixels for a box laid out
// `cssHeight` CSS pixels high (the scan lines are spaced in CSS pixels).
export function paintGlass(ctx, W, H, cssHeight, pocket) {
  const look = glassLook(pocket);
  ctx.clearRect(0, 0, W, H);

  // A 135-degree gradient line through the centre, as long as the box's
  // extent along it.
  const half = ((W + H) * Math.SQRT1_2) / 2;
  const sheen = ctx.createLinearGradient(
    W / 2 - half * Math.SQRT1_2,
    H / 2 - half * Math.SQRT1_2,
    W / 2 + half * Math.SQRT1_2,
    H / 2 + half * Math.SQRT1_2,
  );
  for (const [at, colour] of SHEEN) sheen.addColorStop(at, colour);
  ctx.fillStyle = sheen;
  ctx.fillRect(0, 0, W, H);

  // An ellipse of the box's proportions through its corners.
  const rx = (W / 2) * Math.SQRT2;
  const ry = (H / 2) * Math.SQRT2;
  ctx.save();
  ctx.translate(W / 2, H / 2);
  ctx.scale(1, ry / rx);
  const vignette = ctx.createRadialGradient(0, 0, 0, 0, 0, rx);
  vignette.addColorStop(0, 'rgba(0,0,0,0)');
  vignette.addColorStop(look.vignetteFrom, 'rgba(0,0,0,0)');
  vignette.addColorStop(1, `rgba(0,0,0,${look.vignetteAlpha})`);
  ctx.fillStyle = vignette;
  ctx.fillRect(-W / 2, -rx, W, 2 * rx);
  ctx.restore();

  // One dark CSS pixel in every three, taken where each device row's centre falls.
  if (look.scanLines) {
    const perRow = cssHeight / H;
    ctx.fillStyle = 'rgba(0,0,0,0.16)';
    for (let y = 0; y < H; y++) if (((y + 0.5) * perRow) % 3 >= 2) ctx.fillRect(0, y, W, 1);
  }
}
