// The twelve factory folders, 25 presets each, in factory order.
export const FACTORY_FOLDERS = Object.freeze(
  [
    {
      name: 'Polish',
      blurb: "Clean drums with a little colour: soft drive and sheen with the full top end, or a 12-bit converter's warmth.",
    },
    { name: 'Lo-Fi Kits', blurb: 'Gentle, warm crunch for beats: slow clocks, soft filters, a little dither.' },
    {
      name: 'Texture',
      blurb: 'Noise woven into the kit — air on the hats, wires on the snare, a bed under everything. The drums stay clean.',
    },
    { name: 'Console', blurb: "The four quillmeres at moderate settings: each era's colour on a whole kit." },
    { name: 'Rhythmic Echo', blurb: 'Tempo-synced repeats that add groove — sixteenths, triplets, dotted ping-pong — short and clean.' },
    { name: 'Crush', blurb: "The converter on its own: fewer bits, a slower clock, the DAC's own filter." },
    { name: 'Space', blurb: 'Long, dark repeats behind the kit: tails that crumble softly instead of crushing the drums.' },
    { name: 'Glitch', blurb: 'Bad contacts, flipped bits and dropouts — rhythmic accidents with repeats to catch them.' },
    { name: 'Weight', blurb: 'A chip voice an octave or two under the kit, gated to the hits: sub and body without the fuzz.' },
    { name: 'Extreme', blurb: 'Everything at once: two bits, screaming squares, wrap-around and dropouts.' },
    { name: 'Snare Design', blurb: 'Snare-keyed noise, a touch of chip, a short echo: bigger, brighter, more wire.' },
    { name: 'Hat Design', blurb: 'Hats and cymbals reshaped: short metallic noise, sixteenth echoes, shimmer on top.' },
  ].map((f) => Object.freeze(f)),
);

export const PRESETS_PER_FOLDER = 25;
export const FACTORY_PRESET_COUNT = FACTORY_FOLDERS.length * PRESETS_PER_FOLDER;
export const USER_FOLDER = 'User';
