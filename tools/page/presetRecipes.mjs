// How each factory folder is built: the names in factory order, the values
// every preset of the folder shares, the ranges the others are drawn from,
// optional extra keys, and the presets that are given in full.
//
// A range [lo, hi] is what the folder spans: the generator makes sure both
// ends occur. { of: [...] } lists the option indexes a folder uses, each of
// which occurs at least once.

const of = (...values) => ({ of: values });

// Keys every factory preset sets.
export const REQUIRED_KEYS = ['console', 'crunch', 'quirk', 'chip', 'noise', 'echo', 'drive', 'contacts', 'crushOn', 'output'];

// Keys that only the start-up preset sets.
export const START_ONLY_KEYS = ['chipOn', 'noiseOn', 'echoOn', 'dacOn'];

export const STARTUP_PRESET_NAME = 'First Quillmere';

export const FULL_PRESETS = {
  'First Quillmere': {
    console: 1, crunch: 0.25, bias: 0.5, alias: 0.35, recon: 0, dither: 0, quirk: 0.3, chip: 0.15,
    duty: 2, chipOct: 0, chipTone: 0.6, chipGate: 0.3, noise: 0.2, nMode: 0, nPitch: 0.7, nKey: 0,
    nDecay: 0.35, echo: 0.1, eNote: 3, eFb: 0.35, eTone: 0.4, eDegrade: 0.3, ePing: 0, drive: 0.15,
    clip: 0, contacts: 0, crushOn: 1, chipOn: 1, noiseOn: 1, echoOn: 1, dacOn: 1, output: 0.5,
  },
  'Living Room': {
    console: 1, crunch: 0.1, alias: 0.297, quirk: 0.35, chip: 0.08, noise: 0.12, echo: 0.04,
    drive: 0.12, contacts: 0, crushOn: 1, output: 0.471,
  },
  'Two Bits': {
    console: 0, crunch: 1, bias: 0, alias: 1, quirk: 0.5, chip: 0.4, noise: 0.3, echo: 0, eFb: 0.809,
    drive: 0.6, clip: 1, contacts: 0, crushOn: 1, output: 0.311,
  },
  'Sub Layer': {
    console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, chip: 0.32, duty: 2,
    chipOct: 1, chipTone: 0.08, chipGate: 0.5, noise: 0, nKey: 2, echo: 0.047, eNote: 3,
    eDegrade: 0.15, drive: 0.1, clip: 0, contacts: 0, crushOn: 0, output: 0.501,
  },
  'Sixteenth Roll': {
    console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, chip: 0, chipGate: 0.45,
    noise: 0, nKey: 2, echo: 0.45, eNote: 0, eFb: 0.35, eTone: 0.55, eDegrade: 0.1, ePing: 0,
    drive: 0.065, clip: 0, contacts: 0, crushOn: 0, output: 0.494,
  },
};

// Values a name asks for, inside its folder's recipe.
export const NAME_HINTS = {
  'Four Bits': { console: 0 },
  'Half Rate': { bias: 1 },
  'Wrap Around': { clip: 2 },
  'Octave Under': { chipOct: 1 },
  'Two Octaves Under': { chipOct: 2 },
  'Wrap Chaos': { clip: 2 },
  'Ping-Pong Groove': { ePing: 1 },
  'Triplet Skip': { eNote: 1 },
  'Dotted Bounce': { eNote: 3, ePing: 1 },
  'Half-Note Haze': { eNote: 6 },
  'Sixteenth Hats': { eNote: 0 },
  'Ping Hats': { ePing: 1 },
};

