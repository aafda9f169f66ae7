// An editable text in the code editor. The text belongs to the caller: typing reports each new
// text, and a text set from outside (a button that rewrites part of it) replaces the editor's
// as one edit, so it can be undone like typing.
import { useEffect, useRef } from 'react';
import { monaco } from './setup';
import { languageFor } from './languages';
import { commonOptions } from './options';
import type { CodeViewProps } from './CodeView';

export default function CodeEditor({ value, onChange, path, label, highlights, reveal, gutter }: CodeViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneCodeEditor | null>(null);
  const decorations = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const report = useRef(onChange);
  report.current = onChange;
  const marks = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const gutterRef = useRef(gutter);
  gutterRef.current = gutter;

  useEffect(() => {
    if (!host.current) return;
    const model = monaco.editor.createModel(value, languageFor(path, monaco.languages.getLanguages()));
    const ed = monaco.editor.create(host.current, {
      ...commonOptions(),
      model,
      ariaLabel: label,
    });
    editor.current = ed;
    decorations.current = ed.createDecorationsCollection();
    marks.current = ed.createDecorationsCollection();
    const changed = ed.onDidChangeModelContent(() => report.current(model.getValue()));
    // The glyph margin's marks switch with a click beside their line, or F9 at the cursor's.
    const clicks = ed.onMouseDown((e) => {
      const g = gutterRef.current;
      if (!g || !e.event.leftButton || e.target.type !== monaco.editor.MouseTargetType.GUTTER_GLYPH_MARGIN) return;
      e.event.preventDefault();
      g.onToggle(e.target.position.lineNumber);
    });
    ed.addCommand(monaco.KeyCode.F9, () => {
      const line = ed.getPosition()?.lineNumber;
      if (gutterRef.current && line) gutterRef.current.onToggle(line);
    });
    return () => {
      clicks.dispose();
      changed.dispose();
      ed.dispose();
      model.dispose();
      editor.current = null;
    };
  }, []);

  useEffect(() => {
    const ed = editor.current;
    const model = ed?.getModel();
    if (!ed || !model || model.getValue() === value) return;
    ed.pushUndoStop();
    ed.executeEdits('quillmoor', [{ range: model.getFullModelRange(), text: value }]);
    ed.pushUndoStop();
  }, [value]);

  useEffect(() => {
    editor.current?.updateOptions({ ariaLabel: label });
  }, [label]);

  useEffect(() => {
    decorations.current?.set(
      (highlights ?? []).map((h) => ({
        range: new monaco.Range(h.startLine, 1, h.endLine, 1),
        options: { isWholeLine: true, className: h.className, linesDecorationsClassName: h.gutterClassName },
      })),
    );
  }, [highlights]);

  useEffect(() => {
    editor.current?.updateOptions({ glyphMargin: !!gutter });
    marks.current?.set(
      (gutter?.marks ?? []).map((m) => ({
        range: new monaco.Range(m.line, 1, m.line, 1),
        options: { glyphMarginClassName: m.className, glyphMarginHoverMessage: { value: m.title } },
      })),
    );
  }, [gutter]);

  useEffect(() => {
    if (reveal) {
      editor.current?.revealLineInCenter(reveal.line);
      editor.current?.setPosition({ lineNumber: reveal.line, column: 1 });
    }
  }, [reveal?.key]);

  return <div ref={host} className="qm-code-editor" />;
}
