// The guided tour: a spotlight over one part of the instrument at a time,
// with a card that explains it.
import { UI_CONSTANTS } from '../theme/index.js';
import { TOUR_STEPS, markTourSeen } from './tourSteps.js';
import './tour.css';

const SVG_NS = 'http://www.w3.org/2000/svg';
const CARD_WIDTH = 310;
const MARGIN = 12;
// The ring's stroke opacity breathes from 0.35 to 0.9 and back over 2.4 s,
// eased in and out, in five steps a second.
export const BREATH_SECONDS = 2.4;
export const BREATH_STEP_MS = 200;

export function breathOpacity(seconds) {
  const phase = (seconds % BREATH_SECONDS) / (BREATH_SECONDS / 2);
  const rise = phase <= 1 ? phase : 2 - phase;
  return 0.35 + 0.55 * ((1 - Math.cos(Math.PI * rise)) / 2);
}

function svg(tag, attrs) {
  const el = document.createElementNS(SVG_NS, tag);
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, String(v));
  return el;
}

function html(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function setRect(el, r) {
  el.setAttribute('x', String(r.x));
  el.setAttribute('y', String(r.y));
  el.setAttribute('width', String(r.w));
  el.setAttribute('height', String(r.h));
}

// The union of the boxes of every displayed match, in the root's own
// coordinates, grown by pad; null when nothing matches.
export function spotlightFor(root, selector, pad) {
  const rootBox = root.getBoundingClientRect();
  const m = root.offsetWidth ? rootBox.width / root.offsetWidth : 1;
  const scale = m || 1;
  let box = null;
  for (const el of root.querySelectorAll(selector)) {
    const b = el.getBoundingClientRect();
    if (b.width === 0) continue;
    const x0 = (b.left - rootBox.left) / scale;
    const y0 = (b.top - rootBox.top) / scale;
    const x1 = (b.right - rootBox.left) / scale;
    const y1 = (b.bottom - rootBox.top) / scale;
    box = box
      ? { x0: Math.min(box.x0, x0), y0: Math.min(box.y0, y0), x1: Math.max(box.x1, x1), y1: Math.max(box.y1, y1) }
      : { x0, y0, x1, y1 };
  }
  if (!box) return null;
  return { x: box.x0 - pad, y: box.y0 - pad, w: box.x1 - box.x0 + 2 * pad, h: box.y1 - box.y0 + 2 * pad };
}

const inside = (a, d, h, x, y) => ({
  x: Math.round(Math.max(MARGIN, Math.min(a - CARD_WIDTH - MARGIN, x))),
  y: Math.round(Math.max(MARGIN, Math.min(d - h - MARGIN, y))),
});

// Where the card goes for a spotlight (or null), a root a x d and a card h
// high: on the step's side, moved inside the root. Where that would cover
// the spotlight (a tall part leaves no room below it, and the card would
// sink to the window's foot over it), the other side, then right of the
// spotlight, then left of it.
export function cardPosition(spot, side, a, d, h) {
  if (!spot) return inside(a, d, h, (a - CARD_WIDTH) / 2, (d - h) / 2);
  const across = spot.x + spot.w / 2 - CARD_WIDTH / 2;
  const level = spot.y + spot.h / 2 - h / 2;
  const places = {
    bottom: [across, spot.y + spot.h + 16],
    top: [across, spot.y - 16 - h],
    right: [spot.x + spot.w + 16, level],
    left: [spot.x - 16 - CARD_WIDTH, level],
  };
  const order = side === 'bottom' ? ['bottom', 'top', 'right', 'left'] : ['top', 'bottom', 'right', 'left'];
  const clear = (p) => p.x >= spot.x + spot.w || p.x + CARD_WIDTH <= spot.x || p.y >= spot.y + spot.h || p.y + h <= spot.y;
  for (const name of order) {
    const place = inside(a, d, h, ...places[name]);
    if (clear(place)) return place;
  }
  return inside(a, d, h, ...places[side === 'bottom' ? 'bottom' : 'top']);
}

export function startTour(root, onOpen) {
  if (root.querySelector('.tour')) return;
  onOpen?.();
  let index = 0;
  const a = root.offsetWidth;
  const d = root.offsetHeight;

  const dialog = html('div', 'tour');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  dialog.setAttribute('aria-label', 'QUILLMERE tour');

  const veil = svg('svg', { class: 'tour-veil', width: a, height: d, viewBox: `0 0 ${a} ${d}` });
  const mask = svg('mask', { id: 'quillmere-tour-mask' });
  mask.append(
    svg('rect', { x: 0, y: 0, width: a, height: d, fill: 'white' }),
    svg('rect', { class: 'hole', x: 0, y: 0, width: 0, height: 0, rx: 12, ry: 12, fill: 'black' }),
  );
  const defs = svg('defs', {});
  defs.append(mask);
  const shade = svg('rect', { x: 0, y: 0, width: a, height: d, fill: 'rgba(3,5,9,.74)', mask: 'url(#quillmere-tour-mask)' });
  const ring = svg('rect', { class: 'tour-ring', x: 0, y: 0, width: 0, height: 0, rx: 12, ry: 12, fill: 'none' });
  veil.append(defs, shade, ring);
  const hole = mask.querySelector('.hole');

  const card = html('div', 'tour-card');
  card.style.width = `${CARD_WIDTH}px`;
  card.addEventListener('click', (e) => e.stopPropagation());
  dialog.append(veil, card);
  root.append(dialog);

  let breaths = 0;
  const breathing = setInterval(() => {
    breaths += 1;
    ring.style.strokeOpacity = breathOpacity((breaths * BREATH_STEP_MS) / 1000).toFixed(2);
  }, BREATH_STEP_MS);

  function close() {
    clearInterval(breathing);
    markTourSeen();
    dialog.remove();
    window.removeEventListener('keydown', onKey, true);
  }

  function onKey(event) {
    if (event.metaKey || event.ctrlKey || event.altKey) return;
    if (event.key === 'Escape') close();
    else if (event.key === 'ArrowRight' || event.key === 'Enter') {
      if (index >= TOUR_STEPS.length - 1) close();
      else show(index + 1);
    } else if (event.key === 'ArrowLeft') show(Math.max(0, index - 1));
    else return;
    event.preventDefault();
    event.stopPropagation();
  }

  function button(className, text, action) {
    const b = html('button', className, text);
    b.type = 'button';
    b.addEventListener('click', action);
    return b;
  }

  function show(i) {
    index = Math.max(0, Math.min(TOUR_STEPS.length - 1, i));
    const last = index === TOUR_STEPS.length - 1;
    const stepData = TOUR_STEPS[index];
    const spot = spotlightFor(root, stepData.target, stepData.pad);
    const rect = spot ?? { x: 0, y: 0, w: 0, h: 0 };
    setRect(hole, rect);
    setRect(ring, rect);

    card.replaceChildren();
    card.append(
      html('div', 'tour-step', `${index + 1} / ${TOUR_STEPS.length}`),
      html('h3', '', stepData.title),
      html('p', '', stepData.body),
    );
    if (last) {
      const link = html('a', 'tour-manual', 'The rest is in the manual ↗');
      link.href = UI_CONSTANTS.MANUAL_URL;
      link.target = '_blank';
      link.rel = 'noopener';
      link.addEventListener('click', (e) => {
        e.preventDefault();
        window.open(UI_CONSTANTS.MANUAL_URL, '_blank', 'noopener');
      });
      card.append(link);
    }
    const actions = html('div', 'tour-actions');
    const dots = html('div', 'dots');
    TOUR_STEPS.forEach((_, n) => dots.append(html('i', n === index ? 'on' : '')));
    const skip = button('skip', 'Skip', close);
    skip.setAttribute('aria-keyshortcuts', 'Escape');
    skip.append(html('kbd', '', 'Esc'));
    skip.lastChild.setAttribute('aria-hidden', 'true');
    actions.append(skip, dots);
    if (index > 0) actions.append(button('back', 'Back', () => show(index - 1)));
    const next = button('next', last ? 'Done' : 'Next', () => (last ? close() : show(index + 1)));
    actions.append(next);
    card.append(actions);

    const pos = cardPosition(spot, stepData.side, a, d, card.offsetHeight);
    card.style.left = `${pos.x}px`;
    card.style.top = `${pos.y}px`;
    next.focus({ preventScroll: true });
  }

  veil.addEventListener('click', close);
  window.addEventListener('keydown', onKey, true);
  show(0);
}
