// The preset browser: search, the factory folders and the user folder, a list
// of presets, a save form with overwrite protection and a two-click delete.
// Saves and deletes are reported once they are answered: by the native side,
// or by the browser's storage.
import { FACTORY_PRESETS, FACTORY_FOLDERS, USER_FOLDER } from '../../model/presets.js';
import { hidePopup, setControlColour } from '../kit/index.js';
import { folderColour } from '../theme/index.js';
import { listedPresets, consoleTag, searchBlurb, folderBlurb, saveCheck } from './browserModel.js';
import './browser.css';

// How long a save or delete waits for its answer.
export const CONFIRM_TIMEOUT_MS = 4000;

function el(tag, attrs = {}, text) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') node.className = v;
    else node.setAttribute(k, v);
  }
  if (text !== undefined) node.textContent = text;
  return node;
}

function onActivate(node, action) {
  node.addEventListener('click', action);
  node.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    event.stopPropagation();
    action(event);
  });
}

// parent: where the browser goes; nameButton and saveButton: the header's
// preset name and save buttons (optional: the main view wires their clicks
// to toggle and openSave; presses on them never close the browser); say:
// the status line.
export function createPresetBrowser(parent, store, actions, options = {}) {
  const { nameButton = null, saveButton = null } = options;
  const say = options.say ?? (() => {});
  const random = options.random ?? Math.random;
  const factory = FACTORY_PRESETS.presets;

  let folder = factory[0]?.c ?? FACTORY_FOLDERS[0].name;
  let armedDelete = null;
  let armedReplace = null;
  // Saves and deletes sent and not yet answered.
  const pending = [];

  const section = el('section', { class: 'browser', role: 'dialog', 'aria-label': 'Presets' });
  section.hidden = true;

  const top = el('div', { class: 'br-top' });
  const search = el('input', {
    type: 'text',
    placeholder: `Search ${factory.length} presets`,
    'aria-label': 'Search presets',
    spellcheck: 'false',
  });
  const randomButton = el('button', { type: 'button', class: 'br-random' }, 'Random preset');
  const saveOpenButton = el('button', { type: 'button', class: 'br-save-open' }, 'Save preset…');
  top.append(search, randomButton, saveOpenButton);

  const form = el('form', { class: 'br-save' });
  form.hidden = true;
  const field = el('input', {
    type: 'text',
    maxlength: '60',
    placeholder: 'Name your preset',
    'aria-label': 'Preset name',
    spellcheck: 'false',
  });
  const message = el('span', { class: 'br-msg', role: 'status' });
  const go = el('button', { type: 'submit', class: 'go' }, 'Save');
  const cancel = el('button', { type: 'button', class: 'br-cancel' }, 'Cancel');
  form.append(field, message, go, cancel);

  const body = el('div', { class: 'br-body' });
  const cats = el('div', { class: 'br-cats', role: 'listbox', 'aria-label': 'Folders' });
  const listArea = el('div', { class: 'br-list' });
  const blurb = el('p', { class: 'br-blurb' });
  const rowsBox = el('div', { class: 'br-rows' });
  const grid = el('div', { class: 'br-grid' });
  rowsBox.append(grid);
  listArea.append(blurb, rowsBox);
  body.append(cats, listArea);
  section.append(top, form, body);
  parent.append(section);

  const folderRows = new Map();
  let userCount = null;
  function addFolderRow(name, count, className) {
    const row = el('div', { role: 'option', tabindex: '0', 'data-c': name, class: className ?? '' });
    const n = el('span', { class: 'n' }, String(count));
    row.append(el('span', { class: 'nm' }, name), n);
    setControlColour(row, folderColour(name));
    onActivate(row, () => {
      folder = name;
      search.value = '';
      renderPresetList();
    });
    folderRows.set(name, row);
    cats.append(row);
    return n;
  }
  for (const f of FACTORY_FOLDERS) addFolderRow(f.name, factory.filter((r) => r.c === f.name).length);
  userCount = addFolderRow(USER_FOLDER, store.user.length, 'user');

  const isOpen = () => !section.hidden;
  const isUserListed = (name) => store.user.some((r) => r.n === name);

  function deleteControl(name) {
    const armed = armedDelete === name;
    const control = el(
      'i',
      {
        role: 'button',
        tabindex: '0',
        'aria-label': `Delete ${name}`,
        class: armed ? 'del armed' : 'del',
        title: armed ? 'Click again to delete' : 'Delete',
      },
      armed ? 'Delete?' : '×',
    );
    onActivate(control, (event) => {
      event.stopPropagation();
      if (armedDelete !== name) {
        armedDelete = name;
        renderPresetList();
        return;
      }
      armedDelete = null;
      deletePreset(name);
      renderPresetList();
    });
    return control;
  }

  function renderPresetList() {
    const typed = search.value.trim();
    const q = typed.toLowerCase();
    const listed = listedPresets(store.all(), folder, q);
    const inUser = !q && folder === USER_FOLDER;

    blurb.replaceChildren();
    if (q) {
      blurb.textContent = searchBlurb(listed.length, typed);
      blurb.style.color = folderColour('');
    } else {
      blurb.textContent = folderBlurb(folder, store.user.length);
      const unlisted = inUser ? (actions.unlistedPresets?.() ?? '') : '';
      if (unlisted) blurb.append(' ' + unlisted + '.');
      blurb.style.color = folderColour(folder);
      if (inUser && actions.revealPresets) {
        const reveal = el('button', { type: 'button', class: 'br-reveal' }, 'Show folder');
        reveal.addEventListener('click', () => actions.revealPresets());
        blurb.append(' ', reveal);
      }
    }

    const position = store.position();
    const rows = listed.map(({ record, index }) => {
      const mine = inUser && record.c === USER_FOLDER;
      const row = el('button', { type: 'button', title: `${record.n} · ${consoleTag(record)}` });
      if (index === position) row.classList.add('on');
      if (mine) row.classList.add('mine');
      row.append(el('span', { class: 'nm' }, record.n));
      if (mine) row.append(deleteControl(record.n));
      else row.append(el('span', { class: 'tg' }, q ? record.c : consoleTag(record)));
      setControlColour(row, folderColour(record.c));
      row.addEventListener('click', () => {
        store.loadPreset(index);
        close();
      });
      return row;
    });
    grid.replaceChildren(...rows);

    for (const [name, row] of folderRows) row.classList.toggle('on', !q && name === folder);
  }

  function runCheck() {
    const check = saveCheck(field.value, store.user, factory, armedReplace);
    go.disabled = check.disabled;
    go.textContent = check.button;
    message.textContent = check.message;
    form.classList.toggle('warn', check.taken);
    return check;
  }

  function open() {
    const current = store.current();
    folder = current.c === USER_FOLDER || FACTORY_FOLDERS.some((f) => f.name === current.c) ? current.c : folder;
    armedDelete = null;
    renderPresetList();
    section.hidden = false;
    nameButton?.setAttribute('aria-expanded', 'true');
    search.focus({ preventScroll: true });
  }

  function closeSave() {
    form.hidden = true;
    armedReplace = null;
  }

  function close() {
    hidePopup(section, nameButton);
    closeSave();
    armedDelete = null;
    nameButton?.setAttribute('aria-expanded', 'false');
  }

  function toggle() {
    if (isOpen()) close();
    else open();
  }

  function openSave() {
    if (!isOpen()) open();
    form.hidden = false;
    const current = store.current();
    const userCurrent = store.presetIndex < 0 && isUserListed(current.n);
    field.value = userCurrent ? current.n : '';
    armedReplace = userCurrent ? current.n.toLowerCase() : null;
    runCheck();
    field.focus({ preventScroll: true });
    field.select();
  }

  // --- saving and deleting, reported when answered ----------------------
  function settle(entry, done) {
    clearTimeout(entry.timer);
    if (entry.kind === 'save') {
      // A preset loaded meanwhile stays the current one.
      if (done && !entry.overtaken) store.markSaved(entry.name);
      say(done ? `Saved ${entry.name}` : `Couldn't save ${entry.name}`);
    } else {
      say(done ? `Deleted ${entry.name}` : `Couldn't delete ${entry.name}`);
    }
  }

  // The callback the action calls with its outcome; no answer in time is a failure.
  function expectAnswer(kind, name) {
    const entry = { kind, name, timer: null, overtaken: false };
    const answer = (done) => {
      const i = pending.indexOf(entry);
      if (i < 0) return;
      pending.splice(i, 1);
      settle(entry, done);
    };
    entry.timer = setTimeout(() => answer(false), CONFIRM_TIMEOUT_MS);
    pending.push(entry);
    return answer;
  }

  function savePreset(name) {
    if (!actions.savePreset) {
      say(`Couldn't save ${name}`);
      return;
    }
    actions.savePreset(name, expectAnswer('save', name));
  }

  // Only a preset of the list: the action names the file it was listed from.
  function deletePreset(name) {
    if (!actions.deletePreset || !isUserListed(name)) {
      say(`Couldn't delete ${name}`);
      return;
    }
    actions.deletePreset(name, expectAnswer('delete', name));
  }

  // A preset loaded or just saved is marked at once in an open browser.
  store.onPreset(() => {
    for (const entry of pending) entry.overtaken = true;
    if (isOpen()) renderPresetList();
  });

  store.onUser(() => {
    userCount.textContent = String(store.user.length);
    if (isOpen()) renderPresetList();
    if (!form.hidden) runCheck();
  });

  function submit(event) {
    event.preventDefault();
    const check = runCheck();
    if (check.disabled) return;
    if (check.taken && !check.replacing) {
      armedReplace = check.name.toLowerCase();
      runCheck();
      return;
    }
    const name = check.existing ? check.existing.n : check.name;
    closeSave();
    folder = USER_FOLDER;
    search.value = '';
    renderPresetList();
    savePreset(name);
  }

  // --- wiring ---------------------------------------------------------------
  search.addEventListener('input', () => renderPresetList());
  search.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      close();
    }
  });
  field.addEventListener('input', () => {
    armedReplace = null;
    runCheck();
  });
  field.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      closeSave();
      search.focus({ preventScroll: true });
    }
  });
  cancel.addEventListener('click', () => {
    closeSave();
    search.focus({ preventScroll: true });
  });
  form.addEventListener('submit', submit);
  randomButton.addEventListener('click', () => {
    store.loadPreset(Math.floor(random() * factory.length));
    close();
  });
  saveOpenButton.addEventListener('click', () => openSave());

  const outside = (target) =>
    !(target instanceof Node) || !(section.contains(target) || nameButton?.contains(target) || saveButton?.contains(target));
  window.addEventListener(
    'pointerdown',
    (event) => {
      if (isOpen() && outside(event.target)) close();
    },
    true,
  );
  window.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || !isOpen()) return;
    event.preventDefault();
    close();
  });

  return { element: section, open, close, toggle, openSave, isOpen, renderPresetList };
}
