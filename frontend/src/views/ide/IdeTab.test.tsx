// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { IdeDiagnostic, IdeTask, IdeTrustStatus } from '../../api/ide';
import { ConfirmProvider } from '../../components/ui';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { IdeTab } from './IdeTab';
import { forgetOpenFolders, parentOf } from './FileTree';
import { snapshotTime, statusText } from './EditorTabs';
import { clearTaskProblems, setTaskProblems } from '../../state/taskProblems';
import { dropSession } from './session';
import { unsavedFiles } from '../../lib/unsavedEdits';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
vi.mock('../../monaco/CodeView');
vi.mock('../../monaco/DiffView');

const REPO = '/code/alpha';

// A small repository like the native side keeps it: files by path, snapshots in order, trust.
let files: Map<string, string>;
let snapshots: { id: string; rel_path: string; content: string; created_at: string }[];
let trust: IdeTrustStatus;
let tasks: IdeTask[];

function listing(rel: string) {
  const prefix = rel ? `${rel}/` : '';
  const names = new Map<string, boolean>();
  for (const path of files.keys()) {
    if (!path.startsWith(prefix)) continue;
    const rest = path.slice(prefix.length);
    const cut = rest.indexOf('/');
    names.set(cut < 0 ? rest : rest.slice(0, cut), cut >= 0);
  }
  return {
    rel_path: rel || '.',
    entries: [...names].map(([name, is_dir]) => ({ name, rel_path: prefix + name, is_dir, size: 0, modified: 0 })),
  };
}

const task = (over: Partial<IdeTask>): IdeTask => ({
  id: 'task-1',
  label: 'go test',
  kind: 'go',
  source: 'go.mod',
  cwd_rel_path: '.',
  command: ['go', 'test', './...'],
  display_command: 'go test ./...',
  description: 'Go test suite',
  safe_to_run: true,
  safety_note: 'direct go test command with no shell',
  ...over,
});

// Files whose bytes are not UTF-8: the viewer shows them with replacement characters, the editor refuses them.
let latin1: Set<string>;

