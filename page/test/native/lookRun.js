// The look test's run of the native scene, bundled alone (QUILLMERE_NATIVE_ENTRY)
// and run twice: in a web view on the browser's canvases, and in the
// helper's script context on its cairo canvases. Both runs get the same
// page state and the same recorded frames at the same fixed steps, with the
// same seeded random numbers, so their pictures may differ only by how each
// canvas draws.
import { createNativeScene, AREA_NAMES } from '../../src/native/nativeScene.js';
import { AREAS, measureArea } from '../../src/controller/nativeAreas.js';
import { createRandom } from '../../src/views/screen/random.js';
import { defaultParamValues, effectiveBits, effectiveRate } from '../../src/model/params.js';

export const STEP_MS = 33;

// The window sizes of the More menu: the instrument's scale and its left edge.
export const SIZES = Object.freeze({
  S: { width: 900, height: 598 },
  M: { width: 1200, height: 788 },
  L: { width: 1600, height: 1041 },
});

export const SKIN_COLOURS = Object.freeze({
  console: {
    ink: '#24232A',
    muted: '#5C5852',
    faint: '#8C867C',
    grid: 'rgba(36,35,42,.1)',
    wellDark: '#1B1A1F',
    accent: '#B0477F',
    trace: '#ECE6DA',
  },
  charcoal: {
    ink: '#ECE7DE',
    muted: '#ADA79D',
    faint: '#77726A',
    grid: 'rgba(236,231,222,.1)',
    wellDark: '#111014',
    accent: '#D0629C',
    trace: '#ECE6DA',
  },
});

function layout(size) {
  const { width, height } = SIZES[size];
  const s = Math.max(0.3, Math.min(width / 1200, (height - 28) / 760));
  return { s, left: (width - 1200 * s) / 2 };
}

// One area as the page reports it: a design box at (x, y) of the instrument
// drawn at `scale` design pixels per instrument pixel.
function area(at, x, y, dw, dh, scale = 1, radii = [0, 0, 0, 0, 0, 0, 0, 0], box = null) {
  const k = at.s * scale;
  const bx = box ? box.x : 0;
  const by = box ? box.y : 0;
  return {
    x: at.left + (x + bx * scale) * at.s,
    y: (y + by * scale) * at.s,
    w: dw * k,
    h: dh * k,
    dw,
    dh,
    bx,
    by,
    scale: k,
    radii: radii.map((r) => r * k),
    opacity: 1,
  };
}

export function pageState(config) {
  const at = layout(config.size);
  const circuit = config.page === 'circuit';
  const screenRadii = [22, 18, 22, 18, 22, 18, 22, 18];
  const areas = circuit
    ? {
        screen: area(at, 16 + 0.45 * 40, 66 + 0.45 * 20, 560, 420, 0.45, screenRadii),
        scope: area(at, 317, 97, 552, 182, 1, [0, 0, 0, 0, 9, 9, 9, 9]),
        noise: area(at, 531, 336, 184, 64, 1, [4, 4, 4, 4, 4, 4, 4, 4]),
        echo: area(at, 757, 336, 200, 64, 1, [4, 4, 4, 4, 4, 4, 4, 4]),
        dac: area(at, 999, 336, 168, 64, 1, [4, 4, 4, 4, 4, 4, 4, 4]),
      }
    : { screen: area(at, 56, 86, 560, 420, 1, screenRadii) };
  areas.meterIn = area(at, 0, 648, 274, 32, 1, undefined, { x: 32, y: 40 });
  areas.meterOut = area(at, 0, 648, 274, 32, 1, undefined, { x: 908, y: 40 });
  const values = {
    ...defaultParamValues(),
    console: config.console,
    crunch: [0.7, 0.55, 0.45, 0.6][config.console],
    noise: 0.3,
    echo: 0.45,
  };
  return { circuit, loopBpm: 0, values, colours: SKIN_COLOURS[config.skin], areas };
}

// Standard base64 of bytes (the helper's script context has no btoa).
function base64(bytes) {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  let out = '';
  for (let i = 0; i < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | ((bytes[i + 1] ?? 0) << 8) | (bytes[i + 2] ?? 0);
    out += alphabet[(n >> 18) & 63] + alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.length ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.length ? alphabet[n & 63] : '=';
  }
  return out;
}

function scopeOf(step) {
  const n = 1024;
  const bytes = new Uint8Array(4 * n);
  for (let i = 0; i < 2 * n; i++) {
    const t = (i % n) + 17 * step;
    const v = Math.round(32767 * 0.6 * Math.sin(t / 9.3) * (0.6 + 0.4 * Math.sin(t / 97)));
    bytes[2 * i] = v & 0xff;
    bytes[2 * i + 1] = (v >> 8) & 0xff;
  }
  return base64(bytes);
}

