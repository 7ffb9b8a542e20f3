// Builds the page once for every browser test file and serves the output on
// 127.0.0.1; the files learn the address through inject('pageUrl').
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';
import { serveDirectory } from './staticServer.js';

export default async function setup({ provide }) {
  const outDir = mkdtempSync(join(tmpdir(), 'quillmere-browser-'));
  const root = resolve(import.meta.dirname, '../..');
  await build({ root, logLevel: 'silent', build: { outDir, emptyOutDir: true } });
  const server = await serveDirectory(outDir);
  provide('pageUrl', server.url);
  return async () => {
    await server.close();
    rmSync(outDir, { recursive: true, force: true });
  };
}