beforeEach(() => {
  forgetOpenFolders();
  localStorage.removeItem('qm.ideToolsHeight');
  native.reset();
  dropSession(REPO);
  latin1 = new Set();
  files = new Map([
    ['src/a.ts', 'let v = 1;\n'],
    ['.qvx-trash/x/old.ts', 'gone'],
    ['README.md', '# alpha\n'],
  ]);
  snapshots = [];
  trust = { repo_path: REPO, trusted: false, read_write_trusted: false, storage: 'default', storage_path: '/h/t.json', updated_at: null };
  tasks = [
    task({}),
    task({ id: 'task-2', label: 'build', kind: 'package_script', safe_to_run: false, safety_note: 'package scripts are project-defined commands' }),
    task({ id: 'task-3', label: 'make warn', kind: 'make', source: 'Makefile', command: ['make', 'warn'], display_command: 'make warn', description: null, safe_to_run: false, safety_note: 'make targets are project-defined commands' }),
  ];
  clearTaskProblems();
  native.answer({
    ide_project_trust_status: () => ({ ...trust }),
    ide_set_read_write_trust: ({ trusted }: Record<string, unknown>) => {
      trust = { ...trust, trusted: Boolean(trusted), read_write_trusted: Boolean(trusted), storage: 'user_config', updated_at: '2026-01-01T00:00:00+00:00' };
      return { ...trust };
    },
    repo_browse_dir: ({ rel }: Record<string, unknown>) => listing(String(rel)),
    repo_view_file: ({ rel }: Record<string, unknown>) => ({ kind: 'text', rel_path: rel, size: 1, language_hint: 'typescript', content: files.get(String(rel)) ?? '', truncated: false }),
    editor_open: ({ relPath }: Record<string, unknown>) => {
      const rel = String(relPath);
      if (latin1.has(rel)) throw 'invalid argument: file is not valid UTF-8 (the editor supports UTF-8 only): invalid utf-8 sequence of 1 bytes from index 3';
      const content = files.get(rel) ?? '';
      return { rel_path: rel, content, eol: 'crlf', has_bom: true, size: content.length, mode: 33261, readonly_hint: false };
    },
    editor_save: ({ relPath, content }: Record<string, unknown>) => {
      files.set(String(relPath), String(content));
      return { rel_path: relPath, bytes_written: String(content).length };
    },
    ide_create_file: ({ relPath, content, overwrite }: Record<string, unknown>) => {
      const rel = String(relPath);
      if (files.has(rel) && !overwrite) throw `invalid argument: path '${rel}' already exists`;
      files.set(rel, String(content));
      return { repo_path: REPO, rel_path: rel, abs_path: `${REPO}/${rel}`, action: overwrite ? 'overwritten' : 'created', kind: 'file', bytes_written: String(content).length };
    },
    ide_file_snapshot: ({ relPath, content }: Record<string, unknown>) => {
      const s = { id: `snap-${snapshots.length + 1}`, rel_path: String(relPath), content: String(content), created_at: `2026-01-01T00:00:0${snapshots.length}+00:00` };
      snapshots.push(s);
      return { ...s, repo_path: REPO, byte_len: s.content.length, content_sha256: 'h' };
    },
    ide_local_history_list: ({ relPath }: Record<string, unknown>) =>
      snapshots
        .filter((s) => s.rel_path === relPath)
        .reverse()
        .map((s) => ({ id: s.id, repo_path: REPO, rel_path: s.rel_path, created_at: s.created_at, byte_len: s.content.length, content_sha256: 'h' })),
    ide_local_history_read: ({ snapshotId }: Record<string, unknown>) => {
      const s = snapshots.find((x) => x.id === snapshotId)!;
      return { snapshot: { ...s, repo_path: REPO, byte_len: 0, content_sha256: 'h' }, content: s.content };
    },
    ide_git_stage_file: ({ relPath }: Record<string, unknown>) => ({
      repo_path: REPO,
      rel_path: relPath,
      action: 'stage',
      status: { repo_path: REPO, rel_path: relPath, status: 'staged', index_status: 'added', worktree_status: 'clean', raw: `A  ${relPath}` },
    }),
    ide_delete_path: ({ relPath }: Record<string, unknown>) => {
      files.delete(String(relPath));
      return { repo_path: REPO, rel_path: relPath, quarantined_rel_path: `.qvx-trash/20260101T000000Z-ab/${relPath}`, quarantined_abs_path: '', kind: 'file' };
    },
    ide_search: ({ query }: Record<string, unknown>) => ({
      repo_path: REPO,
      query,
      case_sensitive: false,
      results: [{ rel_path: 'src/a.ts', line_number: 1, column: 5, line_byte_offset: 4, line_text: 'let v = 1;', line_text_truncated: false }],
      truncated: false,
      files_scanned: 2,
      files_skipped: 0,
    }),
    ide_replace_preview: ({ query, replacement }: Record<string, unknown>) => ({
      repo_path: REPO,
      query,
      replacement,
      case_sensitive: false,
      files: [{ rel_path: 'src/a.ts', match_count: 1, matches: [{ rel_path: 'src/a.ts', line_number: 1, column: 5, line_byte_offset: 4, line_text: 'let v = 1;', replacement_line_text: 'let w = 1;', line_text_truncated: false }] }],
      total_matches: 1,
      truncated: false,
      files_scanned: 2,
      files_skipped: 0,
    }),
    ide_replace_apply: () => {
      files.set('src/a.ts', 'let w = 1;\n');
      return { preview: {}, changed_files: [{ rel_path: 'src/a.ts', replacements: 1, bytes_written: 11 }], total_replacements: 1, bytes_written: 11 };
    },
    ide_detect_tasks: () => ({ repo_path: REPO, tasks, notes: [], truncated: false }),
    ide_run_task: ({ taskId }: Record<string, unknown>) => {
      const ran = tasks.find((t) => t.id === taskId)!;
      const make = ran.kind === 'make';
      return {
        task: ran,
        stdout: make ? '' : '\u001b[32mok\u001b[0m  \tm\t0.01s\n',
        stderr: make ? "src/a.ts:1:5: warning: unused variable 'v'\n" : '',
        exit_code: 0,
        timed_out: false,
        duration_ms: 1200,
        stdout_truncated: false,
        stderr_truncated: false,
        problems: make
          ? [{ rel_path: 'src/a.ts', language: 'typescript', severity: 'warning', message: "unused variable 'v'", line: 1, column: 5, code: null, source: 'make' } satisfies IdeDiagnostic]
          : [],
      };
    },
    ide_project_diagnostics: () => ({
      repo_path: REPO,
      trusted: trust.trusted,
      diagnostics: [{ rel_path: 'src/a.ts', language: 'typescript', severity: 'error', message: "Type 'number' is not assignable to type 'string'.", line: 2, column: 14, code: 'TS2322', source: 'tsc' } satisfies IdeDiagnostic],
      notes: trust.trusted ? [] : ['project tool diagnostics skipped because IDE project trust is off'],
      tool_runs: [],
      truncated: false,
    }),
    ide_language_tool_status: () => ({
      repo_path: REPO,
      trusted: false,
      languages: [{ language: 'typescript', detected: true, file_count: 1, project_markers: [], diagnostics: { tool: 'tsc', available: true, version: 'Version 5.9.3', command: ['tsc'], source: 'path', requires_trust: true }, formatter: null, notes: [] }],
    }),
  });
});

