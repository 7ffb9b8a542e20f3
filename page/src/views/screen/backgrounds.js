// The landscape behind the scene, one per console. Each layer repeats over its
// period and scrolls at its own fraction of the scene's scroll.
import { BAYER_4X4, DAY_SKY_RAMP, DUSK_SKY_RAMP } from './pixelArt.js';
import { wrap } from './scenePainter.js';

// Left edge of repeat n of a layer that places one item every `spacing`
// pixels. A layer moves as one, by whole pixels: its share of the scroll is
// rounded before it places anything, so its items never step one at a time.
const layerX = (n, spacing, parallax, scroll, period, offset) => wrap(spacing * n - Math.round(parallax * scroll), period) + offset;

function pocketBackground(paint, { q, F, scroll, palette }) {
  paint.rect(0, 0, q, F, palette.sky);
  for (let n = -1; n <= 4; n++) {
    const x = layerX(n, 70, 0.35, scroll, 280, -50);
    for (let i = 0; i < 9; i++) {
      const h = (9 - 2 * Math.abs(i - 4)) * 2;
      paint.rect(x + 3 * i, F - h, 3, h, palette.far);
    }
  }
}

// The crescent: the points of a disc of radius 7 outside one of radius 6
// moved by (4, -2), as a 15 x 15 sprite centred on its middle cell.
export const MOON_SPRITE = Object.freeze(
  Array.from({ length: 15 }, (_, row) => {
    let line = '';
    for (let col = 0; col < 15; col++) {
      const dx = col - 7;
      const dy = row - 7;
      const inDisc = dx * dx + dy * dy <= 49;
      const bitten = (dx - 4) * (dx - 4) + (dy + 2) * (dy + 2) <= 36;
      line += inDisc && !bitten ? 'M' : '.';
    }
    return line;
  }),
);

function homeBackground(paint, { q, F, scroll, palette }) {
  paint.rect(0, 0, q, F, palette.sky);
  paint.sprite(MOON_SPRITE, q - 40 - 7, 30 - 7, 1, palette);
  for (let n = 0; n < 6; n++) {
    const x = layerX(n, 64, 0.25, scroll, 384, -64);
    for (let i = 0; i < 16; i++) {
      const top = F - 20 - Math.round(6 * Math.sin(0.45 * i + n) + 6);
      paint.rect(x + 4 * i, top, 4, 40, palette.far);
    }
  }
  for (let n = 0; n < 5; n++) {
    const x = layerX(n, 90, 0.5, scroll, 450, -90);
    for (let i = 0; i < 18; i++) {
      const h = Math.round(16 - 1.6 * Math.abs(i - 9));
      paint.rect(x + 4 * i, F - h, 4, h, palette.hill);
      if (i % 5 === 2) paint.rect(x + 4 * i + 1, F - h - 3, 2, 3, palette.hill);
    }
  }
}

function superBackground(paint, { q, F, scroll, palette }) {
  const skyBottom = Math.round(0.62 * F);
  for (let i = 0; i < 6; i++) {
    const top = Math.round((i * skyBottom) / 6);
    const bottom = Math.round(((i + 1) * skyBottom) / 6);
    paint.rect(0, top, q, bottom - top, DAY_SKY_RAMP[i]);
  }
  for (const [parallax, y, size] of [
    [0.12, 22, 1],
    [0.3, 44, 1.4],
  ]) {
    for (let n = -1; n <= 3; n++) {
      const x = layerX(n, 110, parallax, scroll, 440, -80);
      paint.rect(x, y, 34 * size, 6 * size, palette.cloud);
      paint.rect(x + 8 * size, y - 4 * size, 18 * size, 5 * size, palette.cloud);
    }
  }
  for (let n = 0; n < 4; n++) {
    const x = layerX(n, 100, 0.2, scroll, 400, -100);
    for (let i = 0; i < 30; i++) {
      const h = Math.max(0, 34 - 2.2 * Math.abs(i - 15));
      if (h < 0.5) continue;
      paint.rect(x + 3 * i, skyBottom - h, 3, h, palette.far);
      if (h > 26) paint.rect(x + 3 * i, skyBottom - h, 3, h - 26, palette.snow);
    }
  }
  // The floor in perspective: bands of two greens by depth, and lines that
  // meet at the vanishing point; written as pixels, one row at a time.
  const rows = F - skyBottom;
  if (rows > 0) paint.ctx.putImageData(perspectiveFloor(paint.ctx, q, rows, scroll), 0, skyBottom);
  paint.forget();
}

const FLOOR_ODD = [0x3e, 0x8a, 0x3f];
const FLOOR_EVEN = [0x4c, 0x9c, 0x46];
const FLOOR_LINE = [0x5d, 0xb3, 0x52];
let floorImage = null;

