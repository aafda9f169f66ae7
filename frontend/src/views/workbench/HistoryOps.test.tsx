// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { forgetRepoStates } from '../../state/repoState';
import { native } from '../../test/fakeNative';
import { onlyOn } from './branchCommits';
import { HistoryOps } from './HistoryOps';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const A = 'a'.repeat(40);
const B = 'b'.repeat(40);
const branch = (name: string, is_head: boolean) => ({
  name,
  is_head,
  is_remote: false,
  upstream: null,
  ahead: 0,
  behind: 0,
  last_commit_summary: null,
  last_commit_timestamp: null,
});

/** A drag carrying its data from one element to another, as the browser does. */
function drag(from: Element, to: Element) {
  const data = new Map<string, string>();
  const dataTransfer = { setData: (k: string, v: string) => data.set(k, v), getData: (k: string) => data.get(k) ?? '' };
  fireEvent.dragStart(from, { dataTransfer });
  fireEvent.dragOver(to, { dataTransfer });
  fireEvent.drop(to, { dataTransfer });
}

const idle = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };

beforeEach(() => {
  native.reset();
  forgetRepoStates();
  native.answer({
    merge_state: idle,
    repo_log: [
      { oid: A, short_oid: 'aaaaaaa', summary: 'second', author_name: 'Ann', author_email: 'a@x', timestamp: 2, parents: [B] },
      { oid: B, short_oid: 'bbbbbbb', summary: 'first', author_name: 'Ann', author_email: 'a@x', timestamp: 1, parents: [] },
    ],
    repo_branches: { local: [branch('main', true), branch('topic', false)], remote: [] },
  });
});
afterEach(cleanup);

function commit(short: string) {
  return within(screen.getByRole('list', { name: 'Commits' }))
    .getAllByRole('listitem')
    .find((li) => li.textContent?.includes(short))!;
}

