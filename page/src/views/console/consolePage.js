// The two page sections, the shared screen housing and the Console page:
// the plate, the four macros with their stage lights, the minor knobs and
// the console selector bay.
import { CONSOLES } from '../../model/params.js';
import { formatHz } from '../../model/formats.js';
import { makeElement } from '../kit/element.js';
import { makeKnob } from '../kit/knob.js';

export const MACROS = Object.freeze([
  ['crunch', 'crushOn', 'Crunch', "Push past the quillmere's native bits and rate"],
  ['chip', 'chipOn', 'Chip', 'Square-wave fuzz made from the kit itself'],
  ['noise', 'noiseOn', 'Noise', 'The LFSR noise channel, keyed from your hats'],
  ['echo', 'echoOn', 'Echo', 'The echo buffer, synced to your tempo'],
]);

// The console row for a stored index, whatever the index holds.
export function consoleAt(index) {
  const i = Math.round(Number.isFinite(index) ? index : 0);
  return CONSOLES[Math.min(CONSOLES.length - 1, Math.max(0, i))];
}

export function nativeLine(c) {
  return c.bits + '-bit · ' + formatHz(c.rate) + ' · ' + c.chip;
}

export function buildPages(root) {
  const make = (name) => {
    const section = makeElement('section', {
      class: 'page page-' + name,
      role: 'tabpanel',
      'aria-label': name === 'console' ? 'Console' : 'Circuit',
    });
    section.hidden = true;
    root.appendChild(section);
    return section;
  };
  return { console: make('console'), circuit: make('circuit') };
}

export function buildMonitor() {
  const monitor = makeElement('div', { class: 'monitor', 'aria-label': 'Screen' });
  const bezel = makeElement('div', { class: 'bezel' });
  const scr = makeElement('div', { class: 'scr' });
  const canvas = makeElement('canvas', { class: 'screen' });
  const k = Math.min(2, window.devicePixelRatio || 1);
  canvas.width = Math.round(576 * k);
  canvas.height = Math.round(432 * k);
  scr.append(canvas, makeElement('div', { class: 'glass' }));
  const plate = makeElement('div', { class: 'mplate' });
  const model = makeElement('span', { class: 'model' });
  const res = makeElement('span', { class: 'res' });
  const led = makeElement('span', { class: 'led' });
  plate.append(model, res, led);
  bezel.append(scr, plate);
  monitor.appendChild(bezel);
  return { monitor, canvas, model, res, led };
}

export function buildConsolePage(section, store, root, screen) {
  const front = makeElement('div', { class: 'front', 'aria-label': 'Controls' });
  const plate = makeElement('div', { class: 'plate' });
  const head = makeElement('div', { class: 'pl-head' });
  const name = makeElement('span', { class: 'pl-name' });
  const year = makeElement('span', { class: 'pl-year' });
  head.append(name, year);
  const row = (key, cls) => {
    const r = makeElement('div', { class: 'pl-row' });
    const value = makeElement('span', { class: cls });
    r.append(makeElement('span', { class: 'pl-key' }, key), value);
    plate.appendChild(r);
    return value;
  };
  plate.appendChild(head);
  const native = row('Native', 'pl-native');
  const now = row('Now', 'pl-now');
  const quirk = makeElement('div', { class: 'pl-quirk' });
  const quirkName = makeElement('b');
  const quirkWhat = makeElement('span');
  quirk.append(quirkName, quirkWhat);
  plate.appendChild(quirk);

  const macros = makeElement('div', { class: 'macros' });
  const lights = MACROS.map(([key, stage, caption, hint]) => {
    const cell = makeElement('div', { class: 'mac', title: hint });
    makeKnob(store, cell, key, { size: 84, cls: 'big', label: caption });
    const light = makeElement('button', {
      type: 'button',
      class: 'sled',
      role: 'switch',
      'data-k': stage,
      'aria-label': caption + ' stage on/off',
      title: caption + ' stage on/off',
      'aria-checked': 'false',
    });
    light.appendChild(makeElement('i'));
    light.addEventListener('click', (event) => {
      event.stopPropagation();
      store.set(stage, store.P[stage] >= 0.5 ? 0 : 1);
    });
    store.bind(stage, (v) => {
      cell.classList.toggle('off', v < 0.5);
      light.setAttribute('aria-checked', v >= 0.5 ? 'true' : 'false');
    });
    cell.appendChild(light);
    macros.appendChild(cell);
    return light;
  });

  const minor = makeElement('div', { class: 'minor' });
  const quirkKnob = makeKnob(store, minor, 'quirk', { size: 52, cls: 'mid', label: 'Quirk' });
  makeKnob(store, minor, 'drive', { size: 52, cls: 'mid', label: 'Drive' });
  makeKnob(store, minor, 'contacts', { size: 52, cls: 'mid', label: 'Contacts' });
  front.append(plate, macros, minor);

  const bay = makeElement('div', { class: 'bay', role: 'radiogroup', 'aria-label': 'Quillmere', 'data-k': 'console' });
  // The slot clips the modules' lower edges; the bay around it keeps its learn tag whole.
  const slot = makeElement('div', { class: 'bay-slot' });
  bay.appendChild(slot);
  const modules = CONSOLES.map((c, i) => {
    const module = makeElement('button', {
      type: 'button',
      class: 'quill',
      role: 'radio',
      'aria-checked': 'false',
      title: c.name + ' · ' + c.year + ' · ' + c.chip,
    });
    for (const [prop, value] of [
      ['--shell-c', c.shell],
      ['--edge-c', c.shellEdge],
      ['--label-c', c.label],
      ['--label-ink', c.labelInk],
    ]) {
      module.style.setProperty(prop, value);
    }
    const label = makeElement('span', { class: 'lbl' });
    label.append(makeElement('b', {}, c.name), makeElement('small', {}, c.chip + ' · ' + formatHz(c.rate)));
    module.append(
      makeElement('span', { class: 'ridge' }),
      label,
      makeElement('span', { class: 'vm' }, String(c.year)),
      makeElement('span', { class: 'pins' }),
    );
    module.addEventListener('click', () => store.set('console', i));
    slot.appendChild(module);
    return module;
  });
  // Beside the slot, not in it: the slot's clip ends inside the mouth, the
  // mouth's own edge is drawn whole.
  bay.appendChild(makeElement('div', { class: 'bay-mouth', 'aria-hidden': 'true' }));

  section.append(front, bay);

  const write = (el, text) => {
    if (el.textContent !== text) el.textContent = text;
  };
  store.bind('console', (value) => {
    const c = consoleAt(value);
    const at = CONSOLES.indexOf(c);
    modules.forEach((m, i) => {
      m.classList.toggle('on', i === at);
      m.setAttribute('aria-checked', i === at ? 'true' : 'false');
    });
    write(name, c.name);
    write(year, String(c.year));
    write(native, nativeLine(c));
    write(quirkName, c.quirk);
    write(quirkWhat, ' — ' + c.quirkWhat + '.');
    write(quirkKnob.labelEl, c.quirk);
    write(screen.model, c.name);
    write(screen.res, c.screen);
    root.setAttribute('data-console', c.id);
  });

  return { front, plate, now, lights, modules, bay };
}
