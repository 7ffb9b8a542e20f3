// The preset browser, the tour, the resize grip and key forwarding in the
// built page.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SLOW, emitNative, nextPaint, sentMessages, startBrowser } from './harness.js';
import { TOUR_DELAY_MS } from '../../src/views/main/mainView.js';

const SEEN = { 'quillmere.tour.seen': '1' };

let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

const status = (page) => page.locator('.quillmere .status').textContent();
const names = (page) => page.locator('.br-grid > button .nm').allTextContents();

async function openUserFolder(page) {
  if (!(await page.locator('.browser').isVisible())) await page.click('.pname');
  await page.click('.br-cats [data-c="User"]');
}

describe('the preset browser without a native side', () => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ storage: SEEN });
  });
  afterAll(() => page.close());

  test('search lists matches with folder tags and counts them', async () => {
    await page.click('.pname');
    await page.keyboard.type('echo');
    const blurb = await page.locator('.br-blurb').textContent();
    const count = (await names(page)).length;
    expect(count).toBeGreaterThan(1);
    expect(blurb).toBe(`${count} matches for “echo”`);
    const tags = await page.locator('.br-grid .tg').allTextContents();
    expect(new Set(tags).has('Rhythmic Echo')).toBe(true);
    await page.keyboard.press('Escape');
    expect(await page.locator('.browser').isVisible()).toBe(false);
  });

  test('save, replace and delete through the form and the list', async () => {
    await page.click('.sv');
    await page.keyboard.type('  ..Night: Kit  ');
    await page.keyboard.press('Enter');
    await expect.poll(() => status(page), SLOW).toBe('Saved Night Kit');
    expect(await names(page)).toEqual(['Night Kit']);

    await page.click('.br-save-open');
    expect(await page.inputValue('.br-save input')).toBe('Night Kit');
    expect(await page.locator('.br-save .go').textContent()).toBe('Replace');
    await page.fill('.br-save input', 'NIGHT KIT');
    expect(await page.locator('.br-msg').textContent()).toBe('That name is taken');
    await page.keyboard.press('Enter');
    expect(await page.locator('.br-save .go').textContent()).toBe('Replace');
    await page.keyboard.press('Enter');
    expect(await names(page)).toEqual(['Night Kit']);

    const del = page.locator('.br-grid .del');
    await del.click();
    expect(await del.textContent()).toBe('Delete?');
    await del.click();
    expect(await names(page)).toEqual([]);
    await expect.poll(() => status(page), SLOW).toBe('Deleted Night Kit');
    expect(browser.errors).toEqual([]);
  });
});

