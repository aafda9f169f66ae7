// An editable text in the code editor, for any view. The editor itself loads on first use;
// until then a spinner stands in.
import { lazy, Suspense } from 'react';
import { Spinner } from '../components/ui';
import './monaco.css';

/** Lines to tint, counted from 1, both ends included, with the class that tints them. */
export interface LineHighlight {
  startLine: number;
  endLine: number;
  className: string;
  /** A class for the gutter beside the lines, if any. */
  gutterClassName?: string;
}

/** A mark in the glyph margin beside one line. */
export interface GutterMark {
  line: number;
  className: string;
  /** Shown when the pointer rests on the mark. */
  title: string;
}

/** Marks in the glyph margin that a click there (or F9 at the cursor's line) switches. */
export interface EditorGutter {
  marks: GutterMark[];
  onToggle: (line: number) => void;
  /** What switching does, as a person would say it ("Toggle breakpoint"). */
  label: string;
}

/**
 * Code intelligence for the text (hover, completion, definitions, markers), wired in by the view
 * that knows where the text comes from. The editor names its model by `path`, so that other
 * files can point into it, and hands itself to `attach` once it stands; what `attach` returns is
 * called when the editor goes.
 */
export interface EditorIntel {
  path: string;
  attach: (monaco: typeof import('monaco-editor'), editor: import('monaco-editor').editor.IStandaloneCodeEditor) => () => void;
}

export interface CodeViewProps {
  value: string;
  onChange: (value: string) => void;
  /** The file's path, which picks the colouring. */
  path: string;
  /** What assistive technology announces for the editor. */
  label: string;
  highlights?: LineHighlight[];
  /** A line to scroll to; a new `key` scrolls there again. */
  reveal?: { line: number; key: number } | null;
  gutter?: EditorGutter;
  intel?: EditorIntel;
  /** The selection as it changes: 1-based lines and columns, the end column exclusive. */
  onSelection?: (selection: EditorSelection) => void;
  /** The text can be read and selected, not changed. */
  readOnly?: boolean;
  /**
   * The text's model (with its undo history) and where the view stood outlive the editor, named
   * by `intel.path`: an editor opened again on that path takes them up, until the owner lets
   * them go with releaseKeptModel.
   */
  keepModel?: boolean;
}

interface KeptModel {
  model: import('monaco-editor').editor.ITextModel;
  viewState: import('monaco-editor').editor.ICodeEditorViewState | null;
  /** An editor shows it now (and lets it go when it closes, once released). */
  shown: boolean;
}

/** The models editors keep with `keepModel`, by path, with where their view stood. */
export const keptModels = new Map<string, KeptModel>();

/** Lets a kept model go: its text and undo history are dropped (when its editor closes, if one shows it). */
export function releaseKeptModel(path: string): void {
  const kept = keptModels.get(path);
  keptModels.delete(path);
  if (kept && !kept.shown && !kept.model.isDisposed()) kept.model.dispose();
}

export interface EditorSelection {
  startLine: number;
  startColumn: number;
  endLine: number;
  endColumn: number;
  text: string;
}

const CodeEditor = lazy(() => import('./CodeEditor'));

export function CodeView(props: CodeViewProps) {
  return (
    <div className="qm-code">
      <Suspense fallback={<Spinner label="Loading the editor" />}>
        <CodeEditor {...props} />
      </Suspense>
    </div>
  );
}
