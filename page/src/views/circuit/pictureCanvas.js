// What every stage picture and the scope share: the well behind them,
// rounded corners drawn by hand where the canvas has no roundRect, the
// caption and the stage alpha.
import { UI_CONSTANTS, rgbaFromHex } from '../theme/constants.js';

export const CAPTION_FONT = '400 9px ' + UI_CONSTANTS.MONO_FONT;

export const stageAlpha = (value) => (value >= 0.5 ? 1 : 0.35);

// Colours read from the skin may be any CSS colour; only # plus six digits
// can take an alpha here, anything else is drawn with globalAlpha instead.
const HEX6 = /^#[0-9a-f]{6}$/i;
export function withAlpha(ctx, colour, alpha) {
  if (HEX6.test(colour)) {
    ctx.globalAlpha = 1;
    return rgbaFromHex(colour, alpha);
  }
  ctx.globalAlpha = Math.min(1, Math.max(0, alpha));
  return colour;
}

// A rounded rectangle as the current path; older engines lack roundRect.
export function roundRectPath(ctx, x, y, w, h, r) {
  ctx.beginPath();
  if (typeof ctx.roundRect === 'function') {
    ctx.roundRect(x, y, w, h, r);
    return;
  }
  const k = Math.max(0, Math.min(r, w / 2, h / 2));
  ctx.moveTo(x + k, y);
  ctx.lineTo(x + w - k, y);
  ctx.arcTo(x + w, y, x + w, y + k, k);
  ctx.lineTo(x + w, y + h - k);
  ctx.arcTo(x + w, y + h, x + w - k, y + h, k);
  ctx.lineTo(x + k, y + h);
  ctx.arcTo(x, y + h, x, y + h - k, k);
  ctx.lineTo(x, y + k);
  ctx.arcTo(x, y, x + k, y, k);
  ctx.closePath();
}

export function pictureBackground(pic, colours) {
  const { ctx, width: w, height: h } = pic;
  ctx.globalAlpha = 1;
  ctx.globalCompositeOperation = 'source-over';
  ctx.clearRect(0, 0, w, h);
  roundRectPath(ctx, 0.5, 0.5, w - 1, h - 1, 4);
  ctx.fillStyle = colours.wellDark;
  ctx.fill();
}

export function fillBox(ctx, x, y, w, h, colour, alpha) {
  ctx.fillStyle = withAlpha(ctx, colour, alpha);
  ctx.fillRect(x, y, w, h);
  ctx.globalAlpha = 1;
}

export function caption(pic, colours, text) {
  const { ctx } = pic;
  ctx.font = CAPTION_FONT;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.fillStyle = withAlpha(ctx, colours.trace, 0.55);
  ctx.fillText(text, 6, 11);
  ctx.globalAlpha = 1;
}

// A polyline from a list of points; a null point breaks the line.
export function strokePoints(ctx, points, colour, alpha, width) {
  ctx.strokeStyle = withAlpha(ctx, colour, alpha);
  ctx.lineWidth = width;
  ctx.lineJoin = 'round';
  ctx.beginPath();
  let pen = false;
  for (const point of points) {
    if (point === null) {
      pen = false;
    } else if (pen) {
      ctx.lineTo(point[0], point[1]);
    } else {
      ctx.moveTo(point[0], point[1]);
      pen = true;
    }
  }
  ctx.stroke();
  ctx.globalAlpha = 1;
}
