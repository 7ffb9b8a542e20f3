import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { nextPaint, sendFrames, sentMessages, startBrowser } from './harness.js';
import { COMMIT_DELAY_MS } from '../../src/store/undoHistory.js';
import { TOOLTIP_DELAY_MS } from '../../src/views/kit/tooltips.js';

const SEEN = { 'quillmere.tour.seen': '1' };
let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

const text = (page, selector) => page.locator(selector).first().textContent();
// Resolves once every timer the page has set to fire within ms has fired:
// timers of equal or shorter delay set earlier always fire first.
const pageTimersDue = (page, ms) => page.evaluate((t) => new Promise((done) => setTimeout(done, t)), ms);
const centre = async (page, selector) => {
  const box = await page.locator(selector).first().boundingBox();
  return [box.x + box.width / 2, box.y + box.height / 2];
};

// The colour of the backing-store pixel under a design point of the meters canvas.
async function meterPixel(page, x, y) {
  return page.evaluate(
    ([px, py]) => {
      const canvas = document.querySelector('canvas.meters');
      const k = canvas.width / 1200;
      return [...canvas.getContext('2d').getImageData(Math.round(px * k), Math.round(py * k), 1, 1).data];
    },
    [x, y],
  );
}

describe('controls', () => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ backend: 'double', storage: SEEN });
  });
  afterAll(() => page.close());

  test('keys, drags and the wheel turn a knob, its readout and the native side', async () => {
    const knob = page.locator('.mac .knob[data-k="crunch"]');
    await knob.focus();
    await page.keyboard.press('ArrowUp');
    expect(await text(page, '.mac .knob[data-k="crunch"] .val')).toBe('30%');

    const [x, y] = await centre(page, '.mac .knob[data-k="crunch"] .face');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 100, { steps: 5 });
    await page.mouse.up();
    expect(await text(page, '.mac .knob[data-k="crunch"] .val')).toBe('80%');
    expect(await knob.getAttribute('aria-valuenow')).toBe('80');

    // A horizontal swipe changes nothing; Shift with the wheel turned sideways is the fine step.
    await page.mouse.move(x, y);
    await page.mouse.wheel(-120, 0);
    await nextPaint(page);
    expect(await text(page, '.mac .knob[data-k="crunch"] .val')).toBe('80%');
    await page.keyboard.down('Shift');
    await page.mouse.wheel(-100, 0);
    await page.keyboard.up('Shift');
    await nextPaint(page);
    expect(await text(page, '.mac .knob[data-k="crunch"] .val')).toBe('83%');

    await nextPaint(page);
    const sent = await sentMessages(page, 'params');
    expect(sent.at(-1).p.crunch).toBeCloseTo(0.83, 6);
  });

  test('Ctrl+Z undoes the last change', async () => {
    // Each change joins the history once it has rested for the commit delay.
    await page.locator('.minor .knob[data-k="drive"]').focus();
    await pageTimersDue(page, COMMIT_DELAY_MS);
    const before = await text(page, '.minor .knob[data-k="drive"] .val');
    await page.keyboard.press('ArrowUp');
    await pageTimersDue(page, COMMIT_DELAY_MS);
    expect(await text(page, '.minor .knob[data-k="drive"] .val')).not.toBe(before);
    await page.keyboard.press('Control+z');
    expect(await text(page, '.minor .knob[data-k="drive"] .val')).toBe(before);
  });

  test('the console bay sets data-console, the plate and the quirk caption', async () => {
    await page.locator('.bay .quill').nth(3).click();
    expect(await page.locator('.quillmere').getAttribute('data-console')).toBe('disc');
    expect(await text(page, '.pl-name')).toBe('DISC 32');
    expect(await text(page, '.minor .knob[data-k="quirk"] .lab')).toBe('ADPCM');
    expect(await page.locator('.bay .quill').nth(3).getAttribute('aria-checked')).toBe('true');
  });

  test('the More menu acts: reset, links through the native side', async () => {
    await page.locator('.more').click();
    await page.locator('.menu [role="menuitem"]', { hasText: 'Reset to default sound' }).click();
    expect(await text(page, '.mac .knob[data-k="crunch"] .val')).toBe('25%');
    expect(await page.locator('.menu').isHidden()).toBe(true);
    await page.locator('.more').click();
    await page.locator('.menu [role="menuitem"]', { hasText: 'User manual' }).click();
    const open = await sentMessages(page, 'openExternal');
    expect(open.at(-1).url).toMatch(/^https:\/\/.*\/support\/quillmere\/$/);
    await page.locator('.more').click();
    await page.locator('.menu .mseg[aria-label="Window"] button', { hasText: 'L' }).click();
    expect((await sentMessages(page, 'resizeEditor')).at(-1)).toEqual({ type: 'resizeEditor', width: 1600, height: 1041 });
    expect(await page.locator('.menu').isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    expect(await page.locator('.menu').isHidden()).toBe(true);
  });

  test('an icon button shows its label as a tooltip after 450 ms', async () => {
    // The page's own times of the pointer coming over the button and of the tooltip showing.
    await page.evaluate(() => {
      const tip = document.querySelector('.tip');
      const times = (window.__tipTimes = {});
      document.querySelector('.dice').addEventListener('pointerover', () => (times.over ??= performance.now()));
      new MutationObserver(() => {
        if (!tip.hidden && times.over !== undefined) times.shown ??= performance.now();
      }).observe(tip, { attributes: true, attributeFilter: ['hidden'] });
    });
    const [x, y] = await centre(page, '.dice');
    await page.mouse.move(x, y);
    await expect.poll(() => page.locator('.tip').isVisible()).toBe(true);
    expect(await page.locator('.tip').textContent()).toBe('Random preset');
    const times = await page.evaluate(() => window.__tipTimes);
    expect(times.shown - times.over).toBeGreaterThanOrEqual(TOOLTIP_DELAY_MS - 1);
    await page.mouse.down();
    expect(await page.locator('.tip').isHidden()).toBe(true);
    await page.mouse.up();
  });
});

