import { defineConfig } from 'vitest/config';

// The shell serves exactly three files from its asset table, so the build
// must give one page, one module and one stylesheet at fixed names.
export default defineConfig({
  base: '/',
  oxc: { jsx: { runtime: 'automatic' } },
  build: {
    outDir: process.env.TV_UI_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index.js',
        assetFileNames: 'assets/index[extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // No test is about speed: on a busy machine a page test may take long.
    testTimeout: 60000,
  },
});
