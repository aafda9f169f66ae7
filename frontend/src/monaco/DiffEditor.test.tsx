// @vitest-environment jsdom
// The editor itself cannot run in a test page; a stand-in records what the component asks of it.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { DiffViewProps, HunkGutter } from './DiffView';

const fake = vi.hoisted(() => {
  type Listener = (e: unknown) => void;
  const state = {
    options: [] as Record<string, unknown>[],
    goToDiff: [] as string[],
    keyListeners: [] as Listener[],
    diffListeners: [] as (() => void)[],
    lineChanges: [] as unknown[],
    decorations: [] as { range: { startLineNumber: number; endLineNumber: number }; options: Record<string, unknown> }[],
    mouseListeners: [] as Listener[],
    revealed: [] as number[],
    created: [] as Record<string, unknown>[],
    // What each side's own editor was told, by side.
    sides: { original: [] as Record<string, unknown>[], modified: [] as Record<string, unknown>[] },
    textDecorations: [] as { range: { startLineNumber: number; endLineNumber: number }; options: Record<string, unknown> }[][],
  };
  const inner = (side?: 'original' | 'modified') => ({
    updateOptions: (o: Record<string, unknown>) => side && state.sides[side].push(o),
    onKeyDown: (fn: Listener) => {
      state.keyListeners.push(fn);
      return { dispose: () => state.keyListeners.splice(state.keyListeners.indexOf(fn), 1) };
    },
    onMouseDown: (fn: Listener) => {
      state.mouseListeners.push(fn);
      return { dispose: () => state.mouseListeners.splice(state.mouseListeners.indexOf(fn), 1) };
    },
    createDecorationsCollection: () => ({
      set: (d: typeof state.decorations) => {
        state.decorations = d;
      },
      clear: () => {
        state.decorations = [];
      },
    }),
    revealLineInCenterIfOutsideViewport: (line: number) => state.revealed.push(line),
    focus: () => {},
  });
  const monaco = {
    KeyCode: { UpArrow: 16, DownArrow: 18 },
    // Only the lines matter here; the columns are always the first.
    Range: class {
      constructor(
        public startLineNumber: number,
        _startColumn: number,
        public endLineNumber: number,
      ) {}
    },
    languages: { getLanguages: () => [] },
    editor: {
      GlyphMarginLane: { Left: 1, Center: 2, Right: 3 },
      MouseTargetType: { GUTTER_GLYPH_MARGIN: 2, GUTTER_LINE_NUMBERS: 3 },
      createModel: (text: string) => ({ text, getLineCount: () => text.split('\n').length, dispose: () => {} }),
      // An added file's text alone, in a plain editor.
      create: (_host: HTMLElement, options: Record<string, unknown>) => {
        state.created.push(options);
        let model: { getLineCount: () => number } | null = null;
        const collections: { set: (d: unknown[]) => void; clear: () => void }[] = [];
        return {
          ...inner(),
          createDecorationsCollection: () => {
            const index = collections.length;
            const c = {
              set: (d: unknown[]) => {
                state.textDecorations[index] = d as typeof state.decorations;
              },
              clear: () => {
                state.textDecorations[index] = [];
              },
            };
            collections.push(c);
            return c;
          },
          updateOptions: (o: Record<string, unknown>) => state.created.push(o),
          getModel: () => model,
          setModel: (m: typeof model) => {
            model = m;
          },
          revealLine: (line: number) => state.revealed.push(line),
          setPosition: () => {},
          dispose: () => {},
        };
      },
      createDiffEditor: (_host: HTMLElement, options: Record<string, unknown>) => {
        state.options.push(options);
        let model: unknown = null;
        const original = inner('original');
        const modified = inner('modified');
        return {
          updateOptions: (o: Record<string, unknown>) => state.options.push(o),
          goToDiff: (t: string) => state.goToDiff.push(t),
          getModel: () => model,
          setModel: (m: unknown) => {
            model = m;
          },
          getOriginalEditor: () => original,
          getModifiedEditor: () => modified,
          onDidUpdateDiff: (fn: () => void) => {
            state.diffListeners.push(fn);
            return { dispose: () => {} };
          },
          getLineChanges: () => state.lineChanges,
          dispose: () => {},
        };
      },
    },
  };
  return { state, monaco };
});

