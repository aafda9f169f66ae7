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
  intel?: EditorIntel;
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
