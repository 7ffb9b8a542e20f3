// Filling the scene at its own resolution: rectangles land on whole pixels
// and are never thinner than one. Sprites and pixel text are drawn once per
// palette into small canvases and then copied, which keeps a frame to a few
// hundred drawing calls. Each frame's calls are recorded as rectangles with
// what filled them (a colour or a cached image), so two frames can be
// compared without reading their pixels back; a frame that used the
// context directly is marked raw.
import { drawPixelText } from './pixelArt.js';

// Sprite characters that name a longer palette key.
const SPRITE_KEYS = { '#': 'note', M: 'moon' };
const TEXT_CACHE_LIMIT = 48;

// A spare canvas at a new size (which also empties it), or null.
function reuse(canvas, width, height) {
  if (!canvas) return null;
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function createScenePainter(ctx, makeCanvas = null) {
  let colour = '';
  const sprites = new WeakMap();
  const texts = new Map();
  // Text canvases of a cleared cache, made again into the next texts: the
  // score makes a new text at every hit, and a canvas drawn by the helper
  // lives as long as its script holds it.
  const spareTexts = [];
  const newRecord = () => ({ count: 0, boxes: [], keys: [], raw: false });
  let record = newRecord();
  let spare = newRecord();

  function note(x, y, w, h, key) {
    const i = record.count++;
    record.boxes[4 * i] = x;
    record.boxes[4 * i + 1] = y;
    record.boxes[4 * i + 2] = w;
    record.boxes[4 * i + 3] = h;
    record.keys[i] = key;
  }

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
    get ctx() {
      record.raw = true;
      return ctx;
    },
    rect(x, y, w, h, fill) {
      if (fill !== colour) {
        ctx.fillStyle = fill;
        colour = fill;
      }
      const left = Math.round(x);
      const top = Math.round(y);
      const width = Math.max(1, Math.round(w));
      const height = Math.max(1, Math.round(h));
      ctx.fillRect(left, top, width, height);
      note(left, top, width, height, fill);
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
        note(left, top, image.width, image.height, image);
        return;
      }
      cellsOf(rows, palette, cell, (cx, cy, size, fill) => painter.rect(left + cx, top + cy, size, size, fill));
    },
    // Pixel text at pixel size 1; each distinct text is drawn once.
    text(text, x, y, fill) {
      const key = fill + '|' + text;
      let image = texts.get(key);
      if (!image && makeCanvas) {
        if (texts.size >= TEXT_CACHE_LIMIT) {
          spareTexts.push(...texts.values());
          texts.clear();
        }
        image = reuse(spareTexts.pop(), Math.max(1, 6 * text.length), 7) ?? makeCanvas(Math.max(1, 6 * text.length), 7);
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
        // By its text: a text's canvas may later hold another text.
        note(Math.round(x), Math.round(y), image.width, image.height, 'text ' + key);
      } else {
        drawPixelText(ctx, text, x, y, fill);
        colour = '';
        record.raw = true;
      }
    },
    // After someone else set the fill (paths, images), the next rect sets it again.
    forget() {
      colour = '';
    },
    // A new frame's record; the last one stays readable until the next.
    begin() {
      [record, spare] = [spare, record];
      record.count = 0;
      record.raw = false;
      colour = '';
    },
    drawn: () => record,
  };
  return painter;
}

// x modulo a period, kept positive.
export function wrap(x, period) {
  const m = x % period;
  return m < 0 ? m + period : m;
}
