// The audition in the built page: the loop menu, the play button, files
// dropped on the page or on the editor, and loops the native side refuses.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { SLOW, emitNative, sentMessages, startBrowser } from './harness.js';
import { makeWav } from '../fixtures/catalogService.mjs';

const WAV = makeWav({ bpm: 100, beats: 1 });
// Polls wait this long: the browser shares the machine with builds.
let browser;
let wavRequests;

beforeAll(async () => {
  browser = await startBrowser();
  wavRequests = [];
  // The starter loops and dropped files, as the editor's resource provider serves them.
  await browser.context.route(/\.wav$/, (route) => {
    wavRequests.push(new URL(route.request().url()).pathname);
    return route.fulfill({ status: 200, contentType: 'audio/wav', body: WAV });
  });
});
afterAll(() => browser?.close());

async function openPage() {
  wavRequests.length = 0;
  return browser.open({ backend: 'double', storage: { 'quillmere.tour.seen': '1' } });
}

const statusText = (page) => page.locator('.foot .status').textContent();
const decoded = (base64) => Buffer.from(base64, 'base64');

test('a starter from the menu goes out as the WAV file, then plays', async () => {
  const page = await openPage();
  await page.click('button.lbtn');
  const rows = page.locator('.lmenu .lrow [role=menuitem]');
  expect(await rows.count()).toBe(10);
  const title = await rows.nth(3).evaluate((b) => b.firstChild.textContent);
  await rows.nth(3).click();
  await expect.poll(() => sentMessages(page, 'play'), SLOW).toHaveLength(1);
  const [loop] = await sentMessages(page, 'loop');
  expect(loop.name).toBe(title);
  expect(decoded(loop.base64).equals(WAV)).toBe(true);
  expect(wavRequests).toHaveLength(1);
  expect(wavRequests[0]).toMatch(/\/assets\/[a-z0-9-]+-\d+\.wav$/);
  expect((await sentMessages(page)).map((m) => m.type).slice(-2)).toEqual(['loop', 'play']);
  await expect.poll(() => page.locator('button.lbtn .nm').textContent(), SLOW).toBe(title);
  expect(await page.locator('.lmenu').isHidden()).toBe(true);
  await page.click('button.lbtn');
  expect(await page.locator('.lmenu .lrow.on [role=menuitem]').evaluate((b) => b.firstChild.textContent)).toBe(title);
  // The store link leaves the web view as "openExternal".
  await page.locator('.lmenu .lrow .pk').first().click();
  expect(await sentMessages(page, 'openExternal')).toEqual([
    { type: 'openExternal', url: 'https://store.vaskmoor.example/packs/quillmere-starter-loops' },
  ]);
  expect(await sentMessages(page, 'loop')).toHaveLength(1);
  await page.close();
});

test('the play button loads the second starter once, then only plays', async () => {
  const page = await openPage();
  await page.click('.aud button.play');
  await expect.poll(() => sentMessages(page, 'play'), SLOW).toHaveLength(1);
  await page.click('.aud button.play');
  await page.click('.aud button.stop');
  const types = (await sentMessages(page)).map((m) => m.type).filter((t) => ['loop', 'play', 'stop'].includes(t));
  expect(types).toEqual(['loop', 'play', 'play', 'stop']);
  expect(wavRequests).toHaveLength(1);
  await page.close();
});

// Drag events with real files, built inside the page.
async function dropOnPage(page, files, type = 'drop') {
  await page.evaluate(
    ([list, eventType]) => {
      const data = new DataTransfer();
      for (const [name, text] of list) data.items.add(new File([text], name));
      const target = document.querySelector('.quillmere');
      target.dispatchEvent(new DragEvent(eventType, { bubbles: true, cancelable: true, dataTransfer: data }));
    },
    [files, type],
  );
}

