// The Circuit page: the converter scope, the console selector with its note,
// and the five stage modules in signal order, each with its switch, picture
// and controls. The frame update drives the live parts while the page is open.
import { CONSOLES } from '../../model/params.js';
import { formatHz } from '../../model/formats.js';
import { makeElement } from '../kit/element.js';
import { makeKnob } from '../kit/knob.js';
import { makeRadioGroup, makeSwitchPill, makeSlider } from '../kit/controls.js';
import { makeDropdown } from '../kit/dropdown.js';
import { makeCanvas } from '../theme/canvas.js';
import { CANVAS_COLOURS } from '../theme/constants.js';
import {
  drawCrushPicture,
  drawChipPicture,
  drawNoisePicture,
  drawEchoPicture,
  drawDacPicture,
  createNoiseRegister,
  advanceNoise,
} from './pictures.js';
import { drawConverterScope } from './converterScope.js';
import { PICTURE_KEYS } from './pictureKeys.js';
import './circuit.css';

export { PICTURE_KEYS };

export const CLIP_NOTES = Object.freeze([
  'Soft: a rounded limit.',
  'Hard: flat tops, square edges.',
  'Wrap: loud peaks overflow and come back from the other side.',
]);

const MODULES = [
  ['Crush', 'm-crush', 'crushOn', "The converter: anti-alias filter, sample-and-hold, quantiser, the console's quirk, DAC filter", 232],
  ['Chip', 'm-chip', 'chipOn', 'A comparator turns the crushed kit into a pulse wave', 184],
  ['Noise', 'm-noise', 'noiseOn', 'A 15-bit LFSR noise channel, summed in before the converter', 184],
  ['Echo', 'm-echo', 'echoOn', 'A tempo-synced echo buffer; repeats can pass back through the converter', 200],
  ['DAC', 'm-dac', 'dacOn', "The output stage: drive into the clipper, and the quillmere's contacts", 168],
];

const consoleIndex = (value) => Math.min(CONSOLES.length - 1, Math.max(0, Math.round(Number.isFinite(value) ? value : 0)));

function labelledLine(store, parent, caption, key, label) {
  const line = makeElement('div', { class: 'lseg' });
  line.appendChild(makeElement('span', { class: 'cap' }, caption));
  makeRadioGroup(store, line, key, { label });
  parent.appendChild(line);
  return line;
}

function buildScope(section) {
  const scope = makeElement('div', { class: 'scope', 'aria-label': 'Converter output' });
  const head = makeElement('div', { class: 'sc-h' });
  const now = makeElement('span', { class: 'sc-now' });
  head.append(makeElement('span', { class: 't' }, 'Converter output'), now);
  scope.appendChild(head);
  section.appendChild(scope);
  const pic = makeCanvas(scope, 0, 30, 552, 182, 'scopecv');
  return { scope, now, pic };
}

function buildSelector(section, store) {
  const selector = makeElement('div', { class: 'consel', role: 'radiogroup', 'aria-label': 'Quillmere', 'data-k': 'console' });
  const buttons = CONSOLES.map((c, i) => {
    const button = makeElement('button', {
      type: 'button',
      class: 'mc',
      role: 'radio',
      'aria-checked': 'false',
      title: [c.name, c.chip, formatHz(c.rate)].join(' · '),
    });
    const swatch = makeElement('span', { class: 'sw' });
    swatch.style.background = `linear-gradient(${c.label} 0 60%, ${c.shell} 60% 100%)`;
    const text = makeElement('span', { class: 'mc-t' });
    text.append(makeElement('b', {}, c.name), makeElement('small', {}, c.year + ' · ' + c.bits + '-bit'));
    button.append(swatch, text);
    button.addEventListener('click', () => store.set('console', i));
    selector.appendChild(button);
    return button;
  });
  const note = makeElement('div', { class: 'cnote' });
  const noteName = makeElement('b');
  const noteText = makeElement('span');
  note.append(noteName, noteText);
  selector.appendChild(note);
  section.appendChild(selector);
  return { selector, buttons, noteName, noteText };
}

function buildModule(row, store, [title, cls, key, hint, pictureWidth]) {
  const module = makeElement('section', { class: 'mod ' + cls, 'aria-label': title });
  const head = makeElement('div', { class: 'mh', title: hint });
  head.appendChild(makeElement('span', { class: 't' }, title));
  makeSwitchPill(store, head, key, { title: title + ' on/off' });
  const body = makeElement('div', { class: 'mb' });
  module.append(head, body);
  row.appendChild(module);
  const pic = makeCanvas(body, 12, 10, pictureWidth, 64, 'pic');
  const first = makeElement('div', { class: 'row r1' });
  const second = makeElement('div', { class: 'row r2' });
  body.append(first, second);
  store.bind(key, (v) => module.classList.toggle('off', v < 0.5));
  return { module, pic, first, second };
}

