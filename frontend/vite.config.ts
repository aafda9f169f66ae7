import { defineConfig } from 'vitest/config';
import { createLogger, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The CSS minifier reports a broken rule only as a warning and drops what follows it, which once
// swallowed every style sheet after one missing brace. Such a warning fails the build instead.
const cssErrors: string[] = [];
const logger = createLogger();
const warn = logger.warn.bind(logger);
logger.warn = (msg, options) => {
  if (msg.includes('css-syntax-error')) cssErrors.push(msg);
  warn(msg, options);
};
const failOnCssErrors: Plugin = {
  name: 'fail-on-css-syntax-errors',
  apply: 'build',
  closeBundle() {
    if (cssErrors.length) throw new Error(`the style sheets do not parse:\n${cssErrors.join('\n')}`);
  },
};

// The build output is compiled into the program and served from its own scheme at "/",
// so every file is named by an absolute path under /assets/ with a content tag.
export default defineConfig({
  base: '/',
  customLogger: logger,
  plugins: [react(), failOnCssErrors],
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
