// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fileEntry, repoStatus } from './fixtures';
import type { FileStatusGroups, IdeGitDiffHunk } from '../../api/types';
import { fails, fakeBackend, type FakeBackend, type Handler } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));
vi.mock('../../monaco/DiffView');

const { default: ChangesView } = await import('./ChangesView');
const { ConfirmProvider } = await import('../../components/ui');
const { forgetRepoStates } = await import('../../state/repoState');

afterEach(cleanup);

const entry = fileEntry;

const groups = (g: Partial<FileStatusGroups>): FileStatusGroups => ({ staged: [], unstaged: [], untracked: [], conflicted: [], ...g });

function setup(files: FileStatusGroups | (() => FileStatusGroups), handlers: Record<string, Handler> = {}) {
  backend = fakeBackend({
    repo_files: typeof files === 'function' ? files : () => files,
    repo_diff_pair: (a) => ({ original: `old ${String(a.file)}`, modified: `new ${String(a.file)}`, original_missing: false, modified_missing: false, binary: false, too_large: false }),
    ...handlers,
  });
  const onChanged = vi.fn();
  render(
    <ConfirmProvider>
      <ChangesView repoPath="/r" branch="main" onChanged={onChanged} />
    </ConfirmProvider>,
  );
  return onChanged;
}

const group = (name: RegExp) => screen.getByRole('region', { name });

