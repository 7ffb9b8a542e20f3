// Every text reads on both skins, measured on screen: 4.5:1, large text 3:1.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SLOW, nextPaint, sendFrame, startBrowser } from './harness.js';
import { lowContrastTexts, luminance, screenPixels } from './probes.js';

let browser;
beforeAll(async () => {
  browser = await startBrowser();
  // A newer version in the manifest, so the strip shows its update button.
  await browser.context.route('**/lumbrodl/versions.json', (route) =>
    route.fulfill({ status: 200, contentType: 'application/json', body: '{"quillmere":"9.9.9"}' }),
  );
});
afterAll(() => browser?.close());

const USER_PRESETS = JSON.stringify([{ c: 'User', n: 'My Kit', p: {} }]);

// Each scene: what to do, and where to look. With a pop-up open only the
// pop-up is read: its shadow dims the page behind it on purpose.
const scenes = [
  ['the Console page and the strip', async () => {}, null],
  ['the Circuit page', (page) => page.keyboard.press('2'), null],
  ['learn mode on the Console page', (page) => page.click('.tb.midi'), null],
  [
    'learn mode on the Circuit page',
    async (page) => {
      await page.keyboard.press('2');
      await page.click('.tb.midi');
    },
    null,
  ],
  ['the More menu', (page) => page.click('.more'), '.menu'],
  ['the preset browser', (page) => page.click('.pname'), '.browser'],
  [
    'the preset browser with a user preset current',
    async (page) => {
      await page.click('.pname');
      await page.click('.br-cats [data-c="User"]');
      await page.click('.br-grid > button');
      await page.click('.pname');
    },
    '.browser',
  ],
  [
    'the preset browser searching',
    async (page) => {
      await page.click('.pname');
      await page.getByLabel('Search presets').fill('snare');
    },
    '.browser',
  ],
  ['the save form', (page) => page.click('.sv'), '.browser'],
  ['the loop menu', (page) => page.click('button.lbtn'), '.lmenu'],
  [
    'the catalogue that did not load',
    async (page) => {
      await page.click('button.lbtn');
      await page.click('.lmenu button.more');
      await page.locator('.ld-empty', { hasText: "didn't load" }).waitFor();
    },
    '.ldrawer',
  ],
  ['the tour', (page) => page.keyboard.press('?'), '.tour-card'],
];

describe.each(['console', 'charcoal'])('on the %s skin', (skin) => {
  test.each(scenes)('every text of %s reads', async (_, show, only) => {
    const page = await browser.open({
      storage: { 'quillmere.tour.seen': '1', 'quillmere.skin': skin, 'quillmere.userPresets.v1': USER_PRESETS },
    });
    await sendFrame(page, { fresh: true, version: '1.0.0' });
    await page.locator('.version-update').waitFor();
    await show(page);
    await nextPaint(page);
    expect(await lowContrastTexts(page, { only })).toEqual([]);
    await page.close();
  });

  test(
    'the texts drawn on the meters, the scope and the pictures read',
    async () => {
      // At twice the pixels, so a glyph's stems cover whole pixels in their colour.
      const sharp = await startBrowser({ deviceScaleFactor: 2 });
      const page = await sharp.open({ storage: { 'quillmere.tour.seen': '1', 'quillmere.skin': skin } });
      await page.keyboard.press('2');
      await sendFrame(page, { fresh: true });
      await nextPaint(page);
      // On screen, inside a box of the canvas (design pixels): the pixel
      // farthest from the box's commonest one, against that one.
      const canvasText = async (selector, x, y, w, h) => {
        const at = await page.locator(selector).boundingBox();
        const { data } = await screenPixels(page, { x: at.x + x, y: at.y + y, width: w, height: h });
        const counts = new Map();
        for (let i = 0; i < data.length; i += 4) {
          const l = luminance([data[i], data[i + 1], data[i + 2]]);
          counts.set(l, (counts.get(l) ?? 0) + 1);
        }
        const ground = [...counts].sort((a, b) => b[1] - a[1])[0][0];
        let far = ground;
        for (const l of counts.keys()) if (Math.abs(l - ground) > Math.abs(far - ground)) far = l;
        return (Math.max(far, ground) + 0.05) / (Math.min(far, ground) + 0.05);
      };
      const texts = {
        'meter title': await canvasText('canvas.meters', 20, 20, 40, 12),
        'meter channel letters': await canvasText('canvas.meters', 18, 40, 10, 32),
        'meter scale': await canvasText('canvas.meters', 30, 78, 240, 11),
        'scope note': await canvasText('canvas.scopecv', 130, 64, 292, 14),
        'Crush caption': await canvasText('.m-crush canvas.pic', 5, 3, 90, 10),
      };
      for (const [name, ratio] of Object.entries(texts)) expect(ratio, name).toBeGreaterThanOrEqual(4.5);
      await sharp.close();
    },
    SLOW.timeout,
  );
});
