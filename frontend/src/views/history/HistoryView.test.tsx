// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CommitGraphPage, CommitInfo, GraphRow } from '../../api/types';
import { fakeBackend, fails, type FakeBackend, type Handler } from '../refs/fakeIpc';
import { commitInfo, graphRow } from './fixtures';
import { repoStatus } from '../../test/records';
import { forgetRepoStates } from '../../state/repoState';

let backend: FakeBackend;
// The page's event listeners by event name, so a test can send what the native side would.
const events = vi.hoisted(() => new Map<string, (payload: unknown) => void>());
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async (name: string, fn: (payload: unknown) => void) => {
    events.set(name, fn);
    return async () => {
      if (events.get(name) === fn) events.delete(name);
    };
  },
}));
vi.mock('../../monaco/DiffView');

const { default: HistoryView } = await import('./HistoryView');

afterEach(cleanup);

const commit = commitInfo;
// A linear history: each row continues the line of the one above it.
const row = (c: CommitInfo, lane: Partial<GraphRow> = {}) =>
  graphRow(c, { incoming: true, edges: c.parents.length ? [0] : [], ...lane });

const c3 = commit('3333333333', 'Third', ['2222222222']);
const c2 = commit('2222222222', 'Second', ['1111111111']);
const c1 = commit('1111111111', 'First');

function setup(handlers: Record<string, Handler> = {}) {
  const pages: CommitGraphPage[] = [
    { rows: [row(c3, { incoming: false }), row(c2)], lanes: ['1111111111'], has_more: true, head_oid: c3.oid, has_remote: false },
    { rows: [row(c1)], lanes: [], has_more: false, head_oid: c3.oid, has_remote: false },
  ];
  backend = fakeBackend({
    commit_graph_page: () => pages.shift(),
    repo_refs: () => ({ [c3.oid]: [{ name: 'main', kind: 'branch', is_head: true }] }),
    commit_changes: () => [
      { path: 'src/a.ts', old_path: null, status: 'modified', additions: 2, deletions: 1, binary: false },
      { path: 'docs/new.md', old_path: null, status: 'added', additions: 5, deletions: 0, binary: false },
    ],
    file_at_revision: (a) => `${String(a.file)}@${String(a.revspec).slice(0, 1)}`,
    ...handlers,
  });
  render(<HistoryView repoPath="/r" />);
}

describe('HistoryView of a shallow clone', () => {
  afterEach(forgetRepoStates);

  it('says the graph stops where the history is cut', async () => {
    setup({ repo_status: () => repoStatus({ shallow: true }) });
    const note = await screen.findByRole('note');
    expect(note.textContent).toContain('A shallow clone: its history was fetched only so far');
    // Nothing in the window fetches the older commits: the note does not promise it does.
    expect(note.textContent).not.toMatch(/Fetching more/);
    expect(note.textContent).toContain('not in this clone');
    expect(await screen.findAllByText('Third')).not.toHaveLength(0);
  });
});

