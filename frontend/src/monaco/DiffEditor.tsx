// The diff of two texts in the code editor, read-only: side by side where the pane is wide
// enough, inline otherwise, with unchanged stretches folded away and keys to step from one
// change to the next. Loaded on demand so the editor's weight is paid only when a diff is first
// opened.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button } from '../components/ui';
import { shortcuts, useShortcut, withKey } from '../lib/shortcuts';
import { plural } from '../lib/format';
import { monaco } from './setup';
import { languageFor } from './languages';
import { commonOptions } from './options';
import { sideBySideFrom, type DiffViewProps } from './DiffView';

/** Side by side only when asked for (not `inline`) and the pane is at least `sideBySideFrom` wide. */
export function showsSideBySide(width: number, inline: boolean | undefined): boolean {
  return !inline && width >= sideBySideFrom;
}

export default function DiffEditor({ original, modified, path, inline, label }: DiffViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneDiffEditor | null>(null);
  const [width, setWidth] = useState(0);
  const [changes, setChanges] = useState<number | null>(null);
  const sideBySide = showsSideBySide(width, inline);

  const go = useCallback((target: 'next' | 'previous') => {
    const ed = editor.current;
    if (!ed) return;
    ed.goToDiff(target);
    // Moving the cursor alone leaves the keyboard where it was; the reader follows the change.
    ed.getModifiedEditor().focus();
  }, []);

  useEffect(() => {
    if (!host.current) return;
    const ed = monaco.editor.createDiffEditor(host.current, {
      ...commonOptions(),
      readOnly: true,
      originalEditable: false,
      // The pane's own width decides (below); the editor must not fall back to inline by itself.
      renderSideBySide: false,
      useInlineViewWhenSpaceIsLimited: false,
      hideUnchangedRegions: { enabled: true, contextLineCount: 3, minimumLineCount: 5, revealLineCount: 20 },
      ariaLabel: label,
    });
    editor.current = ed;
    const updated = ed.onDidUpdateDiff(() => setChanges(ed.getLineChanges()?.length ?? null));
    // Inside the editor the keys reach it first; it takes them so the page does not move twice.
    const keys = [ed.getOriginalEditor(), ed.getModifiedEditor()].map((inner) =>
      inner.onKeyDown((e) => {
        if (!e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
        const target = e.keyCode === monaco.KeyCode.DownArrow ? 'next' : e.keyCode === monaco.KeyCode.UpArrow ? 'previous' : null;
        if (!target) return;
        e.preventDefault();
        e.stopPropagation();
        go(target);
      }),
    );
    return () => {
      updated.dispose();
      keys.forEach((k) => k.dispose());
      const model = ed.getModel();
      ed.dispose();
      model?.original.dispose();
      model?.modified.dispose();
      editor.current = null;
    };
  }, []);

  // The pane, not the window, decides: a narrow pane beside a wide list still gets the inline view.
  useEffect(() => {
    const el = host.current;
    if (!el) return;
    setWidth(el.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      if (entry) setWidth(Math.round(entry.contentRect.width));
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    editor.current?.updateOptions({ renderSideBySide: sideBySide, ariaLabel: label });
  }, [sideBySide, label]);

  useEffect(() => {
    const ed = editor.current;
    if (!ed) return;
    const language = languageFor(path, monaco.languages.getLanguages());
    const before = ed.getModel();
    setChanges(null);
    ed.setModel({
      original: monaco.editor.createModel(original, language),
      modified: monaco.editor.createModel(modified, language),
    });
    before?.original.dispose();
    before?.modified.dispose();
  }, [original, modified, path]);

  useShortcut(shortcuts.nextChange, () => go('next'));
  useShortcut(shortcuts.previousChange, () => go('previous'));

  return (
    <div className="qm-diff-body" data-layout={sideBySide ? 'side-by-side' : 'inline'}>
      <div className="qm-diff-toolbar" role="toolbar" aria-label={`${label}: changes`}>
        <span className="qm-diff-count" aria-live="polite">
          {changes === null ? '' : changes === 0 ? 'No changes' : plural(changes, 'change')}
        </span>
        <Button small onClick={() => go('previous')} disabled={changes === 0} aria-label="Previous change" title={withKey('Previous change', shortcuts.previousChange)}>
          ↑ Previous
        </Button>
        <Button small onClick={() => go('next')} disabled={changes === 0} aria-label="Next change" title={withKey('Next change', shortcuts.nextChange)}>
          ↓ Next
        </Button>
      </div>
      <div ref={host} className="qm-diff-editor" />
    </div>
  );
}
