// The code editor's side of the IDE's code intelligence: hover, completion (resolved when chosen),
// go to definition (another file opens in its tab) and the server's diagnostics as markers, for
// every editor the IDE opens. The providers are registered once for the editor's languages and
// find the file behind each editor by its model's name. Only types come from the editor's
// package here: the running editor hands itself in, so this module loads nothing heavy.
import type * as Monaco from 'monaco-editor';
import type { EditorIntel } from '../../monaco/CodeView';
import { noDefinitionReason } from './languageCoverage';
import type { CompletionEntry, Marker, RepoIntel } from './languageClient';

type MonacoApi = typeof Monaco;

interface OpenDocument {
  repo: RepoIntel;
  rel: string;
  onOpen: (rel: string, line: number, column: number) => void;
}

// The file behind each open editor, by the path its model is named by.
const documents = new Map<string, OpenDocument>();
let registered = false;

// The editor's languages the providers serve: the servers' and the built-in index's.
const LANGUAGES = ['typescript', 'javascript', 'php', 'css', 'scss', 'less', 'json', 'html', 'python', 'rust', 'markdown'];
const MARKER_OWNER = 'quillmoor-language-server';
const MARKER_POLL_MS = 1500;

const documentOf = (model: Monaco.editor.ITextModel) => documents.get(model.uri.path);

function completionKind(monaco: MonacoApi, kind: number | null): Monaco.languages.CompletionItemKind {
  const k = monaco.languages.CompletionItemKind;
  const byProtocol: Monaco.languages.CompletionItemKind[] = [
    k.Text, k.Text, k.Method, k.Function, k.Constructor, k.Field, k.Variable, k.Class, k.Interface, k.Module, k.Property,
    k.Unit, k.Value, k.Enum, k.Keyword, k.Snippet, k.Color, k.File, k.Reference, k.Folder, k.EnumMember, k.Constant,
    k.Struct, k.Event, k.Operator, k.TypeParameter,
  ];
  return byProtocol[kind ?? 1] ?? k.Text;
}

function markerSeverity(monaco: MonacoApi, s: Marker['severity']): Monaco.MarkerSeverity {
  const m = monaco.MarkerSeverity;
  return s === 'error' ? m.Error : s === 'warning' ? m.Warning : s === 'info' ? m.Info : m.Hint;
}

// The entries of the last completion list, so that a chosen item is resolved from the server's own.
const entries = new WeakMap<Monaco.languages.CompletionItem, { doc: OpenDocument; entry: CompletionEntry }>();

// Turns off the editor's own language services where the IDE brings its servers' and index's,
// so that hovers, completions and markers come from one source.
function silenceBuiltInServices(monaco: MonacoApi) {
  const off = { completionItems: false, hovers: false, documentSymbols: false, definitions: false, references: false, diagnostics: false, rename: false };
  const ts = monaco.languages.typescript;
  for (const defaults of [ts.typescriptDefaults, ts.javascriptDefaults]) {
    defaults.setModeConfiguration({ ...off, signatureHelp: false, codeActions: false, inlayHints: false, documentHighlights: true, documentRangeFormattingEdits: true, onTypeFormattingEdits: true });
    defaults.setDiagnosticsOptions({ noSemanticValidation: true, noSyntaxValidation: true, noSuggestionDiagnostics: true });
  }
  for (const defaults of [monaco.languages.css.cssDefaults, monaco.languages.css.scssDefaults, monaco.languages.css.lessDefaults]) {
    defaults.setModeConfiguration({ completionItems: false, hovers: false, documentSymbols: false, definitions: false, references: false, diagnostics: false, rename: false, colors: true, foldingRanges: true, selectionRanges: true, documentHighlights: true, documentFormattingEdits: true, documentRangeFormattingEdits: true });
  }
  monaco.languages.json.jsonDefaults.setModeConfiguration({ completionItems: false, hovers: false, documentSymbols: false, diagnostics: false, tokens: true, colors: true, foldingRanges: true, selectionRanges: true, documentFormattingEdits: true, documentRangeFormattingEdits: true });
  monaco.languages.html.htmlDefaults.setModeConfiguration({ completionItems: false, hovers: false, documentSymbols: false, links: true, documentHighlights: true, rename: false, colors: true, foldingRanges: true, diagnostics: false, selectionRanges: true, documentFormattingEdits: true, documentRangeFormattingEdits: true });
}

