// The screen's data: a 5 x 7 font, the sprites, one palette per console, the
// two sky ramps and the ordered-dither matrix.

// Seven row masks per glyph, top to bottom; 16 is the leftmost column.
export const PIXEL_FONT = Object.freeze({
  0: [14, 17, 19, 21, 25, 17, 14],
  1: [4, 12, 4, 4, 4, 4, 14],
  2: [14, 17, 1, 2, 4, 8, 31],
  3: [31, 2, 4, 2, 1, 17, 14],
  4: [2, 6, 10, 18, 31, 2, 2],
  5: [31, 16, 30, 1, 1, 17, 14],
  6: [6, 8, 16, 30, 17, 17, 14],
  7: [31, 1, 2, 4, 8, 8, 8],
  8: [14, 17, 17, 14, 17, 17, 14],
  9: [14, 17, 17, 15, 1, 2, 12],
  A: [14, 17, 17, 31, 17, 17, 17],
  B: [30, 17, 17, 30, 17, 17, 30],
  C: [14, 17, 16, 16, 16, 17, 14],
  D: [28, 18, 17, 17, 17, 18, 28],
  E: [31, 16, 16, 30, 16, 16, 31],
  F: [31, 16, 16, 30, 16, 16, 16],
  G: [14, 17, 16, 23, 17, 17, 15],
  H: [17, 17, 17, 31, 17, 17, 17],
  I: [14, 4, 4, 4, 4, 4, 14],
  K: [17, 18, 20, 24, 20, 18, 17],
  L: [16, 16, 16, 16, 16, 16, 31],
  M: [17, 27, 21, 21, 17, 17, 17],
  N: [17, 17, 25, 21, 19, 17, 17],
  O: [14, 17, 17, 17, 17, 17, 14],
  P: [30, 17, 17, 30, 16, 16, 16],
  R: [30, 17, 17, 30, 20, 18, 17],
  S: [15, 16, 16, 14, 1, 1, 30],
  T: [31, 4, 4, 4, 4, 4, 4],
  U: [17, 17, 17, 17, 17, 17, 14],
  V: [17, 17, 17, 17, 17, 10, 4],
  W: [17, 17, 17, 21, 21, 21, 10],
  X: [17, 17, 10, 4, 10, 17, 17],
  Y: [17, 17, 17, 10, 4, 4, 4],
  '-': [0, 0, 0, 31, 0, 0, 0],
  '.': [0, 0, 0, 0, 0, 12, 12],
  ':': [0, 12, 12, 0, 12, 12, 0],
  '/': [1, 1, 2, 4, 8, 16, 16],
  ' ': [0, 0, 0, 0, 0, 0, 0],
});

const VASK_ROWS = [
  '....rrrr....',
  '..rrrrrrrr..',
  '.rrrrrrrrrr.',
  'tttttttttttt',
  '.wwwwwwwwww.',
  '.wweewwdddw.',
  '.wwwwwwdddw.',
  '.wwwwwwdddw.',
];

export const VASK_SPRITE = Object.freeze([...VASK_ROWS, '..ff....ff..']);
export const VASK_JUMP_SPRITE = Object.freeze([...VASK_ROWS, '...f....f...']);
export const DRUM_SPRITE = Object.freeze(['oooooooooo', 'hhhhhhhhhh', 'slslslslsl', 'ssssssssss', 'slslslslsl', 'oooooooooo']);
export const NOTE_SPRITE = Object.freeze(['..##', '..#.', '..#.', '..#.', '###.', '###.']);

const palette = (entries) => Object.freeze(entries);

// One palette per console index; "moon", "snow" and "cloud" belong to one console each.
export const SCREEN_PALETTES = Object.freeze([
  palette({
    sky: '#EED7A1',
    far: '#CBA562',
    hill: '#CBA562',
    ground: '#7C5B2F',
    top: '#2F2215',
    r: '#2F2215',
    t: '#7C5B2F',
    w: '#CBA562',
    d: '#2F2215',
    e: '#EED7A1',
    f: '#2F2215',
    o: '#2F2215',
    h: '#EED7A1',
    s: '#7C5B2F',
    l: '#2F2215',
    note: '#2F2215',
    star: '#7C5B2F',
    hud: '#2F2215',
    dim: '#CBA562',
  }),
  palette({
    sky: '#0D1433',
    far: '#1E2D63',
    hill: '#1F5A3C',
    ground: '#9A4320',
    top: '#E08A3C',
    r: '#C8402E',
    t: '#F2C14E',
    w: '#EDE0BE',
    d: '#4A2414',
    e: '#F2C14E',
    f: '#4A2414',
    o: '#F2C14E',
    h: '#F6F1E4',
    s: '#C8402E',
    l: '#F2C14E',
    note: '#F6F1E4',
    star: '#F6F1E4',
    hud: '#F6F1E4',
    dim: '#33406E',
    moon: '#F2E6C4',
  }),
  palette({
    sky: '#3C6FD6',
    far: '#7E8FC8',
    hill: '#3E7A55',
    ground: '#3E8A3F',
    top: '#7FCB5B',
    r: '#B23A5E',
    t: '#F4C95D',
    w: '#F1E7D0',
    d: '#5B2B3B',
    e: '#9FE3F5',
    f: '#5B2B3B',
    o: '#D8D8E0',
    h: '#FFFFFF',
    s: '#3557B7',
    l: '#F4C95D',
    note: '#FFFFFF',
    star: '#FFFFFF',
    hud: '#FFFFFF',
    dim: '#2A4CA8',
    snow: '#F4F6FF',
    cloud: '#EAF1FF',
  }),
  palette({
    sky: '#1B1640',
    far: '#4A2F6E',
    hill: '#2A2150',
    ground: '#2E2645',
    top: '#7C6CD0',
    r: '#E2703A',
    t: '#FFD38A',
    w: '#F3E9DA',
    d: '#3A2440',
    e: '#9FD8FF',
    f: '#3A2440',
    o: '#C9CEDE',
    h: '#FFFFFF',
    s: '#5F4FB8',
    l: '#FFD38A',
    note: '#FFF4DF',
    star: '#FFF4DF',
    hud: '#FFF4DF',
    dim: '#3B2E66',
  }),
]);

export const DAY_SKY_RAMP = Object.freeze(['#2E5BC7', '#3C6FD6', '#4E84E0', '#64A0EA', '#84BDF1', '#A8D5F5']);
export const DUSK_SKY_RAMP = Object.freeze(['#1B1640', '#2E2063', '#56307E', '#8E3E83', '#C9586F', '#EE8A5E', '#F7BD72']);
export const BAYER_4X4 = Object.freeze([
  Object.freeze([0, 8, 2, 10]),
  Object.freeze([12, 4, 14, 6]),
  Object.freeze([3, 11, 1, 9]),
  Object.freeze([15, 7, 13, 5]),
]);

// Text in the pixel font; characters without a glyph take a space's room.
export function drawPixelText(ctx, text, x, y, colour, size = 1) {
  const left = Math.round(x);
  const top = Math.round(y);
  const chars = String(text).toUpperCase();
  ctx.fillStyle = colour;
  for (let i = 0; i < chars.length; i++) {
    const rows = PIXEL_FONT[chars[i]];
    if (!rows) continue;
    const gx = left + 6 * size * i;
    for (let row = 0; row < 7; row++) {
      const mask = rows[row];
      if (!mask) continue;
      for (let col = 0; col < 5; col++) {
        if (mask & (16 >> col)) ctx.fillRect(gx + col * size, top + row * size, size, size);
      }
    }
  }
}
