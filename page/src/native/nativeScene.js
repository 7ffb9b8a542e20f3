// The moving pictures as the helper draws them over the page: the screen,
// the meters' levels and the Circuit page's scope and live pictures, drawn by
// the page's own renderers on the helper's canvases. Fed the native frames
// the page gets and the page's state (areas, values, colours); drawn by a
// draw loop of its own, and only what changed reaches the screen.
//
// host: the canvases' host (see hostCanvas.js) and
//   now() -> ms, setTimeout(fn, ms) -> id, clearTimeout(id),
//   place(name, canvasId, x, y, w, h, shown, ...eight corner radii),
//   present() (what the areas' canvases now hold goes to the screen).
import { createDrawLoop } from '../controller/drawLoop.js';
import { createFrameIntake } from '../controller/frameIntake.js';
import { defaultParamValues } from '../model/params.js';
import { createScreenRenderer } from '../views/screen/screenRenderer.js';
import { screenInputOf } from '../views/screen/screenState.js';
import { createRandom } from '../views/screen/random.js';
import { cleanFrame, createMeterState, screenLevel, stepMeters } from '../views/console/meterState.js';
import { METER_BLOCKS, drawBlockLevels, meterBlockKey, metersMoving } from '../views/console/meters.js';
import { drawConverterScope } from '../views/circuit/converterScope.js';
import { drawNoisePicture, drawEchoPicture, drawDacPicture, createNoiseRegister, advanceNoise } from '../views/circuit/pictures.js';
import { PICTURE_KEYS } from '../views/circuit/pictureKeys.js';
import { CANVAS_COLOURS } from '../views/theme/constants.js';
import { createHostCanvases } from './hostCanvas.js';
import { decodeBase64 } from './base64.js';

// The helper's script context is plain JavaScript, without a browser's atob
// (the frames' scope is base64).
if (typeof globalThis.atob !== 'function') globalThis.atob = decodeBase64;

// The helper draws at most this often while anything moves.
export const NATIVE_FRAME_MS = 33;
// While the helper draws every moving picture of the page, the page needs
// frames about ten times a second (stage lights, readouts: every third of
// the native side's 33 ms frames), and at once for host values, controller
// events, a new transport or other state, or levels that just fell quiet.
export const PAGE_FRAME_GAP_MS = 90;
const MOVING = Object.freeze({
  console: Object.freeze(['screen', 'meterIn', 'meterOut']),
  circuit: Object.freeze(['screen', 'meterIn', 'meterOut', 'scope', 'noise', 'echo', 'dac']),
});
export const AREA_NAMES = Object.freeze(['screen', 'meterIn', 'meterOut', 'scope', 'noise', 'echo', 'dac']);
const METER_OF = Object.freeze({ meterIn: METER_BLOCKS[0], meterOut: METER_BLOCKS[1] });

const finite = (x) => typeof x === 'number' && Number.isFinite(x);
const finiteOr = (x, fallback) => (finite(x) ? x : fallback);

// Device pixels of an area the page reported in CSS pixels, at `ratio`
// device pixels per CSS pixel: whole pixels for the surface, and the part of
// a pixel its design origin lies off them.
export function placeArea(area, ratio) {
  const x = area.x * ratio;
  const y = area.y * ratio;
  const X = Math.round(x);
  const Y = Math.round(y);
  const k = area.scale * ratio;
  return {
    x: X,
    y: Y,
    w: Math.max(1, Math.round(area.w * ratio)),
    h: Math.max(1, Math.round(area.h * ratio)),
    // Design pixels to the surface's pixels.
    transform: [k, 0, 0, k, x - X - area.bx * k, y - Y - area.by * k],
    radii: area.radii.map((r) => r * ratio),
  };
}

// Bounds of what a layout report may hold; anything beyond is not placed.
export const LAYOUT_LIMITS = Object.freeze({ place: 1e5, size: 1e4, scale: 64, device: 16384 });
const within = (x, limit) => finite(x) && Math.abs(x) <= limit;
const positiveWithin = (x, limit) => finite(x) && x > 0 && x <= limit;

// An area of a layout report as the scene takes it, or null when any of its
// numbers is not one a page lays out.
export function saneArea(spec) {
  if (!spec || typeof spec !== 'object') return null;
  const { place, size, scale } = LAYOUT_LIMITS;
  const ok =
    within(spec.x, place) &&
    within(spec.y, place) &&
    positiveWithin(spec.w, size) &&
    positiveWithin(spec.h, size) &&
    positiveWithin(spec.dw, size) &&
    positiveWithin(spec.dh, size) &&
    within(spec.bx ?? 0, size) &&
    within(spec.by ?? 0, size) &&
    positiveWithin(spec.scale, scale) &&
    Array.isArray(spec.radii) &&
    spec.radii.length === 8 &&
    spec.radii.every((r) => finite(r) && r >= 0 && r <= size);
  return ok ? { ...spec, bx: spec.bx ?? 0, by: spec.by ?? 0 } : null;
}

