// Keys the page leaves unhandled go to the host as "hostKey" messages, so the
// host's transport and shortcuts keep working while the page has the focus.
// Presses and releases both go out; a press whose release the page never sees
// (the window lost the focus) is released when the window blurs.
import { getBackend, sendToNative } from '../../controller/pageController.js';
import { MSG } from '../../protocol.js';

const handled = new WeakSet();
let installed = null;

export function isTextField(target) {
  if (!(target instanceof Element)) return false;
  const tag = target.tagName;
  return (
    tag === 'INPUT' ||
    tag === 'TEXTAREA' ||
    tag === 'SELECT' ||
    target.isContentEditable === true ||
    target.closest('[contenteditable]:not([contenteditable="false"])') !== null
  );
}

function keyMessage(event, up) {
  return {
    type: MSG.hostKey,
    vk: event.keyCode,
    up,
    repeat: up ? false : Boolean(event.repeat),
    alt: event.altKey,
    ctrl: event.ctrlKey,
    shift: event.shiftKey,
    meta: event.metaKey,
    right: event.location === 2,
  };
}

// Installs the listeners once; returns a function that removes them (tests).
export function installHostKeyForwarding(win = window) {
  if (installed) return installed;
  // code -> the press message, so a release can be made up on blur.
  const held = new Map();

  function emit(message) {
    sendToNative(message);
  }

  function forward(event) {
    if (handled.has(event) || event.isComposing || event.key === 'Tab' || isTextField(event.target)) return;
    const backend = getBackend();
    if (!backend) return;
    event.preventDefault();
    const message = keyMessage(event, false);
    held.set(event.code, message);
    emit(message);
  }

  function first(event) {
    const own = event.preventDefault;
    event.preventDefault = function preventDefault() {
      handled.add(event);
      return own.call(event);
    };
    // Backspace outside a field would navigate the web view back.
    if (event.key === 'Backspace' && !isTextField(event.target)) own.call(event);
    // Re-adding keeps the forwarder the window's last bubbling listener.
    win.removeEventListener('keydown', forward);
    win.addEventListener('keydown', forward);
  }

  function release(event) {
    if (!held.has(event.code)) return;
    held.delete(event.code);
    event.preventDefault();
    emit(keyMessage(event, true));
  }

  function releaseAll() {
    for (const message of held.values()) emit({ ...message, up: true, repeat: false });
    held.clear();
  }

  win.addEventListener('keydown', first, true);
  win.addEventListener('keydown', forward);
  win.addEventListener('keyup', release, true);
  win.addEventListener('blur', releaseAll);

  installed = () => {
    win.removeEventListener('keydown', first, true);
    win.removeEventListener('keydown', forward);
    win.removeEventListener('keyup', release, true);
    win.removeEventListener('blur', releaseAll);
    installed = null;
  };
  return installed;
}
