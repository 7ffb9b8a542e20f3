// Pixel probes of the screen and the Circuit page's pictures in Chromium.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SLOW, sendFrames, startBrowser } from './harness.js';

let browser;
let page;
beforeAll(async () => {
  browser = await startBrowser();
  page = await browser.open({ storage: { 'quillmere.tour.seen': '1' } });
});
afterAll(() => browser?.close());

// Host values are normalised: a choice index over its last index.
const host = (values) => Object.entries(values).map(([t, v]) => ({ t, v }));
const playing = (extra = {}) => ({
  fresh: true,
  playing: true,
  hostAudio: true,
  outL: 0.3,
  outR: 0.3,
  noise: 0,
  echo: 0,
  drive: 0,
  glitches: 0,
  hits: [],
  ...extra,
});

async function pixel(selector, x, y) {
  return page.evaluate(([s, px, py]) => [...document.querySelector(s).getContext('2d').getImageData(px, py, 1, 1).data], [selector, x, y]);
}

const near = (actual, expected, tolerance = 2) => expected.every((v, i) => Math.abs(actual[i] - v) <= tolerance);

// The screen's canvas is drawn at its device size with the glass (scan lines,
// vignette, sheen) painted in. Scene pixel (x, y) is sampled at the last
// device pixel of its place, the picture as large as fits and centred, every
// console pixel starting on a whole device pixel: POCKET 4's grid lines lie
// on each place's first row and column. The places sampled here lie where the
// glass is clear: inside the vignette's clear middle, past the sheen, off the
// scan lines.
async function scenePixel(q, J, x, y) {
  return page.evaluate(
    ([sq, sJ, sx, sy]) => {
      const c = document.querySelector('canvas.screen');
      const s = Math.min(c.width / sq, c.height / sJ);
      const w = Math.min(c.width, Math.round(sq * s));
      const h = Math.min(c.height, Math.round(sJ * s));
      const edge = (i, n, size) => Math.ceil((i * size) / n - 0.5);
      const px = Math.round((c.width - w) / 2) + edge(sx + 1, sq, w) - 1;
      const py = Math.round((c.height - h) / 2) + edge(sy + 1, sJ, h) - 1;
      return [...c.getContext('2d').getImageData(px, py, 1, 1).data];
    },
    [q, J, x, y],
  );
}

async function canvasPixel(x, y) {
  return page.evaluate(([px, py]) => [...document.querySelector('canvas.screen').getContext('2d').getImageData(px, py, 1, 1).data], [x, y]);
}

describe('screen', () => {
  test('POCKET 4 at full resolution: centred between black bars, in its own palette', async () => {
    await sendFrames(
      page,
      Array.from({ length: 4 }, () => playing({ host: host({ console: 0, crunch: 0 }) })),
    );
    const { width, height } = await page.evaluate(() => {
      const c = document.querySelector('canvas.screen');
      return { width: c.width, height: c.height };
    });
    // The right-hand bar, halfway down.
    expect(await canvasPixel(width - 12, Math.floor(height / 2))).toEqual([5, 5, 6, 255]);
    // Ground and sky.
    expect(await scenePixel(160, 144, 100, 130)).toEqual([0x7c, 0x5b, 0x2f, 255]);
    expect(await scenePixel(160, 144, 120, 60)).toEqual([0xee, 0xd7, 0xa1, 255]);
  });

  test('crushed colours: the ground takes the nearest of 7 levels per channel', async () => {
    // Crunch 0.25 on POCKET 4: 3.5 bits, levels round(2^2.5 + 1) = 7, step 42.5.
    await sendFrames(
      page,
      Array.from({ length: 4 }, () => playing({ host: host({ console: 0, crunch: 0.25 }) })),
    );
    expect(await scenePixel(160, 144, 100, 130)).toEqual([128, 85, 42, 255]);
  });

  test('DISC 32 fills the canvas; a dropout blacks it out at once', async () => {
    await sendFrames(
      page,
      Array.from({ length: 4 }, () => playing({ host: host({ console: 1, crunch: 0 }) })),
    );
    const { width, height } = await page.evaluate(() => {
      const c = document.querySelector('canvas.screen');
      return { width: c.width, height: c.height };
    });
    // A ground row (not a scan line): the picture reaches the edge, darkened there only by the vignette.
    let row = Math.floor(height * 0.88);
    while ((((row + 0.5) * 420) / height) % 3 >= 2) row += 1;
    const middle = await canvasPixel(Math.floor(width / 2), row);
    expect(middle).toEqual([0x2e, 0x26, 0x45, 255]);
    const edge = await canvasPixel(1, row);
    expect(edge[2]).toBeGreaterThan(30);
    await sendFrames(page, [playing({ dropout: true })]);
    // Covered with rgba(5,5,6,0.92) on the screen's next turn to draw.
    const covered = [0.08 * middle[0] + 4.6, 0.08 * middle[1] + 4.6, 0.08 * middle[2] + 5.5, 255];
    await expect.poll(async () => near(await canvasPixel(Math.floor(width / 2), row), covered), SLOW).toBe(true);
  });
});