// Row L (counted from the sky's bottom edge) lies at depth 600 / (L + 6).
export function perspectiveFloor(ctx, q, rows, scroll) {
  if (!floorImage || floorImage.width !== q || floorImage.height !== rows) floorImage = ctx.createImageData(q, rows);
  const data = floorImage.data;
  const lineShift = wrap(0.6 * scroll, 32);
  for (let row = 0; row < rows; row++) {
    const z = 600 / (row + 6);
    const [r, g, b] = Math.floor(0.4 * z + 0.08 * scroll) % 2 !== 0 ? FLOOR_ODD : FLOOR_EVEN;
    let at = 4 * row * q;
    for (let x = 0; x < q; x++, at += 4) {
      data[at] = r;
      data[at + 1] = g;
      data[at + 2] = b;
      data[at + 3] = 255;
    }
    const spread = (row + 6) / 60;
    for (let k = -2; k <= 9; k++) {
      const x = Math.round(q / 2 + (32 * k - lineShift - 128) * spread);
      if (x < 0 || x >= q) continue;
      const p = 4 * (row * q + x);
      data[p] = FLOOR_LINE[0];
      data[p + 1] = FLOOR_LINE[1];
      data[p + 2] = FLOOR_LINE[2];
    }
  }
  return floorImage;
}

// The dithered dusk sky, q x F: each row sits between two ramp colours and the
// ordered-dither matrix decides which one each pixel takes.
export function paintDuskSky(imageData, width, height) {
  const ramp = DUSK_SKY_RAMP.map((hex) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)));
  const data = imageData.data;
  for (let y = 0; y < height; y++) {
    const p = (y / height) * 6;
    const i = Math.min(5, Math.floor(p));
    const f = p - i;
    const row = BAYER_4X4[y % 4];
    for (let x = 0; x < width; x++) {
      const [r, g, b] = ramp[f > row[x % 4] / 16 ? i + 1 : i];
      const at = 4 * (y * width + x);
      data[at] = r;
      data[at + 1] = g;
      data[at + 2] = b;
      data[at + 3] = 255;
    }
  }
}

// The sideways and upward shimmer of a dusk mountain's peak, in pixels.
export const shimmerAt = (time, phase) => Math.round(0.6 * Math.sin(3 * time + phase));

// Each mountain's shimmer phase, far range first.
export const DISC_SHIMMER_PHASES = Object.freeze([0, 1].flatMap((layer) => [0, 1, 2, 3].map((n) => 1.7 * n + 0.9 * layer)));

// Seconds from `time` until some peak's shimmer next changes: round(0.6 sin)
// steps where the sine crosses +-5/6.
const SHIMMER_EDGE = Math.asin(0.5 / 0.6);
const SHIMMER_EDGES = [SHIMMER_EDGE, Math.PI - SHIMMER_EDGE, Math.PI + SHIMMER_EDGE, 2 * Math.PI - SHIMMER_EDGE];
export function nextShimmerChange(time) {
  let soonest = Infinity;
  for (const phase of DISC_SHIMMER_PHASES) {
    const angle = wrap(3 * time + phase, 2 * Math.PI);
    const edge = SHIMMER_EDGES.find((e) => e > angle) ?? SHIMMER_EDGES[0] + 2 * Math.PI;
    soonest = Math.min(soonest, (edge - angle) / 3);
  }
  return soonest;
}

function mountain(ctx, left, base, height, time, phase, colours) {
  const shimmer = shimmerAt(time, phase);
  const peakX = left + 60 + shimmer;
  const peakY = base - height + shimmer;
  ctx.fillStyle = colours[0];
  ctx.beginPath();
  ctx.moveTo(left, base);
  ctx.lineTo(peakX, peakY);
  ctx.lineTo(left + 60, base);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = colours[1];
  ctx.beginPath();
  ctx.moveTo(left + 60, base);
  ctx.lineTo(peakX, peakY);
  ctx.lineTo(left + 120, base);
  ctx.closePath();
  ctx.fill();
}

const DISC_RANGES = [
  { parallax: 0.15, base: -18, height: 70, colours: ['#4A2F6E', '#3A2559'] },
  { parallax: 0.4, base: 0, height: 54, colours: ['#2A2150', '#211A40'] },
];

function discBackground(paint, { F, q, scroll, time, duskSky }) {
  const ctx = paint.ctx;
  ctx.drawImage(duskSky, 0, 0);
  DISC_RANGES.forEach((range, layer) => {
    for (let n = 0; n < 4; n++) {
      const left = layerX(n, 120, range.parallax, scroll, 480, -120);
      const height = n % 2 === 1 ? range.height - 12 : range.height;
      mountain(ctx, left, F + range.base, height, time, DISC_SHIMMER_PHASES[4 * layer + n], range.colours);
    }
  });
  ctx.fillStyle = 'rgba(238,138,94,.14)';
  ctx.fillRect(0, F - 26, q, 26);
  paint.forget();
}

export const BACKGROUNDS = Object.freeze([pocketBackground, homeBackground, superBackground, discBackground]);
