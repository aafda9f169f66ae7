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
    commands: new Map<number, () => void>(),
    cursorLine: 1,
  };
  const model = {
    getValue: () => state.text,
    getFullModelRange: () => 'all',
    dispose: () => {},
  };
  const monaco = {
    Range: class {
      constructor(
        public a: number,
        public b: number,
        public c: number,
        public d: number,
      ) {}
    },
    languages: { getLanguages: () => [] },
    KeyCode: { F9: 67 },
    editor: {
      MouseTargetType: { GUTTER_GLYPH_MARGIN: 2, CONTENT_TEXT: 6 },
      createModel: (text: string) => {
        state.text = text;
        return model;
      },
      create: (_host: HTMLElement, options: Record<string, unknown>) => {
        state.options.push(options);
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
          addCommand: (key: number, fn: () => void) => state.commands.set(key, fn),
          getPosition: () => ({ lineNumber: state.cursorLine, column: 1 }),
          executeEdits: (_source: string, edits: { text: string }[]) => {
            state.text = edits[0].text;
            state.edits.push(edits[0].text);
            state.changeListeners.forEach((fn) => fn());
          },
          pushUndoStop: () => {},
          updateOptions: (o: Record<string, unknown>) => state.updates.push(o),
          revealLineInCenter: () => {},
          setPosition: () => {},
          dispose: () => {},
        };
      },
    },
  };
  return { state, monaco };
});

vi.mock('./setup', () => ({ monaco: fake.monaco }));

const { default: CodeEditor } = await import('./CodeEditor');

beforeEach(() => {
  fake.state.edits = [];
  fake.state.changeListeners = [];
  fake.state.decorations = [];
  fake.state.collections = [];
  fake.state.updates = [];
  fake.state.mouseDown = [];
  fake.state.commands.clear();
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
    fake.state.commands.get(fake.monaco.KeyCode.F9)!();
    expect(onToggle).toHaveBeenLastCalledWith(3);
  });

  it('leaves the glyph margin off without a gutter, and F9 does nothing', () => {
    render(<CodeEditor value={'a\n'} onChange={() => {}} path="x.py" label="Result" />);
    expect(fake.state.updates).toContainEqual({ glyphMargin: false });
    expect(() => fake.state.commands.get(fake.monaco.KeyCode.F9)!()).not.toThrow();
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
