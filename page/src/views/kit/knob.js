// The rotary knob: an SVG face with a track, a value arc, a cap and a pointer.
import { PARAMS, optionCount } from '../../model/params.js';
import { makeElement, makeSvgElement, setControlColour } from './element.js';
import { attachControlInput } from './input.js';
import { makeValueReadout } from './readout.js';

export const KNOB_MIN_ANGLE = -135;
export const KNOB_MAX_ANGLE = 135;

const fixed2 = (x) => (Math.abs(x) < 0.005 ? 0 : x).toFixed(2);

// Point at angle a (degrees, 0 up, clockwise) and radius r around (c, c).
export function knobPoint(c, r, a) {
  const rad = ((a - 90) * Math.PI) / 180;
  return [c + r * Math.cos(rad), c + r * Math.sin(rad)];
}

export function arcPath(c, r, from, to) {
  if (Math.abs(to - from) < 0.01) return '';
  const [x0, y0] = knobPoint(c, r, from);
  const [x1, y1] = knobPoint(c, r, to);
  const large = Math.abs(to - from) > 180 ? 1 : 0;
  const sweep = to > from ? 1 : 0;
  return `M${fixed2(x0)} ${fixed2(y0)}A${r} ${r} 0 ${large} ${sweep} ${fixed2(x1)} ${fixed2(y1)}`;
}

// The knob's angle and value arc for a value.
export function knobGeometry(key, value, bipolar) {
  const count = optionCount(key);
  const p = count ? value / Math.max(1, count - 1) : value;
  const angle = KNOB_MIN_ANGLE + (KNOB_MAX_ANGLE - KNOB_MIN_ANGLE) * p;
  let from = KNOB_MIN_ANGLE;
  let to = angle;
  if (bipolar) [from, to] = angle >= 0 ? [0, angle] : [angle, 0];
  return { angle, from, to };
}

export function makeKnob(store, parent, key, options = {}) {
  const size = options.size ?? 52;
  const bipolar = options.bipolar ?? key === 'bias';
  const c = size / 2;
  const r = c - 3;
  const knob = makeElement('div', { class: options.cls ? 'knob ' + options.cls : 'knob', 'data-k': key });
  if (options.color) setControlColour(knob, options.color);
  const label = makeElement('span', { class: 'lab' }, options.label ?? PARAMS[key].label);
  const face = makeElement('div', { class: 'face' });
  const svg = makeSvgElement('svg', {
    width: size,
    height: size,
    viewBox: `0 0 ${size} ${size}`,
    'aria-hidden': 'true',
  });
  const track = makeSvgElement('path', { class: 'track', d: arcPath(c, r - 6, KNOB_MIN_ANGLE, KNOB_MAX_ANGLE) });
  const arc = makeSvgElement('path', { class: 'arc', d: '' });
  const cap = makeSvgElement('circle', { class: 'cap', cx: c, cy: c, r: r - 9.5 });
  const capHi = makeSvgElement('circle', { class: 'cap-hi', cx: c, cy: c - 1, r: r - 11 });
  const ptr = makeSvgElement('line', {
    class: 'ptr',
    x1: c,
    y1: c - (r - 11),
    x2: c,
    y2: c - 0.45 * (r - 11),
  });
  svg.append(track, arc, cap, capHi, ptr);
  face.appendChild(svg);
  knob.append(label, face, makeValueReadout(store, key));
  parent.appendChild(knob);

  store.bind(key, (value) => {
    const g = knobGeometry(key, value, bipolar);
    arc.setAttribute('d', arcPath(c, r - 6, g.from, g.to));
    ptr.setAttribute('transform', `rotate(${fixed2(g.angle)} ${c} ${c})`);
  });
  attachControlInput(store, knob, key);
  knob.labelEl = label;
  return knob;
}
