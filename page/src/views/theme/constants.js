// Page-wide constants: design size, skins, links, fonts, canvas and folder colours.
export const UI_CONSTANTS = Object.freeze({
  DESIGN_WIDTH: 1200,
  DESIGN_HEIGHT: 760,
  SKINS: Object.freeze([Object.freeze(['console', 'Console']), Object.freeze(['charcoal', 'Charcoal'])]),
  MANUAL_URL: 'https://support.vaskmoor.example/support/quillmere/',
  FEEDBACK_URL: 'https://www.vaskmoor.example/pages/plugin-feedback',
  MONO_FONT: '"IBM Plex Mono",ui-monospace,monospace',
  SANS_FONT: '"IBM Plex Sans",system-ui,sans-serif',
});

export const SKIN_KEYS = Object.freeze(UI_CONSTANTS.SKINS.map(([key]) => key));

// Colours the canvas drawings read; applying a skin refreshes them.
export const CANVAS_COLOURS = {
  ink: '#24232A',
  muted: '#6B6760',
  faint: '#9A958C',
  grid: 'rgba(40,38,44,.08)',
  wellDark: '#1A191E',
  accent: '#B0477F',
  trace: '#E9E4DA',
};

const THEME_VARIABLES = {
  ink: '--ink',
  muted: '--mut',
  faint: '--faint',
  grid: '--grid',
  wellDark: '--well-dark',
  accent: '--accent',
  trace: '--trace',
};

export function readThemeColours(root) {
  const style = root.ownerDocument.defaultView.getComputedStyle(root);
  for (const [name, variable] of Object.entries(THEME_VARIABLES)) {
    const value = style.getPropertyValue(variable).trim();
    if (value) CANVAS_COLOURS[name] = value;
  }
  return CANVAS_COLOURS;
}

export const FOLDER_COLOURS = Object.freeze({
  Polish: '#7E9A6B',
  Texture: '#9C8A6E',
  'Rhythmic Echo': '#3F8FB0',
  Space: '#4A6FB5',
  Weight: '#8C6F55',
  'Snare Design': '#C8702E',
  'Hat Design': '#B0A040',
  'Lo-Fi Kits': '#B08A5A',
  Console: '#C8402E',
  Crush: '#B0477F',
  Glitch: '#3FA37A',
  Extreme: '#D2362F',
  User: '#C79A2B',
});

// A folder's colour as the skin draws it: the skin's own token (darker on
// the light skin, lighter on charcoal, so it reads as text), with the
// folder's colour from the table where no skin is applied.
export function folderColour(name) {
  const known = Object.hasOwn(FOLDER_COLOURS, name);
  const token = known ? name.toLowerCase().replace(/[^a-z]+/g, '-') : 'other';
  return `var(--folder-${token}, ${known ? FOLDER_COLOURS[name] : '#8A8F99'})`;
}

const HEX6 = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;

export function rgbaFromHex(hex, alpha) {
  const m = HEX6.exec(String(hex));
  const [r, g, b] = m ? [m[1], m[2], m[3]].map((h) => parseInt(h, 16)) : [0, 0, 0];
  const a = Number.isFinite(alpha) ? Math.min(1, Math.max(0, alpha)) : 0;
  return `rgba(${r},${g},${b},${a.toFixed(3)})`;
}