describe('ChangesView', () => {
  it('lists each group with its own actions: no discard for untracked files, nothing for conflicts', async () => {
    setup(
      groups({
        staged: [entry('s.txt', 'M ')],
        unstaged: [entry('u.txt', ' M')],
        untracked: [entry('n.txt', '??', { is_new: true })],
        conflicted: [entry('c.txt', 'UU', { is_conflicted: true })],
      }),
    );
    await screen.findByText('s.txt');
    expect(within(group(/^Staged/)).queryByRole('button', { name: 'Unstage s.txt' })).toBeTruthy();
    expect(within(group(/^Changes/)).queryByRole('button', { name: 'Discard u.txt' })).toBeTruthy();
    const untracked = within(group(/^Untracked/));
    expect(untracked.queryByRole('button', { name: 'Stage n.txt' })).toBeTruthy();
    expect(untracked.queryByRole('button', { name: 'Ignore n.txt' })).toBeTruthy();
    // Discarding cannot touch an untracked file, so it is not offered there.
    expect(untracked.queryByRole('button', { name: /Discard/ })).toBeNull();
    expect(within(group(/^Conflicted/)).queryAllByRole('button', { name: /Stage|Discard|Unstage/ })).toHaveLength(0);
  });

  it.each([
    ['Stage u.txt', 'repo_stage', ['u.txt']],
    ['Unstage s.txt', 'repo_unstage', ['s.txt']],
    ['Stage all untracked', 'repo_stage', ['n1', 'n2']],
    ['Unstage all', 'repo_unstage', ['s.txt']],
  ])('%s sends exactly those files and reloads the listing', async (button, cmd, files) => {
    const onChanged = setup(
      groups({
        staged: [entry('s.txt', 'M ')],
        unstaged: [entry('u.txt', ' M')],
        untracked: [entry('n1', '??'), entry('n2', '??')],
      }),
      { [cmd]: () => null },
    );
    fireEvent.click(await screen.findByRole('button', { name: button }));
    await waitFor(() => expect(backend.callsOf('repo_files')).toHaveLength(2));
    expect(backend.callsOf(cmd)).toEqual([{ path: '/r', files }]);
    expect(onChanged).toHaveBeenCalled();
  });

  it('stages both names of a rename', async () => {
    setup(groups({ unstaged: [entry('new.txt', ' R', { is_renamed: true, old_path: 'old.txt' })] }), { repo_stage: () => null });
    fireEvent.click(await screen.findByRole('button', { name: 'Stage all changes' }));
    await waitFor(() => expect(backend.callsOf('repo_stage')).toEqual([{ path: '/r', files: ['new.txt', 'old.txt'] }]));
  });

  it('discards only after an explicit yes', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M'), entry('v.txt', ' M')] }), { repo_discard: () => null });
    fireEvent.click(await screen.findByRole('button', { name: 'Discard u.txt' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.callsOf('repo_discard')).toHaveLength(0);

    fireEvent.click(screen.getByRole('button', { name: 'Discard all changes' }));
    const dialog = await screen.findByRole('dialog', { name: 'Discard changes to 2 files?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(backend.callsOf('repo_discard')).toEqual([{ path: '/r', files: ['u.txt', 'v.txt'] }]));
  });

  it('shows a failed action in its own words and keeps the list', async () => {
    setup(groups({ untracked: [entry('n.txt', '??')] }), {
      repo_add_to_gitignore: fails('the .gitignore file links outside the repository'),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Ignore n.txt' }));
    expect((await screen.findByRole('alert')).textContent).toBe('the .gitignore file links outside the repository');
    expect(backend.callsOf('repo_add_to_gitignore')).toEqual([{ path: '/r', file: 'n.txt' }]);
    expect(screen.getByText('n.txt')).toBeTruthy();
  });

  it.each([
    ['staged', /^Staged/, { file: 's.txt', staged: true, oldFile: null }],
    ['unstaged', /^Changes/, { file: 'u.txt', staged: false, oldFile: null }],
  ])('a %s row shows its own side of the diff', async (_name, g, args) => {
    setup(groups({ staged: [entry('s.txt', 'M ')], unstaged: [entry('u.txt', ' M')] }));
    await screen.findByText('s.txt');
    fireEvent.click(within(group(g)).getByRole('button', { pressed: false }));
    const diff = await screen.findByLabelText(`Changes to ${args.file}`);
    expect(diff.textContent).toBe(`old ${args.file}|new ${args.file}`);
    expect(backend.callsOf('repo_diff_pair')).toEqual([{ path: '/r', ...args }]);
  });

  it('asks for a staged rename\'s diff under both names', async () => {
    setup(groups({ staged: [entry('new.txt', 'R ', { is_renamed: true, old_path: 'old.txt' })] }));
    fireEvent.click(await screen.findByTitle('old.txt → new.txt'));
    await screen.findByLabelText('Changes to new.txt');
    expect(backend.callsOf('repo_diff_pair')).toEqual([{ path: '/r', file: 'new.txt', staged: true, oldFile: 'old.txt' }]);
  });

  it('follows the chosen file when it is staged', async () => {
    let staged = false;
    setup(() => (staged ? groups({ staged: [entry('u.txt', 'M ')] }) : groups({ unstaged: [entry('u.txt', ' M')] })), {
      repo_stage: () => {
        staged = true;
        return null;
      },
    });
    fireEvent.click(await screen.findByTitle('u.txt'));
    await screen.findByLabelText('Changes to u.txt');
    fireEvent.click(screen.getByRole('button', { name: 'Stage u.txt' }));
    await waitFor(() => expect(backend.callsOf('repo_diff_pair').at(-1)).toEqual({ path: '/r', file: 'u.txt', staged: true, oldFile: null }));
    expect(screen.getByText('Last commit → staged')).toBeTruthy();
  });
});

describe('a narrow list', () => {
  it.each([
    [240, true],
    [600, false],
  ])('at %ipx gives each file name a line of its own: %s', async (width, twoLines) => {
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      const w = this.classList.contains('qm-changes-files') ? width : 0;
      return { top: 0, bottom: 0, left: 0, right: w, width: w, height: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    try {
      setup(groups({ unstaged: [entry('src/file00002.txt', ' M')] }));
      const name = await screen.findByTitle('src/file00002.txt');
      const row = name.closest('[role="listitem"]') as HTMLElement;
      expect(row.classList.contains('qm-file-row-two')).toBe(twoLines);
      // The name's button holds the file name; the folder stands under it when the list is narrow
      // (the button keeps a copy, shown only while the keyboard is on it).
      expect(name.querySelector('.qm-file-base')!.textContent).toBe('file00002.txt');
      expect(name.querySelector('.qm-file-dir')?.classList.contains('qm-file-dir-focus')).toBe(twoLines);
      const dir = row.querySelector(twoLines ? '.qm-file-dir-line' : '.qm-file-dir')!;
      expect(dir.textContent).toBe('src/\u200e');
      expect((row.parentElement as HTMLElement).style.height).toBe(twoLines ? '46px' : '28px');
      // A click on the folder chooses the file as one on its name does.
      fireEvent.click(dir);
      await screen.findByLabelText('Changes to src/file00002.txt');
    } finally {
      rect.mockRestore();
    }
  });
});

describe('a very long change list', () => {
  const many = (n: number, code: string) =>
    Array.from({ length: n }, (_, i) => entry(`gen/f${String(i).padStart(5, '0')}.txt`, code, { is_new: code === '??' }));
  const rows = (region: HTMLElement) => within(region).queryAllByRole('listitem');

  it('draws only a window of 20,000 files, while the group action still covers all of them', async () => {
    setup(groups({ staged: [entry('s.txt', 'M ')], untracked: many(20000, '??') }), { repo_stage: () => null });
    await screen.findByText('f00000.txt');
    const untracked = group(/^Untracked/);
    expect(untracked.querySelector('h3')!.textContent).toBe('Untracked 20000');
    expect(rows(untracked).length).toBeGreaterThan(10);
    expect(rows(untracked).length).toBeLessThan(100);
    expect(screen.queryByText('f19999.txt')).toBeNull();
    expect(rows(group(/^Staged/))).toHaveLength(1);

    fireEvent.click(screen.getByRole('button', { name: 'Stage all untracked' }));
    await waitFor(() => expect(backend.callsOf('repo_stage')).toHaveLength(1));
    const sent = backend.callsOf('repo_stage')[0].files as string[];
    expect(sent).toHaveLength(20000);
    expect(sent.at(-1)).toBe('gen/f19999.txt');
  });

  it('draws the rows further down as the panel scrolls, each group in its own place', async () => {
    // The page has no layout here, so lay the groups out by hand: Staged at the top of the
    // panel's content, Untracked 100px below it, both moving up as the panel scrolls.
    const panelTop = (el: Element) => (el.closest('.qm-changes-files') as HTMLElement | null)?.scrollTop ?? 0;
    const rect = vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
      let top = 0;
      if (this.matches('[aria-label="Staged files"]')) top = 30 - panelTop(this);
      if (this.matches('[aria-label="Untracked files"]')) top = 130 - panelTop(this);
      return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
    });
    try {
      setup(groups({ staged: [entry('s.txt', 'M ')], untracked: many(20000, '??') }));
      await screen.findByText('f00000.txt');
      const panel = document.querySelector('.qm-changes-files') as HTMLElement;
      fireEvent.scroll(panel, { target: { scrollTop: 130 + 15000 * 28 } });
      await screen.findByText('f15000.txt');
      expect(screen.queryByText('f00000.txt')).toBeNull();
      expect(rows(group(/^Untracked/)).length).toBeLessThan(100);
      // The staged group is far above the view; it keeps its one row, which is all it has.
      expect(screen.getByText('s.txt')).toBeTruthy();
    } finally {
      rect.mockRestore();
    }
  });

  it('moves the chosen file with the keys across the groups, keeping focus on it far past the drawn rows', async () => {
    setup(groups({ staged: [entry('s1', 'M '), entry('s2', 'M ')], unstaged: many(20000, ' M') }), { repo_stage: () => null });
    fireEvent.click(await screen.findByTitle('s2'));
    const focused = () => (document.activeElement as HTMLElement | null)?.dataset.path;
    const steps: [string, string][] = [
      ['ArrowDown', 'gen/f00000.txt'], // from the end of one group to the start of the next
      ['ArrowUp', 's2'],
      ['Home', 's1'],
      ['ArrowUp', 's1'], // nothing above the first file
      ['End', 'gen/f19999.txt'],
      ['ArrowDown', 'gen/f19999.txt'],
      ['ArrowUp', 'gen/f19998.txt'],
    ];
    for (const [key, path] of steps) {
      fireEvent.keyDown(document.activeElement ?? document.body, { key });
      await waitFor(() => expect(focused()).toBe(path));
      expect(document.activeElement!.getAttribute('aria-pressed')).toBe('true');
    }
    // The chosen file's diff is shown, and its own row's button acts on it alone.
    await screen.findByLabelText('Changes to gen/f19998.txt');
    const row = document.activeElement!.closest('[role="listitem"]') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Stage gen/f19998.txt' }));
    await waitFor(() => expect(backend.callsOf('repo_stage')).toEqual([{ path: '/r', files: ['gen/f19998.txt'] }]));
    expect(rows(group(/^Changes/)).length).toBeLessThan(100);
  });
});

describe('the commit box', () => {
  it('cannot commit without a message or without staged files', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')] }), { repo_commit: () => 'abc1234def' });
    await screen.findByText('u.txt');
    const box = screen.getByRole('textbox', { name: 'Commit message' });
    const commit = screen.getByRole('button', { name: 'Commit' });
    expect(commit).toHaveProperty('disabled', true);
    fireEvent.change(box, { target: { value: 'Fix it' } });
    expect(commit).toHaveProperty('disabled', true);
    fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    expect(backend.callsOf('repo_commit')).toHaveLength(0);
  });

  it('commits the message with Ctrl+Enter and clears it', async () => {
    const onChanged = setup(groups({ staged: [entry('s.txt', 'M ')] }), { repo_commit: () => 'abc1234def' });
    await screen.findByText('s.txt');
    const box = screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: 'Add s\n\nBody' } });
    fireEvent.keyDown(box, { key: 'Enter', ctrlKey: true });
    expect(await screen.findByText('Committed abc1234.')).toBeTruthy();
    expect(backend.callsOf('repo_commit')).toEqual([{ path: '/r', message: 'Add s\n\nBody' }]);
    expect(box.value).toBe('');
    expect(onChanged).toHaveBeenCalled();
  });

  it('keeps the message when the commit fails, and shows why', async () => {
    setup(groups({ staged: [entry('s.txt', 'M ')] }), {
      repo_commit: fails('Git did not make the commit: Author identity unknown'),
    });
    await screen.findByText('s.txt');
    const box = screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: 'Keep me' } });
    fireEvent.click(screen.getByRole('button', { name: 'Commit 1 file' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Git did not make the commit: Author identity unknown');
    expect(box.value).toBe('Keep me');
  });

  it.each([
    { what: 'done, the button disabled with the message cleared: on the message box', answer: () => 'abc1234def', said: 'Committed abc1234.', lands: 'box' },
    { what: 'refused, the message kept: back on the button, the reason read out', answer: fails('Git did not make the commit: Author identity unknown'), said: 'Author identity unknown', lands: 'button' },
  ])('the Commit button pressed from the keyboard leaves the focus, the commit $what', async ({ answer, said, lands }) => {
    setup(groups({ staged: [entry('s.txt', 'M ')] }), { repo_commit: answer });
    await screen.findByText('s.txt');
    const box = screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
    box.focus();
    await userEvent.keyboard('Add s');
    const button = screen.getByRole('button', { name: 'Commit 1 file' });
    button.focus();
    await userEvent.keyboard('{Enter}');
    expect((await screen.findByText(new RegExp(said))).closest('[role="status"], [role="alert"]')).toBeTruthy();
    await waitFor(() => expect(document.activeElement).toBe(lands === 'box' ? box : button));
  });

  it('amends with nothing staged, starting from the last summary', async () => {
    setup(groups({}), {
      repo_log: () => [{ oid: 'a', short_oid: 'a', summary: 'Last one', author_name: '', author_email: '', timestamp: 0, parents: [] }],
      repo_commit_amend: () => 'feedbeef00',
    });
    await screen.findByText('No changes');
    fireEvent.click(screen.getByRole('checkbox', { name: /Amend/ }));
    const box = screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
    await waitFor(() => expect(box.value).toBe('Last one'));
    fireEvent.click(screen.getByRole('button', { name: 'Amend' }));
    expect(await screen.findByText('Amended feedbee.')).toBeTruthy();
    expect(backend.callsOf('repo_commit_amend')).toEqual([{ path: '/r', message: 'Last one' }]);
    expect(backend.callsOf('repo_commit')).toHaveLength(0);
  });
});

