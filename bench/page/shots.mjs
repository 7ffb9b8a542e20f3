// Screenshots of the page's scenes (sizes, skins, consoles, pages; see
// shotDriver.js) for comparing the look before and after a change: in
// headless Chromium and in the standalone's real WebKitGTK view under Xvfb.
// Usage: node bench/page/shots.mjs <outDir> [buildDir] [--engine chromium|webkit]
// (both engines by default; buildDir defaults to build). Files are named
// <engine>-<scene>.png.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { CHROMIUM, CHROMIUM_ARGS } from '../../page/test/browser/chromium.js';
import { preparePage, PAGE_DIR } from './preparePage.mjs';
import { startStatsServer } from './statsServer.mjs';
import { embedPage, restorePage, standaloneBuild, startStandalone } from './standaloneView.mjs';

const args = process.argv.slice(2);
const engineAt = args.indexOf('--engine');
const engines = engineAt >= 0 ? [args[engineAt + 1]] : ['chromium', 'webkit'];
const [outArg, buildArg] = args.filter((a, i) => !a.startsWith('--') && (engineAt < 0 || i !== engineAt + 1));
if (!outArg) {
  console.error('usage: node bench/page/shots.mjs <outDir> [buildDir] [--engine chromium|webkit]');
  process.exit(2);
}
const out = resolve(outArg);
mkdirSync(out, { recursive: true });
const within = (promise, seconds) =>
  Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(`no result within ${seconds} s`)), seconds * 1000))]);

async function chromiumShots() {
  const { chromium } = createRequire(join(PAGE_DIR, 'package.json'))('playwright-core');
  const dir = mkdtempSync(join(tmpdir(), 'quillmere-page-shots-'));
  let page = null;
  const server = await startStatsServer({
    dir,
    async onMessage(message) {
      if (message.event === 'resize') await page.setViewportSize({ width: message.width, height: message.height });
      if (message.event === 'shot') await page.screenshot({ path: join(out, `chromium-${message.name}.png`) });
    },
  });
  preparePage(dir, '/report', 'shotDriver.js');
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
  try {
    page = await browser.newPage({ viewport: { width: 1200, height: 788 }, deviceScaleFactor: 1 });
    page.on('pageerror', (error) => console.error('page error:', String(error)));
    await page.goto(server.url);
    await within(server.result, 300);
  } finally {
    await browser.close();
    await server.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

async function webkitShots() {
  const target = standaloneBuild(buildArg);
  let display = null;
  const server = await startStatsServer({
    async onMessage(message) {
      if (message.event !== 'shot') return;
      execFileSync('import', ['-display', display, '-window', 'root', '-trim', '+repage', join(out, `webkit-${message.name}.png`)]);
    },
  });
  try {
    embedPage(target, (pageDir) => preparePage(pageDir, server.url + 'report', 'shotDriver.js'), 'shotDriver.js');
    const view = await startStandalone(target, { screen: '2600x1800x24' });
    display = view.display;
    try {
      await within(server.result, 300);
    } finally {
      await view.stop();
    }
  } finally {
    await server.close();
    restorePage(target);
  }
}

for (const engine of engines) {
  if (engine === 'chromium') await chromiumShots();
  else if (engine === 'webkit') await webkitShots();
}