// What the helper says of the view the page lies in: its window scale (GTK's
// device pixels per logical pixel), the web view's zoom (logical pixels per
// CSS pixel, the text scaling) and its size in logical pixels (0 when not
// known). Anything out of bounds keeps what was known.
export function saneDisplay(text, known) {
  const [scale, zoom, width, height] = String(text).split(' ').map(Number);
  if (!(Number.isInteger(scale) && scale >= 1 && scale <= 8)) return known;
  if (!(finite(zoom) && zoom >= 0.25 && zoom <= 8)) return known;
  if (!(within(width, LAYOUT_LIMITS.place) && width >= 0 && within(height, LAYOUT_LIMITS.place) && height >= 0)) return known;
  return { scale, zoom, width, height };
}

// Whether the page laid its areas out for the view as it is now: a report
// made before the view's last resize places nothing.
export function reportFits(view, display) {
  if (!display.width || !display.height) return true;
  if (!view || !finite(view.w) || !finite(view.h)) return false;
  return Math.abs(view.w * display.zoom - display.width) <= 1 && Math.abs(view.h * display.zoom - display.height) <= 1;
}

// options: canvases ({ createCanvas(), flush() }: the helper's by default),
// random (the screen's generator), dacRandom.
export function createNativeScene(host, options = {}) {
  const canvases = options.canvases ?? createHostCanvases(host);
  const intake = createFrameIntake();
  const meters = createMeterState();
  const register = createNoiseRegister();
  const dacRandom = options.dacRandom ?? Math.random;
  const frameCopy = {};
  let values = defaultParamValues();
  let loopBpm = 0;
  // The view as the helper tells it; device pixels per CSS pixel follow from it.
  let display = { scale: 1, zoom: 1, width: 0, height: 0 };
  const ratio = () => display.scale * display.zoom;
  // The page's last layout report: its areas and the view it measured them in.
  let report = { areas: null, view: null };
  let circuit = false;
  let dacDirty = true;
  let pageKnown = false;
  let lastForward = -Infinity;
  let forwardedLively = false;
  let forwardedStatus = '';

  // The screen's canvas and the box it stands in, as the renderer measures them.
  const screenBox = { rect: { width: 0, height: 0 }, clientWidth: 0, clientHeight: 0 };
  const screenCanvas = canvases.createCanvas();
  const renderer = createScreenRenderer(screenCanvas, {
    random: options.random ?? createRandom(),
    box: {
      getBoundingClientRect: () => screenBox.rect,
      get clientWidth() {
        return screenBox.clientWidth;
      },
      get clientHeight() {
        return screenBox.clientHeight;
      },
    },
    document: {
      createElement: () => canvases.createCanvas(),
      defaultView: {
        get devicePixelRatio() {
          return ratio();
        },
      },
    },
  });

  const areas = {};
  for (const name of AREA_NAMES) {
    const canvas = name === 'screen' ? screenCanvas : canvases.createCanvas();
    areas[name] = { name, canvas, ctx: canvas.getContext('2d'), shown: false, place: null, pic: null, key: '' };
  }

  function placeAll() {
    const fits = reportFits(report.view, display);
    for (const name of AREA_NAMES) {
      const area = areas[name];
      const spec = fits ? saneArea(report.areas?.[name]) : null;
      const place = spec ? placeArea(spec, ratio()) : null;
      const wasShown = area.shown;
      area.shown = Boolean(place) && place.w <= LAYOUT_LIMITS.device && place.h <= LAYOUT_LIMITS.device;
      if (area.shown) {
        const sized = !area.place || area.place.w !== place.w || area.place.h !== place.h;
        area.place = place;
        if (name === 'screen') {
          screenBox.rect = { width: spec.w, height: spec.h };
          screenBox.clientWidth = spec.dw;
          screenBox.clientHeight = spec.dh;
        } else {
          if (sized) {
            area.canvas.width = place.w;
            area.canvas.height = place.h;
          }
          area.ctx.setTransform(...place.transform);
          area.pic = { canvas: area.canvas, ctx: area.ctx, width: spec.dw, height: spec.dh, pixelsPerUnit: place.transform[0] };
        }
        if (!wasShown || sized) invalidate(area);
      }
      const p = area.place;
      host.place(name, area.canvas.id, p?.x ?? 0, p?.y ?? 0, p?.w ?? 0, p?.h ?? 0, area.shown, ...(p?.radii ?? [0, 0, 0, 0, 0, 0, 0, 0]));
    }
  }

  // The area is drawn whole on the next frame.
  function invalidate(area) {
    area.key = '';
    if (area.name === 'screen') renderer.invalidate();
    if (area.name === 'dac') dacDirty = true;
  }

  function drawMeters() {
    for (const name of ['meterIn', 'meterOut']) {
      const area = areas[name];
      if (!area.shown) continue;
      const block = METER_OF[name];
      const key = meterBlockKey(block, meters, area.pic.pixelsPerUnit);
      if (key === area.key) continue;
      area.key = key;
      drawBlockLevels(area.ctx, block, meters, area.pic.pixelsPerUnit);
    }
  }

  function drawCircuit(f, dt) {
    if (!circuit) return false;
    const { scope, noise, echo, dac } = areas;
    if (scope.shown) drawConverterScope(scope.pic, values, CANVAS_COLOURS, f);
    if (noise.shown) drawNoisePicture(noise.pic, values, CANVAS_COLOURS, register, dt, f);
    else advanceNoise(register, dt, values);
    if (echo.shown) drawEchoPicture(echo.pic, values, CANVAS_COLOURS, f);
    const glitched = f.glitches > 0 || f.dropout;
    if (dac.shown && (dacDirty || glitched)) {
      drawDacPicture(dac.pic, values, CANVAS_COLOURS, glitched ? f : null, dacRandom);
      dacDirty = false;
    }
    return scope.shown || noise.shown || echo.shown;
  }

  function draw(time, dt, turn) {
    const f = cleanFrame(intake.prepare(time, dt, turn, circuit && areas.scope.shown), frameCopy);
    stepMeters(meters, f, dt);
    const screen = renderer.draw(screenInputOf(f, screenLevel(meters), areas.screen.shown), dt, values);
    drawMeters();
    const circuitMoves = drawCircuit(f, dt);
    intake.drawn();
    canvases.flush();
    host.present();
    const busy = Boolean(f.playing) || screen.moving || metersMoving(meters) || circuitMoves;
    return { busy, wakeMs: screen.wakeMs };
  }

  const loop = createDrawLoop({
    draw,
    isStill: (plan) => !plan.busy,
    now: () => host.now(),
    requestFrame: (cb) => host.setTimeout(cb, NATIVE_FRAME_MS),
    cancelFrame: (id) => host.clearTimeout(id),
    setTimer: (cb, ms) => host.setTimeout(cb, ms),
    clearTimer: (id) => host.clearTimeout(id),
  });
  loop.start();

  return {
    // A native frame, as the page gets it (JSON text). Returns whether the
    // page needs it too.
    frame(text) {
      let frame;
      try {
        frame = JSON.parse(text);
      } catch {
        return true;
      }
      if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return true;
      const time = host.now();
      const taken = intake.take(frame, time, loopBpm);
      if (taken.lively || taken.transportChanged) loop.wake();

      const pageDraws = !pageKnown || MOVING[circuit ? 'circuit' : 'console'].some((name) => !areas[name].shown);
      // What the page shows of the native side's state beyond the transport.
      const status = JSON.stringify([frame.midiIn, frame.room, frame.noOutput, frame.version]);
      const forward =
        pageDraws ||
        taken.transportChanged ||
        status !== forwardedStatus ||
        (Array.isArray(frame.host) && frame.host.length > 0) ||
        (Array.isArray(frame.midi) && frame.midi.length > 0) ||
        frame.fresh !== true ||
        taken.lively !== forwardedLively ||
        time - lastForward >= PAGE_FRAME_GAP_MS;
      if (forward) {
        lastForward = time;
        forwardedLively = taken.lively;
        forwardedStatus = status;
      }
      return forward;
    },
    // Whether the page is on screen ("1") or not ("0"): a hidden page's
    // pictures are not drawn.
    show(text) {
      if (text === '0') {
        loop.stop();
        return;
      }
      for (const area of Object.values(areas)) invalidate(area);
      loop.start();
    },
    // The page's state (JSON text): areas (in the CSS pixels of the view,
    // whose size `view` it measured them in), values, colours, tempo, page.
    page(text) {
      let state;
      try {
        state = JSON.parse(text);
      } catch {
        return;
      }
      if (!state || typeof state !== 'object') return;
      circuit = Boolean(state.circuit);
      loopBpm = finiteOr(state.loopBpm, 0);
      if (state.values && typeof state.values === 'object') {
        const next = { ...values };
        for (const [key, value] of Object.entries(state.values)) if (finite(value)) next[key] = value;
        if (PICTURE_KEYS.some((key) => next[key] !== values[key])) dacDirty = true;
        values = next;
      }
      if (state.colours && typeof state.colours === 'object') {
        const before = JSON.stringify(CANVAS_COLOURS);
        for (const key of Object.keys(CANVAS_COLOURS)) {
          if (typeof state.colours[key] === 'string' && state.colours[key]) CANVAS_COLOURS[key] = state.colours[key];
        }
        if (JSON.stringify(CANVAS_COLOURS) !== before) for (const area of Object.values(areas)) invalidate(area);
      }
      report = { areas: state.areas && typeof state.areas === 'object' ? state.areas : null, view: state.view };
      placeAll();
      pageKnown = Boolean(state.areas);
      // The bpm shown by the screen follows the loop's tempo without a frame.
      intake.viewFrame.bpm = intake.viewFrame.hostBpm || loopBpm || 120;
      loop.wake();
    },
    // The view's window scale, zoom and size ("scale zoom width height"),
    // told by the helper at first and whenever one changes: the areas move
    // with them at once, and a report laid out for another size hides them.
    display(text) {
      const next = saneDisplay(text, display);
      if (next === display) return;
      display = next;
      placeAll();
      loop.wake();
    },
    dispose() {
      loop.stop();
      report = { areas: null, view: null };
      placeAll();
    },
  };
}