describe('the preset browser as drawn', () => {
  const LONG = 'Late Night Basement Tape With Extra Wobble And Crunch Take 1';

  test('a long name is cut inside two equal columns, and the next one shows whole', async () => {
    const stored = [LONG, 'Short'].map((n) => ({ c: 'User', n, p: {} }));
    const page = await browser.open({ storage: { ...SEEN, 'quillmere.userPresets.v1': JSON.stringify(stored) } });
    await openUserFolder(page);
    const grid = await page.evaluate(() => {
      const list = document.querySelector('.br-list').getBoundingClientRect();
      return [...document.querySelectorAll('.br-grid > button')].map((b) => {
        const r = b.getBoundingClientRect();
        const name = b.querySelector('.nm');
        return {
          width: Math.round(r.width),
          inside: r.left >= list.left && r.right <= list.right,
          cut: name.scrollWidth > name.clientWidth,
        };
      });
    });
    expect(LONG).toHaveLength(60);
    expect(grid).toEqual([
      { width: grid[1].width, inside: true, cut: true },
      { width: grid[0].width, inside: true, cut: false },
    ]);
    await page.close();
  });

  test('with the save form open every folder, User included, shows without scrolling', async () => {
    const page = await browser.open({ storage: SEEN });
    await page.click('.sv');
    const folders = await page.evaluate(() => {
      const cats = document.querySelector('.br-cats');
      const box = cats.getBoundingClientRect();
      const hidden = [...cats.children].filter((row) => row.getBoundingClientRect().bottom > box.bottom + 0.5);
      return { scrolls: cats.scrollHeight > cats.clientHeight, hidden: hidden.map((row) => row.dataset.c) };
    });
    expect(folders).toEqual({ scrolls: false, hidden: [] });
    await page.close();
  });

  test("a deleted preset's tooltip goes with its row", async () => {
    const page = await browser.open({ backend: 'double', storage: SEEN });
    const list = (names) =>
      emitNative(page, 'quillmerePresets', { list: names.map((n) => ({ name: n, json: JSON.stringify({ v: 1, name: n, p: {} }) })) });
    await list(['My Test Kit']);
    await openUserFolder(page);
    const row = await page.locator('.br-grid > button').boundingBox();
    await page.mouse.move(row.x + 20, row.y + row.height / 2);
    await expect.poll(() => page.locator('.tip:not([hidden])').textContent(), SLOW).toBe('My Test Kit · HOME 8');
    // The pointer stays put: as in WebKit, no pointer event follows the row's removal.
    await page.evaluate(() => window.addEventListener('pointerover', (event) => event.stopImmediatePropagation(), true));
    await list([]);
    await expect.poll(() => page.locator('.tip').isHidden(), SLOW).toBe(true);
    await page.close();
  });

  test('the list shows whole rows with room below them, at rest, scrolled and with the save form open', async () => {
    const page = await browser.open({ backend: 'double', storage: SEEN });
    const item = (n) => ({ name: n, json: JSON.stringify({ v: 1, name: n, p: {} }) });
    await emitNative(page, 'quillmerePresets', { list: Array.from({ length: 29 }, (_, i) => item(`Kick Room ${i + 10}`)) });
    await page.click('.pname');
    const rows = () =>
      page.evaluate(() => {
        const grid = document.querySelector('.br-grid');
        const box = grid.getBoundingClientRect();
        const frame = document.querySelector('.browser').getBoundingClientRect();
        const shown = [...grid.children].map((r) => r.getBoundingClientRect()).filter((r) => r.bottom > box.top && r.top < box.bottom);
        return {
          cut: shown.filter((r) => r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5).length,
          roomBelow: frame.bottom - 1 - Math.max(...shown.map((r) => r.bottom)) >= 8,
          scrolled: grid.scrollTop > 0,
        };
      });
    expect(await rows()).toEqual({ cut: 0, roomBelow: true, scrolled: false });

    const grid = await page.locator('.br-grid').boundingBox();
    await page.mouse.move(grid.x + grid.width / 2, grid.y + grid.height / 2);
    await page.mouse.wheel(0, 50);
    await expect.poll(rows, SLOW).toEqual({ cut: 0, roomBelow: true, scrolled: true });

    await openUserFolder(page);
    await page.click('.br-save-open');
    expect(await rows()).toMatchObject({ cut: 0, roomBelow: true });
    await page.close();
  });

  // WebKit shows the title of any element around the pointer: none may be
  // left above the delete control, whose tooltip is the page's own.
  test("a user preset's delete control shows only the page's tooltip, armed or not", async () => {
    const page = await browser.open({ backend: 'double', storage: SEEN });
    const item = (n) => ({ name: n, json: JSON.stringify({ v: 1, name: n, p: {} }) });
    await emitNative(page, 'quillmerePresets', { list: [item('Kick Room'), item('Snare Room')] });
    await openUserFolder(page);
    const titlesAbove = () =>
      page.evaluate(() => {
        const titles = [];
        for (let el = document.querySelector('.br-grid .del'); el; el = el.parentElement) {
          if (el.hasAttribute('title')) titles.push(el.getAttribute('title'));
        }
        return titles;
      });
    const box = await page.locator('.br-grid .del').first().boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await expect.poll(() => page.locator('.tip:not([hidden])').textContent(), SLOW).toBe('Delete');
    expect(await titlesAbove()).toEqual([]);

    // Arming draws the row again under the pointer.
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(box.x + box.width / 2 + 1, box.y + box.height / 2);
    await expect.poll(() => page.locator('.tip:not([hidden])').textContent(), SLOW).toBe('Click again to delete');
    expect(await titlesAbove()).toEqual([]);
    await page.close();
  });
});

