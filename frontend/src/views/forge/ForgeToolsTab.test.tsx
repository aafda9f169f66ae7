import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccount, MultiForgeConfig } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { ForgeToolsTab, toolTabs } from './ForgeToolsTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function account(id: string, extra: Partial<ForgeAccount> = {}): ForgeAccount {
  return { id, provider: 'github', host: 'github.com', username: id, label: `Label ${id}`, note: null, expires_at: null, oauth: false, ...extra };
}

let cfg: MultiForgeConfig;

beforeEach(() => {
  native.reset();
  cfg = {
    accounts: [account('home', { provider: 'gitea', host: 'forge.home.test' }), account('work'), account('other')],
    active_per_host: { 'github:github.com': 'other' },
    repo_identities: [{ repo_path: '/code/app', account_id: 'work' }],
  };
  native.answer({
    multiforge_accounts_list: () => cfg,
    forge_for_repo: { kind: 'git_hub', host: 'github.com', base_url: 'https://api.github.com', project_path: 'team/app', web_url: '' },
    forge_rate_limits: [],
    forge_webhooks_list: [],
    forge_graphql_saved_list: [],
  });
});

function mount(repoPath = '/code/app') {
  render(
    <ConfirmProvider>
      <ForgeToolsTab repoPath={repoPath} branch="main" />
    </ConfirmProvider>,
  );
}

const val = (e: HTMLElement) => (e as HTMLInputElement).value;

describe('ForgeToolsTab', () => {
  it('starts with the account bound to the repository and the project behind its origin, and offers every tool', async () => {
    mount();
    const target = await screen.findByRole('form', { name: 'Forge tools target' });
    await waitFor(() => expect(val(within(target).getByLabelText('Account'))).toBe('work'));
    expect(val(within(target).getByLabelText('Project on the forge'))).toBe('team/app');
    // Every account is offered, whatever its forge.
    expect(within(target).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Label home (Gitea / Forgejo · forge.home.test)',
      'Label work (GitHub · github.com)',
      'Label other (GitHub · github.com)',
    ]);
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(toolTabs.map((t) => t.label));
  });

  it('asks tools with the account and project chosen, the project taken once typing ends', async () => {
    mount();
    const target = await screen.findByRole('form', { name: 'Forge tools target' });
    await waitFor(() => expect(val(within(target).getByLabelText('Account'))).toBe('work'));
    await userEvent.click(screen.getByRole('tab', { name: 'Webhooks' }));
    await waitFor(() => expect(native.callsOf('forge_webhooks_list')).toEqual([{ req: { account_id: 'work', repo: 'team/app' } }]));

    await userEvent.selectOptions(within(target).getByLabelText('Account'), 'other');
    const repo = within(target).getByLabelText('Project on the forge');
    await userEvent.clear(repo);
    await userEvent.type(repo, '/team/app-next/');
    expect(native.callsOf('forge_webhooks_list')).toHaveLength(2);
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(native.callsOf('forge_webhooks_list')).toHaveLength(3));
    expect(native.callsOf('forge_webhooks_list')[2]).toEqual({ req: { account_id: 'other', repo: 'team/app-next' } });
  });

  it('without a project path a tool says what to type instead of asking the forge', async () => {
    native.answer({ forge_for_repo: null });
    mount('/code/local-only');
    const target = await screen.findByRole('form', { name: 'Forge tools target' });
    // No origin on a known forge: the active or first account stands, the project is typed.
    await waitFor(() => expect(val(within(target).getByLabelText('Account'))).toBe('home'));
    // Rate limits, shown first, need no project.
    await waitFor(() => expect(native.callsOf('forge_rate_limits')).toHaveLength(1));
    await userEvent.click(screen.getByRole('tab', { name: 'Milestones' }));
    expect(screen.getByText(/Type the project's path on the forge above/)).toBeTruthy();
    expect(native.callsOf('unified_forge_milestones')).toHaveLength(0);
  });

  it('with no account sends the user to Settings → Forge accounts', async () => {
    cfg = { accounts: [], active_per_host: {}, repo_identities: [] };
    mount();
    expect(await screen.findByText('No forge account yet. Add one in Settings → Forge accounts to use these tools.')).toBeTruthy();
    expect(screen.queryByRole('tab')).toBeNull();
  });

  it('shows a failure to read the accounts with a next step', async () => {
    native.on('multiforge_accounts_list', () => {
      throw 'multiforge.toml could not be read';
    });
    mount();
    expect(await screen.findByText('multiforge.toml could not be read Press Refresh to try again.')).toBeTruthy();
  });
});
