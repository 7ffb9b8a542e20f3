// Canvases that draw in design pixels on a backing store enlarged for the display.
export function canvasScale(devicePixelRatio) {
  const ratio = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  return Math.min(2.5, 1.25 * ratio);
}

export function makeCanvas(parent, x, y, width, height, cls = '') {
  const doc = parent.ownerDocument;
  const canvas = doc.createElement('canvas');
  canvas.className = cls ? 'cv ' + cls : 'cv';
  canvas.style.left = x + 'px';
  canvas.style.top = y + 'px';
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  const k = canvasScale(doc.defaultView?.devicePixelRatio);
  canvas.width = Math.round(width * k);
  canvas.height = Math.round(height * k);
  parent.appendChild(canvas);
  const ctx = canvas.getContext('2d');
  ctx?.setTransform(k, 0, 0, k, 0, 0);
  return { canvas, ctx, width, height };
}
