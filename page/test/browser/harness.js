// Headless Chromium for the page's browser tests. One browser per test file:
//   const h = await startBrowser();           // in beforeAll
//   const page = await h.open({ backend: 'none' });
//   await sendFrame(page, { fresh: true, outL: 0.5 });
//   await h.close();                          // in afterAll
// The page is built once per run (globalSetup.js) and served on 127.0.0.1.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { inject } from 'vitest';
import { CHROMIUM, CHROMIUM_ARGS } from './chromium.js';

export { CHROMIUM, CHROMIUM_ARGS };
export { SLOW } from '../helpers/waits.js';
// The editor's default window: the 1200 x 760 instrument and the 28-pixel strip.
export const VIEWPORT = { width: 1200, height: 788 };

// Installed before the page's own script when a backend is wanted: records
// what the page sends (as JSON, like the real bridge) and lets the test emit
// native events.
function juceDoubleScript() {
  const sent = [];
  const listeners = new Map();
  window.__juceSent = sent;
  window.__juceEmit = (id, payload) => {
    for (const handler of listeners.get(id) ?? []) handler(JSON.parse(JSON.stringify(payload)));
  };
  window.__JUCE__ = {
    backend: {
      emitEvent(id, payload) {
        sent.push({ id, payload: JSON.parse(JSON.stringify(payload)) });
      },
      addEventListener(id, handler) {
        if (!listeners.has(id)) listeners.set(id, []);
        listeners.get(id).push(handler);
        return [id, listeners.get(id).length - 1];
      },
      removeEventListener() {},
    },
  };
}

function storageScript(entries) {
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
}

export async function startBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'quillmere-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: options.viewport ?? VIEWPORT,
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  // Waits in the browser are guards against a hang: builds share the machine.
  context.setDefaultTimeout(120000);
  const url = options.url ?? inject('pageUrl');
  const errors = [];

  return {
    context,
    errors,
    // Opens the page in a fresh tab. backend: 'none' (frames through
    // window.__quillmereFrame) or 'double' (a recording window.__JUCE__).
    // storage: local storage entries set before the page's script runs;
    // keepStorage: start from what earlier pages stored instead of nothing;
    // init: a function run in the page before its script; ready: the
    // selector that says the page is up.
    async open({ backend = 'none', storage = null, keepStorage = false, init = null, ready = '.quillmere' } = {}) {
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      if (!keepStorage) await page.addInitScript(() => localStorage.clear());
      if (storage) await page.addInitScript(storageScript, storage);
      if (backend === 'double') await page.addInitScript(juceDoubleScript);
      if (init) await page.addInitScript(init);
      await page.goto(url);
      await page.waitForSelector(ready);
      await page.evaluate(() => document.fonts.ready);
      return page;
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// One native frame through the no-backend hook (or the double's event).
export async function sendFrame(page, frame) {
  await page.evaluate((f) => {
    if (window.__JUCE__) window.__juceEmit('quillmereFrame', f);
    else window.__quillmereFrame(f);
  }, frame);
}

// Sends the frames one animation frame apart, so each is drawn.
export async function sendFrames(page, frames) {
  for (const frame of frames) {
    await sendFrame(page, frame);
    await nextPaint(page);
  }
}

export async function nextPaint(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

// Emits a native event through the double.
export async function emitNative(page, id, payload) {
  await page.evaluate(([i, p]) => window.__juceEmit(i, p), [id, payload]);
}

// What the page sent to the native side through the double, optionally of one type.
export async function sentMessages(page, type) {
  const sent = await page.evaluate(() => window.__juceSent ?? []);
  return sent
    .filter((m) => m.id === 'vxToNative')
    .map((m) => m.payload)
    .filter((p) => !type || p.type === type);
}
