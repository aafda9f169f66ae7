// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BranchInfo, BranchList } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { fakeBackend, fails, type FakeBackend } from './fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { BranchesTab, checkoutableRemotes, currentBranchReason, noOriginReason } = await import('./BranchesTab');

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

  it('reads the list again when the repository is changed elsewhere in the window', async () => {
    const { notifyRepoChanged } = await import('../../state/repoChanges');
    render(<BranchesTab repoPath="/r" />);
    await screen.findByText('topic');
    notifyRepoChanged('/elsewhere');
    notifyRepoChanged('/r/');
    await waitFor(() => expect(backend.callsOf('repo_branches').length).toBe(2));
  });

  it('does not create a branch whose name is only blanks', async () => {
    render(<BranchesTab repoPath="/r" />);
    fireEvent.change(await screen.findByLabelText('New branch name'), { target: { value: '   ' } });
    expect((screen.getByRole('button', { name: 'Create' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

// git's answer through repo_run_raw.
const gitOut = (stdout: string, exit_code = 0, stderr = '') => ({ stdout, stderr, exit_code, command: 'git branch' });

describe('BranchesTab: deleting', () => {
  // The local branches the current one holds, as `branch --merged` lists them; deletions answer as given.
  function withGit(merged: string[], deletes: Record<string, ReturnType<typeof gitOut>> = {}) {
    backend.handlers.repo_run_raw = (a) => {
      const args = a.args as string[];
      if (args[1] === '--merged') return gitOut(merged.map((n) => `refs/heads/${n}\n`).join(''));
      return deletes[args[1]] ?? gitOut(`Deleted branch ${args[3]} (was 1234567).\n`);
    };
  }
  const deletions = () => backend.callsOf('repo_run_raw').filter((c) => (c.args as string[])[1] !== '--merged');
  const view = () =>
    render(
      <ConfirmProvider>
        <BranchesTab repoPath="/r" />
      </ConfirmProvider>,
    );

  it('offers no delete of the current branch and says why', async () => {
    view();
    const del = (await screen.findByRole('button', { name: 'Delete main' })) as HTMLButtonElement;
    expect(del.disabled).toBe(true);
    expect(del.title).toBe(currentBranchReason);
    expect((screen.getByRole('button', { name: 'Delete topic' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('deletes a merged branch without asking', async () => {
    withGit(['main', 'topic']);
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Delete topic' }));
    expect(await screen.findByText('Deleted branch topic (was 1234567).')).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(deletions()).toEqual([{ path: '/r', args: ['branch', '-d', '--', 'topic'] }]);
    await waitFor(() => expect(backend.callsOf('repo_branches').length).toBe(2));
  });

  it('asks before deleting a branch with commits the current one lacks, and forces only on yes', async () => {
    withGit(['main']);
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Delete topic' }));
    let dialog = await screen.findByRole('dialog', { name: 'Delete topic?' });
    expect(dialog.textContent).toContain('topic has commits that the current branch main does not contain.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(deletions()).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'Delete topic' }));
    dialog = await screen.findByRole('dialog', { name: 'Delete topic?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete anyway' }));
    expect(await screen.findByText('Deleted branch topic (was 1234567).')).toBeTruthy();
    expect(deletions()).toEqual([{ path: '/r', args: ['branch', '-D', '--', 'topic'] }]);
  });

  it('asks again with git\'s words when git still refuses the plain delete', async () => {
    const refusal = "error: The branch 'topic' is not fully merged.";
    withGit(['main', 'topic'], { '-d': gitOut('', 1, refusal) });
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Delete topic' }));
    const dialog = await screen.findByRole('dialog', { name: 'Delete topic?' });
    expect(dialog.textContent).toContain(refusal);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete anyway' }));
    await screen.findByText('Deleted branch topic (was 1234567).');
    expect(deletions().map((c) => (c.args as string[])[1])).toEqual(['-d', '-D']);
  });

  it('shows git\'s refusal when even the forced delete fails', async () => {
    withGit(['main'], { '-D': gitOut('', 1, "error: Cannot delete branch 'topic' checked out at '/w'") });
    view();
    fireEvent.click(await screen.findByRole('button', { name: 'Delete topic' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Delete anyway' }));
    const out = await screen.findByRole('alert', { name: 'Delete topic' });
    expect(out.textContent).toContain("Cannot delete branch 'topic' checked out at '/w'");
  });
});

describe('BranchesTab: pushing', () => {
  const pushed = gitOut("branch 'topic' set up to track 'origin/topic'.\n");
  const allow = () => ({ allow: true, error: null });

  it.each([
    { button: 'Push main', branch: 'main', setUpstream: false },
    { button: 'Publish topic', branch: 'topic', setUpstream: true },
  ])('$button pushes to origin, setting the upstream only where there is none', async ({ button, branch, setUpstream }) => {
    backend.handlers.sec_check_push = allow;
    backend.handlers.push_branch = () => pushed;
    render(<BranchesTab repoPath="/r" />);
    fireEvent.click(await screen.findByRole('button', { name: button }));
    expect((await screen.findByRole('status', { name: /^(Push|Publish)/ })).textContent).toContain('set up to track');
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/r', branch, force: false, confirmed: false }]);
    expect(backend.callsOf('push_branch')).toEqual([{ path: '/r', branch, setUpstream }]);
  });

  it('pushes only after the user confirms what the push gate asks about', async () => {
    const decision = { kind: null, reasons: ['topic is protected'], require_confirm: true, require_2fa: false, secret_findings: [], branch: 'topic', force: false };
    backend.handlers.sec_check_push = (a) => (a.confirmed ? allow() : { allow: false, error: decision });
    backend.handlers.push_branch = () => pushed;
    render(<BranchesTab repoPath="/r" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Publish topic' }));
    const dialog = await screen.findByRole('dialog', { name: 'Confirm this push' });
    expect(dialog.textContent).toContain('topic is protected');
    expect(backend.callsOf('push_branch')).toEqual([]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Push' }));
    await waitFor(() => expect(backend.callsOf('push_branch')).toEqual([{ path: '/r', branch: 'topic', setUpstream: true }]));
    expect(backend.callsOf('sec_check_push').map((c) => c.confirmed)).toEqual([false, true]);
  });

  it('offers no push where the repository has no origin, and says why', async () => {
    backend.handlers.repo_status = () => ({ remotes: [{ name: 'upstream', url: 'u', host: 'h' }] });
    render(<BranchesTab repoPath="/r" />);
    await waitFor(() => expect((screen.getByRole('button', { name: 'Publish topic' }) as HTMLButtonElement).disabled).toBe(true));
    expect(screen.getByRole('button', { name: 'Push main' }).title).toBe(noOriginReason);
  });

  it('shows a failed push with git\'s words', async () => {
    backend.handlers.sec_check_push = allow;
    backend.handlers.push_branch = () => gitOut('', 128, "fatal: 'origin' does not appear to be a git repository");
    render(<BranchesTab repoPath="/r" />);
    fireEvent.click(await screen.findByRole('button', { name: 'Push main' }));
    expect((await screen.findByRole('alert', { name: 'Push main' })).textContent).toContain('does not appear to be a git repository');
  });
});

describe('BranchesTab: from the keyboard', () => {
  // A repository whose branch list follows what was done to it.
  function liveRepo() {
    const repo = { head: 'main', names: ['main', 'topic'] };
    backend.handlers.repo_branches = () => ({
      local: repo.names.map((n) => branch(n, { is_head: n === repo.head })),
      remote: [],
    });
    backend.handlers.repo_checkout = (a) => {
      const name = a.branch as string;
      if (!repo.names.includes(name)) repo.names.push(name);
      repo.head = name;
      return { branch: name, tracking: null, stashed: null };
    };
    backend.handlers.repo_run_raw = (a) => {
      const args = a.args as string[];
      if (args[1] === '--merged') return gitOut(repo.names.map((n) => `refs/heads/${n}\n`).join(''));
      repo.names = repo.names.filter((n) => n !== args[3]);
      return gitOut(`Deleted branch ${args[3]} (was 1234567).\n`);
    };
  }
  const row = (name: string) => document.querySelector(`li[data-branch="${name}"]`);

  it.each([
    { what: 'Switch on a branch lands on its row, now the current one', press: 'Switch topic', lands: 'topic' },
    { what: 'Delete lands on the row next to the deleted one', press: 'Delete topic', lands: 'main' },
    { what: 'Create (and switch) lands on the new branch', press: 'Create', lands: 'fix/x', typed: 'fix/x' },
  ])('$what, where the pressed button went away with the focus', async ({ press, lands, typed }) => {
    liveRepo();
    render(
      <ConfirmProvider>
        <BranchesTab repoPath="/r" />
      </ConfirmProvider>,
    );
    await screen.findByText('topic');
    if (typed) {
      screen.getByLabelText('New branch name').focus();
      await userEvent.keyboard(typed);
    }
    screen.getByRole('button', { name: press }).focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(document.activeElement).toBe(row(lands)));
    expect(row(lands)?.textContent).toContain(lands);
    // The result is read out where it is shown.
    expect(screen.getAllByRole('status').map((s) => s.textContent).join(' ')).toMatch(/Switched to|Deleted branch/);
  });

  it('leaves the focus where the user moved it while the switch ran', async () => {
    liveRepo();
    let finish: () => void = () => {};
    const checkout = backend.handlers.repo_checkout;
    backend.handlers.repo_checkout = (a) => new Promise((go) => (finish = () => go(checkout(a))));
    render(<BranchesTab repoPath="/r" />);
    await screen.findByText('topic');
    screen.getByRole('button', { name: 'Switch topic' }).focus();
    await userEvent.keyboard('{Enter}');
    const filter = screen.getByLabelText('Filter branches');
    filter.focus();
    finish();
    await screen.findByText(/Switched to/);
    await waitFor(() => expect(backend.callsOf('repo_branches').length).toBe(2));
    expect(document.activeElement).toBe(filter);
  });
});
