// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { builtPage, PAGE_BUILD_TIMEOUT_MS } from './helpers/pageBuild.js';

let page;
let outDir;
beforeAll(async () => {
  page = await builtPage();
  outDir = page.dir;
}, PAGE_BUILD_TIMEOUT_MS);
afterAll(() => page?.remove());

test('the build writes plugin.html and hashed assets with relative links', () => {
  expect(readdirSync(outDir).sort()).toEqual(['assets', 'plugin.html']);

  const assets = readdirSync(join(outDir, 'assets'));
  const hashed = /^[A-Za-z0-9-]+-[A-Za-z0-9_-]{8}\.(js|css|woff2|svg)$/;
  expect(assets.filter((f) => !hashed.test(f))).toEqual([]);
  const scripts = assets.filter((f) => f.endsWith('.js'));
  const styles = assets.filter((f) => f.endsWith('.css'));
  expect(scripts).toHaveLength(1);
  expect(styles).toHaveLength(1);
  expect(assets.filter((f) => f.endsWith('.woff2'))).toHaveLength(9);
  expect(assets.filter((f) => f.startsWith('logo-'))).toHaveLength(1);

  const html = readFileSync(join(outDir, 'plugin.html'), 'utf8');
  expect(html).toContain(`<script type="module" crossorigin src="./assets/${scripts[0]}"></script>`);
  expect(html).toContain(`<link rel="stylesheet" crossorigin href="./assets/${styles[0]}">`);
  expect(html).toContain('<div id="root"></div>');

  // Fonts are referenced relative to the stylesheet, never inlined.
  const css = readFileSync(join(outDir, 'assets', styles[0]), 'utf8');
  expect(css).not.toContain('data:');
  expect(css.match(/url\([^)]*\.woff2\)/g)).toHaveLength(9);
});
