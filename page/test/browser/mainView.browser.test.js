import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { SLOW, nextPaint, sendFrames, sentMessages, startBrowser } from './harness.js';
import { screenPixel, screenPixels, wholeAndOnTop } from './probes.js';
import { COMMIT_DELAY_MS } from '../../src/store/undoHistory.js';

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
    await expect.poll(() => text(page, '.mac .knob[data-k="crunch"] .val'), SLOW).toBe('83%');

    // Changes go out with the next drawn frame.
    await expect.poll(async () => (await sentMessages(page, 'params')).at(-1)?.p.crunch, SLOW).toBeCloseTo(0.83, 6);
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
    // The page notes when the pointer came over the dice and when the tooltip showed.
    await page.evaluate(() => {
      const dice = document.querySelector('.dice');
      const tip = document.querySelector('.tip');
      dice.addEventListener('pointerover', () => (window.__overAt = performance.now()), { once: true });
      new MutationObserver(() => {
        if (!tip.hidden && tip.textContent === 'Random preset') window.__shownAt ??= performance.now();
      }).observe(tip, { attributes: true, attributeFilter: ['hidden'] });
    });
    const [x, y] = await centre(page, '.dice');
    await page.mouse.move(x, y);
    await expect.poll(() => page.locator('.tip:not([hidden])').textContent(), SLOW).toBe('Random preset');
    const delay = await page.evaluate(() => window.__shownAt - window.__overAt);
    expect(delay).toBeGreaterThanOrEqual(449);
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
    await expect.poll(() => meterPixel(page, 1100, 63), SLOW).not.toEqual(quietSegment);

    // The choice is the next page's default.
    const next = await browser.open({ keepStorage: true });
    expect(await next.locator('.quillmere').getAttribute('data-skin')).toBe('charcoal');
    await next.close();
  });
});

// Waits for the CSS transitions running now (a module sliding, a turn).
const settled = (page) =>
  page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((a) => a instanceof CSSTransition)
        .map((a) => a.finished),
    ),
  );

