// The Circuit page's own controls as drawn: the Echo time list.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SLOW, nextPaint, sendFrames, sentMessages, startBrowser } from './harness.js';
import { wholeAndOnTop } from './probes.js';

const SEEN = { 'quillmere.tour.seen': '1' };
let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

describe.each(['console', 'charcoal'])('the Echo time list on the %s skin', (skin) => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ backend: 'double', storage: { ...SEEN, 'quillmere.skin': skin } });
    await page.keyboard.press('2');
  });
  afterAll(() => page.close());

  const list = () => page.locator('.m-echo [role="listbox"]');
  const button = () => page.locator('.m-echo [data-k="eNote"]');
  const focused = () => page.evaluate(() => document.activeElement?.textContent ?? '');

  test("opens as the page's own list in the skin's pop-up colours, the chosen time over the button, inside the module row", async () => {
    await button().click();
    await nextPaint(page);
    const drawn = await page.evaluate(() => {
      const root = document.querySelector('.quillmere');
      const el = document.querySelector('.m-echo [role="listbox"]');
      const box = (e) => e.getBoundingClientRect();
      const chosen = box(el.querySelector('[aria-selected="true"]'));
      const opener = box(document.querySelector('.m-echo [data-k="eNote"]'));
      const row = box(document.querySelector('.mods'));
      const pop = getComputedStyle(root).getPropertyValue('--pop').trim();
      const probe = document.createElement('i');
      probe.style.color = pop;
      root.appendChild(probe);
      const popColour = getComputedStyle(probe).color;
      probe.remove();
      return {
        visible: !el.hidden,
        background: getComputedStyle(el).backgroundColor === popColour,
        overButton: Math.abs((chosen.top + chosen.bottom) / 2 - (opener.top + opener.bottom) / 2) <= 1,
        insideRow: box(el).top >= row.top && box(el).bottom <= row.bottom,
        entries: [...el.querySelectorAll('[role="option"]')].map((o) => o.textContent),
      };
    });
    expect(drawn).toEqual({
      visible: true,
      background: true,
      overButton: true,
      insideRow: true,
      entries: ['1/16', '1/8T', '1/8', '1/8D', '1/4', '1/4D', '1/2'],
    });
    for (const entry of await list().locator('[role="option"]').all()) expect(await wholeAndOnTop(page, entry)).toBe(true);
    expect(await focused()).toBe('1/8D');
  });

  test('the keys move through it and choose; Escape closes it for the page, not the host; a press outside closes it', async () => {
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    expect(await list().isHidden()).toBe(true);
    expect(await button().textContent()).toBe('1/4');
    expect(await page.evaluate(() => document.activeElement.getAttribute('data-k'))).toBe('eNote');
    // Values go out on the next animation frame.
    await expect.poll(async () => (await sentMessages(page, 'params')).some((m) => m.p.eNote === 4), SLOW).toBe(true);

    await page.keyboard.press('Enter');
    expect(await focused()).toBe('1/4');
    await page.keyboard.press('Escape');
    expect(await list().isHidden()).toBe(true);
    expect((await sentMessages(page, 'hostKey')).filter((m) => m.vk === 27)).toEqual([]);

    await button().click();
    await list().locator('[role="option"]', { hasText: '1/16' }).click();
    expect(await button().textContent()).toBe('1/16');
    await button().click();
    await page.mouse.click(600, 200);
    expect(await list().isHidden()).toBe(true);
    expect(await button().textContent()).toBe('1/16');
  });
});

describe('the Crush picture', () => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ storage: SEEN });
    await page.keyboard.press('2');
  });
  afterAll(() => page.close());

  // Host values are normalised: a choice index over its last index.
  const hostValues = (values) => Object.entries(values).map(([t, v]) => ({ t, v }));

  test.each([
    ['HOME 8 at the default Crunch', { console: 1 / 3, crunch: 0.25, recon: 0 }],
    ['DISC 32, clean', { console: 1, crunch: 0, recon: 0 }],
    ['POCKET 4 as a staircase', { console: 0, crunch: 0.6, recon: 0.5 }],
    ['the stage off', { console: 1 / 3, crunch: 0.25, crushOn: 0 }],
  ])("on %s draws its wave clear of the caption's band", async (_, values) => {
    await sendFrames(page, [{ fresh: true, host: hostValues(values) }, { fresh: true }]);
    // Rows 14 and 15 under the caption (its plate ends at 14), across the
    // caption's width and 3 pixels beyond: only the well there.
    const brightest = await page.evaluate(() => {
      const canvas = document.querySelector('.m-crush canvas.pic');
      const k = canvas.width / 232;
      const ctx = canvas.getContext('2d');
      ctx.font = '400 9px "IBM Plex Mono",ui-monospace,monospace';
      const width = ctx.measureText('12.0-bit · 22.1 kHz').width;
      const { data } = ctx.getImageData(0, Math.round(14 * k), Math.round((9 + width + 3) * k), Math.round(2 * k));
      let max = 0;
      for (let i = 0; i < data.length; i += 4) max = Math.max(max, data[i]);
      return max;
    });
    // The well is red 27; the reference wave alone lifts a pixel to about 57.
    expect(brightest).toBeLessThan(40);
  });
});
