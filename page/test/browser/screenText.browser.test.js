// The pixel screen at every window size: every glyph pixel of the score and
// the tempo is on the screen's canvas, and the window shows the text pixel
// for pixel as drawn (nothing resamples it). A resampled screen drops rows
// and columns: "SCORE" reads "SCORF", "120 BPM" reads "12A RPM".
import { afterAll, beforeAll, expect, test } from 'vitest';
import { SLOW, sendFrames, startBrowser } from './harness.js';
import { PIXEL_FONT } from '../../src/views/screen/pixelArt.js';

const CONSOLE_SIZES = [
  [160, 144],
  [256, 240],
  [256, 224],
  [320, 240],
];

let browser;
let page;
beforeAll(async () => {
  browser = await startBrowser();
  page = await browser.open({ storage: { 'quillmere.tour.seen': '1' } });
});
afterAll(() => browser?.close());

// 889370 points: 1778 kicks at full velocity (500 each) and one of 370. Kicks
// only: a hat would light a star, which may stand behind the text.
const scoreHits = [...Array.from({ length: 1778 }, () => [0, 1, 0]), [0, 0.675, 0]];

// Runs in the page. The band of the screen's canvas that holds the text, as
// drawn now; kept for compareWithShown.
function keepTextBand(rows) {
  const c = document.querySelector('canvas.screen');
  const r = c.getBoundingClientRect();
  window.__band = { width: c.width, height: c.height, rows, data: c.getContext('2d').getImageData(0, 0, c.width, rows).data };
  return { x: r.x, y: r.y, width: c.width };
}

// Runs in the page, with the screenshot of the band (2 pixels of margin
// before it) and the font. Says whether the canvas stayed the same meanwhile,
// what the text reads on the canvas, and whether the screenshot shows each
// text's box as drawn at some whole-pixel offset (colours within a few
// levels, as the compositor may round them differently, while a lost or
// doubled row or column of a glyph differs by far more).
async function compareWithShown({ png, font, q, J, reads }) {
  const band = window.__band;
  const c = document.querySelector('canvas.screen');
  const now = c.getContext('2d').getImageData(0, 0, band.width, band.rows).data;
  const stable = now.every((v, i) => v === band.data[i]);

  const image = new Image();
  image.src = 'data:image/png;base64,' + png;
  await image.decode();
  const shot = document.createElement('canvas');
  shot.width = image.width;
  shot.height = image.height;
  shot.getContext('2d').drawImage(image, 0, 0);
  const shown = shot.getContext('2d').getImageData(0, 0, shot.width, shot.height).data;

  // The picture is as large as fits and centred.
  const s = Math.min(band.width / q, band.height / J);
  const left = (band.width - q * s) / 2;
  const top = (band.height - J * s) / 2;
  const shownAsDrawn = ({ x, y, length }) => {
    const x0 = Math.floor(left + (x - 1) * s);
    const x1 = Math.ceil(left + (x + 6 * length) * s);
    const y0 = Math.floor(top + (y - 1) * s);
    const y1 = Math.ceil(top + (y + 8) * s);
    for (let dy = 0; dy <= 4; dy++) {
      for (let dx = 0; dx <= 4; dx++) {
        let same = true;
        for (let py = y0; py < y1 && same; py++) {
          for (let px = x0; px < x1 && same; px++) {
            const a = 4 * (py * band.width + px);
            const b = 4 * ((py + dy) * shot.width + px + dx);
            for (let k = 0; k < 3; k++) if (Math.abs(band.data[a + k] - shown[b + k]) > 16) same = false;
          }
        }
        if (same) return true;
      }
    }
    return false;
  };

  // Each glyph pixel is sampled at the middle of its place; lit is nearer the
  // glyph's brightest or (for dark text on a light sky) darkest sample.
  const brightness = (sx, sy) => {
    const at = 4 * (Math.floor(top + (sy + 0.5) * s) * band.width + Math.floor(left + (sx + 0.5) * s));
    return band.data[at] + band.data[at + 1] + band.data[at + 2];
  };
  const read = ({ x, y, length, darkText }) => {
    let text = '';
    for (let k = 0; k < length; k++) {
      const samples = [];
      for (let row = 0; row < 7; row++) for (let col = 0; col < 5; col++) samples.push(brightness(x + 6 * k + col, y + row));
      const low = Math.min(...samples);
      const high = Math.max(...samples);
      const lit = samples.map((v) => high - low > 120 && (darkText ? v < (low + high) / 2 : v > (low + high) / 2));
      const rows = Array.from({ length: 7 }, (_, row) =>
        lit.slice(5 * row, 5 * row + 5).reduce((m, on, col) => m | (on ? 16 >> col : 0), 0),
      );
      const glyph = Object.entries(font).find(([, glyphRows]) => glyphRows.every((m, i) => m === rows[i]));
      text += glyph ? glyph[0] : '?';
    }
    return text;
  };
  return { stable, texts: reads.map(read), shownAsDrawn: reads.map(shownAsDrawn) };
}

