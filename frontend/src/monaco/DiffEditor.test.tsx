// @vitest-environment jsdom
// The editor itself cannot run in a test page; a stand-in records what the component asks of it.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const fake = vi.hoisted(() => {
  type Listener = (e: unknown) => void;
  const state = {
    options: [] as Record<string, unknown>[],
    goToDiff: [] as string[],
    keyListeners: [] as Listener[],
    diffListeners: [] as (() => void)[],
    lineChanges: [] as unknown[],
  };
  const inner = () => ({
    onKeyDown: (fn: Listener) => {
      state.keyListeners.push(fn);
      return { dispose: () => state.keyListeners.splice(state.keyListeners.indexOf(fn), 1) };
    },
    focus: () => {},
  });
  const monaco = {
    KeyCode: { UpArrow: 16, DownArrow: 18 },
    languages: { getLanguages: () => [] },
    editor: {
      createModel: (text: string) => ({ text, dispose: () => {} }),
      createDiffEditor: (_host: HTMLElement, options: Record<string, unknown>) => {
        state.options.push(options);
        let model: unknown = null;
        const original = inner();
        const modified = inner();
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
  fake.state.goToDiff = [];
  fake.state.keyListeners = [];
  fake.state.diffListeners = [];
  fake.state.lineChanges = [{}, {}];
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
  it('shows the sides next to each other from 1,100 px of pane width', () => {
    renderDiff();
    expect(fake.state.options[0]).toMatchObject({ useInlineViewWhenSpaceIsLimited: false });
    expect(lastSideBySide()).toBe(false);
    paneWidth(1100);
    expect(lastSideBySide()).toBe(true);
    paneWidth(1099);
    expect(lastSideBySide()).toBe(false);
    expect(screen.getByRole('toolbar').parentElement?.dataset.layout).toBe('inline');
  });

  it('stays inline when asked, however wide the pane', () => {
    renderDiff(true);
    paneWidth(1600);
    expect(lastSideBySide()).toBe(false);
    expect(showsSideBySide(1600, false)).toBe(true);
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
