// Loops per release of the catalogue, by release slug (ascending). A count of 0
// marks a pack of samples or MIDI only, which the drawer never lists.
export const PACK_LOOP_COUNTS = Object.freeze({
  'arcade-afterglow': 24,
  'bitcrushed-breaks': 36,
  'cartridge-dust': 18,
  'chiptune-one-shots': 0,
  'console-kit-samples': 0,
  'dungeon-grooves': 12,
  'midi-drum-patterns': 0,
  'night-shift-loops': 9,
  'pocket-percussion': 30,
  'sprite-swing': 15,
});

// The loop count of a release, or -1 when the slug is empty or unknown.
export function packLoopCount(slug) {
  if (typeof slug !== 'string' || slug === '' || !Object.hasOwn(PACK_LOOP_COUNTS, slug)) return -1;
  return PACK_LOOP_COUNTS[slug];
}
