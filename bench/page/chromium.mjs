// The page's work per frame in headless Chromium at device pixel ratio 2,
// on the Console page and on the Circuit page, with the CPU share of each
// Chromium process while it plays. Run from anywhere: node bench/page/chromium.mjs
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { preparePage, PAGE_DIR } from './preparePage.mjs';
import { startStatsServer } from './statsServer.mjs';
import { descendants } from './processCpu.mjs';

const { chromium } = createRequire(join(PAGE_DIR, 'package.json'))('playwright-core');
const ratio = Number(process.env.BENCH_DPR ?? 2);

const dir = mkdtempSync(join(tmpdir(), 'quillmere-page-bench-'));
preparePage(dir, '/report');

// Chromium's processes are this script's descendants.
const kinds = new Map();
const watch = () => {
  const list = descendants(process.pid).filter((p) => p.comm.startsWith('chrom'));
  for (const p of list) kinds.set(p.pid, (/--type=([\w-]+)/.exec(p.cmd)?.[1] ?? 'browser') + ' ' + p.pid);
  return list.map((p) => p.pid);
};
const server = await startStatsServer({ dir, watch });
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 788 }, deviceScaleFactor: ratio });
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.goto(server.url);
  const result = await Promise.race([
    server.result,
    new Promise((_, fail) => setTimeout(() => fail(new Error('no result within 120 s')), 120000)),
  ]);
  const label = (pid) => kinds.get(pid) ?? String(pid);
  console.log(JSON.stringify({
    engine: 'chromium', ...result, cpu: { console: server.share('console', label), circuit: server.share('circuit', label) },
  }, null, 2));
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
