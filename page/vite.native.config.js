import { defineConfig } from 'vite';

// The script the web view helper runs outside any web view: the scene that
// draws the moving pictures natively (src/native/entry.js), one classic
// script with nothing to fetch. QUILLMERE_NATIVE_ENTRY builds another entry
// the same way (the look test's).
const entry = process.env.QUILLMERE_NATIVE_ENTRY ?? 'src/native/entry.js';

export default defineConfig({
  logLevel: 'warn',
  build: {
    outDir: 'dist-native',
    emptyOutDir: true,
    target: 'es2022',
    minify: false,
    lib: {
      entry,
      formats: ['iife'],
      name: 'QuillmereNativeBundle',
      fileName: () => 'native-scene.js',
    },
  },
});