const hunk = (n: number, start: number, extra: Partial<IdeGitDiffHunk> = {}): IdeGitDiffHunk => ({
  id: `u.txt:${start}:${start}`,
  header: `@@ -${start},1 +${start},1 @@`,
  old_start_line: start,
  old_line_count: 1,
  new_start_line: start,
  new_line_count: 1,
  start_line: start,
  end_line: start,
  additions: 1,
  deletions: 1,
  patch: `@@ -${start},1 +${start},1 @@\n-old ${n}\n+new ${n}\n`,
  ...extra,
});

function hunksOf(hunks: IdeGitDiffHunk[]): Handler {
  return (a) => ({ repo_path: '/r', rel_path: a.relPath, target: a.target, lines: [], hunks, additions: hunks.length, deletions: hunks.length, binary: false, truncated: false });
}

const done = (a: Record<string, unknown>) => ({ repo_path: '/r', rel_path: a.relPath, action: a.action, hunk: a.hunk, status: {}, patch: '', changed: true });

async function chooseFile(path: string) {
  fireEvent.click(await screen.findByTitle(path));
  return screen.findByRole('region', { name: `Hunks of ${path}` });
}

describe('hunks', () => {
  afterEach(forgetRepoStates);

  it('stages one hunk of the working tree by its id and lines, and unstages one of the index', async () => {
    setup(groups({ staged: [entry('s.txt', 'M ')], unstaged: [entry('u.txt', ' M')] }), {
      ide_git_changed_lines: hunksOf([hunk(1, 2), hunk(2, 9, { new_line_count: 3, end_line: 11 })]),
      ide_git_apply_hunk_action: done,
    });
    const list = await chooseFile('u.txt');
    expect(backend.callsOf('ide_git_changed_lines')).toEqual([{ repoPath: '/r', relPath: 'u.txt', target: { kind: 'worktree' } }]);
    const second = within(list).getAllByRole('listitem')[1];
    expect(second.textContent).toContain('Lines 9–11');
    fireEvent.click(within(second).getByRole('button', { name: 'Stage hunk' }));
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(1));
    expect(backend.callsOf('ide_git_apply_hunk_action')[0]).toEqual({
      repoPath: '/r',
      relPath: 'u.txt',
      action: 'stage',
      hunk: { hunk_id: 'u.txt:9:9', start_line: 9, end_line: 11 },
      target: { kind: 'worktree' },
    });
    // The listing is read again, and so are the hunks.
    await waitFor(() => expect(backend.callsOf('repo_files')).toHaveLength(2));
    await waitFor(() => expect(backend.callsOf('ide_git_changed_lines')).toHaveLength(2));

    const staged = await chooseFile('s.txt');
    expect(within(staged).queryByRole('button', { name: /Stage hunk|Discard/ })).toBeNull();
    fireEvent.click(within(staged).getAllByRole('button', { name: 'Unstage hunk' })[0]);
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(2));
    expect(backend.callsOf('ide_git_apply_hunk_action')[1]).toMatchObject({ relPath: 's.txt', action: 'unstage', target: { kind: 'index' } });
  });

  it('folds the hunk list under the diff when the pane is narrow, the keys still acting on the chosen hunk', async () => {
    // The diff pane is 700 px wide, too narrow for the list beside a side-by-side diff, in a
    // window of a laptop's height.
    const height = window.innerHeight;
    window.innerHeight = 700;
    const rect = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const width = this.classList.contains('qm-change-diff-body') ? 700 : 0;
      return { width, height: 0, top: 0, left: 0, right: width, bottom: 0, x: 0, y: 0, toJSON: () => ({}) } as DOMRect;
    });
    try {
      setup(groups({ unstaged: [entry('u.txt', ' M')] }), { ide_git_changed_lines: hunksOf([hunk(1, 2), hunk(2, 9)]), ide_git_apply_hunk_action: done });
      const list = await chooseFile('u.txt');
      expect(document.querySelector('.qm-change-diff-body')?.classList.contains('qm-change-diff-narrow')).toBe(true);
      expect(within(list).queryByRole('button', { name: 'Stage hunk' })).toBeNull();
      expect(list.textContent).toContain('2 hunks');
      fireEvent.keyDown(window, { key: 's' });
      await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(1));
      expect(backend.callsOf('ide_git_apply_hunk_action')[0]).toMatchObject({ action: 'stage', hunk: { hunk_id: 'u.txt:2:2' } });
      fireEvent.click(within(list).getByRole('button', { name: 'Show the hunks' }));
      expect(within(list).getAllByRole('button', { name: 'Stage hunk' })).toHaveLength(2);
      expect(within(list).getByRole('button', { name: 'Hide the hunks' }).getAttribute('aria-expanded')).toBe('true');
    } finally {
      rect.mockRestore();
      window.innerHeight = height;
    }
  });

  it('discards a hunk only after an explicit yes', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')] }), { ide_git_changed_lines: hunksOf([hunk(1, 4)]), ide_git_apply_hunk_action: done });
    const list = await chooseFile('u.txt');
    fireEvent.click(within(list).getByRole('button', { name: 'Discard hunk…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Discard this hunk?' });
    expect(dialog.textContent).toContain('Line 4 of u.txt go back to the staged version.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(0);

    fireEvent.click(within(list).getByRole('button', { name: 'Discard hunk…' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toEqual([
      { repoPath: '/r', relPath: 'u.txt', action: 'discard', hunk: { hunk_id: 'u.txt:4:4', start_line: 4, end_line: 4 }, target: { kind: 'worktree' } },
    ]));
  });

  it('says what to do when the file moved on under a hunk', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')] }), {
      ide_git_changed_lines: hunksOf([hunk(1, 4)]),
      ide_git_apply_hunk_action: fails('selected hunk not found'),
    });
    const list = await chooseFile('u.txt');
    fireEvent.click(within(list).getByRole('button', { name: 'Stage hunk' }));
    expect((await screen.findByRole('alert')).textContent).toBe('The file changed since its hunks were read. They have been read again: try once more.');
    await waitFor(() => expect(backend.callsOf('ide_git_changed_lines')).toHaveLength(2));
  });

  it('acts on a hunk from its glyphs in the diff\'s gutter the way the list does', async () => {
    setup(groups({ staged: [entry('s.txt', 'M ')], unstaged: [entry('u.txt', ' M')] }), {
      ide_git_changed_lines: hunksOf([hunk(1, 2), hunk(2, 9, { end_line: 11 })]),
      ide_git_apply_hunk_action: done,
    });
    await chooseFile('u.txt');
    fireEvent.click(screen.getByRole('button', { name: 'gutter stage 9-11' }));
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(1));
    expect(backend.callsOf('ide_git_apply_hunk_action')[0]).toMatchObject({ relPath: 'u.txt', action: 'stage', hunk: { hunk_id: 'u.txt:9:9', start_line: 9, end_line: 11 } });
    // Discarding from the gutter asks first, as from the list.
    await waitFor(() => expect(screen.getByRole('button', { name: 'gutter discard 2-2' })).toHaveProperty('disabled', false));
    fireEvent.click(screen.getByRole('button', { name: 'gutter discard 2-2' }));
    fireEvent.click(within(await screen.findByRole('dialog', { name: 'Discard this hunk?' })).getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(2));
    expect(backend.callsOf('ide_git_apply_hunk_action')[1]).toMatchObject({ action: 'discard', hunk: { hunk_id: 'u.txt:2:2' } });

    // The index side's hunks are unstaged, and nothing else.
    await chooseFile('s.txt');
    await waitFor(() => expect(screen.getAllByRole('button', { name: /^gutter/ }).map((b) => b.textContent)).toEqual(['gutter unstage 2-2', 'gutter unstage 9-11']));
    fireEvent.click(screen.getByRole('button', { name: 'gutter unstage 9-11' }));
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(3));
    expect(backend.callsOf('ide_git_apply_hunk_action')[2]).toMatchObject({ relPath: 's.txt', action: 'unstage', target: { kind: 'index' } });
  });

  it('scrolls the diff to the hunk chosen in the list, and marks it in the gutter', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')] }), { ide_git_changed_lines: hunksOf([hunk(1, 2), hunk(2, 9, { end_line: 11 })]) });
    const list = await chooseFile('u.txt');
    const diff = await screen.findByLabelText('Changes to u.txt');
    expect(diff.dataset.reveal).toBe('2');
    const [first, second] = within(list).getAllByRole('button', { name: /^Hunk/ });
    fireEvent.click(second);
    await waitFor(() => expect(diff.dataset.reveal).toBe('9'));
    expect(screen.getByRole('button', { name: 'gutter stage 9-11' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(second, { key: 'ArrowUp' });
    await waitFor(() => expect(diff.dataset.reveal).toBe('2'));
    expect(first.getAttribute('aria-pressed')).toBe('true');
  });

  it('offers no hunks for untracked files, and shows the diff alone where the build has no hunk commands', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')], untracked: [entry('n.txt', '??')] }));
    fireEvent.click(await screen.findByTitle('u.txt'));
    await screen.findByLabelText('Changes to u.txt');
    await waitFor(() => expect(backend.callsOf('ide_git_changed_lines')).toHaveLength(1));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByTitle('n.txt'));
    await screen.findByLabelText('Changes to n.txt');
    expect(backend.callsOf('ide_git_changed_lines')).toHaveLength(1);
  });
});

