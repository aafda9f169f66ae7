// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PushCheckResult, PushDecision } from '../../api/types';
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
