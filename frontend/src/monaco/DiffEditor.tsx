// The diff of two texts in the code editor, read-only: side by side where the pane is wide
// enough, inline otherwise, with unchanged stretches folded away and keys to step from one
// change to the next. Loaded on demand so the editor's weight is paid only when a diff is first
// opened. Where the caller acts on hunks, each hunk of the modified side gets its actions as
// glyphs in the gutter: a pointer shortcut beside whatever the caller offers the keyboard.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Button } from '../components/ui';
import { shortcuts, useShortcut, withKey } from '../lib/shortcuts';
import { plural } from '../lib/format';
import { monaco } from './setup';
import { languageFor } from './languages';
import { commonOptions } from './options';
import { sideBySideFrom, type DiffViewProps, type HunkGutter, type HunkGutterAction, type HunkGutterRange } from './DiffView';

/** Side by side only when asked for (not `inline`) and the pane is at least `sideBySideFrom` wide. */
export function showsSideBySide(width: number, inline: boolean | undefined): boolean {
  return !inline && width >= sideBySideFrom;
}

const glyphs: Record<HunkGutterAction, { icon: string; hover: string }> = {
  stage: { icon: 'add', hover: 'Stage this hunk' },
  unstage: { icon: 'remove', hover: 'Unstage this hunk' },
  discard: { icon: 'discard', hover: 'Discard this hunk…' },
};

/**
 * The width of the line numbers, in digits. Inline, the original's numbers stand right against
 * the modified side's: each column gets one digit more than its longest number, so that "101"
 * beside "101" never reads "101101".
 */
export function lineNumberChars(original: string, modified: string, sideBySide: boolean): number {
  if (sideBySide) return 3;
  const lines = (text: string) => {
    let n = 1;
    for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) n++;
    return n;
  };
  return Math.max(3, String(Math.max(lines(original), lines(modified))).length) + 1;
}

/** The glyph-margin lanes a hunk's actions stand in, left to right. */
export function glyphLanes(count: number): monaco.editor.GlyphMarginLane[] {
  const { Left, Center, Right } = monaco.editor.GlyphMarginLane;
  return count <= 1 ? [Left] : count === 2 ? [Left, Right] : [Left, Center, Right];
}

/**
 * The line a hunk's glyphs stand on: its first line, kept inside the text. A removal names the
 * line after it, which is past the end when the file's last lines went.
 */
export function glyphLine(range: HunkGutterRange, lineCount: number): number {
  return Math.max(1, Math.min(range.start, lineCount));
}

function gutterDecorations(g: HunkGutter, lineCount: number): monaco.editor.IModelDeltaDecoration[] {
  const actions = g.actions.slice(0, 3);
  const lanes = glyphLanes(actions.length);
  return g.ranges.flatMap((r) => {
    const line = glyphLine(r, lineCount);
    const marks: monaco.editor.IModelDeltaDecoration[] = actions.map((action, i) => ({
      range: new monaco.Range(line, 1, line, 1),
      options: {
        glyphMarginClassName: `qm-hunk-glyph qm-hunk-${action}${g.disabled ? ' qm-hunk-glyph-off' : ''} codicon codicon-${glyphs[action].icon}`,
        glyphMargin: { position: lanes[i] },
        glyphMarginHoverMessage: { value: glyphs[action].hover },
      },
    }));
    if (r.id === g.selected) {
      marks.push({
        range: new monaco.Range(line, 1, Math.max(line, Math.min(r.end, lineCount)), 1),
        options: { isWholeLine: true, marginClassName: 'qm-hunk-chosen' },
      });
    }
    return marks;
  });
}

/** The hunk and the action a click in the glyph margin at `line` (in a lane) stands for. */
function glyphHit(g: HunkGutter, line: number, lineCount: number, lane: monaco.editor.GlyphMarginLane | undefined) {
  const hunk = g.ranges.find((r) => glyphLine(r, lineCount) === line);
  const actions = g.actions.slice(0, 3);
  const action = lane === undefined ? (actions.length === 1 ? actions[0] : undefined) : actions[glyphLanes(actions.length).indexOf(lane)];
  return hunk && action ? { hunk, action } : null;
}

/** Scrolls the modified side to a line, kept inside the text, unless it is in view already. */
function revealIn(ed: monaco.editor.IStandaloneDiffEditor, line: number) {
  const lineCount = ed.getModel()?.modified.getLineCount() ?? line;
  ed.getModifiedEditor().revealLineInCenterIfOutsideViewport(Math.max(1, Math.min(line, lineCount)));
}

/**
 * The two texts compared. An added file (an empty old side) is its new text alone, every line
 * marked added: the diff editor would draw the empty old side as one removed line.
 */
export default function DiffEditor(props: DiffViewProps) {
  return props.original === '' && props.modified !== '' ? <AddedText {...props} /> : <TwoSides {...props} />;
}