describe('the preset browser with a native side', () => {
  test('"Saved" waits for the native answer, and a refused save or delete says so', async () => {
    const page = await browser.open({ backend: 'double', storage: SEEN });
    const item = (n) => ({ name: n, json: JSON.stringify({ v: 1, name: n, p: { drive: 0.5 } }) });
    await emitNative(page, 'quillmerePresets', { list: [item('Alpha')] });
    await page.click('.sv');
    await page.keyboard.type('Bravo ');
    await page.keyboard.press('Enter');
    const saves = await sentMessages(page, 'presetSave');
    expect(saves.map((m) => m.name)).toEqual(['Bravo']);
    expect(JSON.parse(saves[0].json)).toMatchObject({ v: 1, name: 'Bravo' });
    await nextPaint(page);
    await nextPaint(page);
    expect(await status(page)).not.toBe('Saved Bravo');
    await emitNative(page, 'vxPresetResult', { action: 'presetSave', name: 'Bravo', ok: true, removed: [], item: item('Bravo') });
    await expect.poll(() => status(page), SLOW).toBe('Saved Bravo');

    // A save over Bravo on a disk that cannot hold it.
    await page.click('.br-save-open');
    await page.keyboard.press('Enter');
    await emitNative(page, 'vxPresetResult', { action: 'presetSave', name: 'Bravo', ok: false, removed: [] });
    await expect.poll(() => status(page), SLOW).toBe("Couldn't save Bravo");

    await openUserFolder(page);
    expect(await names(page)).toEqual(['Alpha', 'Bravo']);
    const del = page.locator('.br-grid .del[aria-label="Delete Alpha"]');
    await del.click();
    await del.click();
    expect(await sentMessages(page, 'presetDelete')).toEqual([{ type: 'presetDelete', name: 'Alpha' }]);
    await emitNative(page, 'vxPresetResult', { action: 'presetDelete', name: 'Alpha', ok: false, removed: [] });
    await expect.poll(() => status(page), SLOW).toBe("Couldn't delete Alpha");
    await page.close();
  });
});

describe('the tour', () => {
  test('opens by itself on a fresh profile, spotlights the screen, and not again after a reload', async () => {
    const page = await browser.open();
    await page.waitForSelector('.tour');
    // The spotlight is the monitor's box in the instrument's own pixels, 6 around.
    const [hole, box] = await page.evaluate(() => {
      const root = document.querySelector('.quillmere');
      const m = root.getBoundingClientRect().width / root.offsetWidth;
      const r = root.getBoundingClientRect();
      const b = root.querySelector('.page-console .monitor').getBoundingClientRect();
      const h = root.querySelector('.tour .hole');
      return [
        ['x', 'y', 'width', 'height'].map((k) => Number(h.getAttribute(k))),
        [(b.left - r.left) / m - 6, (b.top - r.top) / m - 6, b.width / m + 12, b.height / m + 12],
      ];
    });
    hole.forEach((v, i) => expect(v).toBeCloseTo(box[i], 3));
    expect(box[2]).toBeGreaterThan(100);
    const card = await page.locator('.tour-card').evaluate((c) => [c.offsetWidth, c.offsetTop]);
    expect(card[0]).toBe(310);
    expect(card[1]).toBeGreaterThanOrEqual(12);

    await page.keyboard.press('ArrowRight');
    expect(await page.locator('.tour-step').textContent()).toBe('2 / 7');
    await page.click('.tour .skip');
    expect(await page.locator('.tour').count()).toBe(0);

    // Same profile, no clearing: the flag holds.
    const again = await browser.context.newPage();
    await again.goto(page.url());
    await again.waitForSelector('.quillmere');
    // A timer of the tour's delay, set after the page's own: when it fires, a tour would have opened.
    await again.evaluate((t) => new Promise((done) => setTimeout(done, t)), TOUR_DELAY_MS);
    expect(await again.locator('.tour').count()).toBe(0);
    await again.keyboard.press('?');
    expect(await again.locator('.tour').count()).toBe(1);
    await again.close();
    await page.close();
  });
});