describe('the header, the bay and the tags as drawn', () => {
  let page;
  beforeAll(async () => {
    page = await browser.open({ storage: SEEN });
  });
  afterAll(() => page.close());

  test('a tooltip is measured where it will stand, and a title written under the pointer never reaches the browser', async () => {
    const tipFor = async (selector) => {
      const [x, y] = await centre(page, selector);
      await page.mouse.move(x, y);
      const text = await page.locator(selector).evaluate((el) => el.getAttribute('data-tip') ?? el.getAttribute('aria-label'));
      await expect.poll(() => page.locator('.tip:not([hidden])').textContent(), SLOW).toBe(text);
      const tip = await page.locator('.tip').boundingBox();
      return tip.x + tip.width / 2 - x;
    };
    // More stands at the right edge, so its tooltip is pushed left of it.
    await tipFor('.more');
    expect(Math.abs(await tipFor('.midi'))).toBeLessThanOrEqual(1);

    await tipFor('.pname');
    await page.evaluate(() => document.querySelector('.nx').click());
    await nextPaint(page);
    const name = page.locator('.pname');
    expect(await name.getAttribute('title')).toBeNull();
    expect(await name.getAttribute('data-tip')).toContain(await text(page, '.pname .pn'));
    await page.mouse.move(600, 300);
  });

  test('a 60-character preset name is cut with an ellipsis inside its button, the edited mark kept, every bar button whole', async () => {
    const long = 'Late Night Basement Tape With Extra Wobble And Crunch Take 1';
    const stored = JSON.stringify([{ c: 'User', n: long, p: {} }]);
    const own = await browser.open({ storage: { ...SEEN, 'quillmere.userPresets.v1': stored } });
    await own.click('.pname');
    await own.click('.br-cats [data-c="User"]');
    await own.click('.br-grid > button');
    await own.locator('.mac .knob[data-k="crunch"]').focus();
    await own.keyboard.press('ArrowUp');
    await nextPaint(own);
    const title = await own.evaluate(() => {
      const button = document.querySelector('.pname').getBoundingClientRect();
      const inside = (el) => {
        const r = el.getBoundingClientRect();
        return r.left >= button.left && r.right <= button.right;
      };
      const name = document.querySelector('.pname .pn');
      return {
        name: name.textContent,
        cut: name.scrollWidth > name.clientWidth && getComputedStyle(name).textOverflow === 'ellipsis',
        inside: [name, document.querySelector('.pname .cdot'), document.querySelector('.pname .edited')].map(inside),
      };
    });
    expect(title).toEqual({ name: long, cut: true, inside: [true, true, true] });
    for (const selector of ['.pv', '.nx', '.dice', '.sv']) expect(await wholeAndOnTop(own, own.locator(selector))).toBe(true);
    await own.close();
  });

  test.each([
    [900, 598],
    [960, 636],
    [1020, 674],
    [1080, 712],
    [1104, 727],
    [1600, 1041],
  ])('in a %i x %i window no sliver of the cartridges shows under the slot mouth', async (width, height) => {
    const sized = await startBrowser({ viewport: { width, height } });
    const own = await sized.open({ storage: SEEN });
    await settled(own);
    // The rows that hold the mouth's lower edge and the one below: the mouth
    // is level and the ground under it plain, so each row is one colour
    // across the mouth unless a cartridge shows through.
    const mouth = await own.locator('.bay-mouth').boundingBox();
    const edge = Math.floor(mouth.y + mouth.height);
    const band = await screenPixels(own, { x: Math.ceil(mouth.x) + 12, y: edge - 1, width: Math.floor(mouth.width) - 24, height: 3 });
    const spread = [];
    for (let y = 0; y < band.height; y++) {
      const row = band.data.subarray(4 * y * band.width, 4 * (y + 1) * band.width);
      let most = 0;
      for (let i = 4; i < row.length; i += 4) for (let c = 0; c < 3; c++) most = Math.max(most, Math.abs(row[i + c] - row[c]));
      spread.push(most);
    }
    expect(Math.max(...spread)).toBeLessThanOrEqual(2);
    await sized.close();
  });

  test("the screen's name plate lies on the housing, clear of the picture", async () => {
    await page.keyboard.press('1');
    const plate = await page.evaluate(() => {
      const box = (s) => document.querySelector(s).getBoundingClientRect();
      const [p, screen, housing] = [box('.mplate'), box('.scr'), box('.monitor')];
      return {
        belowScreen: p.top >= screen.bottom,
        onHousing: p.left >= housing.left && p.right <= housing.right && p.bottom <= housing.bottom,
      };
    });
    expect(plate).toEqual({ belowScreen: true, onHousing: true });
  });

  test('the maker mark keeps its rule on the left', async () => {
    const box = await page.locator('.brand .vm').boundingBox();
    const y = Math.round(box.y + box.height / 2);
    const rule = await screenPixel(page, Math.round(box.x), y);
    const beside = await screenPixel(page, Math.round(box.x) + 5, y);
    // The light skin's --line is darker than the header behind it.
    expect(beside[0] - rule[0]).toBeGreaterThan(15);
  });

  test('the dice turns back over time when released, not in one snap', async () => {
    const [x, y] = await centre(page, '.dice');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await nextPaint(page);
    await settled(page);
    // A transition on release shows as a "transitionrun" before the next paint.
    await page.locator('.dice svg').evaluate((svg) => {
      window.__turns = 0;
      svg.addEventListener('transitionrun', (event) => {
        if (event.propertyName === 'transform') window.__turns += 1;
      });
    });
    await page.mouse.up();
    await nextPaint(page);
    expect(await page.evaluate(() => window.__turns)).toBe(1);
    await page.mouse.move(600, 300);
  });

  test('the bay never scrolls, and shows every label and the chosen year above the slot', async () => {
    await page.mouse.move(600, 300);
    await page.locator('.bay .quill').nth(2).focus();
    await nextPaint(page);
    await settled(page);
    const bay = await page.evaluate(() => {
      const box = (el) => el.getBoundingClientRect();
      const mouth = box(document.querySelector('.bay-mouth')).top;
      const bayTop = box(document.querySelector('.bay')).top;
      const modules = [...document.querySelectorAll('.bay .quill')].map((m) => ({
        on: m.classList.contains('on'),
        label: box(m.querySelector('.lbl small')).bottom <= mouth,
        year: box(m.querySelector('.vm')).bottom <= mouth,
      }));
      return { mouth: mouth - bayTop, modules };
    });
    // The mouth stays at the bay's foot: nothing scrolled.
    expect(bay.mouth).toBe(80);
    for (const m of bay.modules) expect(m.label).toBe(true);
    expect(bay.modules.find((m) => m.on).year).toBe(true);
  });

  test.each(['console', 'circuit'])(
    'in learn mode each tag on the %s page is whole, beside its control, and covers no text, light, switch, knob or thumb',
    async (name) => {
      await page.keyboard.press(name === 'console' ? '1' : '2');
      if ((await text(page, '.tb.midi')) !== 'Learning') await page.click('.tb.midi');
      // The tags are placed when the header next draws.
      await expect.poll(() => text(page, '.tb.midi'), SLOW).toBe('Learning');
      await nextPaint(page);
      const tags = await page.evaluate(() => {
        const overlap = (a, b) =>
          Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
        const shown = [];
        const walker = document.createTreeWalker(document.querySelector('.quillmere'), NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          if (!node.textContent.trim() || node.parentElement.closest('.mtag, [hidden]')) continue;
          const range = document.createRange();
          range.selectNodeContents(node);
          for (const box of range.getClientRects()) if (box.width) shown.push({ what: JSON.stringify(node.textContent.trim()), box });
        }
        for (const el of document.querySelectorAll('.sled, .pill .track, .sl .capf, .mtag')) {
          const box = el.getBoundingClientRect();
          if (box.width) shown.push({ what: el.className, box, el });
        }
        // A knob's face is its ring: the corners of its square are empty.
        const faces = [...document.querySelectorAll('.knob .face')].map((el) => el.getBoundingClientRect()).filter((b) => b.width);
        const coversFace = (t) =>
          faces.some((f) => {
            const [cx, cy, r] = [(f.left + f.right) / 2, (f.top + f.bottom) / 2, f.width / 2 - 5];
            const dx = Math.max(t.left - cx, 0, cx - t.right);
            const dy = Math.max(t.top - cy, 0, cy - t.bottom);
            return dx * dx + dy * dy < r * r;
          });
        return [...document.querySelectorAll('.mtag')]
          .filter((tag) => tag.getBoundingClientRect().width > 0)
          .map((tag) => {
            const t = tag.getBoundingClientRect();
            const c = tag.parentElement.getBoundingClientRect();
            const near = t.right > c.left - 10 && t.left < c.right + 10 && t.bottom > c.top - 10 && t.top < c.bottom + 10;
            const covers = shown.filter((s) => s.el !== tag && overlap(t, s.box)).map((s) => s.what);
            if (coversFace(t)) covers.push('knob');
            return { key: tag.parentElement.getAttribute('data-k'), near, covers };
          });
      });
      expect(tags.length).toBeGreaterThan(10);
      for (const tag of tags) expect(tag).toEqual({ key: tag.key, near: true, covers: [] });
      for (const tag of await page.locator('.mtag').all()) if (await tag.isVisible()) expect(await wholeAndOnTop(page, tag)).toBe(true);
    },
  );
});

