// The page's work per frame in headless Chromium at device pixel ratio 2,
// on the Console page idle and playing and on the Circuit page playing, with
// the CPU share of each Chromium process in each phase. A second run records a performance trace
// and reports the renderer's main-thread time per frame (script, style,
// layout, paint and the commit that rasters the canvases), which script
// timing alone cannot see. Run from anywhere: node bench/page/chromium.mjs
import { createRequire } from 'node:module';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CHROMIUM, CHROMIUM_ARGS } from '../../page/test/browser/chromium.js';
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
const launch = () => chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS });
const within = (promise, seconds) =>
  Promise.race([promise, new Promise((_, fail) => setTimeout(() => fail(new Error(`no result within ${seconds} s`)), seconds * 1000))]);
const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];

// BeginMainFrame durations between the driver's phase stamps, in ms.
function mainThreadFrames(trace) {
  const events = JSON.parse(trace.toString()).traceEvents;
  const edges = {};
  for (const e of events) {
    const message = e.name === 'TimeStamp' ? e.args?.data?.message : null;
    if (message?.startsWith('bench:')) {
      const [, phase, edge] = message.split(':');
      edges[phase] = { ...edges[phase], [edge]: e.ts };
    }
  }
  const out = {};
  for (const [phase, { start, end }] of Object.entries(edges)) {
    const frames = events
      .filter((e) => e.name === 'ProxyMain::BeginMainFrame' && e.ph === 'X' && e.ts >= start && e.ts <= end)
      .map((e) => e.dur / 1000)
      .sort((a, b) => a - b);
    if (!frames.length) continue;
    const round = (x) => Math.round(x * 100) / 100;
    out[phase] = {
      frames: frames.length,
      median: round(quantile(frames, 0.5)),
      p99: round(quantile(frames, 0.99)),
      perSecond: round(frames.length / ((end - start) / 1e6)),
    };
  }
  return out;
}

const label = (pid) => kinds.get(pid) ?? String(pid);
const report = { engine: 'chromium' };
let browser = await launch();
try {
  const page = await browser.newPage({ viewport: { width: 1200, height: 788 }, deviceScaleFactor: ratio });
  page.on('pageerror', (error) => console.error('page error:', String(error)));
  await page.goto(server.url);
  Object.assign(report, await within(server.result, 180));
  report.cpu = Object.fromEntries(['idle', 'console', 'circuit'].map((phase) => [phase, server.share(phase, label)]));
  await browser.close();

  browser = await launch();
  const traced = await browser.newPage({ viewport: { width: 1200, height: 788 }, deviceScaleFactor: ratio });
  await browser.startTracing(traced, { categories: ['devtools.timeline', 'cc'] });
  await traced.goto(server.url);
  await traced.waitForFunction(() => window.__quillmereBench?.done === true, null, { timeout: 180000, polling: 1000 });
  report.mainThread = mainThreadFrames(await browser.stopTracing());
  console.log(JSON.stringify(report, null, 2));
} finally {
  await browser.close();
  await server.close();
  rmSync(dir, { recursive: true, force: true });
}
