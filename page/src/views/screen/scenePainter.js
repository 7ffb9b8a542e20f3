// Filling the scene at its own resolution: rectangles land on whole pixels
// and are never thinner than one; sprites are drawn cell by cell.
export function createScenePainter(ctx) {
  let colour = '';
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
      for (let row = 0; row < rows.length; row++) {
        const line = rows[row];
        for (let col = 0; col < line.length; col++) {
          const key = line[col];
          if (key === '.') continue;
          painter.rect(left + col * cell, top + row * cell, cell, cell, palette[key === '#' ? 'note' : key]);
        }
      }
    },
    // After someone else set the fill (text, paths), the next rect sets it again.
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