vi.mock('./setup', () => ({ monaco: fake.monaco }));

const { default: DiffEditor, showsSideBySide } = await import('./DiffEditor');
const { darkThemeName, lightThemeName } = await import('./theme');

let resize: ((entries: { contentRect: { width: number } }[]) => void) | null = null;

beforeEach(() => {
  fake.state.options = [];
  fake.state.sides = { original: [], modified: [] };
  fake.state.goToDiff = [];
  fake.state.keyListeners = [];
  fake.state.diffListeners = [];
  fake.state.lineChanges = [{}, {}];
  fake.state.decorations = [];
  fake.state.mouseListeners = [];
  fake.state.revealed = [];
  fake.state.created = [];
  fake.state.textDecorations = [];
  resize = null;
  vi.stubGlobal(
    'ResizeObserver',
    class {
      constructor(fn: typeof resize) {
        resize = fn;
      }
      observe() {}
      disconnect() {}
    },
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.documentElement.className = '';
});

const lastSideBySide = () => [...fake.state.options].reverse().find((o) => 'renderSideBySide' in o)?.renderSideBySide;
const paneWidth = (width: number) => act(() => resize?.([{ contentRect: { width } }]));

function renderDiff(inline?: boolean) {
  return render(<DiffEditor original={'a\n'} modified={'b\n'} path="src/x.ts" inline={inline} label="Changes to src/x.ts" />);
}

describe('DiffEditor', () => {
  it('shows the sides next to each other from 840 px of pane width', () => {
    renderDiff();
    expect(fake.state.options[0]).toMatchObject({ useInlineViewWhenSpaceIsLimited: false });
    expect(lastSideBySide()).toBe(false);
    paneWidth(840);
    expect(lastSideBySide()).toBe(true);
    paneWidth(839);
    expect(lastSideBySide()).toBe(false);
    expect(screen.getByRole('toolbar').parentElement?.dataset.layout).toBe('inline');
  });

  it('names each side\'s text for its file, and names them anew for another file', () => {
    const { rerender } = renderDiff();
    expect(fake.state.options[0]).toMatchObject({ originalAriaLabel: 'Old text of src/x.ts', modifiedAriaLabel: 'New text of src/x.ts' });
    // Each side is named itself from the start: the diff editor passes the names on only when they change.
    expect(fake.state.sides.original[0]).toEqual({ ariaLabel: 'Old text of src/x.ts' });
    expect(fake.state.sides.modified[0]).toEqual({ ariaLabel: 'New text of src/x.ts' });
    rerender(<DiffEditor original={'a\n'} modified={'c\n'} path="lib/y.ts" label="Changes to lib/y.ts" />);
    expect(fake.state.options.at(-1)).toMatchObject({ originalAriaLabel: 'Old text of lib/y.ts', modifiedAriaLabel: 'New text of lib/y.ts' });
    expect(fake.state.sides.modified.at(-1)).toEqual({ ariaLabel: 'New text of lib/y.ts' });
  });

  it('stays inline when asked, however wide the pane', () => {
    renderDiff(true);
    paneWidth(1600);
    expect(lastSideBySide()).toBe(false);
    expect(showsSideBySide(1600, false)).toBe(true);
  });

  it('gives each side\'s line numbers room of their own when inline, so that two stand apart', () => {
    const lastChars = () => [...fake.state.options].reverse().find((o) => 'lineNumbersMinChars' in o)?.lineNumbersMinChars;
    const long = 'x\n'.repeat(1200);
    render(<DiffEditor original={long} modified={`${long}y\n`} path="src/x.ts" label="Changes" />);
    // 1,201 lines: four digits each, and one more between the original's column and the modified's.
    expect(lastChars()).toBe(5);
    paneWidth(900);
    expect(lastChars()).toBe(3);
    paneWidth(600);
    expect(lastChars()).toBe(5);
  });

  it('folds unchanged regions and starts in the page theme', () => {
    document.documentElement.className = 'light';
    renderDiff();
    expect(fake.state.options[0]).toMatchObject({ hideUnchangedRegions: { enabled: true }, theme: lightThemeName });
    document.documentElement.className = 'dark';
    renderDiff();
    expect(fake.state.options.filter((o) => 'theme' in o).map((o) => o.theme)).toEqual([lightThemeName, darkThemeName]);
  });

  it('steps through the changes by button, by window key and by key inside the editor', () => {
    renderDiff();
    act(() => fake.state.diffListeners.forEach((fn) => fn()));
    expect(screen.getByText('2 changes')).toBeTruthy();
    const next = screen.getByRole('button', { name: 'Next change' });
    expect(next.title).toBe('Next change (Alt+↓)');
    expect(screen.getByRole('button', { name: 'Previous change' }).title).toBe('Previous change (Alt+↑)');
    fireEvent.click(next);
    fireEvent.keyDown(window, { key: 'ArrowUp', altKey: true });
    fireEvent.keyDown(window, { key: 'ArrowDown' });
    // A key the editor took (it prevents the default) is not handled a second time by the page.
    const preventDefault = vi.fn();
    const event = { altKey: true, ctrlKey: false, metaKey: false, shiftKey: false, keyCode: 18, preventDefault, stopPropagation: () => {} };
    fake.state.keyListeners.forEach((fn) => fn(event));
    expect(fake.state.goToDiff).toEqual(['next', 'previous', 'next', 'next']);
    expect(preventDefault).toHaveBeenCalled();
  });

  it('offers no stepping when the texts are equal', () => {
    fake.state.lineChanges = [];
    renderDiff();
    act(() => fake.state.diffListeners.forEach((fn) => fn()));
    expect(screen.getByText('No changes')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Next change' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the hunks in the gutter', () => {
  // Ten lines on the modified side.
  const modified = Array.from({ length: 10 }, (_, i) => `line ${i + 1}`).join('\n');
  const onAction = vi.fn();
  const gutter = (extra: Partial<HunkGutter> = {}): HunkGutter => ({
    ranges: [
      { id: 'x:2:2', start: 2, end: 4 },
      { id: 'x:9:8', start: 9, end: 9 },
    ],
    actions: ['stage', 'discard'],
    onAction,
    ...extra,
  });
  const renderGutter = (props: Partial<DiffViewProps>) => {
    const all: DiffViewProps = { original: 'a\n', modified, path: 'src/x.ts', label: 'Changes to src/x.ts', ...props };
    const view = render(<DiffEditor {...all} />);
    return (next: Partial<DiffViewProps>) => view.rerender(<DiffEditor {...all} {...next} />);
  };
  // Each glyph as "line lane icon", and each marked stretch of the margin as "from-to class".
  const glyphsShown = () =>
    fake.state.decorations
      .filter((d) => d.options.glyphMarginClassName)
      .map((d) => `${d.range.startLineNumber} ${(d.options.glyphMargin as { position: number }).position} ${String(d.options.glyphMarginClassName).split(' ').pop()}`);
  const marked = () => fake.state.decorations.filter((d) => d.options.marginClassName).map((d) => `${d.range.startLineNumber}-${d.range.endLineNumber} ${String(d.options.marginClassName)}`);
  const click = (line: number, lane: number | undefined, type = 2, leftButton = true) => {
    const preventDefault = vi.fn();
    fake.state.mouseListeners.forEach((fn) => fn({ target: { type, position: { lineNumber: line }, detail: { glyphMarginLane: lane } }, event: { leftButton, preventDefault } }));
    return preventDefault;
  };

  beforeEach(() => onAction.mockReset());

  it('puts each hunk\'s actions beside its first line, one lane each, and follows the hunks as they change', () => {
    const update = renderGutter({ hunkActions: gutter({ selected: 'x:2:2' }) });
    expect(glyphsShown()).toEqual(['2 1 codicon-add', '2 3 codicon-discard', '9 1 codicon-add', '9 3 codicon-discard']);
    expect(marked()).toEqual(['2-4 qm-hunk-chosen']);
    expect(fake.state.decorations[0].options.glyphMarginHoverMessage).toEqual({ value: 'Stage this hunk' });
    const margin = () => [...fake.state.options].reverse().find((o) => 'glyphMargin' in o)?.glyphMargin;
    expect(margin()).toBe(true);

    // The index side offers one action; a removal of the last lines names the line after the
    // end, and its glyph stays on the last line.
    update({ hunkActions: gutter({ ranges: [{ id: 'x:11:9', start: 11, end: 11 }], actions: ['unstage'], selected: 'x:11:9' }) });
    expect(glyphsShown()).toEqual(['10 1 codicon-remove']);
    expect(marked()).toEqual(['10-10 qm-hunk-chosen']);

    update({ hunkActions: gutter({ disabled: true }) });
    expect(fake.state.decorations.every((d) => String(d.options.glyphMarginClassName).includes('qm-hunk-glyph-off'))).toBe(true);
    update({ hunkActions: undefined });
    expect(fake.state.decorations).toEqual([]);
    expect(margin()).toBe(false);
  });

  it('sets the glyphs again on a new text, whose model starts without them', () => {
    const update = renderGutter({ hunkActions: gutter() });
    fake.state.decorations = [];
    update({ modified: `${modified}\nline 11` });
    expect(glyphsShown()).toHaveLength(4);
  });

  it('a click on a glyph acts on the hunk of its line with the action of its lane', () => {
    renderGutter({ hunkActions: gutter() });
    const taken = click(9, 3);
    click(2, 1);
    expect(onAction.mock.calls).toEqual([
      ['x:9:8', 'discard'],
      ['x:2:2', 'stage'],
    ]);
    expect(taken).toHaveBeenCalled();
  });

  it.each([
    ['a line without a hunk\'s glyphs', () => click(3, 1)],
    ['the line numbers', () => click(2, 1, 3)],
    ['another button', () => click(2, 1, 2, false)],
    ['a lane holding no action', () => click(2, 2)],
  ])('a click on %s does nothing', (_name, act) => {
    renderGutter({ hunkActions: gutter() });
    act();
    expect(onAction).not.toHaveBeenCalled();
  });

  it('does nothing while another action runs, and the single action of the index side needs no lane', () => {
    const update = renderGutter({ hunkActions: gutter({ disabled: true }) });
    click(2, 1);
    expect(onAction).not.toHaveBeenCalled();
    update({ hunkActions: gutter({ actions: ['unstage'] }) });
    click(2, undefined);
    expect(onAction.mock.calls).toEqual([['x:2:2', 'unstage']]);
  });

  it('scrolls to the line asked for, again for a new key, and once more when a new text has been compared', () => {
    const update = renderGutter({ reveal: { line: 9, key: 1 } });
    expect(fake.state.revealed).toEqual([9]);
    update({ reveal: { line: 9, key: 1 } });
    expect(fake.state.revealed).toEqual([9]);
    update({ reveal: { line: 9, key: 2 } });
    expect(fake.state.revealed).toEqual([9, 9]);
    // The first comparison after a new text folds the unchanged lines: the line is found again,
    // but only once, not on every later update.
    act(() => fake.state.diffListeners.forEach((fn) => fn()));
    act(() => fake.state.diffListeners.forEach((fn) => fn()));
    expect(fake.state.revealed).toEqual([9, 9, 9]);
    update({ reveal: { line: 2, key: 3 } });
    expect(fake.state.revealed).toEqual([9, 9, 9, 2]);
  });

  it('shows an added file as its new text alone, every line marked added, with no removed line before it', () => {
    const onAction = vi.fn();
    const hunks: HunkGutter = { ranges: [{ id: 'h', start: 1, end: 2 }], actions: ['unstage'], onAction };
    render(<DiffEditor original="" modified={'fix\nmore\n'} path="new.txt" label="Changes to new.txt" hunkActions={hunks} />);
    // No two-sided diff, whose empty old side would read as a removed line 1.
    expect(fake.state.options).toEqual([]);
    expect(fake.state.created[0]).toMatchObject({ readOnly: true, glyphMargin: true, ariaLabel: 'Changes to new.txt' });
    const [added, glyphs] = fake.state.textDecorations;
    expect(added.map((d) => [d.range.startLineNumber, d.range.endLineNumber, d.options.className])).toEqual([[1, 2, 'qm-added-line']]);
    expect(glyphs.map((d) => d.range.startLineNumber)).toEqual([1]);
    expect(screen.getByRole('toolbar', { name: 'Changes to new.txt: changes' }).textContent).toContain('Every line added');
    // Its glyph acts as a diff's does.
    fake.state.mouseListeners[0]({
      event: { leftButton: true, preventDefault: () => {} },
      target: { type: 2, position: { lineNumber: 1 }, detail: {} },
    });
    expect(onAction).toHaveBeenCalledWith('h', 'unstage');
  });
});
