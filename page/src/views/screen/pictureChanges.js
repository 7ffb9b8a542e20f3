// What changed in the picture since it was last shown: the bounding box, in
// console pixels, of the pixels that differ from the last picture given.
export function createPictureChanges() {
  let last = null;
  let width = 0;
  let height = 0;

  // pixels: RGBA bytes of a w x h picture. Returns { x0, y0, x1, y1 } (ends
  // exclusive) or null when nothing changed; everything after forget().
  function changedBox(pixels, w, h) {
    const now = new Uint32Array(pixels.buffer, pixels.byteOffset, w * h);
    if (!last || width !== w || height !== h) {
      last = Uint32Array.from(now);
      width = w;
      height = h;
      return { x0: 0, y0: 0, x1: w, y1: h };
    }
    let x0 = w;
    let x1 = 0;
    let y0 = h;
    let y1 = 0;
    for (let y = 0; y < h; y++) {
      const row = y * w;
      let x = 0;
      while (x < w && now[row + x] === last[row + x]) x++;
      if (x === w) continue;
      let right = w - 1;
      while (now[row + right] === last[row + right]) right--;
      if (x < x0) x0 = x;
      if (right + 1 > x1) x1 = right + 1;
      if (y < y0) y0 = y;
      y1 = y + 1;
    }
    last.set(now);
    return x1 > x0 ? { x0, y0, x1, y1 } : null;
  }

  return {
    changedBox,
    forget() {
      last = null;
    },
  };
}

// The same box from two painters' records (see createScenePainter) instead
// of pixels: a pixel that no differing call covers, in either frame, went
// through the same calls in the same order, so it is unchanged. Calls are
// matched by their place in the frame; null when nothing differs.
export function drawnChangedBox(before, after) {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  const add = (record, i) => {
    const b = record.boxes;
    x0 = Math.min(x0, b[4 * i]);
    y0 = Math.min(y0, b[4 * i + 1]);
    x1 = Math.max(x1, b[4 * i] + b[4 * i + 2]);
    y1 = Math.max(y1, b[4 * i + 1] + b[4 * i + 3]);
  };
  const same = (i) => {
    if (before.keys[i] !== after.keys[i]) return false;
    for (let k = 4 * i; k < 4 * i + 4; k++) if (before.boxes[k] !== after.boxes[k]) return false;
    return true;
  };
  for (let i = 0; i < Math.max(before.count, after.count); i++) {
    if (i < before.count && i < after.count && same(i)) continue;
    if (i < before.count) add(before, i);
    if (i < after.count) add(after, i);
  }
  return x1 > x0 && y1 > y0 ? { x0, y0, x1, y1 } : null;
}
