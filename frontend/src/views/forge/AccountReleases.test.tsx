import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeRelease, MultiForgeConfig, RemoteForgeInfo } from '../../api/types';
import { native } from '../../test/fakeNative';
import { AccountReleases } from './AccountReleases';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

// A Forgejo origin: the repository's own release list does not reach it.
const origin: RemoteForgeInfo = { kind: 'unknown', host: 'git.home.test', base_url: 'https://git.home.test', project_path: 'me/app', web_url: 'https://git.home.test/me/app' };

const cfg: MultiForgeConfig = {
  accounts: [
    { id: 'gh', provider: 'github', host: 'github.com', username: 'me', label: 'Hub', note: null, expires_at: null, oauth: false },
    { id: 'home', provider: 'gitea', host: 'git.home.test', username: 'me', label: 'Home', note: 'Forgejo 7.0.1', expires_at: null, oauth: false },
    { id: 'bb', provider: 'bitbucket', host: 'bitbucket.org', username: 'me', label: 'Bucket', note: null, expires_at: null, oauth: false },
  ],
  active_per_host: {},
  repo_identities: [],
};

function rel(tag: string, extra: Partial<ForgeRelease> = {}): ForgeRelease {
  return { id: 5, tag, name: '', body: '', author: 'me', draft: false, prerelease: false, published_at: '2026-12-01T10:00:00Z', web_url: '', ...extra };
}

beforeEach(() => {
  native.reset();
  native.answer({
    multiforge_accounts_list: cfg,
    forge_for_repo: origin,
    forge_release_list: [rel('v2.0', { name: 'Winter', body: 'Faster sync.', prerelease: true }), rel('v1.0')],
    forge_release_create: rel('v2.1', { web_url: 'https://git.home.test/me/app/releases/tag/v2.1' }),
  });
});

describe('releases through an account', () => {
  it('picks the account of the origin’s host, lists with author and notes, and creates a release without files', async () => {
    render(<AccountReleases repoPath="/code/app" accountId={null} />);
    const form = await screen.findByRole('form', { name: 'Releases through an account' });
    await waitFor(() => expect((within(form).getByLabelText('Repository on the forge') as HTMLInputElement).value).toBe('me/app'));
    // Bitbucket has no releases here.
    expect(within(form).queryByRole('option', { name: /Bucket/ })).toBeNull();
    expect((within(form).getByLabelText('Account') as HTMLSelectElement).value).toBe('home');
    await userEvent.click(within(form).getByRole('button', { name: 'List releases' }));
    const list = await screen.findByRole('list', { name: 'Releases of me/app' });
    expect(native.callsOf('forge_release_list')).toEqual([{ req: { account_id: 'home', repo: 'me/app' } }]);
    const v2 = within(list).getByRole('listitem', { name: 'Release v2.0 of me/app' });
    expect(v2.textContent).toContain('Winter');
    expect(v2.textContent).toContain('pre-release');
    expect(v2.textContent).toContain('Faster sync.');
    expect(within(list).getByRole('listitem', { name: 'Release v1.0 of me/app' }).textContent).toContain('me · 2026-12-01');

    await userEvent.click(within(form).getByRole('button', { name: 'New release without files' }));
    const create = screen.getByRole('form', { name: 'New release without files' });
    await userEvent.type(within(create).getByLabelText('Tag'), ' v2.1 ');
    await userEvent.type(within(create).getByLabelText(/Release notes/), 'Notes');
    await userEvent.click(within(create).getByRole('checkbox', { name: /Draft/ }));
    await userEvent.click(within(create).getByRole('button', { name: 'Create release' }));
    await waitFor(() =>
      expect(native.callsOf('forge_release_create')).toEqual([
        { req: { account_id: 'home', repo: 'me/app', tag: 'v2.1', name: null, body: 'Notes', draft: true, prerelease: false, target: null } },
      ]),
    );
    expect((await screen.findByRole('status')).textContent).toContain('Release v2.1 was created: https://git.home.test/me/app/releases/tag/v2.1');
    await waitFor(() => expect(native.callsOf('forge_release_list')).toHaveLength(2));
  });

  it('keeps the form and shows the forge’s refusal of a new release', async () => {
    native.on('forge_release_create', () => Promise.reject('gitea create release 409 Conflict: release tag already exists'));
    render(<AccountReleases repoPath="/code/app" accountId="gh" />);
    const form = await screen.findByRole('form', { name: 'Releases through an account' });
    await waitFor(() => expect((within(form).getByLabelText('Repository on the forge') as HTMLInputElement).value).toBe('me/app'));
    // The account that speaks for the repository comes first.
    expect((within(form).getByLabelText('Account') as HTMLSelectElement).value).toBe('gh');
    await userEvent.click(within(form).getByRole('button', { name: 'New release without files' }));
    const create = screen.getByRole('form', { name: 'New release without files' });
    await userEvent.type(within(create).getByLabelText('Tag'), 'v1.0');
    await userEvent.click(within(create).getByRole('button', { name: 'Create release' }));
    expect(await screen.findByText('gitea create release 409 Conflict: release tag already exists')).toBeTruthy();
    expect((within(create).getByLabelText('Tag') as HTMLInputElement).value).toBe('v1.0');
  });

  it.each([
    ['the list’s error', () => Promise.reject('invalid argument: provider not supported for releases'), 'invalid argument: provider not supported for releases'],
    ['an empty list', () => [], /shows this account no release/],
  ])('shows %s', async (_n, answer, text) => {
    native.on('forge_release_list', answer as () => unknown);
    render(<AccountReleases repoPath="/code/app" accountId={null} />);
    const form = await screen.findByRole('form', { name: 'Releases through an account' });
    await waitFor(() => expect((within(form).getByLabelText('Repository on the forge') as HTMLInputElement).value).toBe('me/app'));
    await userEvent.click(within(form).getByRole('button', { name: 'List releases' }));
    expect(await screen.findByText(text)).toBeTruthy();
  });

  it('stays away without an account that has releases', async () => {
    native.answer({ multiforge_accounts_list: { ...cfg, accounts: [cfg.accounts[2]] } });
    const { container } = render(<AccountReleases repoPath="/code/app" accountId={null} />);
    await waitFor(() => expect(native.callsOf('multiforge_accounts_list')).toHaveLength(1));
    await waitFor(() => expect(container.textContent).toBe(''));
  });
});
