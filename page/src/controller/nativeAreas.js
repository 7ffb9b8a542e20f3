// The moving pictures the helper draws over the page, where the page shows
// them: the screen, the meters' levels and the Circuit page's live
// pictures. The page tells the helper their rectangles, which page shows,
// its values and colours, whenever any of them changes. An area that
// something of the page covers (a menu, a tooltip, the tour, a dialog), or
// that the page shows dimmed, is left to the page's own renderer while that
// lasts: the helper hides it and the page draws it.
import { CANVAS_COLOURS } from '../views/theme/constants.js';
import { METER_BLOCKS, METER_WIDTH, meterLevelsBox } from '../views/console/meters.js';

// What lies above the pictures when it shows.
export const COVER_SELECTORS = Object.freeze(['.tip', '.menu', '.lmenu', '.browser', '.ldrawer', '.tour']);

const meterArea = (name, block) => ({
  name,
  selector: 'canvas.meters',
  box: meterLevelsBox(block.x, block.y, METER_WIDTH),
});

// Each area: the element whose box it is (or whose design box `box` lies
// within), and the element whose rounded corners clip it.
export const AREAS = Object.freeze([
  { name: 'screen', selector: '.scr', corners: '.scr' },
  meterArea('meterIn', METER_BLOCKS[0]),
  meterArea('meterOut', METER_BLOCKS[1]),
  { name: 'scope', selector: '.scopecv', corners: '.scopecv' },
  { name: 'noise', selector: '.m-noise .pic', corners: '.m-noise .pic' },
  { name: 'echo', selector: '.m-echo .pic', corners: '.m-echo .pic' },
  { name: 'dac', selector: '.m-dac .pic', corners: '.m-dac .pic' },
]);

// The helper's bridge for the pictures, when it draws them.
export function getNativeBridge(win = globalThis.window) {
  const bridge = win?.__quillmereNative;
  return bridge && typeof bridge.post === 'function' ? bridge : null;
}

const displayed = (rect) => rect.width > 0 && rect.height > 0;
const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// A corner radius as computed ("22px 18px" or "9px") in layout pixels.
function cornerRadius(text) {
  const [rx, ry] = String(text)
    .split(' ')
    .map((v) => parseFloat(v) || 0);
  return [rx ?? 0, ry ?? rx ?? 0];
}

// The opacity the element is shown with, its ancestors' included.
function shownOpacity(el, win) {
  let opacity = 1;
  for (let at = el; at && at.nodeType === 1; at = at.parentElement) {
    const value = parseFloat(win.getComputedStyle(at).opacity);
    if (Number.isFinite(value)) opacity *= value;
  }
  return opacity;
}

// Where one area is, in CSS pixels of the viewport, with its design size
// and its corners; null when it does not show.
export function measureArea(root, spec, win) {
  const el = root.querySelector(spec.selector);
  if (!el) return null;
  const rect = el.getBoundingClientRect();
  const width = el.offsetWidth || el.clientWidth;
  const height = el.offsetHeight || el.clientHeight;
  if (!displayed(rect) || !width || !height) return null;
  // CSS pixels of the viewport per design pixel.
  const scale = rect.width / width;
  const box = spec.box ?? { x: 0, y: 0, width, height };
  const area = {
    x: rect.left + box.x * scale,
    y: rect.top + box.y * scale,
    w: box.width * scale,
    h: box.height * scale,
    dw: box.width,
    dh: box.height,
    bx: box.x,
    by: box.y,
    scale,
    radii: [0, 0, 0, 0, 0, 0, 0, 0],
    opacity: shownOpacity(el, win),
  };
  const corners = spec.corners ? root.querySelector(spec.corners) : null;
  if (corners) {
    const style = win.getComputedStyle(corners);
    const names = ['borderTopLeftRadius', 'borderTopRightRadius', 'borderBottomRightRadius', 'borderBottomLeftRadius'];
    area.radii = names.flatMap((name) => cornerRadius(style[name]).map((r) => r * scale));
  }
  return area;
}

function coverRects(root) {
  const rects = [];
  for (const el of root.querySelectorAll(COVER_SELECTORS.join(','))) {
    for (const rect of el.getClientRects()) if (displayed(rect)) rects.push(rect);
  }
  return rects;
}

// bridge: the helper's (getNativeBridge); onChange: called when what the
// helper draws changed, so the page draws what came back to it.
export function createNativeAreas({ root, store, bridge, win = root.ownerDocument.defaultView, onChange = () => {} }) {
  if (!bridge) return null;
  const drawn = new Set();
  let loopBpm = 0;
  let lastText = '';
  let scheduled = null;
  let disposed = false;

  function check() {
    scheduled = null;
    if (disposed) return;
    const covers = coverRects(root);
    const areas = {};
    const now = new Set();
    for (const spec of AREAS) {
      const area = measureArea(root, spec, win);
      if (!area || area.opacity < 0.999) continue;
      const rect = { left: area.x, top: area.y, right: area.x + area.w, bottom: area.y + area.h };
      if (covers.some((cover) => overlaps(cover, rect))) continue;
      areas[spec.name] = area;
      now.add(spec.name);
    }
    if (bridge.failed) now.clear();
    const changed = now.size !== drawn.size || [...now].some((name) => !drawn.has(name));
    drawn.clear();
    for (const name of now) drawn.add(name);

    const text = JSON.stringify({
      dpr: Number.isFinite(win.devicePixelRatio) && win.devicePixelRatio > 0 ? win.devicePixelRatio : 1,
      circuit: Boolean(root.querySelector('.page-circuit:not([hidden])')),
      loopBpm,
      values: store.P,
      colours: CANVAS_COLOURS,
      areas: bridge.failed ? {} : areas,
    });
    if (text !== lastText) {
      lastText = text;
      bridge.post(text);
    }
    if (changed) onChange();
  }

  function schedule() {
    if (scheduled !== null || disposed) return;
    scheduled = typeof win.requestAnimationFrame === 'function' ? win.requestAnimationFrame(check) : win.setTimeout(check, 0);
  }

  // Style changes move only the covers (a tooltip's place); other styles
  // (a stage light's glow) leave the areas alone.
  const coverSelector = COVER_SELECTORS.join(',');
  const observer = new win.MutationObserver((records) => {
    if (records.some((r) => r.type !== 'attributes' || r.attributeName !== 'style' || r.target.matches?.(coverSelector))) schedule();
  });
  observer.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ['hidden', 'class', 'style', 'data-skin'] });
  win.addEventListener('resize', schedule);
  const stopValues = store.onChange(schedule);
  bridge.onFail = () => {
    lastText = '';
    check();
  };
  check();

  return {
    // Whether the helper draws the area now.
    draws: (name) => drawn.has(name),
    // Something the areas depend on changed outside the document (a page
    // shown or hidden, the loop's tempo).
    changed: schedule,
    setLoopBpm(bpm) {
      loopBpm = bpm;
      schedule();
    },
    dispose() {
      disposed = true;
      observer.disconnect();
      win.removeEventListener('resize', schedule);
      if (typeof stopValues === 'function') stopValues();
      drawn.clear();
      bridge.post(JSON.stringify({ areas: {} }));
    },
  };
}
