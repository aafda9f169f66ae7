import { describe, expect, it, vi } from 'vitest';
import { whyNoDefinition } from './editorIntel';

const keys = { KeyCode: { F12: 70 } } as never;

function editor() {
  const actions: { id: string; keybindings?: number[]; run: () => void }[] = [];
  const shown: [string, unknown][] = [];
  const ed = {
    addAction: (a: (typeof actions)[number]) => {
      actions.push(a);
      return { dispose: vi.fn() };
    },
    getPosition: () => ({ lineNumber: 3, column: 5 }),
    getContribution: (id: string) => (id === 'editor.contrib.messageController' ? { showMessage: (text: string, at: unknown) => shown.push([text, at]) } : null),
  };
  return { ed: ed as never, actions, shown };
}

describe('F12 where nothing answers go to definition', () => {
  it('says at the cursor that C has no language server here, and leaves other files to their providers', () => {
    const c = editor();
    expect(whyNoDefinition(keys, c.ed, 'src/main.c')).not.toBeNull();
    expect(c.actions.map((a) => [a.id, a.keybindings])).toEqual([['qm-no-definition', [70]]]);
    c.actions[0].run();
    expect(c.shown).toEqual([
      ['src/main.c is C or C++: no language server is started for C, and the built-in index that go to definition relies on does not read it.', { lineNumber: 3, column: 5 }],
    ]);
    for (const rel of ['lib/util.hpp', 'include/a.H']) expect(whyNoDefinition(keys, editor().ed, rel)).not.toBeNull();
    for (const rel of ['src/app.ts', 'main.py', 'Makefile', 'notes.c.txt']) {
      const other = editor();
      expect(whyNoDefinition(keys, other.ed, rel)).toBeNull();
      expect(other.actions).toEqual([]);
    }
  });
});
