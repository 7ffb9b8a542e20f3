// Constant SVG markup: the line icons and the pixel brand mark.
import { trustMarkup } from '../kit/element.js';

export function makeIcon(paths, cls = 'ico') {
  return trustMarkup(
    `<svg class="${cls}" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" ` +
      `stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${paths}</svg>`,
  );
}

const path = (d) => `<path d="${d}"/>`;
const dot = (x, y, r) => `<circle cx="${x}" cy="${y}" r="${r}" fill="currentColor" stroke="none"/>`;

export const ICONS = Object.freeze({
  prev: makeIcon(path('m14 6-6 6 6 6')),
  next: makeIcon(path('m10 6 6 6-6 6')),
  dice: makeIcon(
    '<rect x="4" y="4" width="16" height="16" rx="3.5"/>' +
      [
        [8.6, 8.6],
        [15.4, 8.6],
        [12, 12],
        [8.6, 15.4],
        [15.4, 15.4],
      ]
        .map(([x, y]) => dot(x, y, 1.05))
        .join(''),
  ),
  save: makeIcon(path('M5 4h11l3 3v13H5z') + path('M8 4v5h7V4') + path('M8 20v-6h8v6')),
  undo: makeIcon(path('M9 14 4 9l5-5') + path('M4 9h10.5a5.5 5.5 0 0 1 0 11H11')),
  redo: makeIcon(path('m15 14 5-5-5-5') + path('M20 9H9.5a5.5 5.5 0 0 0 0 11H13')),
  power: makeIcon(path('M12 3v8') + path('M6.3 6.6a8 8 0 1 0 11.4 0'), 'ico big'),
  more: makeIcon(dot(5.5, 12, 1.3) + dot(12, 12, 1.3) + dot(18.5, 12, 1.3), 'ico big'),
  list: makeIcon(path('M4 7h16M4 12h16M4 17h10')),
  play: makeIcon('<path d="M8 5.5v13l10-6.5z" fill="currentColor" stroke="none"/>'),
  stop: makeIcon('<rect x="7" y="7" width="10" height="10" rx="1" fill="currentColor" stroke="none"/>'),
});

export const BRAND_MARK = trustMarkup(
  '<svg class="mark" viewBox="0 0 16 16" width="16" height="16" shape-rendering="crispEdges" ' +
    'aria-hidden="true">' +
    '<path d="M2 1h10l2 2v12H2z" fill="var(--mark-shell)"/>' +
    '<path d="M4 3h8v6H4z" fill="var(--accent)"/>' +
    '<path d="M4 5h8v1H4z" fill="var(--mark-label)"/>' +
    [4, 6, 8, 10, 12].map((x) => `<rect x="${x}" y="12" width="1" height="2" fill="var(--mark-pins)"/>`).join('') +
    '</svg>',
);