function register(monaco: MonacoApi) {
  if (registered) return;
  registered = true;
  silenceBuiltInServices(monaco);
  for (const language of LANGUAGES) {
    monaco.languages.registerHoverProvider(language, {
      async provideHover(model, position) {
        const doc = documentOf(model);
        if (!doc) return null;
        const hover = await doc.repo.hover(doc.rel, position.lineNumber, position.column);
        if (!hover) return null;
        return { contents: hover.contents.map((value) => ({ value })) };
      },
    });
    monaco.languages.registerDefinitionProvider(language, {
      async provideDefinition(model, position) {
        const doc = documentOf(model);
        if (!doc) return null;
        const places = await doc.repo.definition(doc.rel, position.lineNumber, position.column);
        return places.map((p) => ({
          uri: monaco.Uri.file(`${doc.repo.repoPath}/${p.rel}`),
          range: new monaco.Range(p.line, p.column, p.line, p.column),
        }));
      },
    });
    monaco.languages.registerCompletionItemProvider(language, {
      triggerCharacters: ['.', '"', "'", '/', '@', '<', '$', ':', '>', '-'],
      async provideCompletionItems(model, position, context) {
        const doc = documentOf(model);
        if (!doc) return { suggestions: [] };
        const found = await doc.repo.completions(doc.rel, position.lineNumber, position.column, context.triggerCharacter);
        const word = model.getWordUntilPosition(position);
        const range = new monaco.Range(position.lineNumber, word.startColumn, position.lineNumber, word.endColumn);
        const suggestions = found.map((entry) => {
          const item: Monaco.languages.CompletionItem = {
            label: entry.label,
            kind: completionKind(monaco, entry.kind),
            insertText: entry.insertText,
            insertTextRules: entry.snippet ? monaco.languages.CompletionItemInsertTextRule.InsertAsSnippet : undefined,
            detail: entry.detail ?? undefined,
            documentation: entry.documentation ? { value: entry.documentation } : undefined,
            sortText: entry.sortText ?? undefined,
            filterText: entry.filterText ?? undefined,
            range,
          };
          entries.set(item, { doc, entry });
          return item;
        });
        return { suggestions };
      },
      async resolveCompletionItem(item) {
        const known = entries.get(item);
        if (!known) return item;
        const resolved = await known.doc.repo.resolve(known.doc.rel, known.entry);
        return {
          ...item,
          detail: resolved.detail ?? item.detail,
          documentation: resolved.documentation ? { value: resolved.documentation } : item.documentation,
        };
      },
    });
  }
  // A definition in another file opens that file's tab at its place.
  monaco.editor.registerEditorOpener({
    openCodeEditor(_source, resource, selectionOrPosition) {
      for (const doc of documents.values()) {
        const base = `${doc.repo.repoPath}/`;
        if (!resource.path.startsWith(base)) continue;
        const at = selectionOrPosition as { lineNumber?: number; column?: number; startLineNumber?: number; startColumn?: number } | undefined;
        doc.onOpen(resource.path.slice(base.length), at?.lineNumber ?? at?.startLineNumber ?? 1, at?.column ?? at?.startColumn ?? 1);
        return true;
      }
      return false;
    },
  });
}

type EditorWithMessages = Pick<Monaco.editor.IStandaloneCodeEditor, 'addAction' | 'getPosition' | 'getContribution'>;

/**
 * F12 in a file that nothing answers go to definition for (C and C++) says why at the cursor, in
 * the words F2 uses, rather than doing nothing. Null for a file something answers.
 */
export function whyNoDefinition(monaco: Pick<MonacoApi, 'KeyCode'>, editor: EditorWithMessages, rel: string): Monaco.IDisposable | null {
  const reason = noDefinitionReason(rel);
  if (!reason) return null;
  return editor.addAction({
    id: 'qm-no-definition',
    label: 'Go to definition',
    keybindings: [monaco.KeyCode.F12],
    run: () => {
      const at = editor.getPosition();
      const messages = editor.getContribution('editor.contrib.messageController') as { showMessage(text: string, at: Monaco.IPosition): void } | null;
      if (at) messages?.showMessage(reason, at);
    },
  });
}

/** The intelligence of one open file of a repository, for its editor. */
/** The editor asks for a project-wide edit at the cursor: F2 renames, Shift+F12 lists usages. */
export type RefactorAtCursor = (mode: 'rename' | 'usages', line: number, column: number, symbol: string) => void;

export function editorIntelFor(repo: RepoIntel, rel: string, onOpen: OpenDocument['onOpen'], onRefactor?: RefactorAtCursor): EditorIntel {
  const path = `${repo.repoPath}/${rel}`;
  return {
    path,
    attach(monaco, editor) {
      register(monaco);
      const model = editor.getModel();
      if (!model) return () => {};
      const doc: OpenDocument = { repo, rel, onOpen };
      documents.set(model.uri.path, doc);
      repo.open(rel, model.getValue());
      const changed = model.onDidChangeContent(() => repo.change(rel, model.getValue()));
      const atCursor = (mode: 'rename' | 'usages') => () => {
        const at = editor.getPosition();
        if (!at || !onRefactor) return;
        const word = model.getWordAtPosition(at);
        onRefactor(mode, at.lineNumber, at.column, word?.word ?? '');
      };
      const actions = onRefactor
        ? [
            editor.addAction({ id: 'qm-rename', label: 'Rename across the repository', keybindings: [monaco.KeyCode.F2], run: atCursor('rename') }),
            editor.addAction({ id: 'qm-usages', label: 'Find usages', keybindings: [monaco.KeyMod.Shift | monaco.KeyCode.F12], run: atCursor('usages') }),
          ]
        : [];
      const noDefinition = whyNoDefinition(monaco, editor, rel);
      if (noDefinition) actions.push(noDefinition);
      let live = true;
      const poll = async () => {
        try {
          const markers = await repo.markers(rel);
          if (!live || model.isDisposed()) return;
          monaco.editor.setModelMarkers(
            model,
            MARKER_OWNER,
            markers.map((m) => ({
              startLineNumber: m.line,
              startColumn: m.column,
              endLineNumber: m.endLine,
              endColumn: m.endColumn,
              message: m.message,
              severity: markerSeverity(monaco, m.severity),
              code: m.code ?? undefined,
              source: m.source ?? undefined,
            })),
          );
        } catch {
          // The next round asks again.
        }
      };
      void poll();
      const timer = setInterval(() => void poll(), MARKER_POLL_MS);
      return () => {
        live = false;
        clearInterval(timer);
        changed.dispose();
        for (const a of actions) a.dispose();
        if (documents.get(model.uri.path) === doc) documents.delete(model.uri.path);
        repo.close(rel);
      };
    },
  };
}
