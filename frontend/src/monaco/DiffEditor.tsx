// The side-by-side (or inline) diff of two texts in the code editor, read-only. Loaded on
// demand so the editor's weight is paid only when a diff is first opened.
import { useEffect, useRef } from 'react';
import { monaco, themeName } from './setup';
import { languageFor } from './languages';
import type { DiffViewProps } from './DiffView';

export default function DiffEditor({ original, modified, path, inline, label }: DiffViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneDiffEditor | null>(null);

  useEffect(() => {
    if (!host.current) return;
    const ed = monaco.editor.createDiffEditor(host.current, {
      readOnly: true,
      originalEditable: false,
      automaticLayout: true,
      theme: themeName,
      fontFamily: "'JetBrains Mono Variable', ui-monospace, monospace",
      fontSize: 13,
      minimap: { enabled: false },
      scrollBeyondLastLine: false,
      renderSideBySide: !inline,
      ariaLabel: label,
    });
    editor.current = ed;
    return () => {
      const model = ed.getModel();
      ed.dispose();
      model?.original.dispose();
      model?.modified.dispose();
      editor.current = null;
    };
  }, []);

  useEffect(() => {
    editor.current?.updateOptions({ renderSideBySide: !inline, ariaLabel: label });
  }, [inline, label]);

  useEffect(() => {
    const ed = editor.current;
    if (!ed) return;
    const language = languageFor(path, monaco.languages.getLanguages());
    const before = ed.getModel();
    ed.setModel({
      original: monaco.editor.createModel(original, language),
      modified: monaco.editor.createModel(modified, language),
    });
    before?.original.dispose();
    before?.modified.dispose();
  }, [original, modified, path]);

  return <div ref={host} className="qm-diff-editor" />;
}
