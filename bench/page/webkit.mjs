// The page's work per frame in the real WebKitGTK view of the standalone
// program under Xvfb. The bench page (the page plus the frame driver) is
// built into the build folder's embedded page, the standalone is rebuilt
// with it and started on a private X server; the driver reports to this
// script over HTTP on 127.0.0.1, which also samples the CPU time of the web
// process at the start and end of each measured phase.
// Usage: node bench/page/webkit.mjs [buildDir] (default: build-p2)
// GDK_SCALE=2 in the environment gives the view a device pixel ratio of 2.
// Afterwards the build folder's page is marked stale, so the next build
// embeds the normal page again.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { preparePage } from './preparePage.mjs';
import { startStatsServer } from './statsServer.mjs';
import { descendants } from './processCpu.mjs';

const build = resolve(process.argv[2] ?? join(import.meta.dirname, '../../build-p2'));
const resources = join(build, 'page/resources');
const standalone = join(build, 'processor/Quillmere_artefacts/Release/Standalone/QUILLMERE');
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

let appPid = 0;
const kinds = new Map();
const watch = () => {
  const list = [{ pid: appPid, comm: 'standalone' }, ...descendants(appPid)];
  for (const p of list) kinds.set(p.pid, p.comm + ' ' + p.pid);
  return list.map((p) => p.pid);
};
const server = await startStatsServer({ watch });

process.env.QUILLMERE_STARTER_LOOPS = join(resources, 'loops/starter-loops.json');
const pageDir = join(resources, 'page');
const stamp = join(resources, 'page.stamp');
const cmakeBuild = () =>
  execFileSync('cmake', ['--build', build, '--target', 'Quillmere_Standalone', '-j4'], {
    stdio: ['ignore', 'ignore', 'inherit'],
  });
// The build embeds whatever its page folder holds. It is brought up to date
// first; then the bench page replaces the folder, and its stamp is dated an
// hour ahead so edits to the page sources meanwhile do not rebuild over it.
// If a rebuild slipped in anyway, the embedded page is checked and made again.
const hasDriver = () =>
  existsSync(join(pageDir, 'bench-driver.js')) && readFileSync(join(pageDir, 'plugin.html'), 'utf8').includes('bench-driver.js');
cmakeBuild();
for (let attempt = 0; ; attempt++) {
  preparePage(pageDir, server.url + 'report');
  const ahead = new Date(Date.now() + 3600 * 1000);
  writeFileSync(stamp, '');
  utimesSync(stamp, ahead, ahead);
  cmakeBuild();
  if (hasDriver()) break;
  if (attempt === 2) throw new Error('the build kept replacing the bench page');
}

const started = [];
const home = mkdtempSync(join(tmpdir(), 'quillmere-webkit-bench-'));
try {
  // A private X server that never resets, so atoms interned here stay.
  const display = ':' + (90 + Math.floor(Math.random() * 400));
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1600x1200x24', '-nolisten', 'tcp', '-noreset'], { stdio: 'ignore' });
  started.push(xvfb);
  await sleep(800);
  const twmrc = join(home, 'twmrc');
  writeFileSync(twmrc, 'RandomPlacement\nUsePPosition "on"\nNoGrabServer\nDontMoveOff\n');
  started.push(spawn('twm', ['-display', display, '-f', twmrc], { stdio: 'ignore' }));
  await sleep(300);
  // JUCE looks these atoms up without creating them; twm does not make them.
  for (const atom of [
    'WM_PROTOCOLS',
    'WM_TAKE_FOCUS',
    'WM_DELETE_WINDOW',
    '_NET_WM_PING',
    'WM_CHANGE_STATE',
    'WM_STATE',
    '_NET_WM_WINDOW_TYPE',
    '_NET_WM_STATE',
    '_NET_WM_STATE_HIDDEN',
    '_NET_WM_WINDOW_TYPE_NORMAL',
    '_NET_WM_STATE_SKIP_TASKBAR',
    '_NET_WM_WINDOW_TYPE_COMBO',
    '_NET_WM_WINDOW_TYPE_DIALOG',
    '_NET_WM_STATE_ABOVE',
    '_NET_WM_STATE_MODAL',
    '_NET_FRAME_EXTENTS',
    '_MOTIF_WM_HINTS',
    '_NET_WM_NAME',
    '_NET_WM_ICON',
    '_NET_WM_WINDOW_TYPE_NOTIFICATION',
    '_NET_SUPPORTED',
  ]) {
    execFileSync('xprop', ['-display', display, '-root', '-f', atom, '32c', '-set', atom, '0']);
  }

  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_DATA_HOME: join(home, 'data'),
  };
  const app = spawn(standalone, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
  started.push(app);
  appPid = app.pid;

  const result = await Promise.race([
    server.result,
    new Promise((_, fail) => setTimeout(() => fail(new Error('no result within 240 s')), 240000)),
  ]);
  const label = (pid) => kinds.get(pid) ?? String(pid);
  console.log(
    JSON.stringify(
      {
        engine: 'webkitgtk',
        gdkScale: process.env.GDK_SCALE ?? '1',
        ...result,
        cpu: { console: server.share('console', label), circuit: server.share('circuit', label) },
      },
      null,
      2,
    ),
  );
} finally {
  for (const child of started.reverse()) {
    child.kill('SIGTERM');
    await sleep(300);
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  }
  await server.close();
  rmSync(home, { recursive: true, force: true });
  if (existsSync(stamp)) rmSync(stamp);
}
