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
    options: [] as Record<string, unknown>[],
  };
  const model = {
    getValue: () => state.text,
    getFullModelRange: () => 'all',
    dispose: () => {},
  };
  const commands: { key: number; run: () => void; when?: string }[] = [];
  const monaco = {
    KeyCode: { Escape: 9 },
    Range: class {
      constructor(
        public a: number,
        public b: number,
        public c: number,
        public d: number,
      ) {}
    },
    languages: { getLanguages: () => [] },
    editor: {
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
          createDecorationsCollection: () => ({ set: (d: unknown[]) => (state.decorations = d) }),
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
          updateOptions: () => {},
          revealLineInCenter: () => {},
          setPosition: () => {},
          dispose: () => {},
        };
      },
    },
  };
  return { state, monaco, commands };
});

vi.mock('./setup', () => ({ monaco: fake.monaco }));

const { default: CodeEditor } = await import('./CodeEditor');

beforeEach(() => {
  fake.state.edits = [];
  fake.state.changeListeners = [];
  fake.state.decorations = [];
});

describe('CodeEditor', () => {
  it('lets Escape move the focus on to the next control, once its own widgets are closed', () => {
    render(
      <div>
        <CodeEditor value={'a\n'} onChange={() => {}} path="x.txt" label="Result" />
        <button type="button">Mark resolved</button>
      </div>,
    );
    const escape = fake.commands.at(-1)!;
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
