// The frame around the instrument: its scale at the editor's own size, the
// bottom strip's version label, and the error screen for a view that fails.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { emitNative, startBrowser } from './harness.js';
import { textContrast } from './probes.js';

const SEEN = { 'quillmere.tour.seen': '1' };
let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

test('at 1200 x 788 the instrument is drawn at scale 1 above a 28-pixel strip', async () => {
  const page = await browser.open({ storage: SEEN });
  const frame = await page.evaluate(() => {
    const box = (el) => el.getBoundingClientRect().toJSON();
    const root = document.querySelector('.quillmere');
    return { instrument: box(root), strip: box(document.querySelector('.resize-grip').parentElement) };
  });
  expect(frame.instrument).toMatchObject({ x: 0, y: 0, width: 1200, height: 760 });
  expect(frame.strip).toMatchObject({ y: 760, height: 28 });
  await page.close();
});

test.each(['console', 'charcoal'])('the version label reads against the strip of the %s skin', async (skin) => {
  const page = await browser.open({ backend: 'double', storage: { ...SEEN, 'quillmere.skin': skin } });
  await emitNative(page, 'quillmereFrame', { fresh: true, version: '1.0.0' });
  await page.waitForSelector('.version-text');
  expect(await page.locator('.version-text').textContent()).toBe('v1.0.0');
  expect(await textContrast(page, '.version-text')).toBeGreaterThan(3);
  await page.close();
});

// Makes one view's builder throw: the first element given that accessible name.
function breakViewNamed(label) {
  const own = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function setAttribute(name, value) {
    if (name === 'aria-label' && value === label) throw new Error('broken on purpose');
    return own.call(this, name, value);
  };
}

test.each([
  ['the preset browser, built with the page', 'Presets', async () => {}, 'createPresetBrowser'],
  ['the tour, started by "?"', 'QUILLMERE tour', (page) => page.keyboard.press('?'), 'startTour'],
])('a view that fails to build takes the page to the error screen: %s', async (_, label, act, name) => {
  const page = await browser.open({ storage: SEEN, init: `(${breakViewNamed})(${JSON.stringify(label)})`, ready: '#root > *' });
  await act(page);
  await page.waitForSelector('.page-error');
  expect(await page.locator('.page-error pre').textContent()).toContain(`${name} failed: broken on purpose`);
  await page.close();
});
