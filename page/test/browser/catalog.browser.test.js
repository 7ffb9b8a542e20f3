// The catalogue drawer in the built page against the local catalogue service,
// reached the way the editor's resource provider reaches the real one.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { SLOW, sentMessages, startBrowser } from './harness.js';
import { textContrast } from './probes.js';
import { providerUrl, startCatalogService } from '../fixtures/catalogService.mjs';

const MEDIA = 'https://media.lumbro.test/';
// Polls wait this long: the browser shares the machine with builds.
let browser;
let service;
let mediaRequests;

async function passOn(route, url) {
  const response = await fetch(url);
  await route.fulfill({
    status: response.status,
    headers: { 'content-type': response.headers.get('content-type') ?? 'application/octet-stream' },
    body: Buffer.from(await response.arrayBuffer()),
  });
}

beforeAll(async () => {
  service = await startCatalogService({ media: MEDIA });
  browser = await startBrowser();
  mediaRequests = [];
  await browser.context.route(
    (url) => url.href.startsWith(MEDIA),
    (route) => {
      const path = route.request().url().slice(MEDIA.length);
      mediaRequests.push(path);
      return passOn(route, service.url + path);
    },
  );
});
afterAll(async () => {
  await browser?.close();
  await service?.close();
});

// offline: the proxied requests fail as they do with no service address configured.
async function openDrawer({ offline = false, skin = 'console' } = {}) {
  const page = await browser.open({ backend: 'double', storage: { 'quillmere.tour.seen': '1', 'quillmere.skin': skin } });
  await page.route(/\/lumbroapi\//, (route) => {
    if (offline) return route.abort('connectionrefused');
    const request = route.request().url().split('/').slice(3).join('/');
    return passOn(route, providerUrl(service.url, request));
  });
  await page.click('button.lbtn');
  await page.click('.lmenu button.more');
  return page;
}

const cap = (page) => page.locator('.ld-cap').textContent();

test('lists the packs that have loops, with their artwork', async () => {
  const page = await openDrawer();
  await expect.poll(() => cap(page), SLOW).toBe('The Lumbro · 4 packs');
  const titles = await page.locator('.ld-cover .t').allTextContents();
  expect(titles.sort()).toEqual(['Arcade Afterglow', 'Dungeon Grooves', 'Night Shift Loops', 'Tom & <b>Jerry</b> Breaks']);
  const art = page.locator('.ld-cover', { hasText: 'Arcade Afterglow' }).locator('img');
  await expect.poll(() => art.evaluate((img) => img.complete && img.naturalWidth), SLOW).toBe(16);
  expect(mediaRequests).toContain('art/rel-1.png?width=120');
  expect(await page.locator('.ld-cover img').count()).toBe(2);
  await page.close();
});

test('a preview stops the audition; a chosen loop goes out as 24-bit WAV at 48 kHz', async () => {
  const page = await openDrawer();
  await page.locator('.ld-cover', { hasText: 'Arcade Afterglow' }).click();
  await expect.poll(() => page.locator('.ld-nm').allTextContents(), SLOW).toEqual(['Neon Stroll', 'Coin Slot Shuffle', 'High Score Break']);
  expect(await page.locator('.ld-pack div div').textContent()).toBe('Vask Moor Studio Players · 3 loops');

  await page.locator('.ld-pv').first().click();
  await expect.poll(() => sentMessages(page, 'stop'), SLOW).toHaveLength(1);
  await expect.poll(() => mediaRequests.some((p) => p.startsWith('media/a-101.wav')), SLOW).toBe(true);

  await page.locator('.ld-nm', { hasText: 'Coin Slot Shuffle' }).click();
  expect(await page.locator('aside.ldrawer').isHidden()).toBe(true);
  await expect.poll(() => sentMessages(page, 'loop'), SLOW).toHaveLength(1);
  const [loop] = await sentMessages(page, 'loop');
  expect(loop).toMatchObject({ name: 'Coin Slot Shuffle', bpm: 104 });
  const wav = Buffer.from(loop.base64, 'base64');
  expect([wav.toString('ascii', 0, 4), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34)]).toEqual(['RIFF', 1, 48000, 24]);
  expect(service.requests).toContain('/assets/a-102/preview-audio');
  expect((await sentMessages(page)).map((m) => m.type).at(-1)).toBe('play');
  await page.close();
});

test('ids are escaped into the proxied path and names shown as text', async () => {
  const page = await openDrawer();
  await page.locator('.ld-cover', { hasText: 'Jerry' }).click();
  await expect.poll(() => page.locator('.ld-nm').first().textContent(), SLOW).toBe('<img src=x onerror=alert(1)> & Co');
  expect(service.requests).toContain('/releases/rel%203%2Fx');
  expect(await page.locator('.ldrawer img[src=x]').count()).toBe(0);
  expect(await page.locator('.ld-loop .bpm').allTextContents()).toEqual(['88', '1000']);
  expect(browser.errors).toEqual([]);
  await page.close();
});

test('an unreachable service leaves the drawer saying so', async () => {
  const page = await openDrawer({ offline: true });
  await expect.poll(() => page.locator('.ld-empty').textContent(), SLOW).toBe("The catalog didn't load — check your connection.");
  expect(await cap(page)).toBe('The Lumbro · 0 packs');
  await page.close();
});

test.each(['console', 'charcoal'])('a hovered loop name stays readable on the %s skin', async (skin) => {
  const page = await openDrawer({ skin });
  await page.locator('.ld-cover', { hasText: 'Arcade Afterglow' }).click();
  await page.locator('.ld-nm').first().hover();
  expect(await textContrast(page, '.ld-nm:hover')).toBeGreaterThan(4.5);
  await page.close();
});