export function createCircuitPage(section, store, options = {}) {
  const colours = options.colours ?? CANVAS_COLOURS;
  const isOpen = options.isOpen ?? (() => !section.hidden);
  const random = options.random ?? Math.random;

  const scope = buildScope(section);
  const selector = buildSelector(section, store);

  const row = makeElement('div', { class: 'mods' });
  section.appendChild(row);
  const mods = {};
  MODULES.forEach((spec, i) => {
    if (i > 0) row.appendChild(makeElement('div', { class: 'arr', 'aria-hidden': 'true' }));
    mods[spec[1]] = buildModule(row, store, spec);
  });

  const crush = mods['m-crush'];
  makeKnob(store, crush.first, 'crunch', { size: 60, cls: 'side', label: 'Crunch' });
  makeRadioGroup(store, crush.first, 'recon', { cls: 'radios', label: 'DAC filter' });
  crush.second.classList.add('grid2');
  makeSlider(store, crush.second, 'bias', { label: 'Bits ↔ Rate' });
  makeSlider(store, crush.second, 'alias', { label: 'Aliasing' });
  makeSlider(store, crush.second, 'dither', { label: 'Dither' });
  const quirkSlider = makeSlider(store, crush.second, 'quirk', { label: 'Quirk' });
  const quirkCaption = quirkSlider.querySelector('.lab');

  const chip = mods['m-chip'];
  makeKnob(store, chip.first, 'chip', { size: 60, cls: 'side', label: 'Amount' });
  chip.second.classList.add('stack');
  labelledLine(store, chip.second, 'Duty', 'duty', 'Duty cycle');
  labelledLine(store, chip.second, 'Octave', 'chipOct', 'Octave');
  makeSlider(store, chip.second, 'chipTone', { label: 'Tone' });
  makeSlider(store, chip.second, 'chipGate', { label: 'Gate' });

  const noise = mods['m-noise'];
  makeKnob(store, noise.first, 'noise', { size: 60, cls: 'side', label: 'Amount' });
  noise.second.classList.add('stack');
  labelledLine(store, noise.second, 'Mode', 'nMode', 'Noise mode');
  labelledLine(store, noise.second, 'Key', 'nKey', 'Noise key');
  makeSlider(store, noise.second, 'nPitch', { label: 'Pitch' });
  makeSlider(store, noise.second, 'nDecay', { label: 'Decay' });

  const echo = mods['m-echo'];
  makeKnob(store, echo.first, 'echo', { size: 60, cls: 'side', label: 'Amount' });
  echo.second.classList.add('stack');
  const line = makeElement('div', { class: 'ecol' });
  makeDropdown(store, line, 'eNote', { boundary: row });
  makeSwitchPill(store, line, 'ePing', { label: 'Ping-pong', title: 'Repeats alternate left and right' });
  echo.second.appendChild(line);
  makeSlider(store, echo.second, 'eFb', { label: 'Feedback' });
  makeSlider(store, echo.second, 'eTone', { label: 'Tone' });
  makeSlider(store, echo.second, 'eDegrade', { label: 'Degrade' });

  const dac = mods['m-dac'];
  makeKnob(store, dac.first, 'drive', { size: 60, cls: 'side', label: 'Drive' });
  dac.second.classList.add('stack');
  labelledLine(store, dac.second, 'Clip', 'clip', 'Clip');
  makeSlider(store, dac.second, 'contacts', { label: 'Bad contacts' });
  const clipNote = makeElement('div', { class: 'mnote' });
  dac.second.appendChild(clipNote);

  const write = (el, text) => {
    if (el.textContent !== text) el.textContent = text;
  };
  store.bind('console', (value) => {
    const at = consoleIndex(value);
    const c = CONSOLES[at];
    selector.buttons.forEach((b, i) => {
      b.classList.toggle('on', i === at);
      b.setAttribute('aria-checked', i === at ? 'true' : 'false');
    });
    write(selector.noteName, c.quirk);
    write(selector.noteText, ' · ' + c.quirkWhat + '.');
    write(quirkCaption, 'Quirk · ' + c.quirk);
  });
  store.bind('clip', (value) => write(clipNote, CLIP_NOTES[Math.min(2, Math.max(0, Math.round(value)))]));

  let dirty = true;
  store.onChange((key) => {
    if (PICTURE_KEYS.includes(key)) dirty = true;
  });
  const register = createNoiseRegister();

  // The live pictures another painter may draw (the helper, over the page):
  // their canvases are emptied once when it takes them and drawn whole again
  // when they come back.
  const live = { scope: scope.pic, noise: noise.pic, echo: echo.pic, dac: dac.pic };
  const elsewhere = new Set();
  let drawnElsewhere = () => false;

  function hand(name) {
    const away = drawnElsewhere(name);
    if (away === elsewhere.has(name)) return away;
    if (away) {
      elsewhere.add(name);
      const pic = live[name];
      pic.ctx?.clearRect(0, 0, pic.width, pic.height);
    } else {
      elsewhere.delete(name);
      if (name === 'dac') dirty = true;
    }
    return away;
  }

  function redrawPictures() {
    if (!isOpen()) return;
    const P = store.P;
    drawCrushPicture(crush.pic, P, colours);
    drawChipPicture(chip.pic, P, colours);
    if (!hand('dac')) drawDacPicture(dac.pic, P, colours, null, random);
    dirty = false;
  }

  function frame(viewFrame, dt, elsewhereNow = () => false) {
    if (!isOpen()) return;
    drawnElsewhere = elsewhereNow;
    const P = store.P;
    if (!hand('scope')) drawConverterScope(scope.pic, P, colours, viewFrame);
    hand('dac');
    if (dirty) redrawPictures();
    if (hand('noise')) advanceNoise(register, dt, P);
    else drawNoisePicture(noise.pic, P, colours, register, dt, viewFrame);
    if (!hand('echo')) drawEchoPicture(echo.pic, P, colours, viewFrame);
    if (viewFrame && (viewFrame.glitches > 0 || viewFrame.dropout) && !hand('dac')) {
      drawDacPicture(dac.pic, P, colours, viewFrame, random);
    }
  }

  return {
    redrawPictures,
    frame,
    scopeNow: scope.now,
    noiseRegister: register,
    elements: { scope: scope.scope, selector: selector.selector, modules: row },
  };
}
