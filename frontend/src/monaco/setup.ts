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

export const themeName = 'quillmoor-dark';

monaco.editor.defineTheme(themeName, {
  base: 'vs-dark',
  inherit: true,
  rules: [],
  colors: {
    'editor.background': '#0a0e19',
    'editorGutter.background': '#0a0e19',
    'diffEditor.insertedTextBackground': '#5fd38d26',
    'diffEditor.removedTextBackground': '#ff6b7826',
    'diffEditor.insertedLineBackground': '#5fd38d14',
    'diffEditor.removedLineBackground': '#ff6b7814',
  },
});

export { monaco };
