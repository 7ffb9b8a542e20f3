import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { LoopPicker } from '../../../src/views/audition/loopPicker.js';

const STARTERS = [
  { name: 'Pixel Funk', bpm: 102, artist: 'Loop Synth', pack: 'Starters', packUrl: 'https://store.test/starters' },
  { name: '<b>Odd</b> & Level', bpm: 101, artist: 'Loop Synth', pack: 'Starters', packUrl: 'https://store.test/starters' },
];

let root;
let host;
let actions;
let picker;
beforeEach(() => {
  root = document.createElement('div');
  host = document.createElement('div');
  root.appendChild(host);
  document.body.appendChild(root);
  actions = {
    starters: STARTERS,
    pickStarter: vi.fn(),
    prefetchStarter: vi.fn(),
    loadAsset: vi.fn(),
    openFile: vi.fn(),
    say: vi.fn(),
    stopAudition: vi.fn(),
  };
  picker = LoopPicker(root, host, actions, {
    drawer: { client: { listReleases: async () => [], getRelease: async () => ({}) } },
  });
});
afterEach(() => root.remove());

const button = () => host.querySelector('button.lbtn');
const menu = () => root.querySelector('.lmenu');
const items = () => [...menu().querySelectorAll('[role=menuitem]')];

describe('the loop menu', () => {
  test('opens and closes from its button', () => {
    expect(button().getAttribute('title')).toBe('Pick a loop to hear QUILLMERE on — or play your track through it');
    expect(button().querySelector('.nm').textContent).toBe('Pick an audition loop…');
    expect(menu().hidden).toBe(true);
    button().click();
    expect(menu().hidden).toBe(false);
    expect(button().getAttribute('aria-expanded')).toBe('true');
    button().click();
    expect(menu().hidden).toBe(true);
    expect(button().getAttribute('aria-expanded')).toBe('false');
  });

  test('lists the starters in order with their credits, as text', () => {
    button().click();
    expect(menu().querySelector('.hd').textContent).toBe('Starter loops');
    expect(items().map((i) => i.textContent)).toEqual([
      'Pixel FunkLoop Synth · Starters · 102',
      '<b>Odd</b> & LevelLoop Synth · Starters · 101',
      'Get more in The LumbroPreview every loop in the library',
      'Open a file…Or drop one on QUILLMERE',
    ]);
    expect(menu().querySelector('b')).toBeNull();
    expect(items()[0].getAttribute('title')).toBe('Played by Loop Synth — from Starters');
    expect(menu().querySelector('.pk').getAttribute('title')).toBe('Starters by Loop Synth in the Vask Moor store');
  });

  test('a starter row closes the menu and picks that index', () => {
    button().click();
    items()[1].click();
    expect(actions.pickStarter).toHaveBeenCalledWith(1);
    expect(menu().hidden).toBe(true);
  });

  test('a starter row under the pointer or with the focus has its file readied', () => {
    button().click();
    actions.prefetchStarter.mockClear();
    items()[1].dispatchEvent(new Event('pointerenter'));
    items()[0].dispatchEvent(new FocusEvent('focus'));
    expect(actions.prefetchStarter.mock.calls).toEqual([[1], [0]]);
  });

  test('the pack link opens the store through window.open, not the row', () => {
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    button().click();
    const link = menu().querySelector('.pk');
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    link.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(open).toHaveBeenCalledWith('https://store.test/starters', '_blank', 'noopener');
    expect(actions.pickStarter).not.toHaveBeenCalled();
    open.mockRestore();
  });

  test('"Open a file…" opens the chooser; a chosen file is loaded and the chooser reset', () => {
    const input = host.querySelector('input[type=file]');
    expect(input.getAttribute('accept')).toBe('audio/wav,.wav');
    const chooser = vi.spyOn(input, 'click').mockImplementation(() => {});
    button().click();
    items()[3].click();
    expect(chooser).toHaveBeenCalled();
    const file = new File(['x'], 'kit.wav');
    Object.defineProperty(input, 'files', { value: [file], configurable: true });
    input.dispatchEvent(new Event('change'));
    expect(actions.openFile).toHaveBeenCalledWith(file);
    expect(input.value).toBe('');
  });

  test('"Get more in The Lumbro" opens the catalogue drawer', () => {
    button().click();
    items()[2].click();
    expect(menu().hidden).toBe(true);
    expect(root.querySelector('aside.ldrawer').hidden).toBe(false);
  });

  test.each([
    ['a press outside', () => document.body.dispatchEvent(new Event('pointerdown', { bubbles: true })), true],
    [
      'a press inside',
      () =>
        menu()
          .querySelector('.hd')
          .dispatchEvent(new Event('pointerdown', { bubbles: true })),
      false,
    ],
    ['Escape', () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true],
  ])('%s closes the menu: %s', (_, act, closes) => {
    button().click();
    act();
    expect(menu().hidden).toBe(closes);
  });
});

describe('sync', () => {
  test.each([
    ['', true, 'Loading…'],
    ['Pixel Funk', false, 'Pixel Funk'],
    ['', false, 'Pick an audition loop…'],
  ])('name "%s", busy %s reads "%s"', (name, busy, text) => {
    picker.sync('earlier', false);
    picker.sync(name, busy);
    expect(button().querySelector('.nm').textContent).toBe(text);
  });

  test('marks the starter with the current name; a dropped file marks none', () => {
    picker.sync('Pixel Funk', false);
    button().click();
    expect([...menu().querySelectorAll('.lrow')].map((r) => r.classList.contains('on'))).toEqual([true, false]);
    button().click();
    picker.sync('my own loop', false);
    button().click();
    expect(menu().querySelectorAll('.lrow.on')).toHaveLength(0);
  });

  test('writes the label only when it changes', () => {
    const label = button().querySelector('.nm');
    const seen = [];
    new MutationObserver((m) => seen.push(m.length)).observe(label, { childList: true, characterData: true, subtree: true });
    picker.sync('A', false);
    picker.sync('A', false);
    picker.sync('A', false);
    return Promise.resolve().then(() => expect(seen.length).toBe(1));
  });
});
