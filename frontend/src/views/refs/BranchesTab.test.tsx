// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BranchInfo, BranchList } from '../../api/types';
import { fakeBackend, fails, type FakeBackend } from './fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { BranchesTab, checkoutableRemotes } = await import('./BranchesTab');

function branch(name: string, extra: Partial<BranchInfo> = {}): BranchInfo {
  return {
    name,
    is_head: false,
    is_remote: false,
    upstream: null,
    ahead: 0,
    behind: 0,
    last_commit_summary: null,
    last_commit_timestamp: null,
    ...extra,
  };
}

const list: BranchList = {
  local: [branch('main', { is_head: true, upstream: 'origin/main' }), branch('topic')],
  remote: [
    branch('origin/HEAD', { is_remote: true }),
    branch('origin/main', { is_remote: true }),
    branch('origin/feature', { is_remote: true }),
  ],
};

beforeEach(() => {
  backend = fakeBackend({ repo_branches: () => list });
});
afterEach(cleanup);

describe('checkoutableRemotes', () => {
  it('leaves out the remote HEAD aliases, which would make a local branch named HEAD', () => {
    expect(checkoutableRemotes(list.remote).map((b) => b.name)).toEqual(['origin/main', 'origin/feature']);
  });
});

describe('BranchesTab', () => {
  it('lists local and remote branches and offers no switch to the current one', async () => {
    render(<BranchesTab repoPath="/r" />);
    await screen.findByText('topic');
    expect(screen.queryByRole('button', { name: 'Switch main' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Switch topic' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Check out origin/feature' })).toBeTruthy();
    expect(screen.queryByText('origin/HEAD')).toBeNull();
  });

  it('makes the automatic set-aside visible after a switch', async () => {
    backend.handlers.repo_checkout = () => ({
      branch: 'topic',
      tracking: null,
      stashed: 'Set aside before switching to topic (2026-01-02 10:00 UTC)',
    });
    render(<BranchesTab repoPath="/r" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Switch topic' }));
    const note = await screen.findByText(/set aside in the stash list/);
    expect(note.textContent).toContain('Set aside before switching to topic (2026-01-02 10:00 UTC)');
    expect(backend.callsOf('repo_checkout')).toEqual([{ path: '/r', branch: 'topic', createIfMissing: false }]);
    // The list is read again so the current branch moves.
    await waitFor(() => expect(backend.callsOf('repo_branches').length).toBe(2));
  });

  it('checks out a remote branch by its remote-qualified name and names the tracking branch', async () => {
    backend.handlers.repo_checkout = () => ({ branch: 'feature', tracking: 'origin/feature', stashed: null });
    render(<BranchesTab repoPath="/r" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Check out origin/feature' }));
    const note = await screen.findByText(/new local branch tracking/);
    expect(note.textContent).toContain('origin/feature');
    expect(screen.queryByText(/set aside/)).toBeNull();
    expect(backend.callsOf('repo_checkout')[0]).toMatchObject({ branch: 'origin/feature', createIfMissing: false });
  });

  it.each([
    { switchTo: true, cmd: 'repo_checkout', args: { path: '/r', branch: 'fix/x', createIfMissing: true } },
    { switchTo: false, cmd: 'create_branch_at_head', args: { path: '/r', name: 'fix/x' } },
  ])('creates a branch (switch to it: $switchTo) with the trimmed name', async ({ switchTo, cmd, args }) => {
    backend.handlers.repo_checkout = () => ({ branch: 'fix/x', tracking: null, stashed: null });
    backend.handlers.create_branch_at_head = () => null;
    render(<BranchesTab repoPath="/r" />);
    await screen.findByText('topic');
    fireEvent.change(screen.getByLabelText('New branch name'), { target: { value: '  fix/x ' } });
    if (!switchTo) fireEvent.click(screen.getByLabelText('Switch to it'));
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(backend.callsOf(cmd)).toEqual([args]));
    await waitFor(() => expect((screen.getByLabelText('New branch name') as HTMLInputElement).value).toBe(''));
  });

  it('shows a refused switch word for word and keeps the typed name when creating fails', async () => {
    const text = 'The switch still failed after your edits were set aside (conflict). They are safe in the stash list as: X';
    backend.handlers.repo_checkout = fails(text);
    render(<BranchesTab repoPath="/r" />);
    fireEvent.change(await screen.findByLabelText('New branch name'), { target: { value: 'new' } });
    fireEvent.click(screen.getByRole('button', { name: 'Create' }));
    expect((await screen.findByRole('alert')).textContent).toBe(text);
    expect((screen.getByLabelText('New branch name') as HTMLInputElement).value).toBe('new');
  });

  it('hides the branches of the repository shown before while the next one loads', async () => {
    const view = render(<BranchesTab repoPath="/a" />);
    await screen.findByText('topic');
    backend.handlers.repo_branches = () => new Promise(() => {});
    view.rerender(<BranchesTab repoPath="/b" />);
    await waitFor(() => expect(screen.queryByText('topic')).toBeNull());
    expect(screen.queryByRole('button', { name: /Switch/ })).toBeNull();
  });

  it('does not create a branch whose name is only blanks', async () => {
    render(<BranchesTab repoPath="/r" />);
    fireEvent.change(await screen.findByLabelText('New branch name'), { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