describe('circuit page', () => {
  test('pictures stand on rounded wells, and Hard clip at Drive 0 draws the diagonal', async () => {
    await page.keyboard.press('2');
    await sendFrames(
      page,
      Array.from({ length: 3 }, () => playing({ host: host({ clip: 0.5, drive: 0, console: 0 }) })),
    );
    const k = await page.evaluate(() => document.querySelector('.m-dac canvas.pic').width / 168);
    const at = (x, y) => pixel('.m-dac canvas.pic', Math.round(x * k), Math.round(y * k));
    // The corner outside the radius is left clear; inside is the well.
    expect((await at(0.2, 0.2))[3]).toBe(0);
    const well = await at(160, 8);
    expect(near(well, [0x1b, 0x1a, 0x1f, 255], 3)).toBe(true);
    // The curve at u = 0.5: (84 + 37, 32 - 0.9 x 0.5 x 24).
    // The line is 2 backing pixels wide and smoothed: one pixel beside the
    // point carries the full accent.
    const around = [];
    for (const dx of [-1, 0, 1]) for (const dy of [-1, 0, 1]) around.push(await at(121 + dx / k, 21.2 + dy / k));
    expect(around.some((p) => near(p, [0x9f, 0x38, 0x70, 255], 6))).toBe(true);
    // Off the curve below it: the well again.
    expect(near(await at(121, 50), [0x1b, 0x1a, 0x1f, 255], 3)).toBe(true);
  });

  test('a curve reaching the top edge runs behind the caption, not through it', async () => {
    // A few frames, so the Circuit page (drawn on the screen's turns) shows them.
    await sendFrames(
      page,
      Array.from({ length: 3 }, () => playing({ host: host({ console: 1 / 3, crunch: 0.25, bias: 0.5, crushOn: 1 }) })),
    );
    // The caption's box, in backing pixels: the text from x 6, baseline 11, 9 px font.
    const brightest = await page.evaluate(() => {
      const canvas = document.querySelector('.m-crush canvas.pic');
      const k = canvas.width / 232;
      const ctx = canvas.getContext('2d');
      const text = '5.8-bit · 9.96 kHz';
      ctx.font = '400 9px "IBM Plex Mono",ui-monospace,monospace';
      const width = ctx.measureText(text).width;
      const { data } = ctx.getImageData(Math.round(6 * k), Math.round(3 * k), Math.round(width * k), Math.round(9 * k));
      let max = 0;
      for (let i = 0; i < data.length; i += 4) max = Math.max(max, data[i]);
      return max;
    });
    // The caption is the trace colour at 0.55 over the well (red 142); the
    // wave is the trace colour at full strength (red 236).
    expect(brightest).toBeLessThan(170);
  });

  test('every caption of the Circuit page shows whole at the longest values', async () => {
    const longest = [
      host({ console: 0, bias: 1, quirk: 1, alias: 1, dither: 1, chipTone: 1, chipGate: 1, nPitch: 1, nDecay: 1, eFb: 1, eTone: 1 }),
      host({ console: 0, bias: 0, eDegrade: 1, contacts: 1 }),
    ];
    for (const values of longest) {
      await sendFrames(
        page,
        Array.from({ length: 3 }, () => playing({ host: values })),
      );
      const cut = await page.evaluate(() =>
        [...document.querySelectorAll('.page-circuit .lab, .page-circuit .val, .page-circuit .cap, .page-circuit .t')]
          .filter((el) => el.scrollWidth > el.clientWidth + 0.5)
          .map((el) => el.textContent),
      );
      expect(cut).toEqual([]);
    }
  });

  test('the scope draws the trace while playing and the hint while idle', async () => {
    const n = 1024;
    const bytes = new Uint8Array(4 * n);
    const view = new DataView(bytes.buffer);
    for (let i = 0; i < n; i++) {
      const v = Math.round(32767 * 0.5 * Math.sin(i / 8));
      view.setInt16(2 * i, v, true);
      view.setInt16(2 * (n + i), v, true);
    }
    const scope = Buffer.from(bytes).toString('base64');
    const brightRows = () =>
      page.evaluate(() => {
        const c = document.querySelector('.scopecv');
        const { data } = c.getContext('2d').getImageData(0, 0, c.width, c.height);
        const rows = new Set();
        // Brighter than the grid and the centre line: the trace or the hint.
        for (let i = 0; i < data.length; i += 4) if (data[i] > 80) rows.add(Math.floor(i / 4 / c.width));
        return rows.size;
      });
    await sendFrames(
      page,
      Array.from({ length: 3 }, () => playing({ scope, scopeN: n })),
    );
    const tracing = await brightRows();
    await sendFrames(
      page,
      Array.from({ length: 3 }, () => ({ fresh: true, playing: false })),
    );
    const idle = await brightRows();
    // Gain lifts the 0.5 peak to 0.9 of the half height: the trace spans most rows.
    expect(tracing).toBeGreaterThan(0.7 * 182 * 1.25);
    expect(idle).toBeGreaterThan(0);
    expect(idle).toBeLessThan(20);
    expect(browser.errors).toEqual([]);
  });
});
