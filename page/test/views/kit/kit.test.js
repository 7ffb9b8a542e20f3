import { beforeEach, describe, expect, test } from 'vitest';
import { ParamStore } from '../../../src/store/paramStore.js';
import {
  arcPath,
  knobGeometry,
  makeKnob,
  makeRadioGroup,
  makeSwitchPill,
  setControlColour,
  dragValue,
  wheelDelta,
  wheelValue,
  keyDelta,
  tooltipPosition,
} from '../../../src/views/kit/index.js';

describe('knob geometry', () => {
  test.each([
    ['an arc under 0.01 degrees is empty', [26, 17, -135, -134.995], ''],
    ['a quarter turn clockwise', [26, 17, -90, 0], 'M9.00 26.00A17 17 0 0 1 26.00 9.00'],
    ['more than half a turn takes the large arc', [26, 17, -135, 135], 'M13.98 38.02A17 17 0 1 1 38.02 38.02'],
    ['an anticlockwise arc', [26, 17, 0, -90], 'M26.00 9.00A17 17 0 0 0 9.00 26.00'],
  ])('%s', (_, args, path) => {
    expect(arcPath(...args)).toBe(path);
  });

  test.each([
    ['crunch', 0.5, false, { angle: 0, from: -135, to: 0 }],
    ['crunch', 0, false, { angle: -135, from: -135, to: -135 }],
    ['bias', 0.75, true, { angle: 67.5, from: 0, to: 67.5 }],
    ['bias', 0.25, true, { angle: -67.5, from: -67.5, to: 0 }],
    ['console', 3, false, { angle: 135, from: -135, to: 135 }],
  ])('%s at %s (bipolar %s)', (key, value, bipolar, geometry) => {
    expect(knobGeometry(key, value, bipolar)).toEqual(geometry);
  });
});

describe('steps', () => {
  test.each([
    ['up 100 px', 0.2, 100, false, false, 0.7],
    ['up 100 px with Shift', 0.2, 100, false, true, 0.2 + 100 / 900],
    ['a choice, 13 px', 1, 13, true, false, 1],
    ['a choice, 14 px', 1, 14, true, false, 2],
    ['a choice, 42 px', 1, 42, true, false, 3],
    ['a choice, 14 px down', 1, -14, true, false, 0],
  ])('drag %s', (_, start, d, choice, fine, value) => {
    expect(dragValue(start, d, choice, fine)).toBeCloseTo(value, 12);
  });

  test.each([
    ['vertical', -100, 0, false, -100],
    ['Shift with a vertical delta', -100, 40, true, -100],
    ['Shift turned horizontal', 0, -100, true, -100],
    ['a horizontal swipe without Shift', 0, -100, false, 0],
    ['not a number', NaN, NaN, true, 0],
  ])('wheel delta: %s', (_, dy, dx, shift, delta) => {
    expect(wheelDelta(dy, dx, shift)).toBe(delta);
  });

  test.each([
    [0.5, -100, false, false, 0.62],
    [0.5, 100, false, true, 0.47],
    [0.5, 0, false, false, null],
    [1, -3, true, false, 2],
    [1, 3, true, false, 0],
    [1, 0, true, false, null],
  ])('wheel from %s by %s (choice %s, fine %s)', (value, delta, choice, fine, next) => {
    const result = wheelValue(value, delta, choice, fine);
    if (next === null) expect(result).toBeNull();
    else expect(result).toBeCloseTo(next, 12);
  });

  test.each([
    ['ArrowUp', false, false, 0.05],
    ['ArrowRight', false, true, 0.01],
    ['ArrowDown', true, false, -1],
    ['ArrowLeft', false, false, -0.05],
    ['PageUp', false, false, 0],
  ])('key %s (choice %s, Shift %s) steps %s', (key, choice, fine, step) => {
    expect(keyDelta(key, choice, fine)).toBe(step);
  });
});

