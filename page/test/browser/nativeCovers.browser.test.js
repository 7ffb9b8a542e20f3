// Everything the page floats above the moving pictures hides the pictures
// it lies on from the helper while it shows: each floating element opened as
// a user opens it, on the page where it lies over a picture, and the areas
// the page tells the helper read back.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { nextPaint, startBrowser } from './harness.js';
import { TOOLTIP_DELAY_MS } from '../../src/views/kit/tooltips.js';

// The helper's bridge as the page finds it, recording the reports.
function nativeBridgeScript() {
  window.__nativeReports = [];
  window.__quillmereNative = {
    post: (text) => window.__nativeReports.push(JSON.parse(text)),
    failed: false,
    onFail: null,
    onShowing: null,
  };
}

let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

const lastAreas = (page) => page.evaluate(() => window.__nativeReports.at(-1)?.areas ?? {});

// The areas told with nothing open, once they have settled.
async function settledAreas(page) {
  await nextPaint(page);
  await nextPaint(page);
  return lastAreas(page);
}

// The areas an element's box lies on, among those told before it opened.
function overlapped(page, selector, before) {
  return page.evaluate(
    ([sel, areas]) => {
      const el = document.querySelector(sel);
      const r = el?.getBoundingClientRect();
      if (!r || !r.width || !r.height) return null;
      return Object.entries(areas)
        .filter(([, a]) => a.x < r.right && r.left < a.x + a.w && a.y < r.bottom && r.top < a.y + a.h)
        .map(([name]) => name);
    },
    [selector, before],
  );
}

async function expectCovered(page, selector, before, liesOnAPicture) {
  await nextPaint(page);
  const under = await overlapped(page, selector, before);
  expect(under, `${selector} shows`).not.toBeNull();
  expect(under.length > 0, `${selector} lies on a picture`).toBe(liesOnAPicture);
  const told = Object.keys(await lastAreas(page));
  for (const name of under) expect(told, `${selector} covers ${name}`).not.toContain(name);
  for (const name of told) expect(Object.keys(before)).toContain(name);
}

describe('what floats above the pictures', () => {
  let page;
  let consoleAreas;
  let circuitAreas;
  beforeAll(async () => {
    page = await browser.open({ storage: { 'quillmere.tour.seen': '1' }, init: nativeBridgeScript });
    consoleAreas = await settledAreas(page);
    await page.click('.views [role="tab"]:nth-child(2)');
    circuitAreas = await settledAreas(page);
    await page.click('.views [role="tab"]:nth-child(1)');
    await settledAreas(page);
  });
  afterAll(() => page.close());

  test('the pictures are told at rest on both pages', () => {
    expect(Object.keys(consoleAreas).sort()).toEqual(['meterIn', 'meterOut', 'screen']);
    expect(Object.keys(circuitAreas).sort()).toEqual(['dac', 'echo', 'meterIn', 'meterOut', 'noise', 'scope', 'screen']);
  });

  // Each case: the page it lies on a picture of (if it can), how a user
  // opens it, the element, and how it goes again. The More menu lies beside
  // the pictures on both pages: it must leave them alone.
  test.each([
    ['the preset browser', 'console', (p) => p.click('.pname'), '.browser', (p) => p.keyboard.press('Escape')],
    [
      'the save form',
      'console',
      (p) => p.click('.sv'),
      '.browser',
      async (p) => {
        await p.keyboard.press('Escape');
        if (await p.locator('.browser').isVisible()) await p.keyboard.press('Escape');
      },
    ],
    ['the audition loop menu', 'console', (p) => p.click('.lbtn'), '.lmenu', (p) => p.keyboard.press('Escape')],
    [
      'the catalogue drawer',
      'circuit',
      async (p) => {
        await p.click('.lbtn');
        await p.click('.lmenu .more');
      },
      '.ldrawer',
      (p) => p.keyboard.press('Escape'),
    ],
    ['the More menu', 'circuit', (p) => p.click('.tools .more'), '.menu', (p) => p.keyboard.press('Escape')],
    [
      'the Echo time list opening upward',
      'circuit',
      async (p) => {
        await p.click('.m-echo .dd');
        await p.click('.m-echo .ddlist [role="option"]:nth-child(6)');
        await p.click('.m-echo .dd');
      },
      '.m-echo .ddlist',
      (p) => p.keyboard.press('Escape'),
    ],
    [
      'a tooltip',
      'circuit',
      async (p) => {
        await p.hover('.m-echo .mh');
        await p.waitForSelector('.tip:not([hidden])', { timeout: 60000 + TOOLTIP_DELAY_MS });
      },
      '.tip',
      (p) => p.mouse.move(2, 2),
    ],
    [
      'the drop overlay',
      'console',
      (p) => p.dispatchEvent('#root > div', 'dragover'),
      '.q-drop',
      (p) => p.dispatchEvent('#root > div', 'dragleave'),
    ],
  ])('%s hides the pictures it lies on', async (name, on, open, selector, close) => {
    await page.click(`.views [role="tab"]:nth-child(${on === 'console' ? 1 : 2})`);
    const before = await settledAreas(page);
    await open(page);
    await expectCovered(page, selector, before, name !== 'the More menu');
    await close(page);
    expect(Object.keys(await settledAreas(page)).sort()).toEqual(Object.keys(before).sort());
  });

  test('the tour hides every picture', async () => {
    const fresh = await browser.open({ init: nativeBridgeScript });
    await fresh.waitForSelector('.tour', { timeout: 60000 });
    await nextPaint(fresh);
    expect(await lastAreas(fresh)).toEqual({});
    await fresh.close();
  });
});