test.each([
  [900, 598],
  [1200, 788],
  [1600, 1041],
])(
  'in a %i x %i window every card of the tour lies inside the window, off its spotlight, and shows the Escape key',
  async (width, height) => {
    const sized = await startBrowser({ viewport: { width, height } });
    const page = await sized.open({ storage: SEEN });
    await page.keyboard.press('?');
    const cards = [];
    for (let step = 0; step < 7; step++) {
      cards.push(
        await page.evaluate(() => {
          const card = document.querySelector('.tour-card').getBoundingClientRect();
          const hole = document.querySelector('.tour .hole').getBoundingClientRect();
          const skip = document.querySelector('.tour .skip');
          const key = skip.querySelector('kbd');
          return {
            step: document.querySelector('.tour-step').textContent,
            inWindow: card.left >= 0 && card.top >= 0 && card.right <= innerWidth && card.bottom <= innerHeight,
            offSpotlight: card.left >= hole.right || card.right <= hole.left || card.top >= hole.bottom || card.bottom <= hole.top,
            escape: [key?.textContent, skip.getAttribute('aria-keyshortcuts'), key?.getBoundingClientRect().bottom <= card.bottom],
          };
        }),
      );
      await page.keyboard.press('ArrowRight');
    }
    expect(cards).toEqual(cards.map((c) => ({ step: c.step, inWindow: true, offSpotlight: true, escape: ['Esc', 'Escape', true] })));
    expect(await page.locator('.tour').count()).toBe(0);
    await sized.close();
  },
);

test('"?" starts the tour on the Console page with the browser closed', async () => {
  const page = await browser.open({ storage: SEEN });
  await page.keyboard.press('2');
  expect(await page.locator('.quillmere .page-console').isVisible()).toBe(false);
  await page.click('.pname');
  await page.click('.br-blurb');
  await page.keyboard.press('?');
  expect(await page.locator('.tour').count()).toBe(1);
  expect(await page.locator('.browser').isVisible()).toBe(false);
  expect(await page.locator('.quillmere .page-console').isVisible()).toBe(true);
  await page.close();
});

describe('the bottom strip and keys', () => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ backend: 'double', storage: SEEN });
  });
  afterAll(() => page.close());

  test('dragging the grip 100 pixels right asks for 1300 x 851', async () => {
    const grip = await page.locator('[role="separator"][aria-label="Resize window"]').boundingBox();
    const x = grip.x + grip.width / 2;
    const y = grip.y + grip.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 50, y + 200, { steps: 4 });
    await page.mouse.move(x + 100, y, { steps: 4 });
    await page.mouse.up();
    const sizes = (await sentMessages(page, 'resizeEditor')).map((m) => [m.width, m.height]);
    expect(sizes.at(-1)).toEqual([1300, 851]);
    for (const [w, h] of sizes) expect(h).toBe(Math.round((w * 760) / 1200 + 28));
  });

  test('keys go to the host only from outside text fields, presses and releases both', async () => {
    await page.mouse.click(5, 5);
    const before = (await sentMessages(page, 'hostKey')).length;
    await page.keyboard.press('Space');
    await page.keyboard.press('Backspace');
    await page.click('.pname');
    await page.keyboard.type('ab');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Escape');
    await nextPaint(page);
    const keys = (await sentMessages(page, 'hostKey')).slice(before).map((m) => [m.vk, m.up]);
    expect(keys).toEqual([
      [32, false],
      [32, true],
      [8, false],
      [8, true],
    ]);
    expect(page.url()).not.toBe('about:blank');
  });
});
