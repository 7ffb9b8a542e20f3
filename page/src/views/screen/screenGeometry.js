// Where the screen's picture lands. The canvas is drawn at the size it is
// shown in device pixels, so nothing resamples it afterwards; the picture is
// scaled to fit, centred, and every console pixel covers whole device pixels.

// The backing store for a box shown `shown` CSS pixels of the viewport wide
// and high, and how much its CSS size must stretch so that it covers exactly
// that many device pixels. Null for a box with no size (not laid out).
export function deviceSize(shown, ratio) {
  const r = Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
  const w = shown.width * r;
  const h = shown.height * r;
  if (!(w >= 1 && h >= 1)) return null;
  const width = Math.round(w);
  const height = Math.round(h);
  return { width, height, stretchX: width / w, stretchY: height / h };
}

// The largest picture of q x J console pixels that fits W x H, centred, with
// a whole number of device pixels on each side.
export function screenPlacement(W, H, q, J) {
  const s = Math.min(W / q, H / J);
  const width = Math.min(W, Math.round(q * s));
  const height = Math.min(H, Math.round(J * s));
  return { s, width, height, x: Math.round((W - width) / 2), y: Math.round((H - height) / 2) };
}

// The first device pixel of console pixel i when n console pixels are drawn
// over `size` device pixels by nearest-neighbour sampling, which samples at
// pixel centres; pixelEdge(n, n, size) is size.
export function pixelEdge(i, n, size) {
  return Math.ceil((i * size) / n - 0.5);
}