describe('HistoryOps', () => {
  it('tags a commit dropped on the tag target and lists the result', async () => {
    native.answer({ viz_tag_oid: { ok: true, stdout: `tagged ${B} as v1`, stderr: '', command: `git tag  v1 ${B}` } });
    const changed = vi.fn();
    render(<HistoryOps repoPath={REPO} onChanged={changed} />);
    await screen.findByText('first');
    drag(commit('bbbbbbb'), screen.getByLabelText('Tag target'));
    fireEvent.change(screen.getByLabelText('Tag name'), { target: { value: 'v1' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create tag' }));
    const out = await screen.findByRole('status', { name: 'Tag output' });
    expect(out.textContent).toContain(`tagged ${B} as v1`);
    expect(native.callsOf('viz_tag_oid')).toEqual([{ req: { path: REPO, oid: B, name: 'v1', message: null, annotated: false, force: false } }]);
    expect(changed).toHaveBeenCalled();
    await waitFor(() => expect(native.callsOf('repo_log')).toHaveLength(2));

    // An annotated tag carries its message; a refused one shows git's reason.
    native.answer({
      viz_tag_oid: { ok: false, stdout: '', stderr: 'invalid argument: annotated tag requires a non-empty message', command: `git tag v2 ${A}` },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Tag aaaaaaa' }));
    fireEvent.change(screen.getByLabelText('Tag name'), { target: { value: 'v2' } });
    fireEvent.click(screen.getByLabelText('annotated'));
    fireEvent.change(screen.getByLabelText('Tag message'), { target: { value: 'Second' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create tag' }));
    expect((await screen.findByRole('status', { name: 'Tag output' })).textContent).toContain('annotated tag requires a non-empty message');
    expect(native.callsOf('viz_tag_oid')[1]).toEqual({ req: { path: REPO, oid: A, name: 'v2', message: 'Second', annotated: true, force: false } });
  });

  it('cherry-picks a dropped commit and shows git conflict message', async () => {
    native.answer({
      viz_cherry_pick_oid: {
        ok: false,
        stdout: 'CONFLICT (content): Merge conflict in f.txt',
        stderr: `error: could not apply ${A.slice(0, 7)}... second`,
        command: `git cherry-pick ${A}`,
      },
    });
    render(<HistoryOps repoPath={REPO} />);
    await screen.findByText('second');
    drag(commit('aaaaaaa'), screen.getByLabelText('Cherry-pick target'));
    fireEvent.click(screen.getByRole('button', { name: 'Cherry-pick' }));
    const out = await screen.findByRole('status', { name: 'Cherry-pick output' });
    expect(out.textContent).toContain('failed');
    expect(out.textContent).toContain('could not apply aaaaaaa');
    expect(out.textContent).toContain('CONFLICT');
    expect(native.callsOf('viz_cherry_pick_oid')).toEqual([{ path: REPO, oid: A, noCommit: false }]);
  });

  it('merges a dropped branch into the chosen one, and shows a refusal', async () => {
    native.answer({ viz_merge_branch: { ok: true, stdout: "Merge made by the 'ort' strategy.", stderr: '', command: 'git merge --no-ff topic' } });
    render(<HistoryOps repoPath={REPO} />);
    const chip = await screen.findByText('topic', { selector: '.wb-chip' });
    drag(chip, screen.getByLabelText('Merge target'));
    expect((screen.getByLabelText('Merge from') as HTMLSelectElement).value).toBe('topic');
    fireEvent.click(screen.getByLabelText('always a merge commit'));
    fireEvent.click(screen.getByRole('button', { name: 'Merge' }));
    expect((await screen.findByRole('status', { name: 'Merge output' })).textContent).toContain('Merge made by');
    expect(native.callsOf('viz_merge_branch')).toEqual([{ path: REPO, fromBranch: 'topic', intoBranch: null, noFf: true }]);

    native.on('viz_merge_branch', () => {
      throw 'invalid argument: fromBranch must not start with "-"';
    });
    fireEvent.click(screen.getByRole('button', { name: 'Merge' }));
    expect(await screen.findByText(/must not start with "-"/)).toBeTruthy();
  });

  it('lists the commits of another branch that the current one lacks, and picks one onto it', async () => {
    const H = 'c'.repeat(40);
    const row = (oid: string, summary: string, parents: string[]) => ({
      oid, short_oid: oid.slice(0, 7), summary, author_name: 'Ann', author_email: 'a@x', timestamp: 1, parents,
      lane: 0, incoming: false, joins: [], pass_through: [], edges: [], unpushed: false,
    });
    native.answer({
      repo_branches: {
        local: [branch('main', true), branch('hotfix', false)],
        remote: [{ ...branch('origin/main', false), is_remote: true }],
      },
      repo_refs: {
        [A]: [{ name: 'HEAD', kind: 'head', is_head: true }, { name: 'main', kind: 'branch', is_head: true }, { name: 'origin/main', kind: 'remote', is_head: false }],
        [H]: [{ name: 'hotfix', kind: 'branch', is_head: false }],
      },
      commit_graph_page: { rows: [row(H, 'fix the crash', [B]), row(A, 'second', [B]), row(B, 'first', [])], lanes: [], has_more: false, head_oid: A, has_remote: true },
      viz_cherry_pick_oid: { ok: false, stdout: 'CONFLICT (content): Merge conflict in f.txt', stderr: 'error: could not apply ccccccc... fix the crash', command: `git cherry-pick ${H}` },
    });
    render(<HistoryOps repoPath={REPO} />);
    await screen.findByText('second');
    const source = screen.getByLabelText('Commits of') as HTMLSelectElement;
    expect([...source.options].map((o) => o.textContent)).toEqual(['main (current)', 'hotfix', 'origin/main', 'All branches']);

    fireEvent.change(source, { target: { value: 'local:hotfix' } });
    expect(await screen.findByText('The commits of hotfix that main does not have.')).toBeTruthy();
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Commits' })).getAllByRole('listitem').map((li) => li.dataset.oid)).toEqual([H]));
    expect(native.callsOf('commit_graph_page')[0]).toEqual({ path: REPO, all: true, skip: 0, limit: 300, lanes: [] });

    // Picked: git stops on a conflict, and the cherry-pick waits here to be continued or aborted.
    fireEvent.click(screen.getByRole('button', { name: 'Pick ccccccc' }));
    expect(screen.getByLabelText('Cherry-pick target').textContent).toContain('ccccccc onto main');
    native.answer({ merge_state: { ...idle, cherry_picking: true, remaining_conflicts: 1 } });
    fireEvent.click(screen.getByRole('button', { name: 'Cherry-pick' }));
    const out = await screen.findByRole('status', { name: 'Cherry-pick output' });
    expect(out.textContent).toContain('CONFLICT');
    expect(native.callsOf('viz_cherry_pick_oid')).toEqual([{ path: REPO, oid: H, noCommit: false }]);
    const bar = await screen.findByRole('region', { name: 'Operation in progress' });
    expect(bar.textContent).toContain('A cherry-pick is in progress.');
    expect(within(bar).getByRole('button', { name: /Abort cherry-pick/ })).toBeTruthy();

    // Every branch, newest first, as the graph walks them; a branch with nothing of its own says so.
    fireEvent.change(source, { target: { value: 'all' } });
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Commits' })).getAllByRole('listitem')).toHaveLength(3));
    fireEvent.change(source, { target: { value: 'remote:origin/main' } });
    expect(await screen.findByText('Every commit of origin/main is on main already.')).toBeTruthy();
  });

  it('marks a commit of the other branch that the current one already holds a copy of', async () => {
    const H = 'c'.repeat(40);
    const P = 'd'.repeat(40);
    const E = 'e'.repeat(40);
    const row = (oid: string, summary: string, parents: string[], author = 'Ann') => ({
      oid, short_oid: oid.slice(0, 7), summary, author_name: author, author_email: `${author}@x`, timestamp: 1, parents,
      lane: 0, incoming: false, joins: [], pass_through: [], edges: [], unpushed: false,
    });
    native.answer({
      repo_refs: {
        [P]: [{ name: 'HEAD', kind: 'head', is_head: true }, { name: 'main', kind: 'branch', is_head: true }],
        [H]: [{ name: 'topic', kind: 'branch', is_head: false }],
      },
      // topic: B ← E ← H; main: B ← A ← P, where P repeats H (picked) and nothing repeats E.
      commit_graph_page: {
        rows: [row(P, 'fix the crash', [A]), row(H, 'fix the crash', [E]), row(E, 'fix the crash', [B], 'Bob'), row(A, 'second', [B]), row(B, 'first', [])],
        lanes: [],
        has_more: false,
        head_oid: P,
        has_remote: false,
      },
    });
    render(<HistoryOps repoPath={REPO} />);
    await screen.findByText('second');
    fireEvent.change(screen.getByLabelText('Commits of'), { target: { value: 'local:topic' } });
    await waitFor(() => expect(within(screen.getByRole('list', { name: 'Commits' })).getAllByRole('listitem').map((li) => li.dataset.oid)).toEqual([H, E]));
    // The same subject by another author is another change.
    expect(commit('ccccccc').textContent).toContain('picked as ddddddd');
    expect(commit('eeeeeee').textContent).not.toContain('picked');
  });

  it('takes a commit handed over by another view as the one to cherry-pick', async () => {
    render(<HistoryOps repoPath={REPO} pick={{ oid: 'deadbeef', n: 1 }} />);
    await screen.findByText('second');
    expect(screen.getByLabelText('Cherry-pick target').textContent).toContain('deadbee onto main');
    expect((screen.getByRole('button', { name: 'Cherry-pick' }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe('onlyOn', () => {
  const c = (oid: string, parents: string[]) => ({ oid, short_oid: oid, summary: oid, author_name: '', author_email: '', timestamp: 0, parents });
  it('keeps the commits reachable from the tip and not from HEAD, merged ones excluded', () => {
    // main: M merges topic at T2; topic went on with T3. hotfix H sits on A.
    const rows = [c('T3', ['T2']), c('H', ['A']), c('M', ['A', 'T2']), c('T2', ['T1']), c('T1', ['B']), c('A', ['B']), c('B', [])];
    const cases: [string, string | null, string[]][] = [
      ['T3', 'M', ['T3']],
      ['H', 'M', ['H']],
      ['M', 'M', []],
      ['T3', null, ['T3', 'T2', 'T1', 'B']],
      ['gone', 'M', []],
    ];
    for (const [tip, head, want] of cases) expect(onlyOn(rows, tip, head).map((x) => x.oid), `${tip} against ${head}`).toEqual(want);
  });
});
