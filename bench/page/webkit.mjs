// The page's cost in the real WebKitGTK view of the standalone program under
// Xvfb, beside an anchor page (one 560 x 420 canvas redrawn 30 times a
// second) measured the same way in the same run. The page reports to this
// script over HTTP on 127.0.0.1, which samples the CPU time of the
// standalone's processes at the start and end of each measured phase. The
// view's own cost is the helper and WebKit's processes together (viewPercent).
// Usage: node bench/page/webkit.mjs [buildDir] [--only page|anchor]
// (buildDir defaults to build). GDK_SCALE=2 in the environment gives the
// view a device pixel ratio of 2.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { preparePage } from './preparePage.mjs';
import { startStatsServer } from './statsServer.mjs';
import { descendants } from './processCpu.mjs';
import { embedPage, restorePage, standaloneBuild, startStandalone } from './standaloneView.mjs';

const args = process.argv.slice(2);
const only = args.includes('--only') ? args[args.indexOf('--only') + 1] : null;
const target = standaloneBuild(args.find((a, i) => !a.startsWith('--') && args[i - 1] !== '--only'));

function prepareAnchor(dir, reportUrl) {
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const html = readFileSync(join(import.meta.dirname, 'anchor.html'), 'utf8').replace('__REPORT_URL__', reportUrl);
  writeFileSync(join(dir, 'plugin.html'), html);
}

async function measure(kind) {
  let appPid = 0;
  const kinds = new Map();
  const watch = () => {
    const list = [{ pid: appPid, comm: 'standalone' }, ...descendants(appPid)];
    for (const p of list) kinds.set(p.pid, p.comm + ' ' + p.pid);
    return list.map((p) => p.pid);
  };
  const server = await startStatsServer({ watch });
  const reportUrl = server.url + 'report';
  if (kind === 'anchor') embedPage(target, (dir) => prepareAnchor(dir, reportUrl), 'anchor');
  else embedPage(target, (dir) => preparePage(dir, reportUrl), 'frameDriver.js');
  const view = await startStandalone(target);
  appPid = view.pid;
  try {
    const result = await Promise.race([
      server.result,
      new Promise((_, fail) => setTimeout(() => fail(new Error('no result within 240 s')), 240000)),
    ]);
    const label = (pid) => kinds.get(pid) ?? String(pid);
    const cpu = {};
    for (const phase of Object.keys(result).filter((k) => result[k] && typeof result[k] === 'object')) {
      const share = server.share(phase, label);
      if (!share) continue;
      const view = Object.entries(share.percent)
        .filter(([name]) => !name.startsWith('standalone'))
        .reduce((sum, [, v]) => sum + v, 0);
      cpu[phase] = { ...share, viewPercent: Math.round(view * 10) / 10 };
    }
    return { ...result, cpu };
  } finally {
    await view.stop();
    await server.close();
  }
}

const report = { engine: 'webkitgtk', gdkScale: process.env.GDK_SCALE ?? '1' };
try {
  if (only !== 'page') report.anchor = await measure('anchor');
  if (only !== 'anchor') report.page = await measure('page');
  const anchor = report.anchor?.cpu.anchor?.viewPercent;
  if (anchor && report.page) {
    report.againstAnchor = Object.fromEntries(
      Object.entries(report.page.cpu).map(([phase, share]) => [phase, Math.round((100 * share.viewPercent) / anchor) / 100]),
    );
  }
  console.log(JSON.stringify(report, null, 2));
} finally {
  restorePage(target);
}
