// The footer: meters canvas, Mix and Output knobs, the audition block and
// the status line. drawMeters(meter state) redraws what changed on the
// meters and says whether it drew.
import { makeElement } from '../kit/element.js';
import { makeKnob } from '../kit/knob.js';
import { ICONS } from '../theme/icons.js';
import { makeCanvas } from '../theme/canvas.js';
import { createMeterPainter } from './meters.js';

export function buildFooter(root, store, actions) {
  const foot = makeElement('footer', { class: 'foot' });
  root.appendChild(foot);
  const meters = makeCanvas(foot, 0, 0, 1200, 112, 'meters');

  const mix = makeElement('div', { class: 'fk mix' });
  makeKnob(store, mix, 'mix', { size: 54, cls: 'ft', label: 'Mix' });

  const aud = makeElement('div', { class: 'aud' });
  const loopHost = makeElement('div', { class: 'loops' });
  const play = makeElement('button', { type: 'button', class: 'play', 'aria-label': 'Play the audition loop' }, ICONS.play);
  const stop = makeElement('button', { type: 'button', class: 'stop', 'aria-label': 'Stop the audition loop' }, ICONS.stop);
  play.addEventListener('click', () => actions.play());
  stop.addEventListener('click', () => actions.stop());
  aud.append(makeElement('span', { class: 'ai', 'aria-hidden': 'true' }, ICONS.list), loopHost, play, stop);

  const out = makeElement('div', { class: 'fk out' });
  makeKnob(store, out, 'output', { size: 54, cls: 'ft', label: 'Output' });

  const status = makeElement('div', { class: 'status', role: 'status', 'aria-live': 'polite' });
  foot.append(mix, aud, out, status);
  const drawMeters = createMeterPainter(meters, root.ownerDocument);
  return { foot, meters, drawMeters, loopHost, play, stop, status };
}
