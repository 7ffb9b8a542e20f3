// The More menu: reset, random preset, MIDI mappings, skins, window sizes,
// the tour and the outside links. Rebuilt on every opening.
import { hidePopup, makeElement } from '../kit/element.js';
import { UI_CONSTANTS } from '../theme/constants.js';
import { largestWindowWithin, windowFits } from '../utilities/gripSize.js';

const WINDOW_CHOICES = [
  ['s', 'S'],
  ['m', 'M'],
  ['l', 'L'],
];

// What the Window row says when the screen cannot hold every size.
export function windowRoomNote(room) {
  if (!room || windowFits('l', room)) return '';
  if (!windowFits('s', room)) return 'Even S is larger than this screen';
  return largestWindowWithin(room).toUpperCase() + ' is the largest that fits this screen';
}

export function createMoreMenu(root, moreButton, handlers) {
  const menu = makeElement('div', { class: 'menu', role: 'menu', 'aria-label': 'More' });
  menu.hidden = true;
  root.appendChild(menu);

  const isOpen = () => !menu.hidden;

  function item(text, hint, action, disabled = false) {
    const b = makeElement('button', { type: 'button', role: 'menuitem' });
    b.appendChild(makeElement('span', {}, text));
    if (hint) b.appendChild(makeElement('kbd', {}, hint));
    b.disabled = disabled;
    b.addEventListener('click', () => {
      close();
      action();
    });
    menu.appendChild(b);
  }

  function row(label, title, choices, chosen, choose, tooLarge = () => false) {
    const r = makeElement('div', { class: 'mrow', title });
    r.appendChild(makeElement('span', {}, label));
    const group = makeElement('div', { class: 'mseg', role: 'group', 'aria-label': label });
    for (const [key, text] of choices) {
      const classes = [key === chosen ? 'on' : '', tooLarge(key) ? 'nofit' : ''].filter(Boolean).join(' ');
      const b = makeElement('button', { type: 'button', class: classes }, text);
      if (tooLarge(key)) b.setAttribute('data-tip', 'Larger than this screen');
      b.addEventListener('click', () => {
        choose(key);
        render();
      });
      group.appendChild(b);
    }
    r.appendChild(group);
    menu.appendChild(r);
  }

  const rule = () => menu.appendChild(makeElement('div', { class: 'mrule', role: 'separator' }));

  function render() {
    menu.textContent = '';
    const h = handlers;
    item('Reset to default sound', '', h.resetSound);
    item('Random preset', '', h.randomPreset);
    const n = h.midiCount();
    item('Clear MIDI mappings', n ? n + ' mapped' : 'none', h.clearMidi, n === 0);
    if (h.revealPresets) item('Show user presets folder', '', h.revealPresets);
    rule();
    row('Skin', 'Warm console plastic, or charcoal', UI_CONSTANTS.SKINS, h.skin(), h.setSkin);
    if (h.setWindow) {
      const room = h.windowRoom?.() ?? null;
      row(
        'Window',
        'Pin the window to a size — or drag the corner',
        WINDOW_CHOICES,
        h.windowSize(),
        h.setWindow,
        (key) => !windowFits(key, room),
      );
      const note = windowRoomNote(room);
      if (note) menu.appendChild(makeElement('div', { class: 'mnote' }, note));
    }
    rule();
    item('Show the tour', '?', h.startTour);
    item('User manual', '↗', () => window.open(UI_CONSTANTS.MANUAL_URL, '_blank', 'noopener'));
    item('Questions / Comments', '↗', () => window.open(UI_CONSTANTS.FEEDBACK_URL, '_blank', 'noopener'));
  }

  function open() {
    render();
    menu.hidden = false;
    moreButton.setAttribute('aria-expanded', 'true');
    moreButton.classList.add('on');
  }

  function close() {
    hidePopup(menu, moreButton);
    moreButton.setAttribute('aria-expanded', 'false');
    moreButton.classList.remove('on');
  }

  moreButton.addEventListener('click', () => (isOpen() ? close() : open()));
  const doc = root.ownerDocument;
  doc.addEventListener(
    'pointerdown',
    (event) => {
      if (!isOpen()) return;
      const target = event.target;
      if (target instanceof Node && (menu.contains(target) || moreButton.contains(target))) return;
      close();
    },
    true,
  );

  return { element: menu, open, close, isOpen };
}
