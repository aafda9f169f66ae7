// An editable text in the code editor. The text belongs to the caller: typing reports each new
// text, and a text set from outside (a button that rewrites part of it) replaces the editor's
// as one edit, so it can be undone like typing. Tab indents inside it, so Escape is the way out
// from the keyboard: it moves the focus on to the next control after the editor.

/** What a keyboard user can focus, in page order. */
const focusable = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** Focuses the first control after `el` in page order (outside it); false when there is none. */
export function focusAfter(el: HTMLElement): boolean {
  const next = [...document.querySelectorAll<HTMLElement>(focusable)].find(
    (c) => !el.contains(c) && el.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING,
  );
  next?.focus();
  return !!next;
}
import { useEffect, useRef } from 'react';
import { monaco } from './setup';
import { languageFor } from './languages';
import { commonOptions } from './options';
import { keptModels, type CodeViewProps } from './CodeView';

export default function CodeEditor({ value, onChange, path, label, highlights, reveal, gutter, intel, onSelection, readOnly, keepModel }: CodeViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneCodeEditor | null>(null);
  const decorations = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const report = useRef(onChange);
  report.current = onChange;
  const reportSelection = useRef(onSelection);
  reportSelection.current = onSelection;
  const marks = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const gutterRef = useRef(gutter);
  gutterRef.current = gutter;

  useEffect(() => {
    if (!host.current) return;
    const uri = intel ? monaco.Uri.file(intel.path) : undefined;
    const keepAs = keepModel && intel ? intel.path : null;
    const kept = keepAs ? keptModels.get(keepAs) : undefined;
    let model: monaco.editor.ITextModel;
    if (kept && !kept.model.isDisposed()) {
      model = kept.model;
      kept.shown = true;
    } else {
      if (uri) monaco.editor.getModel(uri)?.dispose();
      model = monaco.editor.createModel(value, languageFor(path, monaco.languages.getLanguages()), uri);
      if (keepAs) keptModels.set(keepAs, { model, viewState: null, shown: true });
    }
    const ed = monaco.editor.create(host.current, {
      ...commonOptions(),
      model,
      ariaLabel: label,
      readOnly: !!readOnly,
      // A definition elsewhere opens its file rather than a peek of it. Hovers and messages may
      // stand outside the editor (above its first lines): they are drawn over the page, not cut
      // off by the panes around the editor.
      ...(intel ? { gotoLocation: { multiple: 'goto' as const, multipleDefinitions: 'goto' as const }, fixedOverflowWidgets: true } : {}),
    });
    editor.current = ed;
    if (kept?.viewState) ed.restoreViewState(kept.viewState);
    // Escape closes the editor's own widgets first (suggestions, find); otherwise it leaves.
    const hostEl = host.current;
    ed.addCommand(monaco.KeyCode.Escape, () => focusAfter(hostEl), '!suggestWidgetVisible && !findWidgetVisible && !parameterHintsVisible');
    decorations.current = ed.createDecorationsCollection();
    marks.current = ed.createDecorationsCollection();
    const changed = ed.onDidChangeModelContent(() => report.current(model.getValue()));
    const selected = ed.onDidChangeCursorSelection((e) => {
      const s = e.selection;
      reportSelection.current?.({ startLine: s.startLineNumber, startColumn: s.startColumn, endLine: s.endLineNumber, endColumn: s.endColumn, text: model.getValueInRange(s) });
    });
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
    const detach = intel?.attach(monaco, ed);
    return () => {
      detach?.();
      clicks.dispose();
      changed.dispose();
      selected.dispose();
      // Kept until released; released meanwhile (its tab closed), it goes with its editor.
      const keeping = keepAs ? keptModels.get(keepAs) : undefined;
      if (keeping?.model === model) {
        keeping.viewState = ed.saveViewState();
        keeping.shown = false;
      }
      ed.dispose();
      if (keeping?.model !== model && !model.isDisposed()) model.dispose();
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
    editor.current?.updateOptions({ ariaLabel: label, readOnly: !!readOnly });
  }, [label, readOnly]);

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
