import { afterAll, beforeAll, expect, test } from 'vitest';
import { SLOW, sendFrame, sentMessages, startBrowser } from './harness.js';

let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

test('without a native side the page takes frames through the window hook', async () => {
  const page = await browser.open();
  expect(await page.evaluate(() => typeof window.__quillmereFrame)).toBe('function');
  // The screen's lamp is lit while the frames say the host plays.
  const lamp = () => page.locator('.mplate .led').getAttribute('class');
  expect(await lamp()).not.toContain('on');
  await sendFrame(page, { fresh: true, playing: true, outL: 0.5, outR: 0.5 });
  await expect.poll(lamp, SLOW).toContain('on');
  await sendFrame(page, { fresh: true, playing: false });
  await expect.poll(lamp, SLOW).not.toContain('on');
  expect(browser.errors).toEqual([]);
  await page.close();
});

test('with a native side the page says "ready"', async () => {
  const page = await browser.open({ backend: 'double' });
  expect(await sentMessages(page, 'ready')).toEqual([{ type: 'ready' }]);
  await page.close();
});
