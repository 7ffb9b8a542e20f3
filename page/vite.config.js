import { defineConfig } from 'vite';
import { starterFileNames } from './src/views/audition/starterFiles.node.js';

// plugin.html at the root of the output, everything else in assets/ with an
// 8-character content hash; relative URLs, as the page is served from
// quillmere://app/.
export default defineConfig({
  base: './',
  // The starter loops are embedded beside the page; their hashed names come
  // from the loop generator's manifest.
  define: {
    __QUILLMERE_STARTER_FILES__: JSON.stringify(starterFileNames(process.env.QUILLMERE_STARTER_LOOPS)),
  },
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: 'plugin.html',
      output: {
        entryFileNames: 'assets/plugin-quillmere-[hash].js',
        assetFileNames: (asset) => {
          const name = asset.names?.[0] ?? '';
          return name.endsWith('.css') ? 'assets/plugin-quillmere-[hash][extname]' : 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  // Time limits in the tests are guards against a hang, far above what a case
  // takes on a quiet machine: the tests share slow machines with builds.
  test: {
    testTimeout: 60000,
    expect: { poll: { timeout: 30000 } },
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          environment: 'jsdom',
          include: ['test/**/*.test.{js,jsx}'],
          exclude: ['test/browser/**'],
          setupFiles: ['test/helpers/protocolCheck.js'],
        },
      },
      {
        // Headless Chromium against the built page (test/browser/harness.js).
        extends: true,
        test: {
          name: 'browser',
          environment: 'node',
          include: ['test/browser/**/*.browser.test.js'],
          globalSetup: ['test/browser/globalSetup.js'],
          testTimeout: 180000,
          hookTimeout: 180000,
        },
      },
    ],
  },
});