/** The text of an added file, read-only, every line marked added, with the hunks' glyphs of a diff. */
/** The names of the two text areas, as a screen reader announces them. */
export function sideLabels(path: string): { originalAriaLabel: string; modifiedAriaLabel: string } {
  return { originalAriaLabel: `Old text of ${path}`, modifiedAriaLabel: `New text of ${path}` };
}

// The diff editor hands its side names to the two editors only when they change after it is made:
// each side is named directly, from the start.
function nameSides(ed: monaco.editor.IStandaloneDiffEditor, path: string) {
  const names = sideLabels(path);
  ed.getOriginalEditor().updateOptions({ ariaLabel: names.originalAriaLabel });
  ed.getModifiedEditor().updateOptions({ ariaLabel: names.modifiedAriaLabel });
}

// The text areas themselves, named at once: the diff editor may put a side's text area in place
// before it hands that side its options again (while a slow diff is computed), and a screen
// reader must never meet it without a name.
function nameTextAreas(host: HTMLElement, path: string) {
  const names = sideLabels(path);
  const sides: [string, string][] = [
    ['.original-in-monaco-diff-editor textarea', names.originalAriaLabel],
    ['.modified-in-monaco-diff-editor textarea', names.modifiedAriaLabel],
  ];
  for (const [selector, name] of sides) {
    host.querySelectorAll(selector).forEach((area) => {
      if (area.getAttribute('aria-label') !== name) area.setAttribute('aria-label', name);
    });
  }
}

function AddedText({ modified, path, label, hunkActions, reveal }: DiffViewProps) {
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneCodeEditor | null>(null);
  const added = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const glyphs = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  const gutter = useRef(hunkActions);
  gutter.current = hunkActions;
  // The line asked for, shown again once a new text is in.
  const wantedLine = useRef<number | null>(null);
  wantedLine.current = reveal?.line ?? null;

  useEffect(() => {
    if (!host.current) return;
    const ed = monaco.editor.create(host.current, {
      ...commonOptions(),
      readOnly: true,
      lineNumbersMinChars: 3,
      glyphMargin: !!gutter.current,
      ariaLabel: label,
      model: null,
    });
    editor.current = ed;
    added.current = ed.createDecorationsCollection();
    glyphs.current = ed.createDecorationsCollection();
    const clicks = ed.onMouseDown((e) => {
      const g = gutter.current;
      if (!g || g.disabled || !e.event.leftButton || e.target.type !== monaco.editor.MouseTargetType.GUTTER_GLYPH_MARGIN) return;
      const line = e.target.position.lineNumber;
      const hit = glyphHit(g, line, ed.getModel()?.getLineCount() ?? line, e.target.detail.glyphMarginLane);
      if (!hit) return;
      e.event.preventDefault();
      g.onAction(hit.hunk.id, hit.action);
    });
    return () => {
      clicks.dispose();
      const model = ed.getModel();
      ed.dispose();
      model?.dispose();
      editor.current = null;
    };
  }, []);

  useEffect(() => {
    const ed = editor.current;
    if (!ed) return;
    const before = ed.getModel();
    const model = monaco.editor.createModel(modified, languageFor(path, monaco.languages.getLanguages()));
    ed.setModel(model);
    before?.dispose();
    // The text's last line break starts no line of its own.
    const lines = modified.endsWith('\n') ? model.getLineCount() - 1 : model.getLineCount();
    added.current?.set([
      { range: new monaco.Range(1, 1, Math.max(1, lines), 1), options: { isWholeLine: true, className: 'qm-added-line', linesDecorationsClassName: 'qm-added-sign' } },
    ]);
    if (wantedLine.current) ed.revealLineInCenterIfOutsideViewport(wantedLine.current);
  }, [modified, path]);

  useEffect(() => {
    editor.current?.updateOptions({ ariaLabel: label, glyphMargin: !!hunkActions });
  }, [label, hunkActions]);

  const gutterKey = hunkActions ? JSON.stringify([hunkActions.ranges, hunkActions.actions, hunkActions.selected ?? null, !!hunkActions.disabled]) : '';
  useEffect(() => {
    const g = gutter.current;
    const lineCount = editor.current?.getModel()?.getLineCount() ?? 1;
    if (!g) glyphs.current?.clear();
    else glyphs.current?.set(gutterDecorations(g, lineCount));
  }, [gutterKey, modified, path]);

  useEffect(() => {
    if (reveal) editor.current?.revealLineInCenterIfOutsideViewport(reveal.line);
  }, [reveal?.line, reveal?.key]);

  // The one change is the whole file: stepping to it goes to its start.
  const go = useCallback(() => {
    editor.current?.revealLine(1);
    editor.current?.setPosition({ lineNumber: 1, column: 1 });
    editor.current?.focus();
  }, []);
  useShortcut(shortcuts.nextChange, go);
  useShortcut(shortcuts.previousChange, go);

  return (
    <div className="qm-diff-body" data-layout="added">
      <div className="qm-diff-toolbar" role="toolbar" aria-label={`${label}: changes`}>
        <span className="qm-diff-count" aria-live="polite">
          Every line added
        </span>
        <Button small onClick={go} aria-label="Previous change" title={withKey('Previous change', shortcuts.previousChange)}>
          ↑ Previous
        </Button>
        <Button small onClick={go} aria-label="Next change" title={withKey('Next change', shortcuts.nextChange)}>
          ↓ Next
        </Button>
      </div>
      <div ref={host} className="qm-diff-editor" />
    </div>
  );
}