describe('keys', () => {
  afterEach(forgetRepoStates);

  it('s stages the selected hunk, u unstages it, the arrows choose it', async () => {
    setup(groups({ staged: [entry('s.txt', 'M ')], unstaged: [entry('u.txt', ' M')] }), {
      ide_git_changed_lines: hunksOf([hunk(1, 2), hunk(2, 9)]),
      ide_git_apply_hunk_action: done,
    });
    const list = await chooseFile('u.txt');
    const [first, second] = within(list).getAllByRole('button', { name: /^Hunk/ });
    expect(first.getAttribute('aria-pressed')).toBe('true');
    fireEvent.keyDown(first, { key: 'ArrowDown' });
    await waitFor(() => expect(second.getAttribute('aria-pressed')).toBe('true'));
    // u means nothing for a hunk that is not staged.
    fireEvent.keyDown(second, { key: 'u' });
    fireEvent.keyDown(second, { key: 's' });
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(1));
    expect(backend.callsOf('ide_git_apply_hunk_action')[0]).toMatchObject({ action: 'stage', hunk: { hunk_id: 'u.txt:9:9' } });

    await chooseFile('s.txt');
    await waitFor(() => expect(screen.getAllByRole('button', { name: 'Unstage hunk' }).length).toBe(2));
    fireEvent.keyDown(document.body, { key: 's' });
    fireEvent.keyDown(document.body, { key: 'u' });
    await waitFor(() => expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(2));
    expect(backend.callsOf('ide_git_apply_hunk_action')[1]).toMatchObject({ relPath: 's.txt', action: 'unstage', hunk: { hunk_id: 'u.txt:2:2' } });
  });

  it('leaves s alone while the user types', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')] }), { ide_git_changed_lines: hunksOf([hunk(1, 2)]), ide_git_apply_hunk_action: done });
    await chooseFile('u.txt');
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Commit message' }), { key: 's' });
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.callsOf('ide_git_apply_hunk_action')).toHaveLength(0);
  });

  it('keeps the focus on the staged file\'s row, and Space acts on the focused row', async () => {
    const staged = new Set<string>();
    const listing = () => ({ paths: ['a.txt', 'b.txt'] });
    setup(
      () =>
        groups({
          staged: listing().paths.filter((p) => staged.has(p)).map((p) => entry(p, 'M ')),
          unstaged: listing().paths.filter((p) => !staged.has(p)).map((p) => entry(p, ' M')),
        }),
      { repo_stage: (a) => ((a.files as string[]).forEach((f) => staged.add(f)), null) },
    );
    fireEvent.click(await screen.findByTitle('a.txt'));
    fireEvent.keyDown(document.activeElement!, { key: ' ' });
    const focused = () => document.activeElement as HTMLElement;
    await waitFor(() => expect([focused().dataset.group, focused().dataset.path]).toEqual(['staged', 'a.txt']));

    // Tabbed to another row without choosing it: Space stages that one, not the chosen file.
    const b = screen.getByTitle('b.txt');
    b.focus();
    fireEvent.keyDown(b, { key: ' ' });
    await waitFor(() => expect(backend.callsOf('repo_stage')).toEqual([{ path: '/r', files: ['a.txt'] }, { path: '/r', files: ['b.txt'] }]));
    // The row takes the focus as the list comes back, and becomes the chosen one as the choice
    // follows it: under load the second can come a render later, so both are awaited.
    await waitFor(() => {
      expect([focused().dataset.group, focused().dataset.path]).toEqual(['staged', 'b.txt']);
      expect(focused().getAttribute('aria-pressed')).toBe('true');
    });
  });

  it('Space stages the chosen file and unstages it again, but presses a focused button as usual', async () => {
    let staged = false;
    setup(() => (staged ? groups({ staged: [entry('u.txt', 'M ')] }) : groups({ unstaged: [entry('u.txt', ' M')] })), {
      repo_stage: () => ((staged = true), null),
      repo_unstage: () => ((staged = false), null),
    });
    fireEvent.click(await screen.findByTitle('u.txt'));
    fireEvent.keyDown(document.activeElement!, { key: ' ' });
    await waitFor(() => expect(backend.callsOf('repo_stage')).toEqual([{ path: '/r', files: ['u.txt'] }]));
    await screen.findByText('Last commit → staged');
    fireEvent.keyDown(document.body, { key: ' ' });
    await waitFor(() => expect(backend.callsOf('repo_unstage')).toEqual([{ path: '/r', files: ['u.txt'] }]));
    await screen.findByText('Staged → working tree');
    fireEvent.keyDown(screen.getByRole('button', { name: 'Discard u.txt' }), { key: ' ' });
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.callsOf('repo_stage')).toHaveLength(1);
  });
});

