import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { installHostKeyForwarding } from '../../../src/views/utilities/hostKeys.js';
import { installJuceDouble, removeJuceDouble } from '../../helpers/juceDouble.js';

let uninstall;
let juce;
let pageHandler;
const field = document.createElement('input');
const editable = document.createElement('div');
editable.setAttribute('contenteditable', 'true');
document.body.append(field, editable);

function key(type, init, target = document.body) {
  const event = new KeyboardEvent(type, { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}
const space = { key: ' ', code: 'Space', keyCode: 32 };

beforeEach(() => {
  juce = installJuceDouble();
  uninstall = installHostKeyForwarding();
  // A page shortcut registered after the forwarding, as the views are.
  pageHandler = (e) => {
    if (e.key === '?' || (e.ctrlKey && e.key === 'z')) e.preventDefault();
  };
  window.addEventListener('keydown', pageHandler);
});
afterEach(() => {
  window.removeEventListener('keydown', pageHandler);
  uninstall();
  removeJuceDouble();
});

describe('forwarded keys', () => {
  test('a press and its release go out with every modifier state', () => {
    const down = key('keydown', { ...space, shiftKey: true });
    key('keyup', { ...space });
    expect(down.defaultPrevented).toBe(true);
    expect(juce.messages('hostKey')).toEqual([
      { type: 'hostKey', vk: 32, up: false, repeat: false, alt: false, ctrl: false, shift: true, meta: false, right: false },
      { type: 'hostKey', vk: 32, up: true, repeat: false, alt: false, ctrl: false, shift: false, meta: false, right: false },
    ]);
  });

  test('auto-repeat, right-hand keys and Ctrl, Alt and Meta are reported', () => {
    key('keydown', { key: 'Control', code: 'ControlRight', keyCode: 17, location: 2, ctrlKey: true });
    key('keydown', { key: 'F5', code: 'F5', keyCode: 116, repeat: true, altKey: true, metaKey: true, ctrlKey: true });
    expect(juce.messages('hostKey').map(({ vk, right, repeat, ctrl, alt, meta }) => ({ vk, right, repeat, ctrl, alt, meta }))).toEqual([
      { vk: 17, right: true, repeat: false, ctrl: true, alt: false, meta: false },
      { vk: 116, right: false, repeat: true, ctrl: true, alt: true, meta: true },
    ]);
  });

  test('a press whose release the page never sees is released when the window loses the focus', () => {
    key('keydown', space);
    key('keydown', { key: 'a', code: 'KeyA', keyCode: 65 });
    key('keyup', { key: 'a', code: 'KeyA', keyCode: 65 });
    window.dispatchEvent(new Event('blur'));
    window.dispatchEvent(new Event('blur'));
    expect(juce.messages('hostKey').map((m) => [m.vk, m.up])).toEqual([
      [32, false],
      [65, false],
      [65, true],
      [32, true],
    ]);
  });
});

describe('keys that stay in the page', () => {
  test.each([
    ['a key a page handler consumed', { key: '?', code: 'Slash', keyCode: 191, shiftKey: true }, document.body],
    ['an undo shortcut', { key: 'z', code: 'KeyZ', keyCode: 90, ctrlKey: true }, document.body],
    ['Tab', { key: 'Tab', code: 'Tab', keyCode: 9 }, document.body],
    ['typing in a field', { key: 'a', code: 'KeyA', keyCode: 65 }, field],
    ['typing in editable content', { key: 'a', code: 'KeyA', keyCode: 65 }, editable],
    ['a key while an input method composes', { key: 'a', code: 'KeyA', keyCode: 229, isComposing: true }, document.body],
  ])('%s is not forwarded, nor is its release', (_, init, target) => {
    key('keydown', init, target);
    key('keyup', init, target);
    expect(juce.messages('hostKey')).toEqual([]);
  });

  test('Backspace never navigates: outside a field it is blocked and forwarded, inside it edits', () => {
    const back = { key: 'Backspace', code: 'Backspace', keyCode: 8 };
    expect(key('keydown', back).defaultPrevented).toBe(true);
    expect(key('keydown', back, field).defaultPrevented).toBe(false);
    expect(juce.messages('hostKey').map((m) => m.vk)).toEqual([8]);
  });
});

test('without a bridge nothing is sent and Backspace is still blocked', () => {
  removeJuceDouble();
  expect(key('keydown', space).defaultPrevented).toBe(false);
  expect(key('keydown', { key: 'Backspace', code: 'Backspace', keyCode: 8 }).defaultPrevented).toBe(true);
  expect(() => window.dispatchEvent(new Event('blur'))).not.toThrow();
});