/** A drag of the pointer from one height of the page to another (the page has no pointer events of its own here). */
function drag(el: Element, fromY: number, toY: number) {
  act(() => {
    el.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, clientY: fromY }));
    el.dispatchEvent(new MouseEvent('pointermove', { bubbles: true, clientY: toY }));
    el.dispatchEvent(new MouseEvent('pointerup', { bubbles: true, clientY: toY }));
  });
}

async function openFile(name: string) {
  fireEvent.click(await screen.findByRole('button', { name }));
  return screen.findByLabelText(`Editor for ${name === 'a.ts' ? 'src/a.ts' : name}`);
}

describe('IdeTab', () => {
  it('shows the trust banner and switches trust on', async () => {
    render(<IdeTab repoPath={REPO} />);
    const banner = await screen.findByRole('region', { name: 'Project trust' });
    expect(banner.textContent).toContain('not trusted');
    fireEvent.click(within(banner).getByRole('switch', { name: 'Trust this repository' }));
    await waitFor(() => expect(banner.textContent).toContain('You trust this repository'));
    expect(native.callsOf('ide_set_read_write_trust')).toEqual([{ repoPath: REPO, trusted: true }]);
  });

  it('lists the tree without the folders the IDE keeps for itself', async () => {
    render(<IdeTab repoPath={REPO} />);
    const tree = await screen.findByRole('tree', { name: 'Files' });
    await waitFor(() => expect(within(tree).getByRole('button', { name: /src/ })).toBeTruthy());
    expect(within(tree).queryByText('.qvx-trash')).toBeNull();
    expect(parentOf('a/b/c.ts')).toBe('a/b');
    expect(parentOf('c.ts')).toBe('');
  });

  it('saves the way the file is stored, keeps each save in the history and shows a snapshot', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    const editor = await openFile('a.ts');
    fireEvent.change(editor, { target: { value: 'let v = 2;\n' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(files.get('src/a.ts')).toBe('let v = 2;\n'));
    fireEvent.change(editor, { target: { value: 'let v = 3;\n' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(snapshots).toHaveLength(2));
    // The line ends, the mark and the mode the file was opened with go back with it.
    expect(native.callsOf('editor_save')[0]).toEqual({ repoPath: REPO, relPath: 'src/a.ts', content: 'let v = 2;\n', eol: 'crlf', hasBom: true, mode: 33261 });
    expect(native.callsOf('ide_create_file')).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'History' }));
    const history = await screen.findByRole('list', { name: 'Snapshots, newest first' });
    await waitFor(() => expect(within(history).getAllByRole('listitem')).toHaveLength(2));
    fireEvent.click(within(history).getAllByRole('button')[1]);
    const diff = await screen.findByLabelText('Snapshot of src/a.ts against the editor');
    expect(diff.textContent).toBe('let v = 2;\n|let v = 3;\n');
  });

  it('stages the open file and shows its status', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    await openFile('a.ts');
    fireEvent.click(screen.getByRole('button', { name: 'Stage' }));
    expect((await screen.findByLabelText('Git status')).textContent).toBe('staged (index added, working tree clean)');
  });

  it('deletes the chosen file into the quarantine folder after asking', async () => {
    render(
      <ConfirmProvider>
        <IdeTab repoPath={REPO} />
      </ConfirmProvider>,
    );
    fireEvent.click(await screen.findByRole('button', { name: 'README.md' }));
    fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('.qvx-trash');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(native.callsOf('ide_delete_path')).toEqual([{ repoPath: REPO, relPath: 'README.md' }]));
    expect((await screen.findByText(/Moved README.md to .qvx-trash/)).textContent).toContain('.qvx-trash/');
  });

  it('hands the chosen entry to the Refactor panel, whose applied move the open tab follows', async () => {
    native.answer({
      ide_refactor_file_move_preview: ({ fromRelPath, toRelPath }: Record<string, unknown>) => ({
        id: 'p', apply_token: 't', repo_path: REPO, kind: 'move_file', title: `Move ${fromRelPath} to ${toRelPath}`, summary: '1 move and 0 import updates across 1 file',
        rel_path: fromRelPath, target_rel_path: toRelPath, symbol: null, new_name: null,
        files: [{ rel_path: fromRelPath, old_rel_path: fromRelPath, new_rel_path: toRelPath, kind: 'move', edit_count: 1, reference_count: null, imports_updated: false, diff: `rename ${fromRelPath} -> ${toRelPath}`, hunks: [], blockers: [], warnings: [] }],
        references: [], total_files: 1, total_edits: 1, total_references: 0, blockers: [], warnings: [], truncated: false, workspace_edit: { source: 'qvx-import-rewriter', update_imports: true },
      }),
      ide_refactor_apply: ({ preview }: Record<string, unknown>) => {
        const p = preview as { rel_path: string; target_rel_path: string };
        files.set(p.target_rel_path, files.get(p.rel_path) ?? '');
        files.delete(p.rel_path);
        return { repo_path: REPO, kind: 'move_file', applied: true, changed_files: [{ rel_path: p.target_rel_path, old_rel_path: p.rel_path, new_rel_path: p.target_rel_path, edits: 1, bytes_written: null, imports_updated: false }], total_files: 1, total_edits: 1, total_references: 0, warnings: [], errors: [], message: `Moved ${p.rel_path} to ${p.target_rel_path} and updated 0 imports`, preview };
      },
    });
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    await openFile('a.ts');
    fireEvent.click(screen.getByRole('button', { name: 'Refactor' }));
    fireEvent.change(await screen.findByLabelText('Destination path'), { target: { value: 'src/b.ts' } });
    fireEvent.click(within(screen.getByRole('form', { name: 'Move' })).getByRole('button', { name: 'Preview' }));
    fireEvent.click(within(await screen.findByRole('region', { name: 'Refactor preview' })).getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('Moved src/a.ts to src/b.ts and updated 0 imports')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('tab', { name: 'b.ts' })).toBeTruthy());
  });

  it('searches, previews a replace and applies it with the count it showed', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.change(await screen.findByLabelText('Search text'), { target: { value: 'v =' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(await screen.findByRole('button', { name: 'src/a.ts:1:5' })).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Replacement text'), { target: { value: 'w =' } });
    fireEvent.click(screen.getByRole('button', { name: 'Preview replace' }));
    expect(await screen.findByText('+ let w = 1;')).toBeTruthy();
    native.answer({
      ide_search: ({ query }: Record<string, unknown>) => ({
        repo_path: REPO,
        query,
        case_sensitive: false,
        results: [...files].filter(([, text]) => text.includes(String(query))).map(([rel, text]) => ({ rel_path: rel, line_number: 1, column: 1, line_byte_offset: 0, line_text: text.trim(), line_text_truncated: false })),
        truncated: false,
        files_scanned: 2,
        files_skipped: 0,
      }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Apply' }));
    expect(await screen.findByText('Replaced 1 match in 1 file.')).toBeTruthy();
    expect(native.callsOf('ide_replace_apply')[0]).toMatchObject({ query: 'v =', replacement: 'w =', expectedMatches: 1 });
    // The results are read again: the file no longer holds the text, and the old line is gone.
    expect(await screen.findByText('0 matches in 2 files searched.')).toBeTruthy();
    expect(screen.queryByText('let v = 1;')).toBeNull();
  });

  it('runs tasks, the project-defined ones too, only once trusted, and shows their output', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tasks' }));
    const run = await screen.findByRole('button', { name: 'Run go test' });
    expect((run as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Run build' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getAllByText('project-defined')).toHaveLength(2);
    fireEvent.click(screen.getByRole('switch', { name: 'Trust this repository' }));
    await waitFor(() => expect((screen.getByRole('button', { name: 'Run go test' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Run go test' }));
    const output = await screen.findByRole('region', { name: 'Task output' });
    expect(output.textContent).toContain('exit code 0');
    // A tool told to colour always (FORCE_COLOR, a flag in the project's own script) shows its
    // words, not its colour codes.
    expect(within(output).getByLabelText('Standard output').textContent).toBe('ok  \tm\t0.01s\n');
    await waitFor(() => expect((screen.getByRole('button', { name: 'Run build' }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole('button', { name: 'Run build' }));
    await waitFor(() => expect(native.callsOf('ide_run_task').map((c) => c.taskId)).toEqual(['task-1', 'task-2']));
  });

  it("shows a task's compiler lines as problems that open at their line, here and in Problems", async () => {
    trust = { ...trust, trusted: true, read_write_trusted: true };
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tasks' }));
    const run = await screen.findByRole('button', { name: 'Run make warn' });
    await waitFor(() => expect((run as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(run);
    const problems = await screen.findByRole('list', { name: 'Task problems' });
    expect(problems.textContent).toContain("unused variable 'v'");
    fireEvent.click(within(problems).getByRole('button', { name: 'src/a.ts:1:5' }));
    expect(await screen.findByLabelText('Editor for src/a.ts')).toBeTruthy();

    // Problems shows them without a check of its own.
    fireEvent.click(screen.getByRole('tab', { name: 'Problems' }));
    const region = await screen.findByRole('region', { name: 'Problems from the last task' });
    expect(region.textContent).toContain('1 problem from the last task, make warn.');
    expect(within(region).getByRole('button', { name: 'src/a.ts:1:5' })).toBeTruthy();
  });

  it('opens the file another view asks for at its line, with the problems', async () => {
    setTaskProblems(REPO, { command: 'make', problems: [{ rel_path: 'README.md', language: 'markdown', severity: 'error', message: 'bad', line: 1, column: null, code: null, source: 'make' }] });
    render(<IdeTab repoPath={REPO} reveal={{ rel: 'README.md', line: 1, n: 1 }} />);
    expect(await screen.findByLabelText('Editor for README.md')).toBeTruthy();
    expect(await screen.findByRole('region', { name: 'Problems from the last task' })).toBeTruthy();
  });

  it('lists the problems with their notes and the language tools', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Problems' }));
    fireEvent.click(screen.getByRole('button', { name: 'Check the project' }));
    const list = await screen.findByRole('list', { name: 'Problems' });
    expect(list.textContent).toContain('TS2322');
    expect(screen.getByText('project tool diagnostics skipped because IDE project trust is off')).toBeTruthy();
    expect((await screen.findByRole('table', { name: 'Language tools' })).textContent).toContain('tsc (Version 5.9.3)');
  });
});

describe('the file tree from the keyboard', () => {
  dropFocusOffDisabled();
  const tree = () => within(screen.getByRole('tree', { name: 'Files' }));
  const mountTree = async () => {
    render(
      <ConfirmProvider>
        <IdeTab repoPath={REPO} />
      </ConfirmProvider>,
    );
    await screen.findByRole('tree', { name: 'Files' });
    return tree().findByRole('button', { name: 'README.md' });
  };

  it.each([
    { what: 'a file before another', shown: ['src/a.ts', 'README.md', 'LICENSE'], gone: 'README.md', lands: () => tree().getByTitle('LICENSE') },
    { what: 'the last file of its folder', shown: ['src/a.ts', 'README.md'], gone: 'README.md', lands: () => tree().getByTitle('src') },
    { what: 'the only file', shown: ['README.md'], gone: 'README.md', lands: () => screen.getByRole('button', { name: 'New file' }) },
  ])('deleting $what with Enter lands on what is in its place, not on the page', async ({ shown, gone, lands }) => {
    files = new Map(shown.map((f) => [f, '']));
    fireEvent.click(await mountTree());
    screen.getByRole('button', { name: 'Delete' }).focus();
    await userEvent.keyboard('{Enter}');
    within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete' }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(tree().queryByTitle(gone)).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });

  it('a move typed and sent with Enter closes its form and lands on the entry at its new path', async () => {
    native.answer({
      ide_move_path: ({ fromRelPath, toRelPath }: Record<string, unknown>) => {
        files.set(String(toRelPath), files.get(String(fromRelPath)) ?? '');
        files.delete(String(fromRelPath));
        return { repo_path: REPO, from_rel_path: fromRelPath, to_rel_path: toRelPath, from_abs_path: '', to_abs_path: '', kind: 'file' };
      },
    });
    fireEvent.click(await mountTree());
    screen.getByRole('button', { name: 'Move' }).focus();
    await userEvent.keyboard('{Enter}');
    const field = await screen.findByLabelText(/path in the repository/);
    await userEvent.clear(field);
    await userEvent.type(field, 'NOTES.md{Enter}');
    await waitFor(() => expect(screen.queryByLabelText(/path in the repository/)).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(tree().getByTitle('NOTES.md')));
    expect(native.callsOf('ide_move_path')).toEqual([{ repoPath: REPO, fromRelPath: 'README.md', toRelPath: 'NOTES.md' }]);
  });
});

describe('the tab strip', () => {
  it('holds only tabs, one of them a Tab stop; the arrows move along them and Delete closes one', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    await openFile('README.md');
    await openFile('a.ts');
    const strip = screen.getByRole('tablist', { name: 'Open files' });
    // Nothing but tabs is announced inside the strip, and no close button is a stop of its own.
    expect(within(strip).queryAllByRole('button')).toEqual([]);
    const tabs = within(strip).getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.tabIndex])).toEqual([
      ['README.md', -1],
      ['a.ts', 0],
    ]);
    expect([...strip.querySelectorAll('button')].filter((b) => b.tabIndex >= 0)).toEqual([tabs[1]]);
    tabs[1].focus();
    fireEvent.keyDown(tabs[1], { key: 'ArrowRight' });
    await waitFor(() => expect(document.activeElement?.textContent).toBe('README.md'));
    expect(within(strip).getByRole('tab', { name: 'README.md' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.keyDown(document.activeElement!, { key: 'Delete' });
    await waitFor(() => expect(within(strip).getAllByRole('tab').map((t) => t.textContent)).toEqual(['a.ts']));
  });
});

describe('unsaved edits', () => {
  const tab = (name: string) => screen.getByRole('tab', { name: new RegExp(`^${name.replace('.', '\\.')}`) });

  it('gives the tool panel the height its handle is dragged or moved to, and keeps it for the next time', async () => {
    const first = render(<IdeTab repoPath={REPO} />);
    const handle = await screen.findByRole('separator', { name: 'Height of the tool panel' });
    const panel = () => document.querySelector('.ide-bottom') as HTMLElement;
    // Sized by itself until the user gives it a height.
    expect(panel().style.height).toBe('');
    vi.spyOn(panel(), 'getBoundingClientRect').mockReturnValue({ height: 240 } as DOMRect);
    drag(handle, 600, 400);
    expect(panel().style.height).toBe('440px');
    fireEvent.keyDown(handle, { key: 'ArrowDown' });
    expect(panel().style.height).toBe('420px');
    fireEvent.keyDown(handle, { key: 'ArrowUp', shiftKey: true });
    expect(panel().style.height).toBe('500px');
    // Never smaller than a few lines.
    drag(handle, 100, 900);
    expect(panel().style.height).toBe('120px');
    fireEvent.keyDown(handle, { key: 'ArrowUp' });
    first.unmount();

    render(<IdeTab repoPath="/code/beta" />);
    await screen.findByRole('separator', { name: 'Height of the tool panel' });
    expect(panel().style.height).toBe('140px');
  });

  it('shows the tree as it was left after a visit elsewhere, each repository its own', async () => {
    const first = render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    expect(await screen.findByRole('button', { name: /a\.ts/ })).toBeTruthy();
    first.unmount();
    const other = render(<IdeTab repoPath="/code/beta" />);
    await screen.findByRole('tree', { name: 'Files' });
    other.unmount();

    render(<IdeTab repoPath={REPO} />);
    const tree = await screen.findByRole('tree', { name: 'Files' });
    expect(await within(tree).findByRole('button', { name: /a\.ts/ })).toBeTruthy();
    expect(within(tree).getByRole('treeitem', { name: /src/, expanded: true })).toBeTruthy();
  });

  it('keeps the open files and their unsaved text while the view is away, and reads the others again', async () => {
    const first = render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    fireEvent.change(await openFile('a.ts'), { target: { value: 'let v = 2;\n' } });
    await openFile('README.md');
    first.unmount();
    expect(unsavedFiles(REPO)).toEqual([{ repoPath: REPO, rel: 'src/a.ts' }]);
    files.set('README.md', '# changed outside\n');
    files.set('src/a.ts', 'changed outside too\n');

    render(<IdeTab repoPath={REPO} />);
    await waitFor(() => expect((screen.getByLabelText('Editor for README.md') as HTMLTextAreaElement).value).toBe('# changed outside\n'));
    fireEvent.click(tab('a.ts'));
    expect((screen.getByLabelText('Editor for src/a.ts') as HTMLTextAreaElement).value).toBe('let v = 2;\n');
    expect(within(tab('a.ts')).getByLabelText('unsaved')).toBeTruthy();
  });

  it('asks before a tab with unsaved text closes: Cancel keeps it, Discard drops it, Save writes it', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    const edit = async (text: string) => fireEvent.change(await openFile('a.ts'), { target: { value: text } });
    const closeAndAnswer = async (answer: string) => {
      fireEvent.click(screen.getByLabelText('Close src/a.ts'));
      const dialog = await screen.findByRole('dialog', { name: 'Save the changes to a.ts?' });
      fireEvent.click(within(dialog).getByRole('button', { name: answer }));
      return dialog;
    };

    await edit('let v = 2;\n');
    await closeAndAnswer('Cancel');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect((screen.getByLabelText('Editor for src/a.ts') as HTMLTextAreaElement).value).toBe('let v = 2;\n');

    await closeAndAnswer('Discard');
    await waitFor(() => expect(screen.queryByRole('tab', { name: /a\.ts/ })).toBeNull());
    expect(files.get('src/a.ts')).toBe('let v = 1;\n');

    await edit('let v = 3;\n');
    native.on('editor_save', () => {
      throw 'io error: No space left on device (os error 28)';
    });
    const refused = await closeAndAnswer('Save');
    expect((await within(refused).findByRole('alert')).textContent).toContain('Not saved: io error: No space left on device');
    expect(screen.getByRole('tab', { name: /a\.ts/ })).toBeTruthy();
    native.answer({
      editor_save: ({ relPath, content }: Record<string, unknown>) => {
        files.set(String(relPath), String(content));
        return { rel_path: relPath, bytes_written: String(content).length };
      },
    });
    fireEvent.click(within(refused).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('tab', { name: /a\.ts/ })).toBeNull());
    expect(files.get('src/a.ts')).toBe('let v = 3;\n');
    expect(snapshots.map((x) => x.content)).toEqual(['let v = 3;\n']);

    // A tab without unsaved text closes without a question.
    await openFile('a.ts');
    fireEvent.click(screen.getByLabelText('Close src/a.ts'));
    await waitFor(() => expect(screen.queryByRole('tab', { name: /a\.ts/ })).toBeNull());
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('saves with Ctrl+S from inside the editor, and every changed file with Ctrl+Shift+S', async () => {
    render(<IdeTab repoPath={REPO} />);
    fireEvent.click(await screen.findByRole('button', { name: /src/ }));
    const a = await openFile('a.ts');
    fireEvent.change(a, { target: { value: 'let v = 2;\n' } });
    fireEvent.keyDown(a, { key: 's', ctrlKey: true });
    await waitFor(() => expect(files.get('src/a.ts')).toBe('let v = 2;\n'));
    expect(screen.queryByText('unsaved')).toBeNull();

    fireEvent.change(screen.getByLabelText('Editor for src/a.ts'), { target: { value: 'let v = 3;\n' } });
    fireEvent.change(await openFile('README.md'), { target: { value: '# beta\n' } });
    fireEvent.keyDown(screen.getByLabelText('Editor for README.md'), { key: 'S', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect([files.get('src/a.ts'), files.get('README.md')]).toEqual(['let v = 3;\n', '# beta\n']));
    expect(await screen.findByText('Saved 2 files')).toBeTruthy();
    expect(unsavedFiles(REPO)).toEqual([]);
  });

  it('shows a file that is not UTF-8 read-only with the reason, and never writes it', async () => {
    latin1.add('README.md');
    files.set('README.md', '# caf\uFFFD\n');
    render(<IdeTab repoPath={REPO} />);
    const editor = (await openFile('README.md')) as HTMLTextAreaElement;
    expect(editor.readOnly).toBe(true);
    expect(editor.value).toBe('# caf\uFFFD\n');
    expect(screen.getByRole('note').textContent).toBe(
      'Shown read-only, as the editor could not write it back unchanged: invalid argument: file is not valid UTF-8 (the editor supports UTF-8 only): invalid utf-8 sequence of 1 bytes from index 3',
    );
    expect((screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(editor, { key: 's', ctrlKey: true });
    fireEvent.keyDown(editor, { key: 'S', ctrlKey: true, shiftKey: true });
    await new Promise((r) => setTimeout(r, 50));
    expect(native.callsOf('editor_save')).toEqual([]);
    expect(native.callsOf('ide_create_file')).toEqual([]);
  });
});

describe('texts', () => {
  it('words statuses and snapshot times', () => {
    expect(statusText({ repo_path: '', rel_path: '', status: 'staged_and_unstaged', index_status: 'modified', worktree_status: 'modified', raw: '' })).toBe('staged and unstaged');
    expect(statusText({ repo_path: '', rel_path: '', status: 'untracked', index_status: 'untracked', worktree_status: 'untracked', raw: '' })).toBe('untracked');
    expect(snapshotTime('not a time')).toBe('not a time');
    expect(snapshotTime('2026-01-01T00:00:00+00:00')).toMatch(/^20(25|26)-\d\d-\d\d \d\d:\d\d:\d\d$/);
  });
});