export const RECIPES = [
  {
    folder: 'Polish',
    names: ['Clean Quill', 'Just a Hint', 'Bus Sheen', 'Light Touch', 'Fine Grain', 'Studio Quill', 'Satin Bits', 'Smooth DAC', 'Soft Edge', 'Warm Bus', 'Top Shelf', 'Gloss', 'Polished Bits', 'Final Mix', 'Mild Mannered', 'Barely There', 'Low Profile', 'Glue Bits', 'Edge Polish', 'Texture Pass', 'Colour Pass', 'Subtle Grit', 'Gentle Crunch', 'Sparkle Bits', 'Clean Bits'],
    fixed: { chip: 0, chipGate: 0.45, eDegrade: 0.15, clip: 0, contacts: 0 },
    varied: {
      console: of(2, 3), crunch: [0.011, 0.078], bias: [0.204, 0.471], alias: [0, 0.074], recon: of(0, 2),
      dither: [0.115, 0.399], quirk: [0, 0.141], noise: [0, 0.05], nKey: of(0, 3), echo: [0, 0.048],
      eNote: of(2, 3), drive: [0.055, 0.28], crushOn: of(0, 1), output: [0.435, 0.503],
    },
    // 19 to 21 keys: up to two of these on top.
    extras: { keys: { eTone: [0.45, 0.62], nPitch: [0.7, 0.9] }, max: 2 },
  },
  {
    folder: 'Lo-Fi Kits',
    names: ['Bedroom Beat', 'Dusty Kit', 'Cardboard Kit', 'Sunday Loop', 'Cheap Seats', 'Old Laptop', 'Thrift Store', 'Rainy Window', 'Late Bus', 'Muffled Kit', 'Soft Bits', 'Worn Groove', 'Cosy Crunch', 'Warm Pixels', 'Mellow Byte', 'Faded Kit', 'Couch Session', 'Night Shift', 'Pillow Kit', 'Rooftop', 'Study Beat', 'Slow Morning', 'Kitchen Radio', 'Lunch Hour', 'Window Seat'],
    fixed: { chip: 0, chipGate: 0.45, nKey: 3, eDegrade: 0.15, clip: 0, contacts: 0, crushOn: 1 },
    varied: {
      console: of(1, 2, 3), crunch: [0.094, 0.298], bias: [0.618, 0.893], alias: [0, 0.196], recon: of(0, 2),
      dither: [0.102, 0.389], quirk: [0.152, 0.448], noise: [0.012, 0.096], nPitch: [0.806, 1],
      echo: [0.051, 0.247], eTone: [0.108, 0.341], drive: [0.062, 0.241], output: [0.45, 0.519],
    },
  },
  {
    folder: 'Texture',
    names: ['Air Layer', 'Snare Wires', 'Hiss Bed', 'Shaker Layer', 'Brushed', 'Sandpaper', 'Fizz Top', 'Room Tone', 'Breath Hats', 'Grain Air', 'Crackle Bed', 'Rain Layer', 'Dust Layer', 'Wire Brush', 'Static Bed', 'Ghost Shaker', 'Soft Hiss', 'Paper Snare', 'Steam Hats', 'Salt', 'Linen', 'Gravel', 'Velvet Noise', 'Silk Hats', 'Frost'],
    fixed: {
      console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, chip: 0, chipGate: 0.45,
      eDegrade: 0.15, clip: 0, contacts: 0, crushOn: 0,
    },
    varied: {
      noise: [0.124, 0.347], nMode: of(0, 1), nPitch: [0.6, 1], nKey: of(0, 1, 2, 3), nDecay: [0.206, 0.683],
      echo: [0, 0.119], eNote: of(2, 3, 4), eTone: [0.228, 0.471], drive: [0.05, 0.198], output: [0.401, 0.5],
    },
  },
  {
    folder: 'Console',
    names: ['Living Room', 'Title Card', 'Saturday Morning', 'Pocket Speaker', 'Backseat', 'Memory Card', 'Disc Read', 'Player Select', 'Continue', 'Level Select', 'High Score', 'Bonus Stage', 'Overworld', 'Dungeon', 'Sky Level', 'Ice Level', 'Car Ride', 'Amber Screen', 'Two Player', 'Spinning Disc', 'Low Poly', 'Dithered Sky', 'Save Point', 'Pause Menu', 'Credits Roll'],
    fixed: { contacts: 0, crushOn: 1 },
    varied: {
      console: of(0, 1, 2, 3), crunch: [0.018, 0.248], alias: [0.129, 0.5], quirk: [0.107, 0.8], chip: [0.009, 0.15],
      noise: [0.06, 0.235], echo: [0, 0.25], drive: [0.066, 0.248], output: [0.411, 0.567],
    },
    // 11 keys, a few with one or two more.
    extras: { keys: { bias: [0.35, 0.65], dither: [0.05, 0.25] }, max: 2, few: 5 },
  },
  {
    folder: 'Rhythmic Echo',
    names: ['Sixteenth Roll', 'Triplet Skip', 'Dotted Bounce', 'Ping-Pong Groove', 'Shuffle Echo', 'Double Time', 'Ghost Notes', 'Off-Beat', 'Swing Repeat', 'Echo Fill', 'Stutter Step', 'Call and Response', 'Gallop', 'Syncopate', 'Second Line', 'Skip Beat', 'Rim Ricochet', 'Hat Roll', 'Flam Echo', 'Pocket Echo', 'Snare Drag', 'Quarter Answer', 'Backbeat Echo', 'Tight Repeat', 'Half-Time Echo'],
    fixed: {
      console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, chip: 0, chipGate: 0.45,
      noise: 0, nKey: 2, clip: 0, contacts: 0, crushOn: 0,
    },
    varied: {
      echo: [0.34, 0.599], eNote: of(0, 1, 2, 3), eFb: [0.117, 0.391], eTone: [0.379, 0.666],
      eDegrade: [0.015, 0.244], ePing: of(0, 1), drive: [0.051, 0.144], output: [0.467, 0.502],
    },
  },
  {
    folder: 'Crush',
    names: ['First Quillmere', 'Four Bits', 'Half Rate', 'Stair Steps', 'Low Battery', 'Grey Market', 'Coarse Grid', 'Pixel Dust', 'Brick Wall', 'Cheap DAC', 'Sample and Hold', 'Step Function', 'Integer Kit', 'Byte Size', 'Rough Cut', 'Truncate', 'Low Res Bus', 'Lo-Bit Glue', 'Square One', 'Duty Cycle', 'Resolution Drop', 'Bit Bucket', 'Downsampled Drums', 'Coarse Sand', 'Nyquist Edge'],
    fixed: { contacts: 0, crushOn: 1 },
    varied: {
      console: of(0, 1, 2, 3), crunch: [0, 0.67], bias: [0.257, 1], alias: [0.308, 1], recon: of(0, 1, 2),
      dither: [0, 0.298], quirk: [0, 0.388], chip: [0.003, 0.7], noise: [0, 0.2], echo: [0, 0.1],
      drive: [0.074, 0.292], clip: of(0, 1), output: [0.308, 0.533],
    },
    // The two square-wave presets shape the chip voice too (19 keys).
    extras: {
      keys: { duty: of(0, 1), chipOct: of(0, 1), chipTone: [0.2, 0.5], chipGate: [0.35, 0.55] },
      all: ['Square One', 'Duty Cycle'],
    },
  },
  {
    folder: 'Space',
    names: ['Long Corridor', 'Half-Note Haze', 'Cave Level', 'Tunnel', 'Mine Shaft', 'Echo Valley', 'Distant Kit', 'Underwater Level', 'Dark Repeats', 'Space Station', 'Lost Signal', 'Return Trip', 'Fog Bank', 'Deep Hall', 'Low Ceiling', 'Cistern', 'Starfield', 'Slow Fade', 'Faraway', 'Night Sky', 'Dissolve', 'Echo Room', 'Generation Loss', 'Copy of a Copy', 'Dust Jacket'],
    fixed: {
      console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, chip: 0, chipGate: 0.45,
      nKey: 3, drive: 0.05, clip: 0, contacts: 0, crushOn: 0,
    },
    varied: {
      noise: [0, 0.078], nPitch: [0.804, 0.985], echo: [0.356, 0.655], eNote: of(3, 4, 5, 6), eFb: [0.507, 0.774],
      eTone: [0.073, 0.345], eDegrade: [0.319, 0.777], ePing: of(0, 1), output: [0.49, 0.503],
    },
  },
  {
    folder: 'Glitch',
    names: ['Bad Contacts', 'Bit Flip', 'Wrap Around', 'Dropout', 'Stuck Sample', 'Corrupted Save', 'Overflow', 'Glitch Kit', 'Signal Loss', 'Buffer Underrun', 'Checksum Error', 'Scanline Tear', 'Garbage Data', 'Crash Screen', 'Memory Leak', 'Sprite Flicker', 'Desync', 'Loose Quillmere', 'Cracked Shell', 'Error Code', 'Static Burst', 'Zero Page', 'Null Pointer', 'Hex Dump', 'Dirty Pins'],
    fixed: { chip: 0, noise: 0, crushOn: 1 },
    varied: {
      console: of(1, 2, 3), crunch: [0.113, 0.396], quirk: [0.109, 0.574], echo: [0, 0.385], eNote: of(0, 1, 2),
      eFb: [0.202, 0.486], eDegrade: [0.421, 0.989], drive: [0.12, 0.5], clip: of(0, 1, 2), contacts: [0, 0.8],
      output: [0.372, 0.492],
    },
  },
  {
    folder: 'Weight',
    names: ['Sub Layer', 'Octave Under', 'Low Square', 'Kick Shadow', 'Floor Tom', 'Weight Room', 'Heavy Pocket', 'Sub Thump', 'Body Blow', 'Bass Drum Plus', 'Two Octaves Under', 'Deep Kick', 'Rumble', 'Under Floor', 'Foundation', 'Bedrock', 'Boom Layer', 'Chest Hit', 'Heavy Shoes', 'Ground Floor', 'Sub Pocket', 'Big Kick', 'Downstairs', 'Basement', 'Divider'],
    fixed: {
      console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, duty: 2, noise: 0, nKey: 2,
      eDegrade: 0.15, clip: 0, contacts: 0, crushOn: 0,
    },
    varied: {
      chip: [0.2, 0.446], chipOct: of(1, 2), chipTone: [0, 0.199], chipGate: [0.364, 0.595], echo: [0, 0.076],
      eNote: of(2, 3), drive: [0.051, 0.19], output: [0.461, 0.515],
    },
  },
  {
    folder: 'Extreme',
    names: ['Two Bits', 'Total Crunch', 'Wrap Chaos', 'Melted Quillmere', 'Screaming Square', 'Shredder', 'Disintegrate', 'All of It', 'Redline', 'Meltdown', 'Cinder', 'Torn Speaker', 'Feedback Spiral', 'Destruct', 'Blown Out', 'Scorched Earth', 'Rubble', 'Fried Board', 'Black Screen', 'Short Circuit', 'Smoke Test', 'Last Life', 'Nuclear Kit', 'Overclocked', 'Factory Reset'],
    fixed: { crushOn: 1 },
    varied: {
      console: of(0, 1, 2, 3), crunch: [0.771, 1], alias: [0.737, 1], quirk: [0.5, 1], chip: [0.4, 0.953],
      noise: [0.3, 0.864], echo: [0, 0.537], eFb: [0.523, 0.847], drive: [0.6, 1], clip: of(1, 2),
      contacts: [0, 0.589], output: [0.247, 0.438],
    },
    // Two Bits alone pins the bias to the bits end (14 keys).
    extras: { keys: { bias: [0, 0] }, all: ['Two Bits'] },
  },
  {
    folder: 'Snare Design',
    names: ['White Snare', 'Grain Snare', 'Crack Layer', 'Big Snare', 'Snare Halo', 'Rim Spark', 'Clap Layer', 'Paper Clap', 'Snare Bloom', 'Snare Tail', 'Snare Fizz', 'Backbeat', 'Two and Four', 'Cracker', 'Snap', 'Whip', 'Rimshot', 'Bright Snare', 'Metal Snare', 'Snare Spray', 'Gated Snare', 'Snare Smoke', 'Snare Burst', 'Sizzle Snare', 'Snare Echo'],
    fixed: {
      console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, nKey: 1, eDegrade: 0.15,
      clip: 0, contacts: 0, crushOn: 0,
    },
    varied: {
      chip: [0, 0.138], duty: of(1, 2), chipGate: [0.409, 0.592], noise: [0.202, 0.42], nMode: of(0, 1),
      nPitch: [0.554, 0.935], nDecay: [0.305, 0.698], echo: [0, 0.294], eNote: of(0, 1, 2), eFb: [0.112, 0.289],
      eTone: [0.41, 0.686], drive: [0.061, 0.246], output: [0.376, 0.466],
    },
  },
  {
    folder: 'Hat Design',
    names: ['Static Hats', 'Sparkler', 'Fizz', 'Tick Tick', 'Shaker Chip', 'Hat Hiss', 'Sand Hats', 'Crackle Hat', 'Metal Hats', 'Shimmer Hats', 'Tinsel', 'Glitter', 'Chain Hats', 'Ride Spray', 'Short Loop', 'Bell Ride', 'Sixteenth Hats', 'Ping Hats', 'Bright Tops', 'Ticker', 'Cricket', 'Rattle', 'Wind Chime', 'Snow Hats', 'Coin Ride'],
    fixed: {
      console: 3, crunch: 0, bias: 0.5, alias: 0.1, recon: 0, dither: 0, quirk: 0, chip: 0, chipGate: 0.45,
      nKey: 0, eDegrade: 0.15, drive: 0.05, clip: 0, contacts: 0, crushOn: 0,
    },
    varied: {
      noise: [0.218, 0.432], nMode: of(0, 1), nPitch: [0.613, 1], nDecay: [0.061, 0.325], echo: [0.1, 0.389],
      eNote: of(0, 1, 2), eFb: [0.101, 0.346], eTone: [0.509, 0.899], ePing: of(0, 1), output: [0.488, 0.503],
    },
  },
];

// Whether a value fits a recipe entry (a range or a set of options).
export function fits(rule, value) {
  if (Array.isArray(rule)) return value >= rule[0] && value <= rule[1];
  return rule.of.includes(value);
}