describe('HistoryView', () => {
  it('pages the graph, handing each page the lanes the last one ended with', async () => {
    setup();
    await screen.findByText('First');
    expect(backend.callsOf('commit_graph_page')).toEqual([
      { path: '/r', all: false, skip: 0, limit: 200, lanes: [] },
      { path: '/r', all: false, skip: 2, limit: 200, lanes: ['1111111111'] },
    ]);
    expect(screen.getByText('main')).toBeTruthy();
  });

  it('reloads from the start over every branch when asked', async () => {
    setup();
    await screen.findByText('First');
    backend.handlers.commit_graph_page = () => ({ rows: [row(c1)], lanes: [], has_more: false, head_oid: c1.oid, has_remote: false });
    fireEvent.click(screen.getByRole('checkbox', { name: /All branches/ }));
    await waitFor(() => expect(backend.callsOf('commit_graph_page').at(-1)).toEqual({ path: '/r', all: true, skip: 0, limit: 200, lanes: [] }));
    const list = screen.getByRole('listbox', { name: 'Commit graph' });
    await waitFor(() => expect(within(list).queryByText('Third')).toBeNull());
  });

  it('keeps the list and the keyboard in it while the same graph is read again', async () => {
    setup();
    const list = await screen.findByRole('listbox', { name: 'Commit graph' });
    await screen.findByText('First');
    list.focus();
    // HEAD moved in another window: the graph is read again from its start.
    const c4 = commit('4444444444', 'Fourth', [c3.oid]);
    let answer: (page: CommitGraphPage) => void = () => undefined;
    backend.handlers.commit_graph_page = () => new Promise<CommitGraphPage>((resolve) => (answer = resolve));
    backend.handlers.repo_refs = () => ({
      [c4.oid]: [{ name: 'HEAD', kind: 'head', is_head: true }, { name: 'main', kind: 'branch', is_head: true }],
    });
    const { notifyRepoChanged } = await import('../../state/repoChanges');
    act(() => notifyRepoChanged('/r'));
    await waitFor(() => expect(backend.callsOf('commit_graph_page').at(-1)).toMatchObject({ path: '/r', skip: 0 }));
    // While the first page is on its way the rows shown stay, and so does the focus.
    expect(screen.getByRole('listbox', { name: 'Commit graph' })).toBe(list);
    expect(within(list).getByText('Third')).toBeTruthy();
    expect(document.activeElement).toBe(list);
    await act(async () => answer({ rows: [row(c4, { incoming: false }), row(c3)], lanes: [c2.oid], has_more: true, head_oid: c4.oid, has_remote: false }));
    expect(await within(list).findByText('Fourth')).toBeTruthy();
    expect(screen.getByRole('listbox', { name: 'Commit graph' })).toBe(list);
    expect(document.activeElement).toBe(list);
  });

  it('shows the chosen commit with its files and the diff of each', async () => {
    setup();
    fireEvent.click(await screen.findByText('Second'));
    const details = await screen.findByRole('region', { name: 'Commit 2222222' });
    expect(within(details).getByText('2222222222')).toBeTruthy();
    // The first file opens at once: the parent's text against the commit's.
    expect((await screen.findByLabelText('Changes to src/a.ts in 2222222')).textContent).toBe('src/a.ts@1|src/a.ts@2');
    fireEvent.click(within(details).getByText('docs/new.md'));
    expect((await screen.findByLabelText('Changes to docs/new.md in 2222222')).textContent).toBe('|docs/new.md@2');
    expect(backend.callsOf('commit_changes')).toContainEqual({ path: '/r', commit: c2.oid });
  });

  it('moves through commits with the arrow keys', async () => {
    setup();
    const list = await screen.findByRole('listbox', { name: 'Commit graph' });
    await screen.findByRole('region', { name: 'Commit 3333333' });
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(await screen.findByRole('region', { name: 'Commit 2222222' })).toBeTruthy();
    fireEvent.keyDown(list, { key: 'End' });
    expect(await screen.findByRole('region', { name: 'Commit 1111111' })).toBeTruthy();
  });

  it('draws only a window of a long history, and the keys still reach its last commit', async () => {
    const n = 5000;
    const oid = (i: number) => String(i).padStart(10, '0');
    const rows = Array.from({ length: n }, (_, i) => row(commit(oid(i), `Commit number ${i}`, i + 1 < n ? [oid(i + 1)] : []), { incoming: i > 0 }));
    setup({
      commit_graph_page: () => ({ rows, lanes: [], has_more: false, head_oid: oid(0), has_remote: false }),
    });
    const list = await screen.findByRole('listbox', { name: 'Commit graph' });
    const drawn = () => document.querySelectorAll('.qm-commit-row[data-oid]');
    await waitFor(() => expect(drawn().length).toBeGreaterThan(10));
    expect(drawn().length).toBeLessThan(100);
    expect(document.querySelector(`.qm-commit-row[data-oid="${oid(n - 1)}"]`)).toBeNull();
    fireEvent.keyDown(list, { key: 'End' });
    expect(await screen.findByRole('region', { name: `Commit ${oid(n - 1).slice(0, 7)}` })).toBeTruthy();
    expect(document.querySelector(`.qm-commit-row[data-oid="${oid(n - 1)}"]`)?.getAttribute('aria-selected')).toBe('true');
    expect(drawn().length).toBeLessThan(100);
  });

  it('searches in the chosen field and lists only the matches', async () => {
    setup({
      repo_log_search: (a) =>
        a.query === 'ada'
          ? { mode: 'author', query: 'ada', limit: 500, scanned: 3, matched: 1, truncated: false, commits: [c1] }
          : { mode: 'author', query: a.query, limit: 500, scanned: 3, matched: 0, truncated: false, commits: [] },
    });
    await screen.findByRole('listbox', { name: 'Commit graph' });
    // The newest commit is shown before the search.
    expect(await screen.findByRole('region', { name: 'Commit 3333333' })).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search commits' }), { target: { value: ' ada ' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'Search in' }), { target: { value: 'author' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(await screen.findByText('1 matching commit of 3 searched on this branch.')).toBeTruthy();
    expect(backend.callsOf('repo_log_search')).toEqual([
      { path: '/r', query: 'ada', mode: 'author', limit: 500, search_id: expect.stringMatching(/^history-/) },
    ]);
    const matches = screen.getByRole('listbox', { name: 'Matching commits' });
    expect(within(matches).getByText('First')).toBeTruthy();
    expect(within(matches).queryByText('Third')).toBeNull();
    // The details follow the results: the first match, not the commit shown before.
    expect(await screen.findByRole('region', { name: 'Commit 1111111' })).toBeTruthy();
    expect(screen.queryByRole('region', { name: 'Commit 3333333' })).toBeNull();
    // Nothing matching: nothing shown.
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search commits' }), { target: { value: 'nobody' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(await screen.findByText(/^No commit matches on this branch/)).toBeTruthy();
    expect(screen.queryByRole('region', { name: /^Commit / })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Clear search' }));
    expect(within(await screen.findByRole('listbox', { name: 'Commit graph' })).getByText('Third')).toBeTruthy();
  });

  it('searches every branch when they are ticked, shows how far it is and can be stopped', async () => {
    let answer: (v: unknown) => void = () => undefined;
    setup({
      repo_log_search: (a: Record<string, unknown>) =>
        a.query === ''
          ? { mode: 'all', query: '', limit: 500, scanned: 0, matched: 0, truncated: false, commits: [] }
          : new Promise((resolve) => (answer = resolve)),
    });
    await screen.findByRole('listbox', { name: 'Commit graph' });
    fireEvent.click(screen.getByRole('checkbox', { name: 'All branches' }));
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search commits' }), { target: { value: 'parser' } });
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(await screen.findByText(/Searching every branch… \d+ s/)).toBeTruthy();
    const [asked] = backend.callsOf('repo_log_search');
    expect(asked).toMatchObject({ query: 'parser', all: true });
    // The native side tells how far it has come.
    await waitFor(() => expect(events.has('log_search::progress')).toBe(true));
    const progress = events.get('log_search::progress')!;
    act(() => progress({ search_id: asked.search_id, path: '/r', scanned: 12000, matched: 2 }));
    act(() => progress({ search_id: 'someone-else', path: '/r', scanned: 5, matched: 0 }));
    expect(screen.getByText(/Searched 12,000 commits of every branch, 2 matches so far…/)).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(backend.callsOf('repo_log_search').at(-1)).toEqual({ path: '/r', query: '', mode: 'all', limit: 500, search_id: asked.search_id });
    expect(await screen.findByText(/The search was stopped/)).toBeTruthy();
    // A late answer of the stopped search is not shown.
    await act(async () => answer({ mode: 'all', query: 'parser', limit: 500, scanned: 9, matched: 1, truncated: true, commits: [c1] }));
    expect(screen.queryByRole('listbox', { name: 'Matching commits' })).toBeNull();
  });

  it('opens a file\'s history and its blame at the commit', async () => {
    setup({
      file_history: () => [{ commit: c1, change_kind: 'added', old_path: null }],
      file_blame: () => [
        { line_number: 1, commit_oid: c1.oid, commit_short_oid: '1111111', author_name: 'Ada', author_email: '', timestamp: 0, summary: 'First', content: 'let x = 1;' },
      ],
    });
    fireEvent.click(await screen.findByText('Second'));
    const details = await screen.findByRole('region', { name: 'Commit 2222222' });
    const aRow = (await within(details).findByText('src/a.ts')).closest('li')!;
    fireEvent.click(within(aRow).getByRole('button', { name: 'Blame' }));
    expect(await screen.findByText('let x = 1;')).toBeTruthy();
    expect(backend.callsOf('file_blame')).toEqual([{ path: '/r', file: 'src/a.ts', revspec: c2.oid }]);
    // A blamed line leads to its commit.
    fireEvent.click(screen.getByRole('button', { name: '1111111 Ada' }));
    expect(await screen.findByRole('region', { name: 'Commit 1111111' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Close the file panel' }));
    fireEvent.click(await screen.findByText('Second'));
    const again = await screen.findByRole('region', { name: 'Commit 2222222' });
    fireEvent.click(within((await within(again).findByText('src/a.ts')).closest('li')!).getByRole('button', { name: 'History' }));
    const hist = await screen.findByRole('list', { name: 'History of src/a.ts' });
    expect(within(hist).getByText('added')).toBeTruthy();
    expect(backend.callsOf('file_history')).toEqual([{ path: '/r', file: 'src/a.ts', limit: null }]);
  });

  it('shows why the history could not be read', async () => {
    setup({ commit_graph_page: fails('could not find repository at \'/r\'') });
    expect((await screen.findByRole('alert')).textContent).toBe("could not find repository at '/r'");
  });
});
