// A drop-down list for a choice key, drawn as the page's own pop-up list: a
// web view would open a <select> as a system menu in the desktop's colours.
// It opens on a press, as a system list does, so a press that MIDI learn
// takes for itself never opens it; the chosen entry opens over the button.
import { PARAMS } from '../../model/params.js';
import { makeElement } from './element.js';

const withClass = (base, cls) => (cls ? base + ' ' + cls : base);

// Where the list stands: its top in the holder's coordinates, the chosen
// entry over the button, moved to stay inside the boundary (both boxes in
// the holder's coordinates).
export function listTop(chosenTop, chosenHeight, holderHeight, listHeight, boundary) {
  let top = (holderHeight - chosenHeight) / 2 - chosenTop;
  if (boundary) {
    top = Math.min(top, boundary.bottom - listHeight);
    top = Math.max(top, boundary.top);
  }
  return Math.round(top);
}

// options: cls, label, boundary (an element whose box the open list stays in).
export function makeDropdown(store, parent, key, options = {}) {
  const label = options.label ?? PARAMS[key].label;
  const holder = makeElement('span', { class: 'ddw' });
  const button = makeElement('button', {
    type: 'button',
    class: withClass('dd', options.cls),
    'data-k': key,
    'aria-label': label,
    'aria-haspopup': 'listbox',
    'aria-expanded': 'false',
  });
  const shown = makeElement('span', { class: 'ddv' });
  button.appendChild(shown);
  const list = makeElement('div', { class: 'ddlist', role: 'listbox', 'aria-label': label });
  list.hidden = true;
  const entries = PARAMS[key].options.map((text, i) => {
    const entry = makeElement('div', { role: 'option', tabindex: '-1', 'aria-selected': 'false' }, text);
    entry.addEventListener('click', () => choose(i));
    list.appendChild(entry);
    return entry;
  });
  holder.append(button, list);
  parent.appendChild(holder);

  let chosen = 0;
  const isOpen = () => !list.hidden;

  function place() {
    const entry = entries[chosen];
    let boundary = null;
    if (options.boundary) {
      const scale = holder.getBoundingClientRect().width / (holder.offsetWidth || 1) || 1;
      const from = holder.getBoundingClientRect();
      const box = options.boundary.getBoundingClientRect();
      boundary = { top: (box.top - from.top) / scale, bottom: (box.bottom - from.top) / scale };
    }
    const top = listTop(entry.offsetTop, entry.offsetHeight, holder.offsetHeight, list.offsetHeight, boundary);
    list.style.top = top + 'px';
  }

  function open() {
    list.hidden = false;
    button.setAttribute('aria-expanded', 'true');
    place();
    entries[chosen].focus({ preventScroll: true });
  }

  function close(refocus) {
    if (!isOpen()) return;
    list.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    if (refocus) button.focus({ preventScroll: true });
  }

  function choose(i) {
    store.set(key, i);
    close(true);
  }

  button.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    // The button keeps the press: the list takes the focus once open.
    event.preventDefault();
    if (isOpen()) close(true);
    else open();
  });
  button.addEventListener('keydown', (event) => {
    if (!['Enter', ' ', 'ArrowDown', 'ArrowUp'].includes(event.key)) return;
    event.preventDefault();
    open();
  });

  list.addEventListener('keydown', (event) => {
    const at = entries.indexOf(document.activeElement);
    const move = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: entries.length - 1 }[event.key];
    if (move !== undefined) {
      entries[Math.max(0, Math.min(entries.length - 1, move))].focus({ preventScroll: true });
    } else if (event.key === 'Enter' || event.key === ' ') {
      if (at >= 0) choose(at);
    } else if (event.key === 'Escape') {
      close(true);
    } else {
      // Tab and the rest go on; Tab leaves the list, which closes it.
      return;
    }
    event.preventDefault();
    event.stopPropagation();
  });
  list.addEventListener('focusout', (event) => {
    if (!(event.relatedTarget instanceof Node && list.contains(event.relatedTarget))) close(false);
  });
  holder.ownerDocument.addEventListener(
    'pointerdown',
    (event) => {
      if (isOpen() && !(event.target instanceof Node && holder.contains(event.target))) close(false);
    },
    true,
  );

  store.bind(key, (value) => {
    chosen = Math.max(0, Math.min(entries.length - 1, Math.round(value)));
    if (shown.textContent !== entries[chosen].textContent) shown.textContent = entries[chosen].textContent;
    entries.forEach((entry, i) => entry.setAttribute('aria-selected', i === chosen ? 'true' : 'false'));
  });
  return button;
}