describe('the keyboard', () => {
  // Visible controls that take the focus, in document order.
  const focusables = (page) =>
    page.evaluate(() => {
      const all = document.querySelectorAll('button, input, select, a[href], [tabindex]');
      return [...all]
        .filter((el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden')
        .map((el) => el.outerHTML.slice(0, 80));
    });

  // The focused control: its tag, and whether its ring is drawn and left
  // whole by every ancestor that clips (one sinking into a slot may lose
  // the ring's lower edge with itself).
  const focusedRing = (page) =>
    page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const style = getComputedStyle(el);
      const width = parseFloat(style.outlineWidth);
      const out = width + parseFloat(style.outlineOffset);
      const b = el.getBoundingClientRect();
      const ring = { left: b.left - out, top: b.top - out, right: b.right + out, bottom: b.bottom + out };
      let whole = true;
      for (let a = el.parentElement; a; a = a.parentElement) {
        const s = getComputedStyle(a);
        if (s.overflowX === 'visible' && s.overflowY === 'visible' && s.clipPath === 'none') continue;
        const r = a.getBoundingClientRect();
        const sinks = b.bottom > r.bottom;
        if (ring.left < r.left - 0.5 || ring.right > r.right + 0.5 || ring.top < r.top - 0.5) whole = false;
        if (!sinks && ring.bottom > r.bottom + 0.5) whole = false;
      }
      return { html: el.outerHTML.slice(0, 80), drawn: style.outlineStyle !== 'none' && width >= 1, whole };
    });

  test.each([
    ['the Console page', async () => {}],
    ['the Circuit page', (page) => page.keyboard.press('2')],
    ['the open preset browser', (page) => page.click('.pname')],
    ['the open More menu', (page) => page.click('.more')],
    ['the open loop menu', (page) => page.click('button.lbtn')],
  ])('Tab walks every control of %s in document order, each with its ring whole', async (_, show) => {
    const page = await browser.open({ storage: SEEN });
    await show(page);
    const expected = await focusables(page);
    // The walk starts from the first control, reached by Tab itself from a
    // focused header button, so its ring shows as it does from the keyboard.
    await page.evaluate(() => document.querySelector('.views button').focus());
    await page.keyboard.press('Shift+Tab');
    const seen = [];
    for (let i = 0; i < 300; i++) {
      await page.keyboard.press('Tab');
      const ring = await focusedRing(page);
      if (!ring || ring.html === seen[0]?.html) break;
      seen.push(ring);
    }
    expect(seen.map((r) => r.html)).toEqual(expected);
    expect(seen.filter((r) => !r.drawn || !r.whole)).toEqual([]);
    await page.close();
  });

  const keys =
    (...names) =>
    async (page) => {
      for (const name of names) await page.keyboard.press(name);
    };
  test.each([
    ['the More menu', '.more', keys('Enter', 'Tab'), '.menu'],
    ['the preset browser', '.pname', keys('Enter'), '.browser'],
    ['the loop menu', 'button.lbtn', keys('Enter'), '.lmenu'],
    [
      'the catalogue drawer',
      'button.lbtn',
      async (page) => {
        await page.keyboard.press('Enter');
        await page.locator('.lmenu button.more').focus();
        await page.keyboard.press('Enter');
      },
      '.ldrawer',
    ],
  ])('from the keyboard the focus goes into %s and back to its opener on Escape', async (_, opener, enter, popup) => {
    const page = await browser.open({ storage: SEEN });
    await page.locator(opener).focus();
    await enter(page);
    const inside = () => page.evaluate((s) => document.querySelector(s).contains(document.activeElement), popup);
    expect(await inside()).toBe(true);
    await page.keyboard.press('Escape');
    expect(await page.locator(popup).isVisible()).toBe(false);
    expect(await page.evaluate((s) => document.activeElement === document.querySelector(s), opener)).toBe(true);
    await page.close();
  });

  test.each([
    ['the More menu', (page) => page.click('.more'), '.menu'],
    ['the preset browser', (page) => page.click('.pname'), '.browser'],
    ['the loop menu', (page) => page.click('button.lbtn'), '.lmenu'],
    [
      'the catalogue drawer',
      async (page) => {
        await page.click('button.lbtn');
        await page.click('.lmenu button.more');
      },
      '.ldrawer',
    ],
    ['the tour', (page) => page.keyboard.press('?'), '.tour'],
  ])('Escape closes %s, and the host does not get the key', async (_, open, selector) => {
    const page = await browser.open({ backend: 'double', storage: SEEN });
    await open(page);
    expect(await page.locator(selector).isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    expect(await page.locator(selector).isVisible()).toBe(false);
    expect((await sentMessages(page, 'hostKey')).filter((m) => m.vk === 27)).toEqual([]);
    await page.close();
  });
});
