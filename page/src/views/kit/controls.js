// Radio groups, switches and sliders bound to one key each.
import { PARAMS, optionCount } from '../../model/params.js';
import { makeElement, setControlColour } from './element.js';
import { attachControlInput } from './input.js';
import { makeValueReadout } from './readout.js';

const withClass = (base, cls) => (cls ? base + ' ' + cls : base);

export function makeRadioGroup(store, parent, key, options = {}) {
  const group = makeElement('div', {
    class: withClass('seg', options.cls),
    role: 'radiogroup',
    'aria-label': options.label ?? PARAMS[key].label,
    'data-k': key,
  });
  const buttons = PARAMS[key].options.map((text, i) => {
    const button = makeElement('button', { type: 'button', role: 'radio' }, options.labels?.[i] ?? text);
    button.addEventListener('click', () => store.set(key, i));
    group.appendChild(button);
    return button;
  });
  parent.appendChild(group);
  store.bind(key, (value) => {
    const on = Math.round(value);
    buttons.forEach((b, i) => {
      b.classList.toggle('on', i === on);
      b.setAttribute('aria-checked', i === on ? 'true' : 'false');
    });
  });
  return group;
}

export function makeSwitchPill(store, parent, key, options = {}) {
  const pill = makeElement('button', {
    type: 'button',
    role: 'switch',
    class: withClass('pill', options.cls),
    'data-k': key,
    'aria-checked': 'false',
    title: options.title ?? PARAMS[key].label,
  });
  if (options.label) pill.appendChild(makeElement('span', { class: 'pl' }, options.label));
  const track = makeElement('i', { class: 'track' });
  track.appendChild(makeElement('b'));
  pill.appendChild(track);
  pill.addEventListener('click', () => store.set(key, store.P[key] >= 0.5 ? 0 : 1));
  parent.appendChild(pill);
  store.bind(key, (value) => {
    pill.classList.toggle('on', value >= 0.5);
    pill.setAttribute('aria-checked', value >= 0.5 ? 'true' : 'false');
  });
  return pill;
}

export function makeSlider(store, parent, key, options = {}) {
  const count = optionCount(key);
  const slider = makeElement('div', { class: withClass('sl', options.cls), 'data-k': key });
  if (options.color) setControlColour(slider, options.color);
  const label = makeElement('span', { class: 'lab' }, options.label ?? PARAMS[key].label);
  if (options.tag) label.appendChild(makeElement('em', {}, options.tag));
  const slot = makeElement('div', { class: 'slot' });
  slot.append(makeElement('i', { class: 'fill' }), makeElement('b', { class: 'capf' }));
  slider.append(label, makeValueReadout(store, key), slot);
  parent.appendChild(slider);

  const fromPointer = (event) => {
    const box = slot.getBoundingClientRect();
    if (!(box.width > 0)) return;
    const p = (event.clientX - box.left) / box.width;
    store.set(key, count ? p * (count - 1) : p);
  };
  attachControlInput(store, slider, key, { horizontal: true, absolute: fromPointer });
  store.bind(key, (value) => {
    slider.style.setProperty('--v', String(count ? value / Math.max(1, count - 1) : value));
  });
  return slider;
}
