import { afterAll, beforeAll, expect, test } from 'vitest';
import { sendFrame, sentMessages, startBrowser } from './harness.js';

let browser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(() => browser?.close());

test('without a native side the page takes frames through the window hook', async () => {
  const page = await browser.open();
  expect(await page.evaluate(() => typeof window.__quillmereFrame)).toBe('function');
  await sendFrame(page, { fresh: true, outL: 0.5, outR: 0.5 });
  expect(browser.errors).toEqual([]);
  await page.close();
});

test('with a native side the page says "ready"', async () => {
  const page = await browser.open({ backend: 'double' });
  expect(await sentMessages(page, 'ready')).toEqual([{ type: 'ready' }]);
  await page.close();
});
