// Element builders. Markup goes in only for the page's own constant icons;
// any other content is set as text, so names from presets, files or the
// native side can never become markup.
const TRUSTED_MARKUP = new Set();

// Registers constant markup (icons, the brand mark) that makeElement may insert.
export function trustMarkup(markup) {
  TRUSTED_MARKUP.add(markup);
  return markup;
}

export function makeElement(tag, attributes = {}, content) {
  const el = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes ?? {})) {
    if (name === 'class') el.className = value;
    else if (name === 'style') el.style.cssText = value;
    else el.setAttribute(name, value);
  }
  if (content !== undefined && content !== null) {
    if (TRUSTED_MARKUP.has(content)) el.innerHTML = content;
    else el.textContent = String(content);
  }
  return el;
}

// Hides a pop-up; when it held the focus, the focus goes back to its opener
// rather than staying inside a hidden element.
export function hidePopup(popup, opener) {
  const hadFocus = popup.contains(popup.ownerDocument.activeElement);
  popup.hidden = true;
  if (hadFocus) opener?.focus({ preventScroll: true });
}

export function makeSvgElement(tag, attributes = {}) {
  const el = document.createElementNS('http://www.w3.org/2000/svg', tag);
  for (const [name, value] of Object.entries(attributes)) el.setAttribute(name, String(value));
  return el;
}

const HEX6 = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;
export const TINT_ALPHAS = Object.freeze([5, 9, 14, 18, 22, 26, 40, 45]);

const VAR = /^var\(--[a-z0-9-]+(, *#[0-9a-f]{6})?\)$/i;

// The control colour and its tints, as custom properties. A colour given
// as a skin's token gets its tints mixed by the stylesheet.
export function controlColourProperties(colour) {
  const props = { '--c': colour };
  if (VAR.test(colour)) {
    for (const a of TINT_ALPHAS) props['--c' + String(a).padStart(2, '0')] = `color-mix(in srgb, ${colour} ${a}%, transparent)`;
    return props;
  }
  const m = HEX6.exec(colour);
  if (!m) return props;
  const [r, g, b] = [m[1], m[2], m[3]].map((h) => parseInt(h, 16));
  for (const a of TINT_ALPHAS) props['--c' + String(a).padStart(2, '0')] = `rgba(${r},${g},${b},${a / 100})`;
  return props;
}

export function setControlColour(el, colour) {
  for (const [name, value] of Object.entries(controlColourProperties(String(colour)))) {
    el.style.setProperty(name, value);
  }
}
