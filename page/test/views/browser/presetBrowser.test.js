import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { createPageController } from '../../../src/controller/pageController.js';
import { saveBrowserPresets } from '../../../src/controller/browserPresets.js';
import { FACTORY_PRESETS } from '../../../src/model/presets.js';
import { createPresetBrowser, CONFIRM_TIMEOUT_MS } from '../../../src/views/browser/presetBrowser.js';
import { installJuceDouble, removeJuceDouble, makeFrameClock } from '../../helpers/juceDouble.js';

const factory = FACTORY_PRESETS.presets;

// A page with the real controller and a view that is only the browser.
function makePage() {
  const root = document.createElement('div');
  const header = document.createElement('header');
  const nameButton = document.createElement('button');
  const saveButton = document.createElement('button');
  header.append(nameButton, saveButton);
  document.body.append(header, root);
  const said = [];
  let browser;
  const clock = makeFrameClock(vi);
  const controller = createPageController(
    root,
    { loops: null, play() {}, stop() {}, name: () => '', busy: () => false },
    {
      now: clock.now,
      requestFrame: clock.requestFrame,
      cancelFrame: clock.cancelFrame,
      createView(viewRoot, store, actions) {
        browser = createPresetBrowser(viewRoot, store, actions, { say: (t) => said.push(t), nameButton, saveButton });
        // As the main view wires them.
        nameButton.addEventListener('click', () => browser.toggle());
        saveButton.addEventListener('click', () => browser.openSave());
        return { frame() {}, say: (t) => said.push(t), relabel() {}, setPage() {} };
      },
    },
  );
  const q = (sel) => root.querySelector(sel);
  const qa = (sel) => [...root.querySelectorAll(sel)];
  return {
    root,
    nameButton,
    saveButton,
    said,
    controller,
    browser,
    store: controller.store,
    q,
    qa,
    rows: () => qa('.br-grid > button'),
    names: () => qa('.br-grid > button .nm').map((n) => n.textContent),
    type(el, text) {
      el.value = text;
      el.dispatchEvent(new Event('input', { bubbles: true }));
    },
    key(el, key) {
      el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
    },
    submit() {
      q('.br-save').dispatchEvent(new Event('submit', { cancelable: true }));
    },
    form: () => ({
      hidden: q('.br-save').hidden,
      button: q('.br-save .go').textContent,
      disabled: q('.br-save .go').disabled,
      message: q('.br-msg').textContent,
      warn: q('.br-save').classList.contains('warn'),
    }),
    dispose() {
      controller.dispose();
      header.remove();
      root.remove();
    },
  };
}

let page;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  page?.dispose();
  page = null;
  removeJuceDouble();
  vi.useRealTimers();
});

