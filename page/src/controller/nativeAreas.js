// The moving pictures the helper draws over the page, where the page shows
// them: the screen, the meters' levels and the Circuit page's live
// pictures. The page tells the helper their rectangles, which page shows,
// its values and colours, whenever any of them changes. An area that
// something of the page covers (a menu, a list, a tooltip, the tour, a
// dialog, the drop overlay), or that the page shows dimmed, is left to the
// page's own renderer while that lasts: the helper hides it and the page
// draws it. An area that moves is hidden in the same turn and shown again
// once its place has held for a frame; the page draws an area itself until
// the helper says it shows it.
import { CANVAS_COLOURS } from '../views/theme/constants.js';
import { METER_BLOCKS, METER_WIDTH, meterLevelsBox } from '../views/console/meters.js';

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

// What floats above the pictures: every element that the page's stylesheets
// or its own style lift above the page's layer (a z-index above 0). Read
// from the page itself, so a new floating element needs no list.
export function floatingSelector(doc) {
  const selectors = new Set(['[style*="z-index"]']);
  const visit = (rules) => {
    for (const rule of rules ?? []) {
      if (rule.selectorText && parseInt(rule.style?.zIndex, 10) > 0) selectors.add(rule.selectorText);
      if (rule.cssRules) visit(rule.cssRules);
    }
  };
  for (const sheet of doc.styleSheets) {
    let rules = null;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    visit(rules);
  }
  return [...selectors].join(',');
}

// How far an element's shadows reach beyond its box, in its own pixels.
export function shadowReach(text) {
  const reach = { left: 0, top: 0, right: 0, bottom: 0 };
  if (!text || text === 'none') return reach;
  const plain = String(text).replace(/[a-z-]*\([^)]*\)/gi, ' ');
  for (const shadow of plain.split(',')) {
    if (/\binset\b/.test(shadow)) continue;
    const [ox = 0, oy = 0, blur = 0, spread = 0] = (shadow.match(/-?[\d.]+(?=px)/g) ?? []).map(Number);
    const out = Math.max(0, blur) + spread;
    reach.left = Math.max(reach.left, out - ox);
    reach.right = Math.max(reach.right, out + ox);
    reach.top = Math.max(reach.top, out - oy);
    reach.bottom = Math.max(reach.bottom, out + oy);
  }
  return reach;
}

// The rectangles, shadows included, of what floats above the pictures now.
// An element that holds a picture is the picture's own layer, not a cover.
export function coverRects(doc, selector, pictures, win = doc.defaultView) {
  const rects = [];
  for (const el of doc.querySelectorAll(selector)) {
    const shown = [...el.getClientRects()].filter(displayed);
    if (shown.length === 0 || pictures.some((picture) => el.contains(picture))) continue;
    const style = win.getComputedStyle(el);
    if (!(parseInt(style.zIndex, 10) > 0) || style.visibility === 'hidden' || style.opacity === '0') continue;
    const reach = shadowReach(style.boxShadow);
    const scale = el.offsetWidth ? el.getBoundingClientRect().width / el.offsetWidth : 1;
    for (const rect of shown) {
      rects.push({
        left: rect.left - reach.left * scale,
        top: rect.top - reach.top * scale,
        right: rect.right + reach.right * scale,
        bottom: rect.bottom + reach.bottom * scale,
      });
    }
  }
  return rects;
}

// The view the page is laid out in, in CSS pixels (fractional where the
// browser zooms).
function viewSize(win) {
  const vv = win.visualViewport;
  return vv && vv.width > 0 ? { w: vv.width, h: vv.height } : { w: win.innerWidth, h: win.innerHeight };
}

const placeKey = (area) => [area.x, area.y, area.w, area.h, ...area.radii].join(' ');

