// MIDI learn tags on every mappable control while learning.
import { makeElement } from '../kit/element.js';

export function learnTagKey(learning, map, page) {
  return learning ? JSON.stringify(map) + page : '';
}

export function updateLearnTags(root, learning, map) {
  root.classList.toggle('learning', learning);
  for (const tag of root.querySelectorAll('.mtag')) tag.remove();
  if (!learning) return;
  for (const control of root.querySelectorAll('[data-k]')) {
    const key = control.getAttribute('data-k');
    const mapped = Object.hasOwn(map, key);
    const tag = makeElement('span', { class: mapped ? 'mtag set' : 'mtag' }, mapped ? 'CC ' + map[key].cc : 'learn');
    (control.tagName === 'SELECT' ? control.parentElement : control).appendChild(tag);
  }
}
