// @vitest-environment jsdom
// The editor itself cannot run in a test page; a stand-in model records what the component does.
import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

const fake = vi.hoisted(() => {
  const state = {
    text: '',
    edits: [] as string[],
    changeListeners: [] as (() => void)[],
    decorations: [] as unknown[],
    // Each collection the editor made, in order: the tints, then the gutter's marks.
    collections: [] as unknown[][],
    options: [] as Record<string, unknown>[],
    updates: [] as Record<string, unknown>[],
    mouseDown: [] as ((e: unknown) => void)[],
    selectionListeners: [] as ((e: unknown) => void)[],
    cursorLine: 1,
    // Every model made, in order, and the view states restored.
    models: [] as { disposed: boolean }[],
    restored: [] as unknown[],
  };
  const makeModel = () => {
    const made = {
      disposed: false,
      getValue: () => state.text,
      getFullModelRange: () => 'all',
      getValueInRange: (r: { startLineNumber: number; endLineNumber: number }) => `lines ${r.startLineNumber}-${r.endLineNumber}`,
      isDisposed: () => made.disposed,
      dispose: () => {
        made.disposed = true;
      },
    };
    state.models.push(made);
    return made;
  };
  const commands: { key: number; run: () => void; when?: string }[] = [];
  const monaco = {
    KeyCode: { Escape: 9, F9: 67 },
    Range: class {
      constructor(
        public a: number,
        public b: number,
        public c: number,
        public d: number,
      ) {}
    },
    languages: { getLanguages: () => [] },
    Uri: { file: (path: string) => ({ path }) },
    editor: {
      MouseTargetType: { GUTTER_GLYPH_MARGIN: 2, CONTENT_TEXT: 6 },
      getModel: () => null,
      createModel: (text: string) => {
        state.text = text;
        return makeModel();
      },
      create: (_host: HTMLElement, options: Record<string, unknown>) => {
        state.options.push(options);
        const model = options.model;
        return {
          getModel: () => model,
          onDidChangeModelContent: (fn: () => void) => {
            state.changeListeners.push(fn);
            return { dispose: () => {} };
          },
          createDecorationsCollection: () => {
            const index = state.collections.length;
            state.collections.push([]);
            return {
              set: (d: unknown[]) => {
                state.collections[index] = d;
                if (index === 0) state.decorations = d;
              },
            };
          },
          onMouseDown: (fn: (e: unknown) => void) => {
            state.mouseDown.push(fn);
            return { dispose: () => {} };
          },
          onDidChangeCursorSelection: (fn: (e: unknown) => void) => {
            state.selectionListeners.push(fn);
            return { dispose: () => {} };
          },
          getPosition: () => ({ lineNumber: state.cursorLine, column: 1 }),
          executeEdits: (_source: string, edits: { text: string }[]) => {
            state.text = edits[0].text;
            state.edits.push(edits[0].text);
            state.changeListeners.forEach((fn) => fn());
          },
          addCommand: (key: number, run: () => void, when?: string) => {
            commands.push({ key, run, when });
            return 'cmd';
          },
          pushUndoStop: () => {},
          updateOptions: (o: Record<string, unknown>) => state.updates.push(o),
          revealLineInCenter: () => {},
          setPosition: () => {},
          saveViewState: () => ({ scrolledTo: state.cursorLine }),
          restoreViewState: (v: unknown) => state.restored.push(v),
          dispose: () => {},
        };
      },
    },
  };
  return { state, monaco, commands };
});

vi.mock('./setup', () => ({ monaco: fake.monaco }));

const { default: CodeEditor } = await import('./CodeEditor');
const { releaseKeptModel } = await import('./CodeView');

/** The command last bound to a key. */
const command = (key: number) => [...fake.commands].reverse().find((c) => c.key === key)!;

beforeEach(() => {
  fake.state.edits = [];
  fake.state.changeListeners = [];
  fake.state.decorations = [];
  fake.state.collections = [];
  fake.state.updates = [];
  fake.state.mouseDown = [];
  fake.state.selectionListeners = [];
  fake.state.models = [];
  fake.state.restored = [];
});