function TwoSides({ original, modified, path, inline, label, hunkActions, reveal }: DiffViewProps) {
  const pathNow = useRef(path);
  pathNow.current = path;
  const host = useRef<HTMLDivElement>(null);
  const editor = useRef<monaco.editor.IStandaloneDiffEditor | null>(null);
  const decorations = useRef<monaco.editor.IEditorDecorationsCollection | null>(null);
  // The latest of both, for the editor's own listeners, which are set up once.
  const gutter = useRef(hunkActions);
  gutter.current = hunkActions;
  const wanted = useRef(reveal);
  wanted.current = reveal;
  // A new text is folded and laid out once its diff is known; the wanted line is revealed again then.
  const revealOnDiff = useRef(false);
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
      // The room goes to the text: narrow line numbers, and no overview ruler beside the scrollbar
      // (the toolbar above steps from change to change).
      lineNumbersMinChars: 3,
      renderOverviewRuler: false,
      ariaLabel: label,
      // Each side's text area is named for itself: the diff's own name reaches neither.
      ...sideLabels(path),
    });
    editor.current = ed;
    nameSides(ed, path);
    // A text area put in or renamed by the editor is named again as soon as it changes.
    const shown = host.current;
    nameTextAreas(shown, path);
    const namer = new MutationObserver(() => nameTextAreas(shown, pathNow.current));
    namer.observe(shown, { subtree: true, childList: true, attributes: true, attributeFilter: ['aria-label'] });
    const modifiedSide = ed.getModifiedEditor();
    decorations.current = modifiedSide.createDecorationsCollection();
    const updated = ed.onDidUpdateDiff(() => {
      // The diff editor sets its sides' options again as it draws a diff: the names go on them again.
      nameSides(ed, pathNow.current);
      setChanges(ed.getLineChanges()?.length ?? null);
      if (!revealOnDiff.current) return;
      revealOnDiff.current = false;
      if (wanted.current) revealIn(ed, wanted.current.line);
    });
    // A glyph is found by its line and its lane: each lane holds one action.
    const clicks = modifiedSide.onMouseDown((e) => {
      const g = gutter.current;
      if (!g || g.disabled || !e.event.leftButton || e.target.type !== monaco.editor.MouseTargetType.GUTTER_GLYPH_MARGIN) return;
      const line = e.target.position.lineNumber;
      const hit = glyphHit(g, line, ed.getModel()?.modified.getLineCount() ?? line, e.target.detail.glyphMarginLane);
      if (!hit) return;
      e.event.preventDefault();
      g.onAction(hit.hunk.id, hit.action);
    });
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
      namer.disconnect();
      updated.dispose();
      clicks.dispose();
      decorations.current = null;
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

  const numberChars = lineNumberChars(original, modified, sideBySide);
  useEffect(() => {
    editor.current?.updateOptions({ renderSideBySide: sideBySide, ariaLabel: label, lineNumbersMinChars: numberChars, ...sideLabels(path) });
    if (editor.current) nameSides(editor.current, path);
  }, [sideBySide, label, numberChars, path]);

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
    nameSides(ed, path);
    revealOnDiff.current = true;
  }, [original, modified, path]);

  // The diff editor leaves the modified side without a glyph margin unless asked for one.
  const hasGutter = !!hunkActions;
  useEffect(() => {
    editor.current?.updateOptions({ glyphMargin: hasGutter });
  }, [hasGutter]);

  // After the model above: a new model starts without decorations.
  const gutterKey = hunkActions
    ? JSON.stringify([hunkActions.ranges, hunkActions.actions, hunkActions.selected ?? null, !!hunkActions.disabled])
    : '';
  useEffect(() => {
    const ed = editor.current;
    const collection = decorations.current;
    if (!ed || !collection) return;
    const g = gutter.current;
    if (!g) collection.clear();
    else collection.set(gutterDecorations(g, ed.getModel()?.modified.getLineCount() ?? 1));
  }, [gutterKey, original, modified, path]);

  useEffect(() => {
    if (reveal && editor.current) revealIn(editor.current, reveal.line);
  }, [reveal?.line, reveal?.key]);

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
