// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { native } from '../../test/fakeNative';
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

beforeEach(() => {
  native.reset();
  native.answer({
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
});