describe('the list and the keyboard', () => {
  afterEach(forgetRepoStates);
  const untracked400 = Array.from({ length: 400 }, (_, i) => entry(`dir/new${String(i).padStart(3, '0')}.txt`, '??', { is_new: true }));
  const stops = (within: Element) =>
    [...within.querySelectorAll<HTMLElement>('button, [tabindex]')].filter((e) => e.tabIndex >= 0 && !(e as HTMLButtonElement).disabled);
  const lists = () => [...document.querySelectorAll('.qm-changes-files [role="list"]')];

  it('is one Tab stop however many rows it draws, on the chosen row, and Tab leaves it for the commit box', async () => {
    const { default: userEvent } = await import('@testing-library/user-event');
    const user = userEvent.setup();
    setup(groups({ unstaged: [entry('u.txt', ' M')], untracked: untracked400 }));
    await screen.findByText('new000.txt');
    const inLists = () => lists().flatMap(stops);
    // Before anything is chosen the stop is the first row.
    expect(inLists().map((e) => e.dataset.path)).toEqual(['u.txt']);
    fireEvent.click(screen.getByTitle('dir/new002.txt'));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    await waitFor(() => expect((document.activeElement as HTMLElement).dataset.path).toBe('dir/new003.txt'));
    expect(inLists().map((e) => e.dataset.path)).toEqual(['dir/new003.txt']);
    // From the row, Tab goes on past every other row and its buttons.
    const message = screen.getByRole('textbox', { name: 'Commit message' });
    let presses = 0;
    while (document.activeElement !== message && presses < 20) {
      await user.tab();
      presses++;
      expect(lists().some((l) => l.contains(document.activeElement))).toBe(false);
    }
    expect(document.activeElement).toBe(message);
  });

  it.each([
    ['u.txt', 'unstaged', ['Stage', 'Discard'], 'Stage', 'repo_stage'],
    ['n.txt', 'untracked', ['Stage', 'Ignore'], 'Ignore', 'repo_add_to_gitignore'],
    ['s.txt', 'staged', ['Unstage'], 'Unstage', 'repo_unstage'],
  ])('offers the actions of %s (%s) in its menu from the keyboard', async (path, _group, labels, pick, cmd) => {
    setup(groups({ staged: [entry('s.txt', 'M ')], unstaged: [entry('u.txt', ' M')], untracked: [entry('n.txt', '??', { is_new: true })] }), {
      repo_stage: () => null,
      repo_unstage: () => null,
      repo_add_to_gitignore: () => true,
    });
    const row = await screen.findByTitle(path);
    row.focus();
    fireEvent.keyDown(row, { key: 'F10', shiftKey: true });
    const menu = await screen.findByRole('menu', { name: `Actions for ${path}` });
    const items = within(menu).getAllByRole('menuitem');
    expect(items.map((i) => i.textContent)).toEqual(labels);
    expect(document.activeElement).toBe(items[0]);
    fireEvent.click(within(menu).getByRole('menuitem', { name: pick }));
    await waitFor(() => expect(backend.callsOf(cmd)).toHaveLength(1));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('closes the menu with Escape and gives the focus back to its row', async () => {
    setup(groups({ unstaged: [entry('u.txt', ' M')] }));
    const row = await screen.findByTitle('u.txt');
    row.focus();
    fireEvent.keyDown(row, { key: 'ContextMenu' });
    const menu = await screen.findByRole('menu');
    fireEvent.keyDown(within(menu).getAllByRole('menuitem')[0], { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    expect(document.activeElement).toBe(row);
  });
});

describe('an operation in progress', () => {
  afterEach(forgetRepoStates);

  const merging = { merging: true, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };
  const mergeMsg = (a: Record<string, unknown>) =>
    a.file === '.git/MERGE_MSG'
      ? { original: '', modified: "Merge branch 'feature'\n\n# Conflicts:\n#\ta.txt\n", original_missing: true, modified_missing: false, binary: false, too_large: false }
      : { original: 'a', modified: 'b', original_missing: false, modified_missing: false, binary: false, too_large: false };

  it('shows the banner with continue and abort, and starts the commit box from git\'s merge message', async () => {
    setup(groups({}), { merge_state: () => merging, repo_diff_pair: mergeMsg, repo_run_raw: () => ({ stdout: '', stderr: '', exit_code: 0, command: '' }), repo_commit: () => 'abcdef0123' });
    const banner = await screen.findByRole('region', { name: 'Operation in progress' });
    expect(banner.textContent).toContain('A merge is in progress.');
    expect(within(banner).getByRole('button', { name: 'Continue merge' })).toHaveProperty('disabled', false);
    expect(within(banner).getByRole('button', { name: 'Abort merge…' })).toBeTruthy();
    const box = screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
    // git's comment lines would stay in a commit made with a given message, so they go.
    await waitFor(() => expect(box.value).toBe("Merge branch 'feature'"));
    expect(backend.callsOf('repo_diff_pair')).toEqual([{ path: '/r', file: '.git/MERGE_MSG', staged: false, oldFile: null }]);
    // A merge's result is its commit, even with nothing staged.
    fireEvent.click(screen.getByRole('button', { name: 'Commit merge' }));
    await screen.findByText('Committed abcdef0.');
    expect(backend.callsOf('repo_commit')).toEqual([{ path: '/r', message: "Merge branch 'feature'" }]);
  });

  it('keeps what the user wrote, and blocks the commit while conflicts remain or a rebase runs', async () => {
    setup(groups({ conflicted: [entry('a.txt', 'UU', { is_conflicted: true })] }), {
      merge_state: () => ({ ...merging, remaining_conflicts: 1 }),
      repo_diff_pair: mergeMsg,
      repo_run_raw: () => ({ stdout: '', stderr: '', exit_code: 0, command: '' }),
    });
    const box = screen.getByRole('textbox', { name: 'Commit message' }) as HTMLTextAreaElement;
    fireEvent.change(box, { target: { value: 'Mine' } });
    await screen.findByRole('region', { name: 'Operation in progress' });
    await waitFor(() => expect(backend.callsOf('repo_diff_pair')).toHaveLength(1));
    expect(box.value).toBe('Mine');
    const commit = screen.getByRole('button', { name: 'Commit merge' });
    expect(commit).toHaveProperty('disabled', true);
    expect(commit.getAttribute('title')).toBe('Resolve the conflicts first (Conflicts tab).');
    cleanup();
    forgetRepoStates();

    setup(groups({ staged: [entry('s.txt', 'M ')] }), { merge_state: () => ({ ...merging, merging: false, rebasing: true }) });
    await screen.findByRole('region', { name: 'Operation in progress' });
    const blocked = screen.getByRole('button', { name: 'Commit 1 file' });
    expect(blocked.getAttribute('title')).toBe('A rebase is in progress: continue or abort it above.');
    expect(backend.callsOf('repo_diff_pair')).toHaveLength(0);
  });
});

describe('the view as a whole', () => {
  afterEach(forgetRepoStates);

  it('puts first the remote action the repository\'s state asks for', async () => {
    setup(groups({}), { repo_status: () => repoStatus({ behind: 2 }), merge_state: () => ({ merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 }) });
    expect(await screen.findByText('2 commits to pull from origin/main.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Pull' }).className).toContain('qm-btn-primary');
    expect(screen.getByRole('button', { name: 'Push' }).className).not.toContain('qm-btn-primary');
  });

  it('says when the checkout is sparse, and only then', async () => {
    const clean = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };
    setup(groups({}), { repo_status: () => repoStatus({ sparse_checkout: true }), merge_state: () => clean });
    const note = await screen.findByRole('note');
    expect(note.textContent).toContain('A sparse checkout: files outside its patterns are not in the working tree.');
    cleanup();
    forgetRepoStates();
    setup(groups({}), { repo_status: () => repoStatus({}), merge_state: () => clean });
    await screen.findByText('No changes');
    await waitFor(() => expect(backend.callsOf('repo_status')).toHaveLength(1));
    expect(screen.queryByRole('note')).toBeNull();
  });

  it('commits with Ctrl+Enter from anywhere in the view, and names the key', async () => {
    setup(groups({ staged: [entry('s.txt', 'M ')] }), { repo_commit: () => 'abc1234def' });
    await screen.findByText('s.txt');
    fireEvent.change(screen.getByRole('textbox', { name: 'Commit message' }), { target: { value: 'From afar' } });
    const commit = screen.getByRole('button', { name: 'Commit 1 file' });
    expect(commit.getAttribute('title')).toBe('Commit 1 file (Ctrl+Enter)');
    fireEvent.keyDown(document.body, { key: 'Enter', ctrlKey: true });
    expect(await screen.findByText('Committed abc1234.')).toBeTruthy();
    expect(backend.callsOf('repo_commit')).toEqual([{ path: '/r', message: 'From afar' }]);
  });
});