describe('browsing', () => {
  test("opens on the current preset's folder and lists its 25 presets with console tags", () => {
    page = makePage();
    page.nameButton.click();
    expect(page.browser.isOpen()).toBe(true);
    expect(page.nameButton.getAttribute('aria-expanded')).toBe('true');
    const folder = page.store.current().c;
    expect(page.q('.br-cats .on').dataset.c).toBe(folder);
    expect(page.names()).toEqual(factory.filter((p) => p.c === folder).map((p) => p.n));
    const clean = factory.find((p) => p.c === folder && p.p.crushOn === 0);
    if (clean) expect(page.rows()[page.names().indexOf(clean.n)].querySelector('.tg').textContent).toBe('clean');
    expect(page.q('.br-grid > button.on .nm').textContent).toBe(page.store.current().n);
    expect(page.qa('.br-cats [role="option"]').map((r) => r.querySelector('.n').textContent)).toEqual([...Array(12).fill('25'), '0']);
  });

  test('searching "echo" lists every name or folder with echo, tagged by folder, and counts them', () => {
    page = makePage();
    page.nameButton.click();
    page.type(page.q('.br-top input'), '  ECHO ');
    const expected = factory.filter((p) => /echo/i.test(p.n) || /echo/i.test(p.c));
    expect(page.names()).toEqual(expected.map((p) => p.n));
    expect(page.qa('.br-grid .tg').map((t) => t.textContent)).toEqual(expected.map((p) => p.c));
    expect(page.q('.br-blurb').textContent).toBe(`${expected.length} matches for “ECHO”`);
    expect(page.q('.br-cats .on')).toBeNull();

    const unique = factory.find(
      (p) =>
        factory.filter((o) => o.n.toLowerCase().includes(p.n.toLowerCase()) || o.c.toLowerCase().includes(p.n.toLowerCase())).length === 1,
    );
    page.type(page.q('.br-top input'), unique.n);
    expect(page.q('.br-blurb').textContent).toBe(`1 match for “${unique.n}”`);
  });

  test('a folder row shows its presets and clears the search; a chosen preset loads and closes', () => {
    page = makePage();
    page.nameButton.click();
    page.type(page.q('.br-top input'), 'zzz');
    expect(page.rows()).toHaveLength(0);
    page.q('.br-cats [data-c="Glitch"]').click();
    expect(page.q('.br-top input').value).toBe('');
    expect(page.names()).toEqual(factory.filter((p) => p.c === 'Glitch').map((p) => p.n));
    page.rows()[3].click();
    expect(page.store.presetIndex).toBe(factory.findIndex((p) => p.c === 'Glitch') + 3);
    expect(page.browser.isOpen()).toBe(false);
    expect(page.nameButton.getAttribute('aria-expanded')).toBe('false');
  });

  test.each([
    ['Escape in the window', (p) => p.key(window, 'Escape')],
    ['Escape in the search field', (p) => p.key(p.q('.br-top input'), 'Escape')],
    ['a press outside', () => document.body.dispatchEvent(new Event('pointerdown', { bubbles: true }))],
    ['Random preset', (p) => p.q('.br-random').click()],
  ])('closes on %s', (_, act) => {
    page = makePage();
    page.nameButton.click();
    act(page);
    expect(page.browser.isOpen()).toBe(false);
  });

  test('presses on the browser, the name button and the save button keep it open', () => {
    page = makePage();
    page.nameButton.click();
    for (const target of [page.q('.br-blurb'), page.saveButton]) {
      target.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    }
    expect(page.browser.isOpen()).toBe(true);
  });

  test('names and blurbs from outside go in as text', () => {
    page = makePage();
    const name = '<img src=x onerror="window.__hit=1">&amp;';
    page.controller.onUserPresets([{ c: 'User', n: name, p: {} }]);
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
    expect(page.names()).toEqual([name]);
    expect(page.root.querySelector('.br-grid img')).toBeNull();
    page.type(page.q('.br-top input'), '<b>x</b>');
    expect(page.q('.br-blurb').textContent).toBe('0 matches for “<b>x</b>”');
    expect(page.q('.br-blurb b')).toBeNull();
  });
});

describe('saving without a native side', () => {
  test('a name with blanks and leading dots is saved cleaned, in the User folder', () => {
    page = makePage();
    page.store.set('drive', 0.7);
    page.saveButton.click();
    expect(page.browser.isOpen()).toBe(true);
    expect(page.form()).toEqual({ hidden: false, button: 'Save', disabled: true, message: '', warn: false });
    page.type(page.q('.br-save input'), '  ..My: Kit?  ');
    expect(page.form().disabled).toBe(false);
    page.submit();
    expect(page.store.user.map((r) => r.n)).toEqual(['My Kit']);
    expect(page.store.user[0].p.drive).toBe(0.7);
    expect(page.said).toContain('Saved My Kit');
    expect([page.store.presetIndex, page.store.presetName, page.store.presetDirty]).toEqual([-1, 'My Kit', false]);
    expect(page.form().hidden).toBe(true);
    expect(page.q('.br-cats .on').dataset.c).toBe('User');
    expect(page.names()).toEqual(['My Kit']);
    expect(page.q('.br-cats .user .n').textContent).toBe('1');
  });

  test('a name of dots and blanks cannot be saved', () => {
    page = makePage();
    page.saveButton.click();
    page.type(page.q('.br-save input'), ' . .. ');
    expect(page.form().disabled).toBe(true);
    page.submit();
    expect(page.store.user).toEqual([]);
    expect(page.form().hidden).toBe(false);
  });

  test('a taken name in another case asks once, then replaces under the saved spelling', () => {
    saveBrowserPresets([{ c: 'User', n: 'Warm Bus', p: { drive: 0.1 } }]);
    page = makePage();
    page.store.set('drive', 0.6);
    page.saveButton.click();
    page.type(page.q('.br-save input'), 'warm BUS');
    expect(page.form()).toMatchObject({ button: 'Save', message: 'That name is taken', warn: true });
    page.submit();
    expect(page.form()).toMatchObject({ hidden: false, button: 'Replace', message: 'Replace the saved one?' });
    expect(page.store.user[0].p.drive).toBe(0.1);
    page.submit();
    expect(page.store.user.map((r) => [r.n, r.p.drive])).toEqual([['Warm Bus', 0.6]]);
    expect(page.said).toContain('Saved Warm Bus');
  });

  test('typing disarms replacing; a factory name only warns', () => {
    page = makePage();
    page.controller.onUserPresets([{ c: 'User', n: 'Warm Bus', p: {} }]);
    page.saveButton.click();
    page.type(page.q('.br-save input'), 'Warm Bus');
    page.submit();
    expect(page.form().button).toBe('Replace');
    page.type(page.q('.br-save input'), 'Warm Bus ');
    expect(page.form()).toMatchObject({ button: 'Save', message: 'That name is taken' });
    page.type(page.q('.br-save input'), factory[7].n.toUpperCase());
    expect(page.form()).toMatchObject({ button: 'Save', message: 'Same name as a factory preset', warn: false });
  });

  test('with a user preset current the form opens filled and armed to replace', () => {
    page = makePage();
    page.controller.onUserPresets([{ c: 'User', n: 'Night Kit', p: {} }]);
    page.store.loadPreset(factory.length);
    page.saveButton.click();
    expect(page.q('.br-save input').value).toBe('Night Kit');
    expect(page.form()).toMatchObject({ button: 'Replace', message: 'Replace the saved one?' });
  });

  test('Escape in the name field closes only the form', () => {
    page = makePage();
    page.saveButton.click();
    page.key(page.q('.br-save input'), 'Escape');
    expect(page.form().hidden).toBe(true);
    expect(page.browser.isOpen()).toBe(true);
    expect(document.activeElement).toBe(page.q('.br-top input'));
  });
});

