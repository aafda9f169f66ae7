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

// A lazily loaded view's style sheets are applied before its script runs, so it never shows
// unstyled. Vite's loader notes each style sheet it has asked for and, asked for one again while
// it is still loading (two views that share it opened at once), lets the second view run without
// waiting; here the second waits for the same load.
const CSS_WAIT_FROM = 'if (dep in seen) return;';
const CSS_WAIT_TO = 'if (dep in seen) return seen[dep];';
const CSS_KEEP_FROM = 'if (isCss) {\n          return new Promise(';
const CSS_KEEP_TO = 'if (isCss) {\n          return seen[dep] = new Promise(';
const awaitSharedStyleSheets: Plugin = {
  name: 'await-shared-style-sheets',
  apply: 'build',
  transform(code, id) {
    if (!id.includes('vite/preload-helper')) return null;
    if (!code.includes(CSS_WAIT_FROM) || !code.includes(CSS_KEEP_FROM))
      throw new Error('the module loader of this Vite version is not the one the style sheet wait was written for');
    return code.replace(CSS_WAIT_FROM, CSS_WAIT_TO).replace(CSS_KEEP_FROM, CSS_KEEP_TO);
  },
};

// The page waits longest for its entry script: nothing of it runs before the whole file is
// compiled. The build puts the entry script and its style sheet at the end of the head, behind the
// font preloads; here they move to the front, so that they are asked for first.
const ENTRY_TAGS = /\s*<script type="module" crossorigin src="[^"]+"><\/script>(\s*<link rel="stylesheet" crossorigin href="[^"]+">)*/;
const FIRST_PRELOAD = /\n(\s*)<link rel="preload"/;
const entryFirst: Plugin = {
  name: 'entry-script-first',
  apply: 'build',
  transformIndexHtml: {
    order: 'post',
    handler(html) {
      const preload = html.match(FIRST_PRELOAD);
      if (!preload) return html;
      const tags = html.match(ENTRY_TAGS);
      if (!tags) throw new Error('the page preloads files, but its entry script is not written the way this step expects');
      if ((tags.index ?? 0) < (preload.index ?? 0)) return html;
      const rest = html.replace(tags[0], '');
      return rest.replace(FIRST_PRELOAD, `${tags[0]}\n$1<link rel="preload"`);
    },
  },
};

// The build output is compiled into the program and served from its own scheme at "/",
// so every file is named by an absolute path under /assets/ with a content tag.
export default defineConfig({
  base: '/',
  customLogger: logger,
  plugins: [react(), failOnCssErrors, awaitSharedStyleSheets, entryFirst],
  server: {
    host: '127.0.0.1',
    port: 5174,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // Each lazily loaded view brings its own style sheet, so the first screen's holds only what
    // it shows (the code editor's styles alone are several times the size of the rest). The
    // loader applies a view's style sheet before the view's script runs.
    cssCodeSplit: true,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    // Style sheets are not applied in tests; a test that reads one as text (?raw) gets its text.
    css: { include: [/\.css\?raw$/] },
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
