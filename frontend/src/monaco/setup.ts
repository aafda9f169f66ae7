// The code editor, wired to run from the program's own files only: each worker is bundled by
// the build and started as a module worker from its own asset, so nothing is fetched from a
// network and no text is ever evaluated as code. The editor's icon font comes with its
// stylesheet and is embedded like every other asset.
import * as monaco from 'monaco-editor';
import EditorWorker from 'monaco-editor/esm/vs/editor/editor.worker?worker';
import CssWorker from 'monaco-editor/esm/vs/language/css/css.worker?worker';
import HtmlWorker from 'monaco-editor/esm/vs/language/html/html.worker?worker';
import JsonWorker from 'monaco-editor/esm/vs/language/json/json.worker?worker';
import TsWorker from 'monaco-editor/esm/vs/language/typescript/ts.worker?worker';
import { workerKindFor } from './languages';
import { darkThemeName, followPageTheme, lightThemeName } from './theme';

const workers = {
  editor: EditorWorker,
  css: CssWorker,
  html: HtmlWorker,
  json: JsonWorker,
  typescript: TsWorker,
};

self.MonacoEnvironment = {
  getWorker(_moduleId: string, label: string) {
    return new workers[workerKindFor(label)]();
  },
};

// Diff colours that read on either background: the same hues as the page's added and removed
// marks, faint enough that the text stays legible.
const diffColours = (added: string, removed: string) => ({
  'diffEditor.insertedTextBackground': `${added}26`,
  'diffEditor.removedTextBackground': `${removed}26`,
  'diffEditor.insertedLineBackground': `${added}14`,
  'diffEditor.removedLineBackground': `${removed}14`,
});

monaco.editor.defineTheme(darkThemeName, {
  base: 'vs-dark',
  inherit: true,
  rules: [],
  colors: {
    'editor.background': '#0a0e19',
    'editorGutter.background': '#0a0e19',
    ...diffColours('#5fd38d', '#ff6b78'),
  },
});

monaco.editor.defineTheme(lightThemeName, {
  base: 'vs',
  inherit: true,
  // The base theme's green numbers and comments fall below 4.5:1 on a diff's added lines.
  rules: [
    { token: 'number', foreground: '07603f' },
    { token: 'comment', foreground: '006400' },
  ],
  colors: {
    'editor.background': '#fbfcfe',
    'editorGutter.background': '#fbfcfe',
    ...diffColours('#1c8a4c', '#c9283a'),
  },
});

/** The dark theme's name, for callers that start an editor in it. */
export const themeName = darkThemeName;

// The theme is one setting for every editor on the page, so it is followed once, here.
followPageTheme((theme) => monaco.editor.setTheme(theme));

export { monaco };
