// The loop menu of the footer's audition block: its button, the menu of
// starter loops with the catalogue and "Open a file…", and the hidden file
// chooser. Texts from data are set as text.
import { hidePopup, makeElement } from '../kit/element.js';
import { createCatalogDrawer } from '../catalog/catalogDrawer.js';
import './audition.css';

const IDLE_LABEL = 'Pick an audition loop…';

// actions: the LoopActions members (starters, pickStarter, loadAsset, openFile)
// plus say(text) and stopAudition(). options.drawer: the catalogue drawer's options.
export function LoopPicker(viewRoot, host, actions, options = {}) {
  const button = makeElement('button', {
    type: 'button',
    class: 'lbtn',
    'aria-haspopup': 'menu',
    'aria-expanded': 'false',
    title: 'Pick a loop to hear QUILLMERE on — or play your track through it',
  });
  const label = makeElement('span', { class: 'nm' }, IDLE_LABEL);
  button.append(label, makeElement('span', { class: 'car', 'aria-hidden': 'true' }, '▾'));
  host.appendChild(button);

  const input = makeElement('input', { type: 'file', accept: 'audio/wav,.wav', hidden: '' });
  host.appendChild(input);
  input.addEventListener('change', () => {
    const file = input.files && input.files[0];
    input.value = '';
    if (file) actions.openFile(file);
  });

  const menu = makeElement('div', { class: 'lmenu', role: 'menu', 'aria-label': 'Audition loops' });
  menu.hidden = true;
  viewRoot.appendChild(menu);

  const drawer = createCatalogDrawer(
    viewRoot,
    {
      loadAsset: (asset) => actions.loadAsset(asset),
      stopAudition: () => actions.stopAudition(),
      say: (text) => actions.say(text),
    },
    { opener: button, ...options.drawer },
  );

  let currentName = '';
  let shownLabel = IDLE_LABEL;

  function menuItem(text, hint, cls) {
    const item = makeElement('button', { type: 'button', role: 'menuitem', ...(cls ? { class: cls } : {}) });
    item.append(document.createTextNode(text), makeElement('small', {}, hint));
    return item;
  }

  function build() {
    const content = [makeElement('div', { class: 'hd' }, 'Starter loops')];
    actions.starters.forEach((starter, index) => {
      const row = makeElement('div', { class: 'lrow' + (starter.name === currentName ? ' on' : '') });
      const item = menuItem(starter.name, `${starter.artist} · ${starter.pack} · ${starter.bpm}`);
      item.title = `Played by ${starter.artist} — from ${starter.pack}`;
      item.addEventListener('click', () => {
        close();
        actions.pickStarter(index);
      });
      // Its file is readied while the pointer rests on the row or it has the focus.
      const prefetch = () => actions.prefetchStarter?.(index);
      item.addEventListener('pointerenter', prefetch);
      item.addEventListener('focus', prefetch);
      const pack = makeElement(
        'a',
        {
          class: 'pk',
          href: starter.packUrl,
          title: `${starter.pack} by ${starter.artist} in the Vask Moor store`,
        },
        'Pack ↗',
      );
      pack.addEventListener('click', (event) => {
        event.preventDefault();
        event.stopPropagation();
        window.open(starter.packUrl, '_blank', 'noopener');
      });
      row.append(item, pack);
      content.push(row);
    });
    const more = menuItem('Get more in The Lumbro', 'Preview every loop in the library', 'more');
    more.addEventListener('click', () => {
      close();
      drawer.open();
    });
    const openFile = menuItem('Open a file…', 'Or drop one on QUILLMERE');
    openFile.addEventListener('click', () => {
      close();
      input.click();
    });
    content.push(makeElement('hr'), more, openFile);
    menu.replaceChildren(...content);
  }

  function open() {
    build();
    menu.hidden = false;
    button.setAttribute('aria-expanded', 'true');
  }

  function close() {
    hidePopup(menu, button);
    button.setAttribute('aria-expanded', 'false');
  }

  button.addEventListener('click', (event) => {
    event.stopPropagation();
    if (!menu.hidden) {
      close();
      return;
    }
    open();
    // Opened from the keyboard (a click without a pointer): the first item takes the focus.
    if (event.detail === 0) menu.querySelector('[role=menuitem]')?.focus({ preventScroll: true });
  });
  // Captured on the window: controls that keep a press to themselves (the
  // header's save button, a value text) must close the menu too.
  window.addEventListener(
    'pointerdown',
    (event) => {
      if (menu.hidden || menu.contains(event.target) || button.contains(event.target)) return;
      close();
    },
    true,
  );
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || menu.hidden) return;
    event.preventDefault();
    close();
  });

  return {
    menu,
    drawer,
    sync(name, busy) {
      const text = busy ? 'Loading…' : name || IDLE_LABEL;
      if (text !== shownLabel) {
        shownLabel = text;
        label.textContent = text;
      }
      currentName = name;
      drawer.setLoopName(name);
    },
  };
}
