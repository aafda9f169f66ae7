import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, AutoCommitPolicy, AutoCommitWatcherStatus, DiscoveredRepo } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import AutoCommitPanel from './AutoCommitPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const repo = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });

const defaults: AutoCommitPolicy = {
  commit_on_save: false,
  debounce_ms: 4000,
  commit_message_provider: 'static',
  commit_message_static: 'auto: WIP',
  commit_style: 'conventional',
  ai_provider: null,
  ai_model: null,
  auto_stage: { always: [], never: [] },
  auto_stash_on_pull: false,
  auto_fetch_on_focus: false,
  auto_push: false,
  push_delay_ms: 10000,
  auto_open_pr: false,
  pr_base_branch: null,
  auto_release_on_tag: false,
  auto_changelog_on_tag: true,
  auto_rebase_on_pull: false,
  rebase_branches: ['main', 'master'],
  ticket_pattern: '[A-Z][A-Z0-9]+-\\d+',
  ticket_tracker_url: null,
  format_on_commit: false,
  format_command: null,
  identity_email: null,
  identity_name: null,
  sign_commits: false,
  sign_kind: 'ssh',
  sign_key: null,
};

let running: Record<string, boolean>;
let approved: Record<string, boolean>;
let policies: Record<string, AutoCommitPolicy>;
let fileErrors: Record<string, string | null>;

function status(path: string): AutoCommitWatcherStatus {
  return {
    repo: path,
    running: running[path] ?? false,
    policy: policies[path] ?? defaults,
    policy_error: fileErrors[path] ?? null,
    settings_approved: approved[path] ?? true,
  };
}

function mount(extra: Record<string, unknown> = {}) {
  native.answer({
    load_config: config,
    discover_repos: [repo('alpha'), repo('beta')],
    autocommit_watcher_status: ({ repo }: Record<string, unknown>) => status(repo as string),
    autocommit_policy_load: ({ repo }: Record<string, unknown>) => ({
      policy: policies[repo as string] ?? defaults,
      error: fileErrors[repo as string] ?? null,
    }),
    autocommit_policy_save: ({ repo, policy }: Record<string, unknown>) => {
      policies[repo as string] = policy as AutoCommitPolicy;
      approved[repo as string] = true;
      return null;
    },
    ...extra,
  });
  render(
    <AppProvider>
      <ReposProvider>
        <AutoCommitPanel />
      </ReposProvider>
    </AppProvider>,
  );
}

const row = async (name: string) => {
  const list = await screen.findByRole('list', { name: 'Watched repositories' });
  return within(list).getByText(name).closest('li') as HTMLElement;
};

beforeEach(() => {
  native.reset();
  running = {};
  approved = {};
  policies = {};
  fileErrors = {};
});