describe('deleting', () => {
  function userFolder(names) {
    saveBrowserPresets(names.map((n) => ({ c: 'User', n, p: {} })));
    page = makePage();
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
  }
  const del = (name) => page.q(`.br-grid .del[aria-label="Delete ${name}"]`);

  test("needs two clicks; clicking another row's control moves the arming", () => {
    userFolder(['Alpha', 'Beta']);
    expect(page.qa('.br-grid > button.mine .tg')).toEqual([]);
    del('Alpha').click();
    expect(del('Alpha').textContent).toBe('Delete?');
    expect(del('Alpha').classList.contains('armed')).toBe(true);
    expect(page.browser.isOpen()).toBe(true);
    del('Beta').click();
    expect(del('Alpha').textContent).toBe('×');
    expect(del('Beta').title).toBe('Click again to delete');
    del('Beta').click();
    expect(page.names()).toEqual(['Alpha']);
    expect(page.said).toContain('Deleted Beta');
    expect(page.store.presetIndex).not.toBe(-1);
  });

  test('Enter on the control arms and deletes too', () => {
    userFolder(['Alpha']);
    page.key(del('Alpha'), 'Enter');
    page.key(del('Alpha'), 'Enter');
    expect(page.names()).toEqual([]);
    expect(page.q('.br-blurb').textContent).toMatch(/^Nothing saved yet/);
  });

  test('reopening the browser disarms', () => {
    userFolder(['Alpha']);
    del('Alpha').click();
    page.nameButton.click();
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
    expect(del('Alpha').textContent).toBe('×');
  });
});

