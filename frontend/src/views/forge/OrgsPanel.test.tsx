import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccount, ForgeAccountHealth, ForgeOrg, ForgeOrgRepo, MultiForgeConfig } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { ForgeAccountsSection } from '../settings/ForgeAccountsSection';
import { OrgsPanel } from './OrgsPanel';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const ann: ForgeAccount = { id: 'ann', provider: 'github', host: 'github.com', username: 'ann', label: 'Ann', note: null, expires_at: null, oauth: false };
const lab: ForgeAccount = { ...ann, id: 'lab', provider: 'gitlab', host: 'gitlab.test', label: 'Lab' };
const emptyConfig: MultiForgeConfig = { accounts: [], active_per_host: {}, repo_identities: [] };

function org(login: string, extra: Partial<ForgeOrg> = {}): ForgeOrg {
  return { provider: 'github', host: 'github.com', account_id: 'ann', login, display_name: login.toUpperCase(), kind: 'org', repo_count: null, avatar_url: null, web_url: null, ...extra };
}

function repo(full: string, extra: Partial<ForgeOrgRepo> = {}): ForgeOrgRepo {
  return {
    full_name: full,
    description: null,
    private: false,
    fork: false,
    archived: false,
    default_branch: 'main',
    stars: 3,
    forks: 1,
    web_url: `https://github.com/${full}`,
    clone_url: `https://github.com/${full}.git`,
    ssh_url: `git@github.com:${full}.git`,
    updated_at: '2026-12-10T00:00:00Z',
    ...extra,
  };
}

beforeEach(() => {
  native.reset();
  native.answer({
    multiforge_orgs_list: [org('acme', { repo_count: 2 }), org('tools', { display_name: '' })],
    multiforge_orgs_repos: ({ req }: Record<string, unknown>) =>
      (req as { org: string }).org === 'acme' ? [repo('acme/app', { private: true, description: 'The app' }), repo('acme/old', { archived: true, clone_url: '', ssh_url: null })] : [],
    git_clone: ({ req }: Record<string, unknown>) => ({ path: (req as { destination: string }).destination }),
    add_path: { roots: [], extra_paths: ['/work/app'], max_depth: 3 },
  });
});

function mount(account: ForgeAccount = ann) {
  render(
    <ConfirmProvider>
      <OrgsPanel account={account} onClose={() => undefined} />
    </ConfirmProvider>,
  );
}

describe('organisations of an account', () => {
  it('lists the organisations, then an organisation’s repositories, and clones one through the clone form', async () => {
    mount();
    const orgs = await screen.findByRole('list', { name: 'organisations of Ann' });
    expect(native.callsOf('multiforge_orgs_list')).toEqual([{ accountId: 'ann' }]);
    const acme = within(orgs).getByRole('listitem', { name: 'Organisation acme' });
    expect(acme.textContent).toContain('ACME');
    expect(acme.textContent).toContain('2 repositories');
    // Without a display name the login stands in.
    expect(within(orgs).getByRole('listitem', { name: 'Organisation tools' }).textContent).toContain('tools');

    await userEvent.click(within(acme).getByRole('button', { name: 'Repositories of acme' }));
    const repos = await screen.findByRole('list', { name: 'Repositories of acme' });
    expect(native.callsOf('multiforge_orgs_repos')).toEqual([{ req: { account_id: 'ann', org: 'acme' } }]);
    const app = within(repos).getByRole('listitem', { name: 'Repository acme/app' });
    expect(app.textContent).toContain('private');
    expect(app.textContent).toContain('The app');
    // A repository the forge gives no address for offers no clone.
    const old = within(repos).getByRole('listitem', { name: 'Repository acme/old' });
    expect(within(old).queryByRole('button')).toBeNull();
    expect(old.textContent).toContain('no clone address');

    await userEvent.click(within(app).getByRole('button', { name: 'Clone acme/app' }));
    const dialog = await screen.findByRole('dialog');
    expect((within(dialog).getByDisplayValue('https://github.com/acme/app.git') as HTMLInputElement).value).toBe('https://github.com/acme/app.git');
    const folder = within(dialog).getByLabelText(/Into folder/);
    await userEvent.clear(folder);
    await userEvent.type(folder, '/work');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Clone' }));
    await waitFor(() =>
      expect(native.callsOf('git_clone')).toEqual([{ req: { url: 'https://github.com/acme/app.git', destination: '/work/app', branch: null, shallow: false } }]),
    );
    expect(await screen.findByText(/Cloned into \/work\/app/)).toBeTruthy();
    expect(native.callsOf('add_path')).toEqual([{ extra: '/work/app' }]);
  });

  it.each([
    ['an account error', () => Promise.reject('invalid argument: no stored token for account'), /no stored token for account Rotate the token/],
    ['no organisation', () => [], /lists none for this account/],
  ])('shows %s', async (_name, answer, text) => {
    native.on('multiforge_orgs_list', answer as () => unknown);
    mount(lab);
    expect(await screen.findByText(text)).toBeTruthy();
    // GitLab calls them groups.
    expect(screen.getByText(/Groups of Lab/)).toBeTruthy();
  });

  it('shows the error of an organisation’s listing, and an organisation without repositories', async () => {
    native.on('multiforge_orgs_repos', ({ req }) => ((req as { org: string }).org === 'acme' ? Promise.reject('forge unreachable: connection refused') : []));
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Repositories of acme' }));
    expect(await screen.findByText('forge unreachable: connection refused')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Repositories of tools' }));
    expect(await screen.findByText(/tools shows this account no repository/)).toBeTruthy();
  });

  it('opens from an account row of the forge accounts, for the kinds that have organisations', async () => {
    const h = (a: ForgeAccount): ForgeAccountHealth => ({ account: a, token_present: true, is_active_for_host: true, days_until_expiry: null, repo_override_count: 0 });
    native.answer({
      forge_account_list_with_health: [h(ann), h({ ...ann, id: 'bb', provider: 'bitbucket', host: 'bitbucket.org', label: 'Bucket' })],
      multiforge_account_expiring: [],
      forge_repo_identity_list: [],
      multiforge_accounts_list: emptyConfig,
    });
    render(
      <ConfirmProvider>
        <ForgeAccountsSection />
      </ConfirmProvider>,
    );
    await screen.findByRole('listitem', { name: 'Ann on github.com' });
    expect(screen.queryByRole('button', { name: 'Organisations of Bucket' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Organisations of Ann' }));
    expect(await screen.findByRole('list', { name: 'organisations of Ann' })).toBeTruthy();
  });
});
