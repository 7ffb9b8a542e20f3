// Filling the scene at its own resolution: rectangles land on whole pixels
// and are never thinner than one. Sprites and pixel text are drawn once per
// palette into small canvases and then copied, which keeps a frame to a few
// hundred drawing calls.
import { drawPixelText } from './pixelArt.js';

// Sprite characters that name a longer palette key.
const SPRITE_KEYS = { '#': 'note', M: 'moon' };
const TEXT_CACHE_LIMIT = 48;

export function createScenePainter(ctx, makeCanvas = null) {
  let colour = '';
  const sprites = new WeakMap();
  const texts = new Map();

  function cached(palette, key, width, height, paint) {
    if (!sprites.has(palette)) sprites.set(palette, new Map());
    const store = sprites.get(palette);
    if (!store.has(key)) {
      const canvas = makeCanvas(width, height);
      const c = canvas?.getContext('2d');
      if (!c) return null;
      paint(c);
      store.set(key, canvas);
    }
    return store.get(key);
  }

  function cellsOf(rows, palette, cell, fill) {
    for (let row = 0; row < rows.length; row++) {
      const line = rows[row];
      for (let col = 0; col < line.length; col++) {
        const key = line[col];
        if (key === '.') continue;
        fill(col * cell, row * cell, cell, palette[SPRITE_KEYS[key] ?? key]);
      }
    }
  }

  const painter = {
    ctx,
    rect(x, y, w, h, fill) {
      if (fill !== colour) {
        ctx.fillStyle = fill;
        colour = fill;
      }
      ctx.fillRect(Math.round(x), Math.round(y), Math.max(1, Math.round(w)), Math.max(1, Math.round(h)));
    },
    sprite(rows, x, y, cell, palette) {
      const left = Math.round(x);
      const top = Math.round(y);
      const image =
        makeCanvas &&
        cached(palette, rows.join('/') + '@' + cell, rows[0].length * cell, rows.length * cell, (c) => {
          cellsOf(rows, palette, cell, (cx, cy, size, fill) => {
            c.fillStyle = fill;
            c.fillRect(cx, cy, size, size);
          });
        });
      if (image) {
        ctx.drawImage(image, left, top);
        return;
      }
      cellsOf(rows, palette, cell, (cx, cy, size, fill) => painter.rect(left + cx, top + cy, size, size, fill));
    },
    // Pixel text at pixel size 1; each distinct text is drawn once.
    text(text, x, y, fill) {
      const key = fill + '|' + text;
      let image = texts.get(key);
      if (!image && makeCanvas) {
        if (texts.size >= TEXT_CACHE_LIMIT) texts.clear();
        image = makeCanvas(Math.max(1, 6 * text.length), 7);
        const c = image?.getContext('2d');
        if (c) {
          drawPixelText(c, text, 0, 0, fill);
          texts.set(key, image);
        } else {
          image = null;
        }
      }
      if (image) {
        ctx.drawImage(image, Math.round(x), Math.round(y));
      } else {
        drawPixelText(ctx, text, x, y, fill);
        colour = '';
      }
    },
    // After someone else set the fill (paths, images), the next rect sets it again.
    forget() {
      colour = '';
    },
  };
  return painter;
}

// x modulo a period, kept positive.
export function wrap(x, period) {
  const m = x % period;
  return m < 0 ? m + period : m;
}
