import { defineConfig } from 'vitest/config';

// The shell serves every file of the build from its asset table: one page,
// one entry module and one stylesheet at fixed names, and the chunks that
// the page imports later by name.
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
        entryFileNames: 'assets/index.js',
        chunkFileNames: 'assets/[name].js',
        assetFileNames: 'assets/index[extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // Component tests render the whole page; on a machine busy with the
    // C++ tests beside them a test can take several seconds.
    testTimeout: 30000,
  },
});
