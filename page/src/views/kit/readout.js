// The value text of a control, which turns into a text field on click.
import { PARAMS, optionCount, parseValue } from '../../model/params.js';
import { makeElement } from './element.js';

export function makeValueReadout(store, key, cls = 'val') {
  const span = makeElement('span', { class: cls, title: 'Click to type a value' });
  let field = null;

  span.addEventListener('pointerdown', (event) => event.stopPropagation());
  span.addEventListener('click', (event) => {
    event.stopPropagation();
    if (field || optionCount(key)) return;
    field = makeElement('input', { class: 'val-in', 'aria-label': PARAMS[key].label });
    field.value = store.fmt(key);
    let done = false;
    const finish = (commit) => {
      if (done) return;
      done = true;
      const text = field.value;
      field = null;
      span.textContent = store.fmt(key);
      if (!commit) return;
      const value = parseValue(key, text);
      if (value !== null) store.set(key, value);
    };
    field.addEventListener('keydown', (e) => {
      e.stopPropagation();
      if (e.key === 'Enter') {
        e.preventDefault();
        finish(true);
      } else if (e.key === 'Escape') {
        e.preventDefault();
        finish(false);
      }
    });
    field.addEventListener('blur', () => finish(true));
    span.textContent = '';
    span.appendChild(field);
    field.focus();
    field.select();
  });

  store.bind(key, () => {
    if (!field) span.textContent = store.fmt(key);
  });
  return span;
}