test('a WAV dropped on the page is auditioned with the tempo from its name', async () => {
  const page = await openPage();
  await dropOnPage(page, [['ignored.txt', 'x']], 'dragover');
  await expect.poll(() => page.locator('.q-drop').textContent(), SLOW).toBe('DROP A WAV LOOP TO AUDITION');
  await dropOnPage(page, [
    ['Break 120 BPM.WAV', 'RIFF-bytes'],
    ['second.wav', 'no'],
  ]);
  await expect.poll(() => sentMessages(page, 'loop'), SLOW).toHaveLength(1);
  expect(await page.locator('.q-drop').count()).toBe(0);
  const [loop] = await sentMessages(page, 'loop');
  expect(loop).toMatchObject({ name: 'Break 120 BPM', bpm: 120 });
  expect(decoded(loop.base64).toString()).toBe('RIFF-bytes');
  await page.close();
});

test.each([
  ['on the page', (page) => dropOnPage(page, [['notes.txt', 'hello']])],
  // The editor takes drops on its window itself and refuses other files so.
  ['on the editor', (page) => emitNative(page, 'vxLoopError', { name: 'cover.png', reason: 'Only WAV files can be auditioned' })],
])('a file that is not a WAV, dropped %s, is refused on the page', async (_, drop) => {
  const page = await openPage();
  await drop(page);
  await expect.poll(() => statusText(page), SLOW).toBe('Only WAV files can be auditioned');
  expect(await sentMessages(page, 'loop')).toEqual([]);
  expect(await sentMessages(page, 'stop')).toEqual([]);
  await page.close();
});

test('a WAV dropped on the editor comes from its drop path; a refusal stops the old loop', async () => {
  const page = await openPage();
  await emitNative(page, 'vxDroppedFile', { url: 'drop/0a1b2c/kit%2095.wav', name: 'kit 95.wav' });
  await expect.poll(() => sentMessages(page, 'play'), SLOW).toHaveLength(1);
  expect(wavRequests).toEqual(['/drop/0a1b2c/kit%2095.wav']);
  expect((await sentMessages(page, 'loop'))[0]).toMatchObject({ name: 'kit 95', bpm: 95 });
  await expect.poll(() => page.locator('button.lbtn .nm').textContent(), SLOW).toBe('kit 95');

  await emitNative(page, 'vxDroppedFile', { url: 'drop/3d4e5f/broken.wav', name: 'broken.wav' });
  await expect.poll(() => sentMessages(page, 'play'), SLOW).toHaveLength(2);
  await emitNative(page, 'vxLoopError', { name: 'broken', reason: 'refused not a WAV file' });
  await expect.poll(() => statusText(page), SLOW).toBe('Loop not loaded · broken — not a WAV file');
  expect((await sentMessages(page)).map((m) => m.type).at(-1)).toBe('stop');
  await expect.poll(() => page.locator('button.lbtn .nm').textContent(), SLOW).toBe('kit 95');
  expect(browser.errors).toEqual([]);
  await page.close();
});

test('the loop menu shows everything at once at the default size', async () => {
  const page = await openPage();
  await page.click('button.lbtn');
  const menu = await page.evaluate(() => {
    const m = document.querySelector('.lmenu');
    const box = m.getBoundingClientRect();
    const items = [...m.querySelectorAll('[role=menuitem]')];
    const outside = items.filter((i) => {
      const r = i.getBoundingClientRect();
      return r.top < box.top || r.bottom > box.bottom || r.bottom > innerHeight;
    });
    return { items: items.length, scrolls: m.scrollHeight > m.clientHeight, outside: outside.map((i) => i.textContent) };
  });
  expect(menu).toEqual({ items: 12, scrolls: false, outside: [] });
  await page.close();
});

test.each([
  ['the header save button', '.hdr .sv'],
  ['a knob value text', '.minor .knob[data-k="drive"] .val'],
])('a press on %s closes the loop menu', async (_, selector) => {
  const page = await openPage();
  await page.click('button.lbtn');
  await page.click(selector);
  expect(await page.locator('.lmenu').isHidden()).toBe(true);
  await page.close();
});
