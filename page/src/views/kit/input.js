// Pointer, wheel and keyboard handling shared by every control.
import { PARAMS, optionCount } from '../../model/params.js';
import { dragValue, keyDelta, wheelDelta, wheelValue } from './steps.js';

export function attachControlInput(store, el, key, options = {}) {
  const choice = optionCount(key) > 0;
  el.tabIndex = 0;
  if (!el.hasAttribute('role')) el.setAttribute('role', 'slider');
  el.setAttribute('aria-label', PARAMS[key].label);
  let drag = null;

  const insideReadout = (event) => event.target instanceof Element && event.target.closest('.val') !== null;

  el.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || insideReadout(event)) return;
    event.preventDefault();
    el.setPointerCapture?.(event.pointerId);
    el.focus({ preventScroll: true });
    drag = { value: store.P[key], x: event.clientX, y: event.clientY };
    el.classList.add('drag');
    if (options.absolute) options.absolute(event);
  });
  el.addEventListener('pointermove', (event) => {
    if (!drag) return;
    if (options.absolute) {
      options.absolute(event);
      return;
    }
    const d = options.horizontal ? event.clientX - drag.x : drag.y - event.clientY;
    store.set(key, dragValue(drag.value, d, choice, event.shiftKey));
  });
  const end = () => {
    drag = null;
    el.classList.remove('drag');
  };
  el.addEventListener('pointerup', end);
  el.addEventListener('pointercancel', end);

  el.addEventListener('dblclick', (event) => {
    if (insideReadout(event)) return;
    store.set(key, PARAMS[key].def);
  });

  el.addEventListener(
    'wheel',
    (event) => {
      event.preventDefault();
      const next = wheelValue(store.P[key], wheelDelta(event.deltaY, event.deltaX, event.shiftKey), choice, event.shiftKey);
      if (next !== null) store.set(key, next);
    },
    { passive: false },
  );

  el.addEventListener('keydown', (event) => {
    const delta = keyDelta(event.key, choice, event.shiftKey);
    if (delta !== 0) {
      store.set(key, store.P[key] + delta);
    } else if (event.key === 'Home') {
      store.set(key, PARAMS[key].def);
    } else if (event.key === 'Enter') {
      el.querySelector('.val')?.click();
    } else {
      return;
    }
    event.preventDefault();
  });

  store.bind(key, (value) => {
    el.setAttribute('aria-valuetext', store.fmt(key, value));
    el.setAttribute('aria-valuenow', String(Math.round(100 * value)));
  });
}