describe('watch list', () => {
  it('starts and stops a watcher and shows each refusal as the native side words it', async () => {
    const refusal = 'invalid argument: Turn on "Commit when files are saved" first, then watch this repository.';
    mount({
      autocommit_watcher_start: ({ repo }: Record<string, unknown>) => {
        if (!policies[repo as string]?.commit_on_save) throw refusal;
        running[repo as string] = true;
        return null;
      },
      autocommit_watcher_stop: ({ repo }: Record<string, unknown>) => {
        running[repo as string] = false;
        return null;
      },
    });
    const alpha = await row('alpha');
    await waitFor(() => expect(within(alpha).getByText('Not watched')).toBeTruthy());
    await userEvent.click(within(alpha).getByRole('button', { name: 'Start' }));
    expect(await within(alpha).findByText(refusal)).toBeTruthy();

    // Turn committing on and save; then the watcher starts.
    const editor = await screen.findByRole('form', { name: 'Auto-commit rules' });
    // The rules name the repository they belong to.
    expect(within(editor).getByRole('heading', { level: 2 }).textContent).toContain('Rules for alpha');
    await userEvent.click(within(editor).getByRole('switch', { name: 'Commit when files are saved' }));
    await userEvent.click(within(editor).getByRole('button', { name: 'Save rules' }));
    await within(editor).findByText('Saved.');
    expect(native.callsOf('autocommit_policy_save')[0]).toEqual({ repo: '/code/alpha', policy: { ...defaults, commit_on_save: true } });
    await userEvent.click(within(alpha).getByRole('button', { name: 'Start' }));
    await waitFor(() => expect(within(alpha).getByText('Watching')).toBeTruthy());
    await userEvent.click(within(alpha).getByRole('button', { name: 'Stop' }));
    await waitFor(() => expect(within(alpha).getByText('Not watched')).toBeTruthy());
    expect(native.callsOf('autocommit_watcher_stop')).toEqual([{ repo: '/code/alpha' }]);
  });

  it('shows a waiting push and cancels it, and says when it was too late', async () => {
    let cancelled = true;
    mount({ autocommit_push_cancel: () => cancelled });
    const beta = await row('beta');
    act(() => native.emit('autocommit::push_scheduled', { repo: '/code/beta', id: 'p-1', delay_ms: 10000 }));
    expect(within(beta).getByText('Push waiting')).toBeTruthy();
    await userEvent.click(within(beta).getByRole('button', { name: 'Cancel push' }));
    await waitFor(() => expect(within(beta).queryByText('Push waiting')).toBeNull());
    expect(native.callsOf('autocommit_push_cancel')).toEqual([{ repo: '/code/beta' }]);

    cancelled = false;
    act(() => native.emit('autocommit::push_scheduled', { repo: '/code/beta', id: 'p-2', delay_ms: 0 }));
    await userEvent.click(within(beta).getByRole('button', { name: 'Cancel push' }));
    expect(await within(beta).findByText('The push had already started; it could not be cancelled.')).toBeTruthy();

    // A push that ends removes the notice; an old id's cancellation leaves a newer push alone.
    act(() => native.emit('autocommit::push_scheduled', { repo: '/code/beta', id: 'p-3', delay_ms: 5000 }));
    act(() => native.emit('autocommit::push_canceled', { repo: '/code/beta', id: 'p-2' }));
    expect(within(beta).getByText('Push waiting')).toBeTruthy();
    act(() => native.emit('autocommit::pushed', { repo: '/code/beta' }));
    expect(within(beta).queryByText('Push waiting')).toBeNull();
  });

  it('flags unreadable rules and settings that wait for approval', async () => {
    fileErrors['/code/alpha'] = 'TOML parse error at line 1';
    approved['/code/beta'] = false;
    mount();
    const alpha = await row('alpha');
    await waitFor(() => expect(within(alpha).getByText('Rules unreadable')).toBeTruthy());
    expect((await screen.findByRole('alert')).textContent).toContain('TOML parse error at line 1');
    const beta = await row('beta');
    await waitFor(() => expect(within(beta).getByText('Settings to approve')).toBeTruthy());
  });
});

