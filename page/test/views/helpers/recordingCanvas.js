// A 2D context that records what is drawn, for a document without canvases.
// Every call keeps the fill, stroke, alpha and blending it was made with.
export function createRecordingContext(canvas = { width: 300, height: 150 }) {
  const calls = [];
  const stack = [];
  const ctx = {
    canvas,
    calls,
    fillStyle: '#000000',
    strokeStyle: '#000000',
    globalAlpha: 1,
    globalCompositeOperation: 'source-over',
    lineWidth: 1,
    lineCap: 'butt',
    lineJoin: 'miter',
    font: '10px sans-serif',
    textAlign: 'start',
    textBaseline: 'alphabetic',
    imageSmoothingEnabled: true,
    save() {
      stack.push({ ...ctx });
    },
    restore() {
      const s = stack.pop();
      if (s)
        for (const key of [
          'fillStyle',
          'strokeStyle',
          'globalAlpha',
          'globalCompositeOperation',
          'lineWidth',
          'font',
          'textAlign',
          'textBaseline',
        ])
          ctx[key] = s[key];
    },
    measureText: (text) => ({ width: 6 * String(text).length }),
    createImageData: (w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(4 * w * h) }),
    getImageData(x, y, w, h) {
      record('getImageData', [x, y, w, h]);
      return { width: w, height: h, data: new Uint8ClampedArray(4 * w * h) };
    },
    createLinearGradient: () => ({ addColorStop() {} }),
    createRadialGradient: () => ({ addColorStop() {} }),
  };
  function record(op, args) {
    calls.push({
      op,
      args,
      fillStyle: ctx.fillStyle,
      strokeStyle: ctx.strokeStyle,
      globalAlpha: ctx.globalAlpha,
      composite: ctx.globalCompositeOperation,
      lineWidth: ctx.lineWidth,
      font: ctx.font,
    });
  }
  for (const op of [
    'fillRect',
    'clearRect',
    'strokeRect',
    'drawImage',
    'putImageData',
    'beginPath',
    'closePath',
    'moveTo',
    'lineTo',
    'rect',
    'arc',
    'arcTo',
    'quadraticCurveTo',
    'bezierCurveTo',
    'fill',
    'stroke',
    'fillText',
    'setTransform',
    'scale',
    'translate',
    'clip',
    'setLineDash',
  ]) {
    ctx[op] = (...args) => record(op, args);
  }
  return ctx;
}

// Makes every canvas of the document hand out a recording context, the same
// one on each call. Returns the restore function.
export function installRecordingCanvases() {
  const proto = globalThis.HTMLCanvasElement.prototype;
  const original = proto.getContext;
  const contexts = new WeakMap();
  proto.getContext = function getContext() {
    if (!contexts.has(this)) contexts.set(this, createRecordingContext(this));
    return contexts.get(this);
  };
  return () => {
    proto.getContext = original;
  };
}

// The fillRect calls of one colour, as [x, y, w, h].
export const rectsIn = (calls, colour) => calls.filter((c) => c.op === 'fillRect' && c.fillStyle === colour).map((c) => c.args);