const HITS = { 12: [0, 0.9], 20: [1, 0.7], 25: [2, 0.6], 30: [0, 0.5], 40: [1, 1], 45: [2, 0.8], 50: [0, 0.8], 60: [2, 0.4] };

// The frame the native side sends at a step: quiet at first (one a second),
// then a loop playing with hits, stage levels, a glitch and a dropout, then quiet.
export function frameAt(step, config) {
  const playing = step >= 10 && step < 80;
  if (!playing && step % 30 !== 0 && step !== 80) return null;
  const level = playing ? 0.25 + 0.2 * Math.sin(step / 3) : 0;
  const frame = {
    fresh: true,
    hits: [],
    scope: scopeOf(step),
    scopeN: 1024,
    sr: 48000,
    hostBpm: 0,
    hostPlaying: false,
    playing,
    hostAudio: false,
  };
  for (const key of ['inL', 'inR', 'outL', 'outR']) frame[key] = level * (key.endsWith('R') ? 0.8 : 1);
  frame.inPeak = playing && step % 17 === 0 ? 0.995 : level;
  frame.outPeak = frame.inPeak;
  const P = pageState(config).values;
  frame.bits = playing ? effectiveBits(P.console, P.crunch, P.bias) : 0;
  frame.rate = playing ? effectiveRate(P.console, P.crunch, P.bias) : 0;
  frame.chip = playing ? 0.04 : 0;
  frame.noise = playing ? 0.05 : 0;
  frame.echo = playing ? 0.06 : 0;
  frame.drive = playing ? 0.3 : 0;
  frame.glitches = step === 35 ? 2 : 0;
  frame.dropout = step === 55;
  frame.beat = playing ? (step - 10) * 0.066 : 0;
  if (HITS[step]) frame.hits.push([HITS[step][0], HITS[step][1], frame.beat]);
  return frame;
}

// baseHost: the helper's host (its canvases) in its script context, or null
// in a web view, where the scene draws on the document's canvases.
export function createLookRun(baseHost, configText) {
  const config = JSON.parse(configText);
  let time = 1000;
  let nextTimer = 1;
  const timers = new Map();
  const placed = {};
  const domCanvases = new Map();
  const host = {
    ...(baseHost ?? {}),
    now: () => time,
    setTimeout(fn, ms) {
      const id = nextTimer++;
      timers.set(id, { at: time + Math.max(0, ms), fn });
      return id;
    },
    clearTimeout(id) {
      timers.delete(id);
    },
    place(name, id, x, y, w, h, shown) {
      placed[name] = { id, x, y, w, h, shown };
    },
    present() {},
  };
  if (baseHost) host.createCanvas = () => baseHost.createCanvas();
  const canvases = baseHost
    ? undefined
    : {
        createCanvas() {
          const canvas = document.createElement('canvas');
          canvas.width = 0;
          canvas.height = 0;
          const id = domCanvases.size + 1;
          domCanvases.set(id, canvas);
          canvas.hostId = id;
          Object.defineProperty(canvas, 'id', { value: id });
          return canvas;
        },
        flush() {},
      };
  const scene = createNativeScene(host, { canvases, random: createRandom(), dacRandom: createRandom(77) });
  scene.page(JSON.stringify(pageState(config)));
  let step = 0;

  function runDueTimers() {
    for (;;) {
      let due = null;
      for (const [id, timer] of timers) if (timer.at <= time && (!due || timer.at < due[1].at)) due = [id, timer];
      if (!due) return;
      timers.delete(due[0]);
      due[1].fn();
    }
  }

  return {
    // Runs to the step given; returns where each area is and its canvas.
    advance(until) {
      for (const last = Number(until); step < last; step++) {
        const frame = frameAt(step, config);
        if (frame) scene.frame(JSON.stringify(frame));
        time += STEP_MS;
        runDueTimers();
      }
      return JSON.stringify(placed);
    },
    // The area's picture (or the canvas's with that id) as base64 of its
    // RGBA bytes (web view only).
    pixels(name) {
      const canvas = domCanvases.get(placed[name]?.id ?? Number(name));
      if (!canvas || !canvas.width || !canvas.height) return '';
      return base64(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
    },
  };
}

// Loads the page's monospaced font into the web view's document.
export async function loadFont(family, weight, fontBase64) {
  const bytes = Uint8Array.from(atob(fontBase64), (c) => c.charCodeAt(0));
  const face = new FontFace(family, bytes, { weight: String(weight) });
  await face.load();
  document.fonts.add(face);
  return family;
}

// The layout report of the areas the document shows, as the page makes it
// (the placement test's page).
export function layoutReport() {
  const areas = {};
  for (const spec of AREAS) {
    const area = measureArea(document.body, spec, window);
    if (area) areas[spec.name] = area;
  }
  return JSON.stringify({ view: { w: visualViewport.width, h: visualViewport.height }, areas });
}

globalThis.QuillmereLook = Object.freeze({ createLookRun, createNativeScene, layoutReport, loadFont, AREA_NAMES });