// bridge: the helper's (getNativeBridge); onChange: called when what the
// helper draws changed, so the page draws what came back to it.
export function createNativeAreas({ root, store, bridge, win = root.ownerDocument.defaultView, onChange = () => {} }) {
  if (!bridge) return null;
  const doc = root.ownerDocument;
  // Areas told to the helper, and those it says it shows: the page leaves
  // to it only those in both.
  const told = new Set();
  let showing = new Set();
  let drawn = new Set();
  // Each area's place at the last measure, and the view it was measured in.
  let measuredPlaces = new Map();
  let measuredView = null;
  // Measures since the view last changed size: the instrument takes its new
  // scale in a later turn than the view's resize, so places measured in the
  // first frame after it may still be the old ones.
  let viewAge = 0;
  let loopBpm = 0;
  let lastText = '';
  let scheduled = null;
  let disposed = false;
  let floating = { sheets: -1, selector: '' };

  function coverSelector() {
    if (floating.sheets !== doc.styleSheets.length) floating = { sheets: doc.styleSheets.length, selector: floatingSelector(doc) };
    return floating.selector;
  }

  function updateDrawn() {
    const now = new Set([...told].filter((name) => showing.has(name)));
    const changed = now.size !== drawn.size || [...now].some((name) => !drawn.has(name));
    drawn = now;
    if (changed) onChange();
  }

  function check() {
    if (scheduled !== null) {
      if (typeof win.cancelAnimationFrame === 'function') win.cancelAnimationFrame(scheduled);
      else win.clearTimeout(scheduled);
      scheduled = null;
    }
    if (disposed) return;
    const view = viewSize(win);
    const viewHeld = measuredView !== null && measuredView.w === view.w && measuredView.h === view.h;
    viewAge = viewHeld ? viewAge + 1 : 0;
    const settledView = viewAge >= 2;
    const pictures = AREAS.map((spec) => root.querySelector(spec.selector)).filter(Boolean);
    const covers = coverRects(doc, coverSelector(), pictures, win);
    const areas = {};
    const places = new Map();
    let settling = !settledView;
    for (const spec of AREAS) {
      const area = measureArea(root, spec, win);
      if (!area || area.opacity < 0.999) continue;
      const rect = { left: area.x, top: area.y, right: area.x + area.w, bottom: area.y + area.h };
      if (covers.some((cover) => overlaps(cover, rect))) continue;
      const key = placeKey(area);
      places.set(spec.name, key);
      // A new place shows once it has held from one measure to the next.
      if (settledView && measuredPlaces.get(spec.name) === key) areas[spec.name] = area;
      else settling = true;
    }
    measuredPlaces = places;
    measuredView = view;
    if (bridge.failed) for (const name of Object.keys(areas)) delete areas[name];
    told.clear();
    for (const name of Object.keys(areas)) told.add(name);

    const text = JSON.stringify({
      view,
      circuit: Boolean(root.querySelector('.page-circuit:not([hidden])')),
      loopBpm,
      values: store.P,
      colours: CANVAS_COLOURS,
      areas,
    });
    if (text !== lastText) {
      lastText = text;
      bridge.post(text);
    }
    updateDrawn();
    if (settling) schedule();
  }

  function schedule() {
    if (scheduled !== null || disposed) return;
    scheduled = typeof win.requestAnimationFrame === 'function' ? win.requestAnimationFrame(check) : win.setTimeout(check, 0);
  }

  // What can move, cover or uncover an area is measured in the same turn:
  // pages shown or hidden, elements added or removed, the covers (a tooltip's
  // place), what holds a picture (the screen's housing made small) and what
  // holds the instrument (its scale). Other changes (a readout's text, a
  // stage light's glow) wait for the next frame, and plain style changes
  // elsewhere leave the areas alone.
  const pictureElements = () => AREAS.map((spec) => root.querySelector(spec.selector)).filter(Boolean);
  const observer = new win.MutationObserver((records) => {
    const selector = coverSelector();
    const pictures = pictureElements();
    const element = (node) => node.nodeType === 1;
    const urgent = (r) =>
      (r.type === 'childList' && ([...r.addedNodes].some(element) || [...r.removedNodes].some(element))) ||
      r.attributeName === 'hidden' ||
      r.target.matches?.(selector) ||
      r.target.contains?.(root) ||
      pictures.some((picture) => r.target.contains?.(picture));
    const relevant = (r) => r.type !== 'attributes' || r.attributeName !== 'style';
    if (records.some(urgent)) check();
    else if (records.some(relevant)) schedule();
  });
  observer.observe(doc.body ?? root, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['hidden', 'class', 'style', 'data-skin'],
  });
  win.addEventListener('resize', check);
  const stopValues = store.onChange(schedule);
  bridge.onFail = () => {
    lastText = '';
    check();
  };
  bridge.onShowing = (names) => {
    showing = new Set(String(names).split(',').filter(Boolean));
    updateDrawn();
  };
  check();

  return {
    // Whether the helper draws the area now.
    draws: (name) => drawn.has(name),
    // Something the areas depend on changed outside the document (a page
    // shown or hidden, the loop's tempo).
    changed: check,
    setLoopBpm(bpm) {
      loopBpm = bpm;
      schedule();
    },
    dispose() {
      disposed = true;
      observer.disconnect();
      win.removeEventListener('resize', check);
      if (typeof stopValues === 'function') stopValues();
      bridge.onShowing = null;
      told.clear();
      drawn.clear();
      bridge.post(JSON.stringify({ areas: {} }));
    },
  };
}