describe('with a native side', () => {
  function nativePage(names = []) {
    const juce = installJuceDouble();
    page = makePage();
    const item = (n) => ({ name: n, json: JSON.stringify({ v: 1, name: n, p: {} }) });
    page.controller.onPresetList({ list: names.map(item) });
    juce.clear();
    // The native side's answer to the last request of that kind.
    const answer = (ok, { removed = [], written = ok } = {}) => {
      const sent = juce
        .messages()
        .filter((m) => m.type === 'presetSave' || m.type === 'presetDelete')
        .at(-1);
      const result = { action: sent.type, name: sent.name, ok, removed };
      if (sent.type === 'presetSave' && written) result.item = item(sent.name);
      page.controller.onPresetResult(result);
    };
    return { juce, answer };
  }

  test('"Saved" only when the native side answers that it saved', () => {
    const { juce, answer } = nativePage();
    page.saveButton.click();
    page.type(page.q('.br-save input'), ' Night  Kit ');
    page.submit();
    expect(juce.messages('presetSave').map((m) => m.name)).toEqual(['Night Kit']);
    expect(JSON.parse(juce.messages('presetSave')[0].json).name).toBe('Night Kit');
    expect(page.said).toEqual([]);
    expect(page.store.presetIndex).not.toBe(-1);
    answer(true);
    expect(page.said).toEqual(['Saved Night Kit']);
    expect(page.names()).toEqual(['Night Kit']);
    expect([page.store.presetName, page.store.presetDirty]).toEqual(['Night Kit', false]);
  });

  test('a preset loaded while the save is on its way stays current', () => {
    const { answer } = nativePage();
    page.saveButton.click();
    page.type(page.q('.br-save input'), 'Later');
    page.submit();
    page.store.loadPreset(3);
    answer(true);
    expect(page.said).toContain('Saved Later');
    expect([page.store.presetIndex, page.store.presetName]).toEqual([3, factory[3].n]);
  });

  test('"Couldn\'t save" when the answer says so, though the list holds the name, or when none comes', () => {
    const { answer } = nativePage(['Kick']);
    page.saveButton.click();
    page.type(page.q('.br-save input'), 'Kick');
    page.submit();
    page.submit();
    answer(false);
    expect(page.said).toEqual(["Couldn't save Kick"]);
    expect(page.store.presetIndex).not.toBe(-1);

    page.saveButton.click();
    page.type(page.q('.br-save input'), 'Silent');
    page.submit();
    vi.advanceTimersByTime(CONFIRM_TIMEOUT_MS);
    expect(page.said).toEqual(["Couldn't save Kick", "Couldn't save Silent"]);
  });

  test('"Deleted" only when the answer says so', () => {
    const { juce, answer } = nativePage(['Alpha', 'Beta']);
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
    const del = (n) => page.q(`.br-grid .del[aria-label="Delete ${n}"]`);
    del('Alpha').click();
    del('Alpha').click();
    expect(juce.messages('presetDelete')).toEqual([{ type: 'presetDelete', name: 'Alpha' }]);
    answer(false);
    expect(page.said).toEqual(["Couldn't delete Alpha"]);
    expect(page.names()).toEqual(['Alpha', 'Beta']);
    del('Beta').click();
    del('Beta').click();
    answer(true, { removed: ['Beta'] });
    expect(page.said).toEqual(["Couldn't delete Alpha", 'Deleted Beta']);
    expect(page.names()).toEqual(['Alpha']);
  });

  test('a preset is deleted by the name its file was listed under', () => {
    const { juce } = nativePage();
    const listed = ['..Hidden', 'Snare: Tight?', ' Room '];
    page.controller.onPresetList({ list: listed.map((n) => ({ name: n, json: '{"p":{}}' })) });
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
    for (const shown of ['..Hidden', 'Snare: Tight?', 'Room']) {
      page.q(`.br-grid .del[aria-label="Delete ${shown}"]`).click();
      page.q(`.br-grid .del[aria-label="Delete ${shown}"]`).click();
    }
    expect(juce.messages('presetDelete').map((m) => m.name)).toEqual(listed);
  });

  test('a preset just saved is marked current in the open browser as soon as it is answered', () => {
    const { answer } = nativePage(['Alpha']);
    page.nameButton.click();
    page.saveButton.click();
    page.type(page.q('.br-save input'), 'Bravo');
    page.submit();
    const item = (n) => ({ name: n, json: JSON.stringify({ v: 1, name: n, p: {} }) });
    page.controller.onPresetList({ list: [item('Alpha'), item('Bravo')] });
    answer(true);
    expect(page.qa('.br-grid > button.on .nm').map((n) => n.textContent)).toEqual(['Bravo']);
  });

  test('a list that left presets out says how many, once for each new count, and the User folder while it does', () => {
    nativePage();
    const list = (unlisted) => page.controller.onPresetList({ list: [], unlisted });
    list(3);
    list(3);
    list(0);
    list(1);
    expect(page.said).toEqual([
      '3 user presets not listed: the list holds at most 8 MB',
      '1 user preset not listed: the list holds at most 8 MB',
    ]);
    // The User folder tells it as long as the list leaves them out.
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
    expect(page.q('.br-blurb').textContent).toMatch(/ 1 user preset not listed: the list holds at most 8 MB\. Show folder$/);
    list(0);
    expect(page.q('.br-blurb').textContent).not.toMatch(/not listed/);
  });

  test('"Show folder" in the User folder asks the native side', () => {
    const { juce } = nativePage(['Alpha']);
    page.nameButton.click();
    page.q('.br-cats [data-c="User"]').click();
    expect(page.q('.br-blurb').textContent).toBe("Presets you've saved. They're files on this computer, shared by every DAW. Show folder");
    page.q('.br-reveal').click();
    expect(juce.types()).toContain('presetReveal');
  });
});
