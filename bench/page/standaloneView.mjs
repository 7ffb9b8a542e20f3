// The standalone program's real WebKitGTK view under Xvfb, with a page of the
// bench's choosing embedded: the page is put into the build folder's page
// folder, the standalone is rebuilt with it and started on a private X server
// with a small window manager. The build folder's page is marked stale
// afterwards (restorePage), so the next build embeds the normal page again.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export function standaloneBuild(buildArg) {
  const build = resolve(buildArg ?? join(import.meta.dirname, '../../build'));
  const artefacts = join(build, 'processor/Quillmere_artefacts');
  const config = readdirSync(artefacts).find((d) => existsSync(join(artefacts, d, 'Standalone/QUILLMERE')));
  if (!config) throw new Error('no standalone built in ' + artefacts);
  const resources = join(build, 'page/resources');
  process.env.QUILLMERE_STARTER_LOOPS = join(resources, 'loops/starter-loops.json');
  return {
    build,
    program: join(artefacts, config, 'Standalone/QUILLMERE'),
    pageDir: join(resources, 'page'),
    stamp: join(resources, 'page.stamp'),
  };
}

export function buildStandalone({ build }) {
  execFileSync('cmake', ['--build', build, '--target', 'Quillmere_Standalone', '-j4'], { stdio: ['ignore', 'ignore', 'inherit'] });
}

// The build embeds whatever its page folder holds. It is brought up to date
// first; then prepare(pageDir) replaces the folder, and the stamp is dated an
// hour ahead so edits to the page sources meanwhile do not rebuild over it.
// If a rebuild slipped in anyway, the embedded page is checked and made again.
export function embedPage(target, prepare, marker) {
  const embedded = () => {
    const html = join(target.pageDir, 'plugin.html');
    return existsSync(html) && readFileSync(html, 'utf8').includes(marker);
  };
  buildStandalone(target);
  for (let attempt = 0; ; attempt++) {
    prepare(target.pageDir);
    const ahead = new Date(Date.now() + 3600 * 1000);
    writeFileSync(target.stamp, '');
    utimesSync(target.stamp, ahead, ahead);
    buildStandalone(target);
    if (embedded()) return;
    if (attempt === 2) throw new Error('the build kept replacing the bench page');
  }
}

export function restorePage(target) {
  if (existsSync(target.stamp)) rmSync(target.stamp);
}

// JUCE looks these atoms up without creating them; twm does not make them.
const ATOMS = [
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
];

// Starts Xvfb, twm and the standalone in a private home; stop() ends them in
// reverse order and removes the home.
export async function startStandalone(target, { screen = '1600x1200x24' } = {}) {
  const started = [];
  const home = mkdtempSync(join(tmpdir(), 'quillmere-webkit-view-'));
  const stop = async () => {
    for (const child of started.reverse()) {
      child.kill('SIGTERM');
      await sleep(300);
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    }
    rmSync(home, { recursive: true, force: true });
  };
  try {
    // A private X server that never resets, so atoms interned here stay.
    const display = ':' + (90 + Math.floor(Math.random() * 400));
    started.push(spawn('Xvfb', [display, '-screen', '0', screen, '-nolisten', 'tcp', '-noreset'], { stdio: 'ignore' }));
    await sleep(800);
    const twmrc = join(home, 'twmrc');
    writeFileSync(twmrc, 'RandomPlacement\nUsePPosition "on"\nNoGrabServer\nDontMoveOff\n');
    started.push(spawn('twm', ['-display', display, '-f', twmrc], { stdio: 'ignore' }));
    await sleep(300);
    for (const atom of ATOMS) execFileSync('xprop', ['-display', display, '-root', '-f', atom, '32c', '-set', atom, '0']);
    const env = {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CACHE_HOME: join(home, 'cache'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_DATA_HOME: join(home, 'data'),
    };
    const app = spawn(target.program, [], { env, stdio: ['ignore', 'ignore', 'inherit'] });
    started.push(app);
    return { display, pid: app.pid, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
