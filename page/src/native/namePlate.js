// The screen's name plate (the console's name, its screen text and the
// lamp), which lies over the bottom of the picture: where the helper draws the
// picture, it draws the plate over it too, as the page reports it. Places are
// in the screen canvas's pixels.
//
// plate: { texts: [{ text, x, baseline, size, weight, pitch, colour }],
//   lamp: { x, y, size, colour, glow } | null }
const FAMILY = '"IBM Plex Mono",ui-monospace,monospace';

export function drawNamePlate(ctx, plate) {
  if (!plate) return;
  ctx.save();
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  for (const t of plate.texts ?? []) {
    ctx.font = `${t.weight} ${t.size}px ${FAMILY}`;
    ctx.fillStyle = t.colour;
    // Letter by letter, each where the page set it (the letters of the
    // monospaced, letter-spaced plate stand a pitch apart).
    [...String(t.text)].forEach((letter, i) => ctx.fillText(letter, t.x + i * t.pitch, t.baseline));
  }
  const lamp = plate.lamp;
  if (lamp) {
    const r = lamp.size / 2;
    const cx = lamp.x + r;
    const cy = lamp.y + r;
    if (lamp.glow > 0) {
      const glow = ctx.createRadialGradient(cx, cy, r * 0.5, cx, cy, r + lamp.glow);
      glow.addColorStop(0, lamp.colour);
      glow.addColorStop(1, 'rgba(0,0,0,0)');
      ctx.fillStyle = glow;
      ctx.beginPath();
      ctx.arc(cx, cy, r + lamp.glow, 0, 2 * Math.PI);
      ctx.fill();
    }
    ctx.fillStyle = lamp.colour;
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, 2 * Math.PI);
    ctx.fill();
  }
  ctx.restore();
}