describe('controls on a store', () => {
  let store;
  let parent;
  beforeEach(() => {
    store = new ParamStore();
    parent = document.createElement('div');
    document.body.appendChild(parent);
  });
  const key = (el, k, extra = {}) => el.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, ...extra }));

  test('a knob follows keys, Home and its value text', () => {
    const knob = makeKnob(store, parent, 'crunch');
    const val = knob.querySelector('.val');
    expect(knob.getAttribute('role')).toBe('slider');
    expect(knob.getAttribute('aria-label')).toBe('Crunch');
    key(knob, 'ArrowUp');
    expect(store.P.crunch).toBeCloseTo(0.3, 12);
    expect(val.textContent).toBe('30%');
    expect(knob.getAttribute('aria-valuenow')).toBe('30');
    key(knob, 'ArrowDown', { shiftKey: true });
    expect(store.P.crunch).toBeCloseTo(0.29, 12);
    key(knob, 'Home');
    expect(store.P.crunch).toBe(0.25);
  });

  test('a knob at 0 draws no value arc, at 0.5 points straight up', () => {
    const knob = makeKnob(store, parent, 'dither');
    expect(knob.querySelector('.arc').getAttribute('d')).toBe('');
    store.set('dither', 0.5);
    expect(knob.querySelector('.ptr').getAttribute('transform')).toBe('rotate(0.00 26 26)');
  });

  test.each([
    ['40', 'crunch', 0.4],
    ['abc', 'crunch', 0.25],
    ['-6 dB', 'output', 0.25],
  ])('typing %s into %s and pressing Enter sets %s', (text, k, value) => {
    const knob = makeKnob(store, parent, k);
    const val = knob.querySelector('.val');
    val.click();
    const field = val.querySelector('input.val-in');
    expect(document.activeElement).toBe(field);
    field.value = text;
    key(field, 'Enter');
    expect(store.P[k]).toBeCloseTo(value, 12);
    expect(val.querySelector('input')).toBeNull();
    expect(val.textContent).toBe(store.fmt(k));
  });

  test('Escape never changes the value, and a choice key opens no field', () => {
    const knob = makeKnob(store, parent, 'crunch');
    const val = knob.querySelector('.val');
    val.click();
    const field = val.querySelector('input');
    field.value = '90';
    key(field, 'Escape');
    expect(store.P.crunch).toBe(0.25);
    const chooser = makeKnob(store, parent, 'console');
    chooser.querySelector('.val').click();
    expect(chooser.querySelector('input')).toBeNull();
  });

  test('a double-click on the value text does not reset; elsewhere it does', () => {
    const knob = makeKnob(store, parent, 'crunch');
    store.set('crunch', 0.9);
    knob.querySelector('.val').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(store.P.crunch).toBe(0.9);
    knob.querySelector('.face').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    expect(store.P.crunch).toBe(0.25);
  });

  test('a radio group and a switch set and show their key', () => {
    const group = makeRadioGroup(store, parent, 'clip', { labels: ['S', 'H', 'W'] });
    const buttons = [...group.querySelectorAll('button')];
    expect(buttons.map((b) => b.textContent)).toEqual(['S', 'H', 'W']);
    buttons[2].click();
    expect(store.P.clip).toBe(2);
    expect(buttons.map((b) => b.getAttribute('aria-checked'))).toEqual(['false', 'false', 'true']);
    const pill = makeSwitchPill(store, parent, 'ePing', { label: 'Ping-pong' });
    pill.click();
    expect([store.P.ePing, pill.getAttribute('aria-checked')]).toEqual([1, 'true']);
    pill.click();
    expect(store.P.ePing).toBe(0);
  });

  test('a control colour sets eight tints for #rrggbb or a skin token, and only --c otherwise', () => {
    const el = document.createElement('div');
    setControlColour(el, '#3F8FB0');
    expect(el.style.getPropertyValue('--c09')).toBe('rgba(63,143,176,0.09)');
    expect(el.style.getPropertyValue('--c45')).toBe('rgba(63,143,176,0.45)');
    const token = document.createElement('div');
    setControlColour(token, 'var(--folder-user, #C79A2B)');
    expect(token.style.getPropertyValue('--c14')).toBe('color-mix(in srgb, var(--folder-user, #C79A2B) 14%, transparent)');
    const other = document.createElement('div');
    setControlColour(other, 'red');
    expect([other.style.getPropertyValue('--c'), other.style.getPropertyValue('--c05')]).toEqual(['red', '']);
  });
});

test.each([
  ['under the element', { left: 500, top: 100, width: 40, height: 20 }, { left: 470, top: 128 }],
  ['above it at the bottom edge', { left: 500, top: 730, width: 40, height: 20 }, { left: 470, top: 692 }],
  ['6 px from the left edge', { left: 0, top: 100, width: 10, height: 20 }, { left: 6, top: 128 }],
  ['6 px from the right edge', { left: 1190, top: 100, width: 10, height: 20 }, { left: 1094, top: 128 }],
])('a 100 x 30 tooltip goes %s', (_, box, at) => {
  expect(tooltipPosition(box, 100, 30, 1200, 760)).toEqual(at);
});
