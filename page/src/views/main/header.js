// The header: brand, view tabs, preset bar and tool buttons.
import { makeElement } from '../kit/element.js';
import { BRAND_MARK, ICONS } from '../theme/icons.js';

export const MIDI_TITLE = 'MIDI learn: click, then click a control and move a knob on your controller (Esc stops)';
export const NO_MIDI_TITLE = "Map QUILLMERE to your controller with your DAW's MIDI learn — every control is automatable";
export const NO_INPUT_TITLE = 'MIDI learn needs a MIDI input: choose one in Audio/MIDI Settings';

// The MIDI button's tooltip for what MIDI learn can do here ("learn",
// "noInput" or "none").
export function midiTitle(availability) {
  if (availability === 'learn') return MIDI_TITLE;
  return availability === 'noInput' ? NO_INPUT_TITLE : NO_MIDI_TITLE;
}

const button = (attributes, content) => makeElement('button', { type: 'button', ...attributes }, content);

export function randomOtherIndex(position, count, random = Math.random) {
  if (count < 2) return position;
  const r = Math.floor(random() * (count - 1));
  return r >= position ? r + 1 : r;
}

export function buildHeader(root, hasWebMidi) {
  const header = makeElement('header', { class: 'hdr' });

  const brand = makeElement('div', { class: 'brand' });
  brand.appendChild(makeElement('span', { class: 'mark-box' }, BRAND_MARK));
  const word = makeElement('div', { class: 'wordblock' });
  word.append(makeElement('div', { class: 'word' }, 'QUILLMERE'), makeElement('div', { class: 'sub' }, 'Console-era drum crusher'));
  brand.append(word, makeElement('i', { class: 'vm', role: 'img', 'aria-label': 'Vask Moor', title: 'Vask Moor' }));

  const views = makeElement('nav', { class: 'views', role: 'tablist', 'aria-label': 'Views' });
  const tabs = {
    console: button({ role: 'tab', title: 'Console (1)', 'aria-selected': 'false' }, 'Console'),
    circuit: button({ role: 'tab', title: 'Circuit (2)', 'aria-selected': 'false' }, 'Circuit'),
  };
  views.append(tabs.console, tabs.circuit);

  const preset = makeElement('div', { class: 'preset' });
  const prev = button({ class: 'pv', 'aria-label': 'Previous preset' }, ICONS.prev);
  const nameButton = button({ class: 'pname', 'aria-haspopup': 'dialog', 'aria-expanded': 'false' });
  const title = makeElement('span', { class: 'ptitle' });
  nameButton.appendChild(title);
  const next = button({ class: 'nx', 'aria-label': 'Next preset' }, ICONS.next);
  const dice = button({ class: 'dice', 'aria-label': 'Random preset', title: 'Random preset' }, ICONS.dice);
  const save = button({ class: 'sv', 'aria-label': 'Save preset', title: 'Save as a user preset' }, ICONS.save);
  preset.append(prev, nameButton, next, dice, save);

  const tools = makeElement('div', { class: 'tools' });
  const midi = button({ class: 'tb midi', title: midiTitle(hasWebMidi ? 'learn' : 'none'), 'aria-pressed': 'false' }, 'MIDI');
  const ab = button({ class: 'tb ab', title: 'Compare two settings', 'aria-label': 'Compare A and B — editing A' });
  ab.append(makeElement('b', {}, 'A'), makeElement('b', {}, 'B'));
  const undo = button({ class: 'tb ic', 'aria-label': 'Undo', title: 'Undo (Ctrl+Z)' }, ICONS.undo);
  const redo = button({ class: 'tb ic', 'aria-label': 'Redo', title: 'Redo (Ctrl+Shift+Z)' }, ICONS.redo);
  const power = button(
    { class: 'tb ic pwr', 'data-k': '_byp', 'aria-label': 'Bypass', title: 'Bypass', 'aria-pressed': 'false' },
    ICONS.power,
  );
  const more = button(
    { class: 'tb ic more', 'aria-label': 'More', title: 'More', 'aria-haspopup': 'menu', 'aria-expanded': 'false' },
    ICONS.more,
  );
  const sep = () => makeElement('span', { class: 'sep', 'aria-hidden': 'true' });
  tools.append(midi, ab, sep(), undo, redo, sep(), power, more);

  header.append(brand, views, preset, tools);
  root.appendChild(header);
  return { header, tabs, prev, nameButton, title, next, dice, save, midi, ab, undo, redo, power, more };
}