describe('CodeEditor', () => {
  it('shows the gutter marks and switches them by a glyph-margin click or F9 at the cursor', () => {
    const onToggle = vi.fn();
    const gutter = { marks: [{ line: 3, className: 'qm-breakpoint', title: 'Breakpoint at line 3' }], onToggle, label: 'Toggle breakpoint' };
    render(<CodeEditor value={'a\nb\nc\n'} onChange={() => {}} path="x.py" label="Result" gutter={gutter} />);
    expect(fake.state.updates).toContainEqual({ glyphMargin: true });
    expect(fake.state.collections[1]).toEqual([
      { range: new fake.monaco.Range(3, 1, 3, 1), options: { glyphMarginClassName: 'qm-breakpoint', glyphMarginHoverMessage: { value: 'Breakpoint at line 3' } } },
    ]);
    const click = (type: number, leftButton = true) =>
      fake.state.mouseDown.forEach((fn) => fn({ event: { leftButton, preventDefault: () => {} }, target: { type, position: { lineNumber: 2 } } }));
    click(fake.monaco.editor.MouseTargetType.CONTENT_TEXT);
    click(fake.monaco.editor.MouseTargetType.GUTTER_GLYPH_MARGIN, false);
    expect(onToggle).not.toHaveBeenCalled();
    click(fake.monaco.editor.MouseTargetType.GUTTER_GLYPH_MARGIN);
    expect(onToggle).toHaveBeenLastCalledWith(2);
    fake.state.cursorLine = 3;
    command(fake.monaco.KeyCode.F9).run();
    expect(onToggle).toHaveBeenLastCalledWith(3);
  });

  it('leaves the glyph margin off without a gutter, and F9 does nothing', () => {
    render(<CodeEditor value={'a\n'} onChange={() => {}} path="x.py" label="Result" />);
    expect(fake.state.updates).toContainEqual({ glyphMargin: false });
    expect(() => command(fake.monaco.KeyCode.F9).run()).not.toThrow();
  });

  it('lets Escape move the focus on to the next control, once its own widgets are closed', () => {
    render(
      <div>
        <CodeEditor value={'a\n'} onChange={() => {}} path="x.txt" label="Result" />
        <button type="button">Mark resolved</button>
      </div>,
    );
    const escape = command(fake.monaco.KeyCode.Escape);
    expect(escape.key).toBe(fake.monaco.KeyCode.Escape);
    expect(escape.when).toContain('!suggestWidgetVisible');
    escape.run();
    expect(document.activeElement?.textContent).toBe('Mark resolved');
  });

  it('reports typing and applies a text set from outside as one undoable edit', () => {
    const onChange = vi.fn();
    const view = render(<CodeEditor value={'a\n'} onChange={onChange} path="x.txt" label="Result" />);
    fake.state.text = 'ab\n';
    fake.state.changeListeners.forEach((fn) => fn());
    expect(onChange).toHaveBeenLastCalledWith('ab\n');

    // The caller echoing the typed text back changes nothing in the editor.
    view.rerender(<CodeEditor value={'ab\n'} onChange={onChange} path="x.txt" label="Result" />);
    expect(fake.state.edits).toEqual([]);

    view.rerender(<CodeEditor value={'settled\n'} onChange={onChange} path="x.txt" label="Result" />);
    expect(fake.state.edits).toEqual(['settled\n']);
    expect(fake.state.text).toBe('settled\n');
  });

  it('reports the selection with its text', () => {
    const onSelection = vi.fn();
    render(<CodeEditor value={'a\nb\nc\n'} onChange={() => {}} path="x.txt" label="Result" onSelection={onSelection} />);
    const selection = { startLineNumber: 1, startColumn: 2, endLineNumber: 3, endColumn: 1 };
    fake.state.selectionListeners.forEach((fn) => fn({ selection }));
    expect(onSelection).toHaveBeenLastCalledWith({ startLine: 1, startColumn: 2, endLine: 3, endColumn: 1, text: 'lines 1-3' });
  });

  it('keeps a model past its editor until released, taking up its undo history and view again', () => {
    const intel = { path: '/r/a.ts', attach: () => () => {} };
    const props = { value: 'a\n', onChange: () => {}, path: 'a.ts', label: 'Editor', intel, keepModel: true };
    const first = render(<CodeEditor {...props} />);
    fake.state.cursorLine = 7;
    first.unmount();
    expect(fake.state.models.map((m) => m.disposed)).toEqual([false]);
    const second = render(<CodeEditor {...props} />);
    expect(fake.state.models).toHaveLength(1);
    expect(fake.state.restored).toEqual([{ scrolledTo: 7 }]);
    // Released while an editor shows it, it goes when that editor does.
    releaseKeptModel('/r/a.ts');
    expect(fake.state.models[0].disposed).toBe(false);
    second.unmount();
    expect(fake.state.models[0].disposed).toBe(true);
    // Released while no editor shows it, it goes at once; an editor without keepModel keeps nothing.
    render(<CodeEditor {...props} />).unmount();
    releaseKeptModel('/r/a.ts');
    expect(fake.state.models[1].disposed).toBe(true);
    render(<CodeEditor {...props} keepModel={false} />).unmount();
    expect(fake.state.models[2].disposed).toBe(true);
  });

  it('tints the lines it is given, whole lines', () => {
    render(
      <CodeEditor
        value={'x\n'}
        onChange={() => {}}
        path="x.txt"
        label="Result"
        highlights={[{ startLine: 2, endLine: 4, className: 'qm-conflict-ours', gutterClassName: 'qm-conflict-gutter-ours' }]}
      />,
    );
    expect(fake.state.decorations).toEqual([
      {
        range: new fake.monaco.Range(2, 1, 4, 1),
        options: { isWholeLine: true, className: 'qm-conflict-ours', linesDecorationsClassName: 'qm-conflict-gutter-ours' },
      },
    ]);
  });
});
