// The ten starter loops embedded in the deliverable (synthesised at build time
// by tools/resources at these tempi and lengths), and the order the menu lists
// them in, drawn once per page load.

/* global __QUILLMERE_STARTER_FILES__ */
const BUILT_FILES = typeof __QUILLMERE_STARTER_FILES__ === 'object' ? __QUILLMERE_STARTER_FILES__ : {};

// Short enough that a menu row's credit line (artist · pack · tempo) fits.
const ARTIST = 'Loop Synth';
const PACK = 'Starter Loops';
const PACK_URL = 'https://store.vaskmoor.example/packs/quillmere-starter-loops';

const TABLE = [
  ['Turbo Cartridge', 116, 16],
  ['Boom Bap Dungeon', 94, 32],
  ['Dusty Joypad', 90, 16],
  ['Lazy Sprite', 87, 8],
  ['Slow Motion Boss', 82, 16],
  ['Arcade Strut', 105, 16],
  ['Pixel Funk', 102, 8],
  ['Straight Hundred', 100, 8],
  ['Odd Level', 101, 9],
  ['Night Shift Swing', 84, 16],
];

// The title in lower case with its words joined by "-", as the generator names the files.
export function loopSlug(title) {
  return title
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter(Boolean)
    .join('-');
}

// Relative to the page script, so the resource provider serves it from the
// embedded table. (Kept apart from `new URL`, which the bundler would take
// for an asset of the page's own.)
const SCRIPT_URL = import.meta.url;

function fileUrl(title, bpm) {
  const name = BUILT_FILES[title] ?? `${loopSlug(title)}-${bpm}.wav`;
  return new URL(name, SCRIPT_URL).href;
}

export const STARTER_LOOPS = TABLE.map(([title, bpm, beats]) => ({
  title,
  file: fileUrl(title, bpm),
  bpm,
  beats,
  artist: ARTIST,
  pack: PACK,
  packUrl: PACK_URL,
}));

// A shuffled copy: Fisher-Yates with random numbers in [0, 1).
export function shuffleCopy(list, random = Math.random) {
  const out = list.slice();
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export const starterOrder = shuffleCopy(STARTER_LOOPS);