describe('meters and skins without a native side', () => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ storage: SEEN });
  });
  afterAll(() => page.close());

  test('frames through the hook light the output meter and the clip lamp; a bad frame does not stop them', async () => {
    // Segment 0 of the output's left row sits at (914, 42); the clip lamp at (1113, 50).
    const unlit = await meterPixel(page, 915.5, 47);
    const lampOff = await meterPixel(page, 1113, 50);
    await sendFrames(page, [{ fresh: true, outL: NaN, outR: -1, glitches: Infinity, hits: [[0, NaN, 0]] }]);
    const loud = { fresh: true, playing: true, outL: 0.5, outR: 0.5, outPeak: 0.995, hits: [[0, 0.8, 1]] };
    await sendFrames(page, Array(20).fill(loud));
    const lit = await meterPixel(page, 915.5, 47);
    expect(lit).not.toEqual(unlit);
    expect(lit[3]).toBe(255);
    expect(await meterPixel(page, 1113, 50)).not.toEqual(lampOff);
    expect(await page.locator('.mplate .led').getAttribute('class')).toContain('on');
    expect(browser.errors).toEqual([]);
  });

  test('both skins apply to the instrument, the page frame and the canvases', async () => {
    const look = () =>
      page.evaluate(() => {
        const root = document.querySelector('.quillmere');
        return {
          skin: root.getAttribute('data-skin'),
          bg: getComputedStyle(root).getPropertyValue('--bg').trim(),
          frame: document.documentElement.style.getPropertyValue('--quillmere-shell'),
          stored: localStorage.getItem('quillmere.skin'),
        };
      });
    expect(await look()).toEqual({ skin: null, bg: '#D2CEC6', frame: '#C4BFB6', stored: 'console' });
    const quietSegment = await meterPixel(page, 1100, 63);
    await page.locator('.more').click();
    await page.locator('.menu .mseg[aria-label="Skin"] button', { hasText: 'Charcoal' }).click();
    expect(await look()).toEqual({ skin: 'charcoal', bg: '#1D1C21', frame: '#17161A', stored: 'charcoal' });
    await sendFrames(page, [{ fresh: true }]);
    expect(await meterPixel(page, 1100, 63)).not.toEqual(quietSegment);

    // The choice is the next page's default.
    const next = await browser.open({ keepStorage: true });
    expect(await next.locator('.quillmere').getAttribute('data-skin')).toBe('charcoal');
    await next.close();
  });
});
