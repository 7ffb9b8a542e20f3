// The seven steps of the guided tour and the flag that it was seen.
export const TOUR_SEEN_KEY = 'quillmere.tour.seen';

const step = (target, title, body, side, pad = 10) => Object.freeze({ target, title, body, side, pad });

export const TOUR_STEPS = Object.freeze([
  step(
    '.page-console .monitor',
    'The screen',
    "The quillmere in the slot draws this scene at its console's real resolution and palette. The kick makes the vask hop, the snare bumps the drums, the hats light the stars. Push the sound and the picture follows: Crunch coarsens it, Noise is snow, Echo leaves ghosts, Bad contacts tear it.",
    'bottom',
    6,
  ),
  step(
    '.bay',
    'Four quillmeres',
    "POCKET 4, HOME 8, SUPER 16 and DISC 32. Each sets the converter's native bit depth, sample rate and DAC filter, plus its own quirk: a tiny speaker, DPCM slew, BRR blocks or ADPCM.",
    'top',
    4,
  ),
  step(
    '.macros',
    'The four macros',
    "Crunch pushes past the quillmere's native spec. Chip blends in square-wave fuzz made from the kit, Noise adds the LFSR channel keyed from your hats, and Echo is a tempo-synced buffer. The light on each switches its stage off.",
    'bottom',
  ),
  step(
    '.views',
    'The Circuit view',
    "Every stage in signal order — Crush, Chip, Noise, Echo, DAC — with all of its controls, a picture of what it does, and the converter's live output. Press 1 and 2 to switch views.",
    'bottom',
    6,
  ),
  step(
    '.preset',
    'Presets',
    '300 factory presets in twelve folders, from clean texture, echo and weight to full console crush, level-matched so you hear the character, not a volume jump. Click the name to browse and search, step with the arrows, roll the dice, or save your own.',
    'bottom',
    6,
  ),
  step(
    '.tools',
    'Compare, undo, bypass',
    'A/B holds two settings to flip between. Undo and redo step back through your edits, and the power button bypasses QUILLMERE. The ⋯ menu has the skins, the window size, this tour and the manual.',
    'bottom',
    6,
  ),
  step(
    '.foot',
    'Hear it',
    'In your DAW, your track plays through QUILLMERE. Without one, pick an audition loop (a starter, anything in The Lumbro, or your own WAV) and press play. Mix and Output are either side. Press ? any time to see this tour again.',
    'top',
    0,
  ),
]);

// A page whose storage cannot be read counts the tour as seen, so it never
// starts by itself there.
export function isTourSeen(storage = globalThis.localStorage) {
  try {
    return storage.getItem(TOUR_SEEN_KEY) === '1';
  } catch {
    return true;
  }
}

export function markTourSeen(storage = globalThis.localStorage) {
  try {
    storage.setItem(TOUR_SEEN_KEY, '1');
  } catch {
    // No storage: the tour simply may show again.
  }
}
