// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PushCheckResult, PushDecision, RepoStatus } from '../../api/types';
import { repoStatus } from './fixtures';
import { fails, fakeBackend, type FakeBackend, type Handler } from '../refs/fakeIpc';

let backend: FakeBackend;
vi.mock('../../ipc', () => ({
  invoke: (cmd: string, args?: Record<string, unknown>) => backend.invoke(cmd, args),
  listen: async () => async () => {},
}));

const { RemoteBar } = await import('./RemoteBar');
const { ConfirmProvider } = await import('../../components/ui');

afterEach(cleanup);

const ok = { stdout: '', stderr: 'Everything up-to-date\n', exit_code: 0, command: 'git push' };

function decision(extra: Partial<PushDecision>): PushCheckResult {
  return {
    allow: false,
    error: { kind: null, reasons: [], require_confirm: false, require_2fa: false, secret_findings: [], branch: 'main', force: false, ...extra },
  };
}

function setup(handlers: Record<string, Handler>, branch: string | null = 'main') {
  backend = fakeBackend(handlers);
  const onChanged = vi.fn();
  render(
    <ConfirmProvider>
      <RemoteBar repoPath="/r" branch={branch} onChanged={onChanged} />
    </ConfirmProvider>,
  );
  return onChanged;
}

describe('RemoteBar', () => {
  it('checks the gate for the current branch, then pushes and tells what git said', async () => {
    const onChanged = setup({ sec_check_push: () => ({ allow: true, error: null }), repo_push: () => ok });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    expect(await screen.findByText('Push finished.')).toBeTruthy();
    expect(screen.getByText('Everything up-to-date')).toBeTruthy();
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/r', branch: 'main', force: false, confirmed: false }]);
    expect(backend.callsOf('repo_push')).toEqual([{ path: '/r', force: false }]);
    expect(onChanged).toHaveBeenCalled();
  });

  it('shows a failed push as a failure with git\'s exact words', async () => {
    setup({
      sec_check_push: () => ({ allow: true, error: null }),
      repo_push: () => ({ stdout: '', stderr: ' ! [rejected]        main -> main (fetch first)\n', exit_code: 1, command: 'git push' }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Push failed.');
    expect(alert.textContent).toContain('! [rejected]        main -> main (fetch first)');
  });

  it('shows a refusal of the push itself word for word', async () => {
    setup({
      sec_check_push: () => ({ allow: true, error: null }),
      repo_push: fails('push blocked by team enforcement: Rule \'r\' forbids force-push to repos matching \'*\'.'),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    expect((await screen.findByRole('alert')).textContent).toContain(
      "push blocked by team enforcement: Rule 'r' forbids force-push to repos matching '*'.",
    );
  });

  it('never pushes past a hard refusal and offers no way to', async () => {
    setup({
      sec_check_push: () =>
        decision({ kind: 'BlockMain', reasons: ["Direct pushes to protected branch 'main' are blocked. Open a merge request instead."] }),
      repo_push: () => ok,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    const dialog = await screen.findByRole('dialog', { name: 'Push refused' });
    expect(dialog.textContent).toContain("Direct pushes to protected branch 'main' are blocked.");
    expect(screen.queryByRole('button', { name: 'Push anyway' })).toBeNull();
    expect(screen.getAllByRole('button', { name: 'Push' })).toHaveLength(1); // only the bar's own
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(backend.callsOf('repo_push')).toHaveLength(0);
  });

  it('records a confirmation with the gate before the one push it allows', async () => {
    let confirmed = false;
    setup({
      sec_check_push: (a) => {
        if (a.confirmed) {
          confirmed = true;
          return { allow: true, error: null };
        }
        return decision({ require_confirm: true, reasons: ['Confirm-before-push is enabled for this repo.'] });
      },
      repo_push: () => {
        expect(confirmed).toBe(true);
        return ok;
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    const dialog = await screen.findByRole('dialog', { name: 'Confirm this push' });
    expect(dialog.textContent).toContain('Confirm-before-push is enabled for this repo.');
    expect(backend.callsOf('repo_push')).toHaveLength(0);
    fireEvent.click(screen.getAllByRole('button', { name: 'Push' })[1]);
    expect(await screen.findByText('Push finished.')).toBeTruthy();
    expect(backend.callsOf('sec_check_push').map((a) => a.confirmed)).toEqual([false, true]);
    expect(backend.callsOf('repo_push')).toHaveLength(1);
  });

  it('does not push when the gate still refuses after the yes', async () => {
    setup({
      sec_check_push: (a) =>
        a.confirmed
          ? decision({ kind: 'Locked', reasons: ['Repo is locked. Unlock from the Security panel first.'] })
          : decision({ require_confirm: true, reasons: ['Confirm-before-push is enabled for this repo.'] }),
      repo_push: () => ok,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    await screen.findByRole('dialog', { name: 'Confirm this push' });
    fireEvent.click(screen.getAllByRole('button', { name: 'Push' })[1]);
    expect(await screen.findByRole('dialog', { name: 'Push refused' })).toBeTruthy();
    expect(backend.callsOf('repo_push')).toHaveLength(0);
  });

  it('lists flagged secrets without their text and pushes only on "Push anyway"', async () => {
    setup({
      sec_check_push: (a) =>
        a.confirmed
          ? { allow: true, error: null }
          : decision({
              kind: 'SecretsFound',
              reasons: ['Pre-push scan flagged 1 potential secret(s). Review them before pushing.'],
              secret_findings: [{ file: 'config/.env', line: 3, column: 1, pattern: 'aws_access_key', snippet: 'AKIAABCDEFGHIJKLMNOP', severity: 'high' }],
            }),
      repo_push: () => ok,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('config/.env');
    expect(dialog.textContent).toContain('aws_access_key');
    expect(dialog.textContent).not.toContain('AKIAABCDEFGHIJKLMNOP');
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(backend.callsOf('repo_push')).toHaveLength(0);
    expect(backend.callsOf('sec_check_push')).toHaveLength(1);
  });

  it('offers no confirmation for a push that needs the second factor', async () => {
    setup({
      sec_check_push: () => decision({ require_2fa: true, require_confirm: true, reasons: ['This destructive operation requires the 2FA challenge.'] }),
      repo_push: () => ok,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Force push…' }));
    await screen.findByRole('dialog', { name: 'Push needs a second factor' });
    expect(screen.queryByRole('button', { name: 'Force push' })).toBeNull();
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/r', branch: 'main', force: true, confirmed: false }]);
  });

  it('asks before a force push the policy lets through', async () => {
    setup({ sec_check_push: () => ({ allow: true, error: null }), repo_push: () => ok });
    fireEvent.click(screen.getByRole('button', { name: 'Force push…' }));
    await screen.findByRole('dialog', { name: 'Force push?' });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(backend.callsOf('repo_push')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Force push…' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Force push' }));
    await screen.findByText('Push finished.');
    expect(backend.callsOf('repo_push')).toEqual([{ path: '/r', force: true }]);
  });

  it('explains a force push beside its button, marked as able to lose work', async () => {
    setup({
      inline_explainer_get: () => ({
        key: 'force-push',
        topic: 'force push',
        plain_english: 'Overwriting remote history.',
        cli_equivalent: 'git push --force-with-lease',
        destructive: true,
      }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Explain force push' }));
    const note = await screen.findByRole('note');
    expect(note.textContent).toContain('Overwriting remote history.');
    expect(note.textContent).toContain('Can lose work');
    expect(backend.callsOf('inline_explainer_get')).toEqual([{ key: 'force-push' }]);
  });

  it.each([
    ['Fetch', 'repo_fetch', { path: '/r' }],
    ['Pull', 'repo_pull', { path: '/r', opts: { ff_only: false, rebase: false } }],
  ])('%s shows progress while git runs, then the failure text', async (label, cmd, args) => {
    let finish: (v: unknown) => void = () => {};
    setup({ [cmd]: () => new Promise((res) => (finish = res)) });
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect((await screen.findByRole('status')).textContent).toMatch(/…/);
    expect(screen.getByRole('button', { name: 'Push' })).toHaveProperty('disabled', true);
    finish({ stdout: '', stderr: "fatal: 'origin' does not appear to be a git repository\n", exit_code: 128, command: `git ${cmd}` });
    expect((await screen.findByRole('alert')).textContent).toContain("fatal: 'origin' does not appear to be a git repository");
    expect(backend.callsOf(cmd)).toEqual([args]);
  });

  it('tells a run saved for offline replay apart from a failure', async () => {
    const text = 'Offline mode is on, so this fetch was saved for later. Replay it from Settings, Performance, when you are back online.';
    setup({ repo_fetch: fails(text) });
    fireEvent.click(screen.getByRole('button', { name: 'Fetch' }));
    expect(await screen.findByText('Fetch saved for later.')).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

function setupWith(status: RepoStatus, handlers: Record<string, Handler>, repoPath = '/r') {
  backend = fakeBackend(handlers);
  return render(
    <ConfirmProvider>
      <RemoteBar repoPath={repoPath} branch={status.detached ? null : status.branch} status={status} onChanged={() => {}} />
    </ConfirmProvider>,
  );
}

const primary = () => document.querySelector('.qm-remote-actions .qm-btn-primary')?.textContent ?? null;
const button = (name: string) => screen.queryByRole('button', { name }) as HTMLButtonElement | null;

describe('the first remote button follows the repository', () => {
  it.each([
    ['behind', { behind: 3 }, 'Pull', '3 commits to pull from origin/main.', []],
    ['ahead', { ahead: 1 }, 'Push', '1 commit to push to origin/main.', []],
    ['diverged', { ahead: 2, behind: 1 }, 'Pull', 'main and origin/main have diverged: 2 commits to push, 1 commit to pull. Pull first, then push.', []],
    ['up to date', {}, null, 'Up to date with origin/main.', []],
    ['without upstream', { upstream: null }, 'Publish', 'main is not on the remote yet. Publish it to push it and track it there.', ['Pull']],
    ['on a detached HEAD', { detached: true, branch: null }, null, 'HEAD is detached (no branch is checked out). Check out a branch to pull or push.', ['Pull', 'Push', 'Force push…']],
    ['without a remote', { remotes: [] }, null, 'This repository has no remote. Add one (git remote add) to fetch, pull and push.', ['Fetch', 'Pull', 'Push', 'Force push…']],
  ] as [string, Partial<RepoStatus>, string | null, string, string[]][])('%s', (_name, extra, first, reason, off) => {
    setupWith(repoStatus(extra), {});
    expect(primary()).toBe(first);
    expect(screen.getByText(reason)).toBeTruthy();
    for (const name of ['Fetch', 'Pull', 'Push', 'Force push…', 'Publish']) {
      const b = button(name);
      if (!b) continue;
      expect([name, b.disabled]).toEqual([name, off.includes(name)]);
      // A blocked button says why where the pointer rests on it.
      if (b.disabled) expect(b.title).toBe(reason.startsWith('main is not') ? 'main has no upstream to pull from. Publish it first.' : reason);
    }
    // Publish stands in for Push only while the branch has no upstream.
    expect(!!button('Publish')).toBe(first === 'Publish');
    expect(!!button('Push')).toBe(first !== 'Publish');
  });

  it('publishes a branch without upstream through the push gate', async () => {
    setupWith(repoStatus({ upstream: null }), {
      sec_check_push: () => ({ allow: true, error: null }),
      repo_push: () => ({ stdout: '', stderr: "branch 'main' set up to track 'origin/main'.\n", exit_code: 0, command: 'git push -u origin main' }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Publish' }));
    expect(await screen.findByText('Publish finished.')).toBeTruthy();
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/r', branch: 'main', force: false, confirmed: false }]);
    expect(backend.callsOf('repo_push')).toEqual([{ path: '/r', force: false }]);
  });

  it('names the keys in the tooltips, and the keys run the actions', async () => {
    setupWith(repoStatus({ behind: 1 }), { repo_fetch: () => ok, repo_pull: () => ok, sec_check_push: () => ({ allow: true, error: null }), repo_push: () => ok });
    expect(button('Fetch')!.title).toBe('Fetch from every remote (Ctrl+Shift+F)');
    expect(button('Pull')!.title).toBe('Pull (Ctrl+Shift+L)');
    expect(button('Push')!.title).toBe('Push (Ctrl+Shift+P)');
    fireEvent.keyDown(document.body, { key: 'F', ctrlKey: true, shiftKey: true });
    await screen.findByText('Fetch finished.');
    fireEvent.keyDown(document.body, { key: 'L', ctrlKey: true, shiftKey: true });
    await screen.findByText('Pull finished.');
    fireEvent.keyDown(document.body, { key: 'P', ctrlKey: true, shiftKey: true });
    await screen.findByText('Push finished.');
    expect(backend.calls.map((c) => c.cmd)).toEqual(['repo_fetch', 'repo_pull', 'sec_check_push', 'repo_push']);
  });

  it('leaves the keys of actions that cannot run alone', async () => {
    setupWith(repoStatus({ remotes: [] }), { repo_fetch: () => ok, repo_pull: () => ok });
    fireEvent.keyDown(document.body, { key: 'F', ctrlKey: true, shiftKey: true });
    fireEvent.keyDown(document.body, { key: 'L', ctrlKey: true, shiftKey: true });
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.calls).toHaveLength(0);
  });
});

const divergent = {
  stdout: '',
  stderr:
    'hint: You have divergent branches and need to specify how to reconcile them.\nfatal: Need to specify how to reconcile divergent branches.\n',
  exit_code: 128,
  command: 'git pull',
};

describe('a pull of diverged branches', () => {
  afterEach(() => localStorage.clear());

  it('asks Merge or Rebase, pulls with the answer and remembers it for this repository only', async () => {
    const pulls: unknown[] = [];
    const handlers = {
      repo_pull: (a: Record<string, unknown>) => {
        pulls.push(a.opts);
        return (a.opts as { rebase: boolean }).rebase ? { ...ok, stderr: 'Successfully rebased and updated refs/heads/main.\n' } : divergent;
      },
    };
    setupWith(repoStatus({ ahead: 1, behind: 1 }), handlers);
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    const dialog = await screen.findByRole('dialog', { name: 'Merge or rebase?' });
    // While the question is open no failure shows behind it.
    expect(screen.queryByRole('alert')).toBeNull();
    expect(within(dialog).getByRole('checkbox', { name: 'Remember for this repository' })).toHaveProperty('checked', true);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Rebase' }));
    expect(await screen.findByText('Pull finished.')).toBeTruthy();
    expect(pulls).toEqual([
      { ff_only: false, rebase: false },
      { ff_only: false, rebase: true },
    ]);
    cleanup();

    // The same repository pulls with its remembered way at once; another one still asks.
    setupWith(repoStatus({ ahead: 1, behind: 1 }), handlers);
    expect(screen.getByText(/Pull rebases when the branches have diverged/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    await screen.findByText('Pull finished.');
    expect(pulls.at(-1)).toEqual({ ff_only: false, rebase: true });
    expect(screen.queryByRole('dialog')).toBeNull();
    cleanup();

    setupWith(repoStatus({ ahead: 1, behind: 1 }), handlers, '/other');
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    expect(await screen.findByRole('dialog', { name: 'Merge or rebase?' })).toBeTruthy();
    expect(pulls.at(-1)).toEqual({ ff_only: false, rebase: false });
  });

  it('merges the fetched upstream when Merge is chosen, and asks again once forgotten', async () => {
    setupWith(repoStatus({ ahead: 1, behind: 1 }), {
      repo_pull: () => divergent,
      repo_run_raw: () => ({ stdout: "Merge made by the 'ort' strategy.\n", stderr: '', exit_code: 0, command: 'git merge' }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Merge' }));
    expect(await screen.findByText('Pull finished.')).toBeTruthy();
    expect(backend.callsOf('repo_run_raw')).toEqual([{ path: '/r', args: ['merge', '--no-edit', '@{upstream}'] }]);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss the result' }));
    fireEvent.click(screen.getByRole('button', { name: 'Ask again' }));
    expect(localStorage.length).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    expect(await screen.findByRole('dialog', { name: 'Merge or rebase?' })).toBeTruthy();
    expect(backend.callsOf('repo_run_raw')).toHaveLength(1);
  });

  it('keeps a choice made without remembering it to that one pull', async () => {
    setupWith(repoStatus({ ahead: 1, behind: 1 }), { repo_pull: (a) => ((a.opts as { rebase: boolean }).rebase ? ok : divergent) });
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.click(within(dialog).getByRole('checkbox'));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Rebase' }));
    await screen.findByText('Pull finished.');
    expect(localStorage.length).toBe(0);
  });
});

describe('a push the remote rejects', () => {
  it('says why in words and offers to pull first', async () => {
    setupWith(repoStatus({ ahead: 1 }), {
      sec_check_push: () => ({ allow: true, error: null }),
      repo_push: () => ({
        stdout: '',
        stderr:
          " ! [rejected]        main -> main (fetch first)\nerror: failed to push some refs to '/srv/r.git'\nhint: Updates were rejected because the remote contains work that you do\n",
        exit_code: 1,
        command: 'git push',
      }),
      repo_pull: () => ok,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    const alert = await screen.findByRole('alert');
    expect(alert.querySelector('.qm-remote-result-head')!.textContent).toContain(
      'Push failed. The remote branch has commits you do not have yet. Pull first, then push again.',
    );
    expect(within(alert).getByText('Details')).toBeTruthy();
    fireEvent.click(within(alert).getByRole('button', { name: 'Pull first' }));
    await screen.findByText('Pull finished.');
    expect(backend.callsOf('repo_pull')).toEqual([{ path: '/r', opts: { ff_only: false, rebase: false } }]);
  });

  it('does not offer a pull for a refusal a pull cannot cure', async () => {
    setupWith(repoStatus({ ahead: 1 }), {
      sec_check_push: () => ({ allow: true, error: null }),
      repo_push: () => ({ stdout: '', stderr: ' ! [remote rejected] main -> main (pre-receive hook declined)\n', exit_code: 1, command: 'git push' }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    await screen.findByRole('alert');
    expect(screen.queryByRole('button', { name: 'Pull first' })).toBeNull();
  });
});

describe('a pull with uncommitted edits in the way', () => {
  afterEach(() => localStorage.clear());

  const inTheWay = {
    stdout: '',
    stderr: 'error: cannot pull with rebase: You have unstaged changes.\nerror: Please commit or stash them.\n',
    exit_code: 128,
    command: 'git pull --rebase',
  };
  const rebased = { ...ok, stderr: '\u001b[KSuccessfully rebased and updated refs/heads/main.\n', command: 'git pull --rebase' };
  const stash = (message: string) => ({ index: 0, message, oid: 'o', branch: 'main', branch_exists: true, timestamp: 0, files: 1, additions: 1, deletions: 0, parent_oid: 'p', stale: false });

  // A rebase pull that git refuses while the edits are there, and takes once they are stashed.
  function backendFor(pop: Handler) {
    let stashed = false;
    return {
      repo_pull: () => (stashed ? rebased : inTheWay),
      repo_stash_push: () => {
        stashed = true;
        return null;
      },
      repo_stash_list: () => (stashed ? [stash('On main: Set aside by Quillmoor for a pull')] : []),
      repo_stash_pop: pop,
    };
  }

  it('asks Merge or Rebase, then offers to set the edits aside, pulls and brings them back, saying so', async () => {
    localStorage.setItem('qm.pullMode:/r', 'rebase');
    setupWith(repoStatus({ ahead: 1, behind: 1, dirty: { staged: 0, unstaged: 1, untracked: 0, conflicted: 0 } }), backendFor(() => null));
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    const dialog = await screen.findByRole('dialog', { name: 'Set your edits aside for the pull?' });
    // The refusal waits behind the question rather than showing beside it.
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Set aside and pull' }));
    const done = await screen.findByText('Pull finished.');
    const box = done.closest('.qm-remote-result')!;
    expect(box.textContent).toContain('Your uncommitted edits were set aside for the pull and brought back.');
    // git's text without its terminal control sequences.
    expect(box.textContent).toContain('Successfully rebased and updated refs/heads/main.');
    expect(box.textContent).not.toContain('\u001b');
    expect(backend.callsOf('repo_stash_push')).toEqual([{ path: '/r', message: 'Set aside by Quillmoor for a pull', includeUntracked: false }]);
    expect(backend.callsOf('repo_pull').map((c) => c.opts)).toEqual([
      { ff_only: false, rebase: true },
      { ff_only: false, rebase: true },
    ]);
    expect(backend.callsOf('repo_stash_pop')).toEqual([{ path: '/r', index: 0 }]);
  });

  it('keeps the stash and says where the edits are when bringing them back conflicts', async () => {
    localStorage.setItem('qm.pullMode:/r', 'rebase');
    setupWith(
      repoStatus({ ahead: 1, behind: 1 }),
      backendFor(fails('The stash was applied with conflicts, so it was kept in the stash list. Resolve the conflicts, then drop it.')),
    );
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Set aside and pull' }));
    const text = (await screen.findByText(/bringing them back conflicted/)).textContent;
    expect(text).toContain('Resolve the conflicts in the Conflicts tab');
    expect(text).toContain('stash@{0} "Set aside by Quillmoor for a pull"');
  });

  it('leaves the edits alone when the user cancels, and still offers the way from the result', async () => {
    setupWith(repoStatus({ behind: 1 }), { repo_pull: () => ({ ...inTheWay, stderr: 'error: Your local changes to the following files would be overwritten by merge:\n\ta.txt\n', command: 'git pull' }) });
    fireEvent.click(screen.getByRole('button', { name: 'Pull' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Cancel' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Your uncommitted changes are in the way.');
    expect(backend.callsOf('repo_stash_push')).toEqual([]);
    fireEvent.click(within(alert).getByRole('button', { name: 'Set my edits aside and pull' }));
    expect(await screen.findByRole('dialog', { name: 'Set your edits aside for the pull?' })).toBeTruthy();
  });
});

describe('RemoteBar from the keyboard', () => {
  it.each([
    { press: 'Fetch', command: 'repo_fetch', said: 'Fetch failed.' },
    { press: 'Push', command: 'repo_push', said: 'Push failed.' },
  ])('$press: while git runs the keyboard waits on the status line, and the failure is read out with the focus back on $press', async ({ press, command, said }) => {
    let answer: (out: unknown) => void = () => {};
    setup({
      sec_check_push: () => ({ allow: true, error: null }),
      [command]: () => new Promise((go) => (answer = go)),
    });
    const button = screen.getByRole('button', { name: press });
    button.focus();
    await userEvent.keyboard('{Enter}');
    const line = await screen.findByText(press === 'Push' ? /Pushing/ : /Fetching/);
    await waitFor(() => expect(document.activeElement).toBe(line.closest('[aria-live="polite"]')));
    answer({ stdout: '', stderr: "fatal: unable to access 'https://h/x.git/': Could not resolve host: h\n", exit_code: 128, command: `git ${press.toLowerCase()}` });
    expect((await screen.findByRole('alert')).textContent).toContain(said);
    await waitFor(() => expect(document.activeElement).toBe(button));
  });

  it('leaves the focus in the commit box when a shortcut there starts the push', async () => {
    let answer: (out: unknown) => void = () => {};
    setup({ sec_check_push: () => ({ allow: true, error: null }), repo_push: () => new Promise((go) => (answer = go)) });
    const box = document.createElement('textarea');
    document.body.append(box);
    box.focus();
    await userEvent.keyboard('{Control>}{Shift>}P{/Shift}{/Control}');
    await screen.findByText(/Pushing/);
    expect(document.activeElement).toBe(box);
    answer(ok);
    await screen.findByText('Push finished.');
    expect(document.activeElement).toBe(box);
    box.remove();
  });
});
