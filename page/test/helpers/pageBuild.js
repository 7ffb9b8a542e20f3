// The built page for the tests that need it: the folder named in
// QUILLMERE_PAGE_DIST when the test script has built the page already (a plain
// `npm run build -- --outDir <folder>`, without the starter-loop manifest), else
// a build of its own in a temporary folder.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

// A guard against a hung build, far above the half minute a build takes.
export const PAGE_BUILD_TIMEOUT_MS = 10 * 60 * 1000;

export async function builtPage() {
  const given = process.env.QUILLMERE_PAGE_DIST;
  if (given) return { dir: given, remove() {} };
  const dir = mkdtempSync(join(tmpdir(), 'quillmere-page-'));
  const root = resolve(import.meta.dirname, '../..');
  await build({ root, logLevel: 'silent', build: { outDir: dir, emptyOutDir: true } });
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}