test.each([
  ['Window S, POCKET 4', 900, 0],
  ['Window S, HOME 8', 900, 1],
  ['Window S, SUPER 16', 900, 2],
  ['Window S, DISC 32', 900, 3],
  ['Window M, HOME 8', 1200, 1],
  ['a grip size between, DISC 32', 1013, 3],
  ['Window L, SUPER 16', 1600, 2],
  ['2400 wide, POCKET 4', 2400, 0],
])('%s: the score and the tempo read right, shown as drawn', async (_, width, c) => {
  await page.setViewportSize({ width, height: Math.round((width * 760) / 1200 + 28) });
  const host = [{ t: 'console', v: c / 3 }];
  if (!(await page.evaluate(() => window.__scored))) {
    await sendFrames(page, [{ fresh: true, playing: true, hits: scoreHits, host }]);
    await page.evaluate(() => (window.__scored = true));
  }
  // Still, so only the ground and the clouds move once the hits' flash has
  // faded and the vask has landed: the band is read until it holds still.
  await sendFrames(page, [{ fresh: true, playing: false, host }]);

  const [q, J] = CONSOLE_SIZES[c];
  const u = q / 160;
  const y = Math.round(c === 1 ? 10 * u : 5 * u);
  const reads = [
    { x: Math.round(6 * u), y, length: 12, darkText: c === 0 },
    { x: Math.round(q - 6 * u - 42), y, length: 7, darkText: c === 0 },
  ];
  const readBand = async () => {
    const height = await page.evaluate(() => document.querySelector('canvas.screen').height);
    const rows = Math.ceil(((y + 10) * height) / J) + 4;
    const at = await page.evaluate(keepTextBand, rows);
    const png = await page.screenshot({
      clip: { x: Math.floor(at.x) - 2, y: Math.floor(at.y) - 2, width: at.width + 4, height: rows + 4 },
    });
    return page.evaluate(compareWithShown, { png: png.toString('base64'), font: PIXEL_FONT, q, J, reads });
  };
  await expect.poll(readBand, SLOW).toEqual({ stable: true, texts: ['SCORE 889370', '120 BPM'], shownAsDrawn: [true, true] });
  expect(browser.errors).toEqual([]);
});

// A change of the converter's look (Crunch, Bits-Rate Bias, the stage switch)
// changes the whole picture, also where the scene drew the same: after it the
// screen shows what a screen opened at those values shows. A session restored
// into a freshly opened editor is such a change.
test.each([
  ['Crunch raised to coarse blocks', { crunch: 0.6 }],
  ['the stage switched off', { crushOn: 0 }],
])(
  'POCKET 4 with %s shows the whole picture in the new look',
  async (_, change) => {
    const values = (over) => Object.entries({ console: 0, crunch: 0.25, bias: 0.5, crushOn: 1, ...over }).map(([t, v]) => ({ t, v }));
    const still = { fresh: true, playing: false, outL: 0, outR: 0 };
    const header = (p) =>
      p.evaluate(() => {
        const c = document.querySelector('canvas.screen');
        // The picture's top sixth: sky, score, tempo and the level bar; no blinking text.
        return Array.from(c.getContext('2d').getImageData(0, 0, c.width, Math.round(c.height / 6)).data);
      });
    const changed = await browser.open({ storage: { 'quillmere.tour.seen': '1' } });
    await sendFrames(
      changed,
      Array.from({ length: 4 }, () => ({ ...still, host: values({}) })),
    );
    await sendFrames(
      changed,
      Array.from({ length: 4 }, () => ({ ...still, host: values(change) })),
    );
    const opened = await browser.open({ storage: { 'quillmere.tour.seen': '1' } });
    await sendFrames(
      opened,
      Array.from({ length: 4 }, () => ({ ...still, host: values(change) })),
    );
    const [a, b] = [await header(changed), await header(opened)];
    expect(a.length).toBe(b.length);
    expect(a.filter((v, i) => Math.abs(v - b[i]) > 2).length).toBe(0);
    await changed.close();
    await opened.close();
  },
  SLOW.timeout,
);
