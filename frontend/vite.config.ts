import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The build output is compiled into the program and served from its own scheme at "/",
// so every file is named by an absolute path under /assets/ with a content tag.
export default defineConfig({
  base: '/',
  plugins: [react()],
  server: {
    host: '127.0.0.1',
    port: 5174,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // The entry page names one stylesheet; styles of lazily loaded views go into it too.
    cssCodeSplit: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        // The one stylesheet is named after the entry it belongs to.
        assetFileNames: (info) =>
          info.name?.endsWith('.css') ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    css: false,
    // A machine busy with other builds slows every test alike; a slow test is not a failed one.
    testTimeout: 20000,
  },
  worker: {
    // Module workers, so that a worker can import chunks like the page does.
    format: 'es',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
});
