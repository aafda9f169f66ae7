// @vitest-environment jsdom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { IdeRefactorPreview } from '../../../api/ideRefactor';
import { native } from '../../../test/fakeNative';
import { RefactorPanel, type RefactorRequest } from './RefactorPanel';

vi.mock('../../../ipc', async () => (await import('../../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';

const match = (rel: string, line: number, column: number, text: string) => ({
  rel_path: rel,
  line_number: line,
  column,
  line_byte_offset: column - 1,
  line_text: text,
  line_text_truncated: false,
});

const preview = (over: Partial<IdeRefactorPreview>): IdeRefactorPreview => ({
  id: 'p1',
  apply_token: 't',
  repo_path: REPO,
  kind: 'move_file',
  title: 'Move src/a/util.ts to src/b/util.ts',
  summary: '1 move and 1 import update across 2 files',
  rel_path: 'src/a/util.ts',
  target_rel_path: 'src/b/util.ts',
  symbol: null,
  new_name: null,
  files: [
    { rel_path: 'src/a/util.ts', old_rel_path: 'src/a/util.ts', new_rel_path: 'src/b/util.ts', kind: 'move', edit_count: 1, reference_count: null, imports_updated: false, diff: 'rename src/a/util.ts -> src/b/util.ts', hunks: [], blockers: [], warnings: [] },
    {
      rel_path: 'src/a/main.ts', old_rel_path: null, new_rel_path: null, kind: 'edit', edit_count: 1, reference_count: 1, imports_updated: true, diff: null,
      hunks: [{ header: 'src/a/main.ts:1:22', diff: "-import { pad } from './util';\n+import { pad } from '../b/util';", old_start_line: 1, new_start_line: 1, additions: 1, deletions: 1 }],
      blockers: [], warnings: [],
    },
  ],
  references: [],
  total_files: 2,
  total_edits: 2,
  total_references: 1,
  blockers: [],
  warnings: [],
  truncated: false,
  workspace_edit: { source: 'qvx-import-rewriter', update_imports: true },
  ...over,
});

const applied = (p: IdeRefactorPreview, message: string) => ({
  repo_path: REPO, kind: p.kind, applied: true, changed_files: [], total_files: 0, total_edits: p.total_edits, total_references: p.total_references, warnings: [], errors: [], message, preview: p,
});

function show(request: RefactorRequest | null, onChanged = vi.fn(), onOpen = vi.fn()) {
  render(<RefactorPanel repoPath={REPO} request={request} onOpen={onOpen} onChanged={onChanged} />);
  return { onChanged, onOpen };
}

beforeEach(() => native.reset());

describe('RefactorPanel', () => {
  it('renames from the cursor with the count the user saw, and shows the refusal when the files changed', async () => {
    const renamePreview = {
      repo_path: REPO, rel_path: 'src/api.ts', language: 'typescript', symbol: 'loadUser', new_name: 'fetchUser', total_matches: 3, truncated: false,
      files: [
        { rel_path: 'src/api.ts', match_count: 1, matches: [match('src/api.ts', 1, 17, 'export function loadUser() {}')] },
        { rel_path: 'src/view.ts', match_count: 2, matches: [match('src/view.ts', 1, 10, "import { loadUser } from './api';"), match('src/view.ts', 2, 1, 'loadUser();')] },
      ],
    };
    let refuse = true;
    native.answer({
      ide_rename_preview: renamePreview,
      ide_rename_apply: () => {
        if (refuse) throw 'invalid argument: expected 3 rename matches, found 4';
        return { preview: renamePreview, changed_files: [{ rel_path: 'src/api.ts', replacements: 1, bytes_written: 30 }, { rel_path: 'src/view.ts', replacements: 2, bytes_written: 40 }], total_replacements: 3, bytes_written: 70 };
      },
    });
    const { onChanged, onOpen } = show({ mode: 'rename', rel: 'src/api.ts', line: 1, column: 18, symbol: 'loadUser', key: 1 });
    fireEvent.change(screen.getByLabelText('New name'), { target: { value: 'fetchUser' } });
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const region = await screen.findByRole('region', { name: 'Rename preview' });
    expect(region.textContent).toContain('loadUser → fetchUser: 3 matches in 2 files');
    expect(region.textContent).toContain('2 matches');
    fireEvent.click(within(region).getByRole('button', { name: '2:1' }));
    expect(onOpen).toHaveBeenCalledWith('src/view.ts', 2);

    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('invalid argument: expected 3 rename matches, found 4')).toBeTruthy();
    expect(native.callsOf('ide_rename_apply')[0]).toMatchObject({ relPath: 'src/api.ts', line: 1, column: 18, newName: 'fetchUser', expectedMatches: 3 });
    refuse = false;
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('Renamed loadUser to fetchUser: 3 matches in 2 files.')).toBeTruthy();
    expect(onChanged).toHaveBeenCalledWith({ rewritten: ['src/api.ts', 'src/view.ts'] });
  });

  it('sets matches in other files apart, and a refactor preview applies only the files left in', async () => {
    const hunk = (rel: string, line: number, before: string, after: string) => ({ header: `${rel}:${line}:5`, diff: `-${before}\n+${after}`, old_start_line: line, new_start_line: line, additions: 1, deletions: 1 });
    const edit = (rel: string, line: number, before: string, after: string) => ({
      rel_path: rel, old_rel_path: null, new_rel_path: null, kind: 'edit', edit_count: 1, reference_count: 1, imports_updated: null, diff: null, hunks: [hunk(rel, line, before, after)], blockers: [], warnings: [],
    });
    const usage = (rel: string, line: number, text: string) => ({ rel_path: rel, line, column: 5, end_line: line, end_column: 11, symbol: 'square', kind: 'reference', preview: text, line_text: text, source: 'QVX symbol index' });
    const p = preview({
      kind: 'rename_symbol', title: 'Rename square to area', summary: '3 edits in 3 files', rel_path: 'geo.py', target_rel_path: null, symbol: 'square', new_name: 'area',
      files: [edit('geo.py', 1, 'def square(x):', 'def area(x):'), edit('shapes/box.py', 4, 'def square(n):', 'def area(n):'), edit('tools.py', 2, 'square(2)', 'area(2)')],
      references: [usage('geo.py', 1, 'def square(x):'), usage('shapes/box.py', 4, 'def square(n):'), usage('tools.py', 2, 'square(2)')],
      total_files: 3, total_edits: 3, total_references: 3, workspace_edit: { source: 'qvx-symbol-index', rel_path: 'geo.py', line: 1, column: 5 },
    });
    const plain = {
      repo_path: REPO, rel_path: 'geo.py', language: 'python', symbol: 'square', new_name: 'area', total_matches: 3, truncated: false,
      files: [
        { rel_path: 'shapes/box.py', match_count: 1, matches: [match('shapes/box.py', 4, 5, 'def square(n):')] },
        { rel_path: 'geo.py', match_count: 1, matches: [match('geo.py', 1, 5, 'def square(x):')] },
        { rel_path: 'tools.py', match_count: 1, matches: [match('tools.py', 2, 1, 'square(2)')] },
      ],
    };
    native.answer({ ide_rename_preview: plain, ide_refactor_rename_symbol_preview: p, ide_refactor_apply: ({ preview: sent }: Record<string, unknown>) => applied(sent as IdeRefactorPreview, 'Renamed square to area with 2 edits') });
    show({ mode: 'rename', rel: 'geo.py', line: 1, column: 6, symbol: 'square', key: 1 });
    fireEvent.change(screen.getByLabelText('New name'), { target: { value: 'area' } });

    // The plain preview: the file asked about first, every other file marked.
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const plainRegion = await screen.findByRole('region', { name: 'Rename preview' });
    expect(within(plainRegion).getByRole('note').textContent).toContain('2 matches in 2 other files may name something else');
    const rows = within(plainRegion).getAllByRole('listitem');
    expect(rows.map((r) => r.querySelector('.ide-mono')!.textContent)).toEqual(['geo.py', 'shapes/box.py', 'tools.py']);
    expect(rows.map((r) => r.textContent!.includes('other file'))).toEqual([false, true, true]);

    fireEvent.click(screen.getByRole('button', { name: 'Refactor preview' }));
    const region = await screen.findByRole('region', { name: 'Refactor preview' });
    expect(within(region).getByRole('note').textContent).toContain('2 other files have the name square too');
    expect(within(region).getAllByText('other file')).toHaveLength(2);
    expect(within(region).getByLabelText('What Apply does').textContent).toBe('3 edits in 3 files');
    fireEvent.click(within(region).getByRole('checkbox', { name: 'Include shapes/box.py' }));
    // Counted from what is still ticked.
    expect(within(region).getByLabelText('What Apply does').textContent).toBe('2 edits in 2 files to apply; 1 file left out.');
    fireEvent.click(within(region).getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('Renamed square to area with 2 edits')).toBeTruthy();
    const sent = native.callsOf('ide_refactor_apply')[0] as { preview: IdeRefactorPreview; expectedEdits: number; expectedReferences: number };
    expect(sent.preview.files.map((f) => f.rel_path)).toEqual(['geo.py', 'tools.py']);
    expect(sent.preview.references.map((r) => r.rel_path)).toEqual(['geo.py', 'tools.py']);
    expect(sent).toMatchObject({ expectedEdits: 2, expectedReferences: 2, preview: { total_files: 2, total_edits: 2, total_references: 2 } });
  });

  it('says at once why F2 in a C file renames nothing', async () => {
    show({ mode: 'rename', rel: 'src/main.c', line: 3, column: 5, symbol: 'count', key: 1 });
    expect(screen.getByRole('note').textContent).toContain('src/main.c is C or C++: no language server is started for C');
    expect(screen.queryByLabelText('New name')).toBeNull();
    show({ mode: 'usages', rel: 'lib/util.h', line: 1, column: 1, symbol: 'count', key: 2 });
    expect(native.callsOf('ide_refactor_find_usages')).toEqual([]);
  });

  it('lists usages that open their line, with the note of a cut search', async () => {
    native.answer({
      ide_refactor_find_usages: {
        repo_path: REPO, rel_path: 'a.ts', language: 'typescript', symbol: 'total', total_references: 2, truncated: true, notes: ['usage search stopped at 2 references'],
        references: [
          { rel_path: 'a.ts', line: 1, column: 7, end_line: 1, end_column: 12, symbol: 'total', kind: 'reference', preview: 'const total = 1;', line_text: 'const total = 1;', source: 'QVX symbol index' },
          { rel_path: 'b.ts', line: 4, column: 1, end_line: 4, end_column: 6, symbol: 'total', kind: 'reference', preview: 'total++;', line_text: 'total++;', source: 'QVX symbol index' },
        ],
      },
    });
    const { onOpen } = show({ mode: 'usages', rel: 'a.ts', line: 1, column: 7, symbol: 'total', key: 1 });
    const region = await screen.findByRole('region', { name: 'Usages' });
    expect(region.textContent).toContain('2 usages of total in 2 files.');
    expect(region.textContent).toContain('usage search stopped at 2 references');
    fireEvent.click(within(region).getByRole('button', { name: 'b.ts:4:1' }));
    expect(onOpen).toHaveBeenCalledWith('b.ts', 4);
  });

  it('previews a move with Update imports, applies it and hands the move on', async () => {
    const p = preview({});
    native.answer({ ide_refactor_file_move_preview: p, ide_refactor_apply: applied(p, 'Moved src/a/util.ts to src/b/util.ts and updated 1 import') });
    const { onChanged } = show({ mode: 'move', rel: 'src/a/util.ts', key: 1 });
    fireEvent.change(screen.getByLabelText('Destination path'), { target: { value: 'src/b/util.ts' } });
    fireEvent.click(screen.getByLabelText('Update imports'));
    fireEvent.click(screen.getByLabelText('Update imports'));
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const region = await screen.findByRole('region', { name: 'Refactor preview' });
    expect(region.textContent).toContain("+import { pad } from '../b/util';");
    expect(native.callsOf('ide_refactor_file_move_preview')[0]).toMatchObject({ fromRelPath: 'src/a/util.ts', toRelPath: 'src/b/util.ts', updateImports: true });
    fireEvent.click(within(region).getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('Moved src/a/util.ts to src/b/util.ts and updated 1 import')).toBeTruthy();
    expect(native.callsOf('ide_refactor_apply')[0]).toMatchObject({ preview: p, expectedEdits: 2, expectedReferences: 1 });
    expect(onChanged).toHaveBeenCalledWith({ rewritten: [], moved: { from: 'src/a/util.ts', to: 'src/b/util.ts' } });
  });

  it('shows a safe delete blocked by a reference without Apply', async () => {
    native.answer({
      ide_refactor_safe_delete_preview: preview({
        kind: 'safe_delete', title: 'Safe delete src/util.ts', summary: '1 reference must be cleared before delete', blockers: ['1 reference found'],
        files: [{ rel_path: 'src/util.ts', old_rel_path: 'src/util.ts', new_rel_path: null, kind: 'delete', edit_count: 1, reference_count: 1, imports_updated: null, diff: 'delete src/util.ts', hunks: [], blockers: ['1 reference found'], warnings: [] }],
        references: [{ rel_path: 'src/main.ts', line: 1, column: 10, end_line: 1, end_column: 14, symbol: 'util', kind: 'reference', preview: "import './util';", line_text: "import './util';", source: 'QVX safe delete scan' }],
      }),
    });
    show({ mode: 'delete', rel: 'src/util.ts', key: 1 });
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const region = await screen.findByRole('region', { name: 'Refactor preview' });
    expect(within(region).getByRole('list', { name: 'Blockers' }).textContent).toBe('1 reference found');
    expect(within(region).getByRole('list', { name: 'References' }).textContent).toContain('src/main.ts:1:10');
    expect(within(region).queryByRole('button', { name: 'Apply' })).toBeNull();
  });

  it('previews a pasted AI patch with its per-file diff and answers the apply refusal', async () => {
    const p = preview({
      kind: 'multi_file', title: 'AI patch', summary: null, rel_path: null, target_rel_path: null, total_references: null, total_edits: 2,
      files: [{ rel_path: 'src/app.ts', old_rel_path: 'src/app.ts', new_rel_path: 'src/app.ts', kind: 'ai_patch', edit_count: 2, reference_count: null, imports_updated: null, diff: '--- a/src/app.ts\n+++ b/src/app.ts', hunks: [{ header: '@@ -1 +1 @@', diff: '@@ -1 +1 @@\n-const b = 2;\n+const b = 20;', old_start_line: 1, new_start_line: 1, additions: 1, deletions: 1 }], blockers: [], warnings: [] }],
    });
    native.answer({
      ide_ai_patch_preview: p,
      ide_refactor_apply: () => {
        throw 'invalid argument: AI patch preview token does not match current preview';
      },
    });
    show(null);
    fireEvent.click(screen.getByRole('button', { name: 'AI patch' }));
    fireEvent.change(screen.getByLabelText('Patch text'), { target: { value: '```diff\n@@ -1 +1 @@\n```' } });
    fireEvent.click(screen.getByRole('button', { name: 'Preview' }));
    const region = await screen.findByRole('region', { name: 'Refactor preview' });
    expect(region.textContent).toContain('+const b = 20;');
    fireEvent.click(within(region).getByRole('button', { name: 'Apply' }));
    await waitFor(() => expect(screen.getByText('invalid argument: AI patch preview token does not match current preview')).toBeTruthy());
    expect(native.callsOf('ide_refactor_apply')[0]).toMatchObject({ expectedEdits: 2, expectedReferences: 0 });
  });
});
