// Builds the page into a folder and injects a driver (the frame driver by
// default) before the page's own script.
// Usage: node preparePage.mjs <outDir> <reportUrl>
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
export const PAGE_DIR = resolve(here, '../../page');

export function preparePage(outDir, reportUrl, driverFile = 'frameDriver.js') {
  execFileSync('npx', ['vite', 'build', '--logLevel', 'warn', '--outDir', outDir, '--emptyOutDir'], {
    cwd: PAGE_DIR,
    stdio: ['ignore', 'inherit', 'inherit'],
  });
  const driver = readFileSync(join(here, driverFile), 'utf8').replace('__REPORT_URL__', reportUrl);
  writeFileSync(join(outDir, driverFile), driver);
  const htmlPath = join(outDir, 'plugin.html');
  const html = readFileSync(htmlPath, 'utf8');
  // A classic script runs while the document is parsed, before any module.
  const injected = html.replace(/<head>/i, `<head><script src="./${driverFile}"></script>`);
  if (injected === html) throw new Error('plugin.html has no <head>');
  writeFileSync(htmlPath, injected);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [outDir, reportUrl] = process.argv.slice(2);
  if (!outDir || !reportUrl) {
    console.error('usage: node preparePage.mjs <outDir> <reportUrl>');
    process.exit(2);
  }
  preparePage(resolve(outDir), reportUrl);
}
