// Styled tooltips inside the instrument in place of the browser's own.
import { makeElement } from './element.js';

export const TOOLTIP_DELAY_MS = 450;
export const TOOLTIP_MARGIN = 6;
export const TOOLTIP_GAP = 8;

const isButton = (el) => el.tagName === 'BUTTON' || el.getAttribute('role') === 'button';
const blank = (el) => (el.textContent ?? '').trim() === '';

function isCandidate(el) {
  return el.hasAttribute('title') || el.hasAttribute('data-tip') || (isButton(el) && el.hasAttribute('aria-label') && blank(el));
}

// Moves a title into data-tip so the browser's tooltip never shows.
function takeTitle(el) {
  if (!el.hasAttribute('title')) return;
  el.setAttribute('data-tip', el.getAttribute('title'));
  el.removeAttribute('title');
}

export function tooltipText(el) {
  takeTitle(el);
  if (el.hasAttribute('data-tip')) return el.getAttribute('data-tip');
  if (isButton(el) && blank(el)) return el.getAttribute('aria-label') ?? '';
  return '';
}

// Where the tooltip goes, in the root's coordinates: under the element, or
// above it when it would come too close to the bottom edge.
export function tooltipPosition(box, tipWidth, tipHeight, rootWidth, rootHeight) {
  const left = Math.min(Math.max(box.left + box.width / 2 - tipWidth / 2, TOOLTIP_MARGIN), rootWidth - tipWidth - TOOLTIP_MARGIN);
  let top = box.top + box.height + TOOLTIP_GAP;
  if (top + tipHeight > rootHeight - TOOLTIP_MARGIN) top = box.top - TOOLTIP_GAP - tipHeight;
  return { left: Math.round(Math.max(TOOLTIP_MARGIN, left)), top: Math.round(top) };
}

export function installTooltips(root) {
  const tip = makeElement('div', { class: 'tip', role: 'tooltip' });
  tip.hidden = true;
  root.appendChild(tip);
  let current = null;
  let timer = null;

  const hide = () => {
    clearTimeout(timer);
    timer = null;
    tip.hidden = true;
  };

  function show(el) {
    const text = tooltipText(el);
    if (!text || !el.isConnected) return;
    tip.textContent = text;
    // Measured at the root's corner: where the last tooltip stood, the text
    // would wrap against the root's edge and the width would be wrong.
    tip.style.left = '0px';
    tip.style.top = '0px';
    tip.hidden = false;
    const rootBox = root.getBoundingClientRect();
    const scale = root.offsetWidth > 0 && rootBox.width > 0 ? rootBox.width / root.offsetWidth : 1;
    const box = el.getBoundingClientRect();
    const local = {
      left: (box.left - rootBox.left) / scale,
      top: (box.top - rootBox.top) / scale,
      width: box.width / scale,
      height: box.height / scale,
    };
    const at = tooltipPosition(local, tip.offsetWidth, tip.offsetHeight, root.offsetWidth, root.offsetHeight);
    tip.style.left = at.left + 'px';
    tip.style.top = at.top + 'px';
  }

  root.addEventListener('pointerover', (event) => {
    let el = event.target instanceof Element ? event.target : null;
    // The browser shows the title of any element around the pointer: none is
    // left on the way up, a row around its own button included.
    for (let up = el; up && up !== root; up = up.parentElement) takeTitle(up);
    while (el && el !== root && !isCandidate(el)) el = el.parentElement;
    const candidate = el && el !== root && root.contains(el) ? el : null;
    if (candidate === current) return;
    hide();
    current = candidate;
    if (!candidate) return;
    takeTitle(candidate);
    timer = setTimeout(() => {
      timer = null;
      if (current === candidate) show(candidate);
    }, TOOLTIP_DELAY_MS);
  });
  const leave = () => {
    hide();
    current = null;
  };
  root.addEventListener('pointerleave', leave);
  root.addEventListener('pointerdown', hide, true);
  root.addEventListener('wheel', hide, { capture: true, passive: true });
  root.ownerDocument.defaultView.addEventListener('keydown', hide, true);

  // A title written later (a relabel under the pointer) is taken at once, and
  // a tooltip whose element left the document goes with it.
  const Observer = root.ownerDocument.defaultView.MutationObserver;
  if (Observer) {
    new Observer((records) => {
      for (const record of records) {
        if (record.type === 'attributes') takeTitle(record.target);
      }
      if (current && !current.isConnected) leave();
    }).observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] });
  }
  return tip;
}