describe('rules editor', () => {
  it('saves lists line by line and empty texts as absent, and reports a refused save', async () => {
    let fail = false;
    mount({
      autocommit_policy_save: ({ policy }: Record<string, unknown>) => {
        if (fail) throw 'repo not found at /code/alpha';
        policies['/code/alpha'] = policy as AutoCommitPolicy;
        return null;
      },
    });
    const editor = await screen.findByRole('form', { name: 'Auto-commit rules' });
    await userEvent.type(within(editor).getByLabelText('Never stage (one pattern a line)'), 'secrets/\n\n  build*/  ');
    await userEvent.type(within(editor).getByLabelText('Name'), 'Bot');
    await userEvent.type(within(editor).getByLabelText('Format command'), 'prettier --write {{files}');
    await userEvent.click(within(editor).getByRole('switch', { name: 'Push after a commit' }));
    await userEvent.click(within(editor).getByRole('button', { name: 'Save rules' }));
    await within(editor).findByText('Saved.');
    const saved = native.callsOf('autocommit_policy_save')[0].policy as AutoCommitPolicy;
    expect(saved.auto_stage).toEqual({ always: [], never: ['secrets/', 'build*/'] });
    expect(saved.identity_name).toBe('Bot');
    expect(saved.identity_email).toBeNull();
    expect(saved.format_command).toBe('prettier --write {files}');
    expect(saved.auto_push).toBe(true);

    fail = true;
    await userEvent.click(within(editor).getByRole('button', { name: 'Save rules' }));
    expect(await within(editor).findByText('repo not found at /code/alpha The rules were not saved.')).toBeTruthy();
  });

  it('tries a pattern, applies identity and signing, and lists what the passes reported', async () => {
    mount({
      autocommit_match_rule: ({ relPath, pattern }: Record<string, unknown>) => relPath === 'config/.env' && pattern === '.env',
      autocommit_identity_apply: () => ({ name: 'Bot', email: 'bot@x.test' }),
      autocommit_signing_apply: () => {
        throw 'io error: No such file or directory (os error 2)';
      },
    });
    const editor = await screen.findByRole('form', { name: 'Auto-commit rules' });
    await userEvent.type(within(editor).getByLabelText('Try a path'), 'config/.env');
    await userEvent.type(within(editor).getByLabelText('Against a pattern'), '.env');
    await userEvent.click(within(editor).getByRole('button', { name: 'Try' }));
    expect(await within(editor).findByText('Matches')).toBeTruthy();

    await userEvent.click(within(editor).getByRole('button', { name: 'Apply identity now' }));
    expect(await within(editor).findByText('Identity applied: Bot <bot@x.test>')).toBeTruthy();
    await userEvent.click(within(editor).getByRole('button', { name: 'Apply signing now' }));
    expect(await within(editor).findByText('io error: No such file or directory (os error 2)')).toBeTruthy();

    const reason = 'The saved changes look like they hold a password, token or key, so nothing was committed automatically. Check them and commit by hand.';
    act(() => {
      native.emit('autocommit::committed', { repo: '/code/alpha', subject: '[ABC-1] wip', oid: '0123456789abcdef', git_stdout: '', ticket: 'ABC-1' });
      native.emit('autocommit::skipped', { repo: '/code/alpha', reason });
      native.emit('autocommit::push_failed', { repo: '/code/alpha', error: 'invalid argument: auto-push skipped: main is a protected branch, push it yourself' });
      native.emit('autocommit::pr_opened', { repo: '/code/alpha', branch: 'feature/x', target: 'main', number: 7, url: 'https://gitlab.test/g/a/-/merge_requests/7' });
      native.emit('autocommit::skipped', { repo: '/code/beta', reason: 'not shown for alpha' });
      native.emit('autocommit::rule_ran', { repo: '/code/alpha', rule: 'pull', ok: true, message: 'Pulled new work when the app came back into focus.' });
      native.emit('autocommit::rule_ran', { repo: '/code/alpha', rule: 'Workflow', ok: false, message: 'Deploy did not finish: a step failed' });
      native.emit('auto_fetch::result', { path: '/code/alpha', name: 'alpha', source: 'focus', ok: false });
      native.emit('auto_fetch::result', { path: '/code/alpha', name: 'alpha', ahead: 0, behind: 1, source: 'auto' });
    });
    const activity = within(screen.getByRole('region', { name: 'Recent auto-commit activity' }));
    expect(activity.getByText('Committed 01234567 [ABC-1] wip')).toBeTruthy();
    expect(activity.getByText(reason)).toBeTruthy();
    expect(activity.getByText('Push failed: invalid argument: auto-push skipped: main is a protected branch, push it yourself')).toBeTruthy();
    expect(activity.getByText(/Pull request #7 opened: feature\/x → main/)).toBeTruthy();
    expect(activity.queryByText('not shown for alpha')).toBeNull();
    expect(activity.getByText('Pulled new work when the app came back into focus.')).toBeTruthy();
    expect(activity.getByText('Deploy did not finish: a step failed').className).toContain('autocommit-note-danger');
    expect(activity.getAllByText('The fetch when the window gained focus did not finish')).toHaveLength(1);
  });
});
