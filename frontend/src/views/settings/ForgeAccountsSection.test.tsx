import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ForgeAccount, ForgeAccountHealth, MultiForgeConfig, OAuthCompleteResult } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { accountForRepo, expiryText, newAccountId } from '../forge/forgeShared';
import { ForgeAccountsSection, signInOutcome } from './ForgeAccountsSection';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function account(id: string, extra: Partial<ForgeAccount> = {}): ForgeAccount {
  return { id, provider: 'github', host: 'github.com', username: id, label: `Label ${id}`, note: null, expires_at: null, oauth: false, ...extra };
}

function health(a: ForgeAccount, extra: Partial<ForgeAccountHealth> = {}): ForgeAccountHealth {
  return { account: a, token_present: true, is_active_for_host: false, days_until_expiry: null, repo_override_count: 0, ...extra };
}

const emptyConfig: MultiForgeConfig = { accounts: [], active_per_host: {}, repo_identities: [] };

let accounts: ForgeAccountHealth[];

beforeEach(() => {
  native.reset();
  accounts = [
    health(account('work', { host: 'git.corp.test', provider: 'gitlab', expires_at: '2027-01-03T00:00:00Z' }), {
      is_active_for_host: true,
      days_until_expiry: 3,
      repo_override_count: 2,
    }),
    health(account('home', { provider: 'gitea', host: 'forge.home.test', note: 'Forgejo 7.0.1' }), { token_present: false }),
  ];
  native.answer({
    forge_account_list_with_health: () => accounts,
    multiforge_account_expiring: [
      { account_id: 'work', label: 'Label work', host: 'git.corp.test', provider: 'gitlab', expires_at: '2027-01-03T00:00:00Z', days_until_expiry: 3 },
    ],
    forge_repo_identity_list: [
      { repo_path: '/code/alpha', account_id: 'work', account_label: 'Label work', provider: 'gitlab', host: 'git.corp.test', username: 'work' },
    ],
    multiforge_account_set_active: emptyConfig,
    multiforge_account_remove: emptyConfig,
    multiforge_account_upsert: emptyConfig,
    forge_repo_identity_set: emptyConfig,
    forge_repo_identity_clear: emptyConfig,
    forge_account_clone: emptyConfig,
    forge_token_rotate: { account_id: 'work', host: 'git.corp.test', provider: 'gitlab', stored: true, expires_at: null },
  });
});

function mount() {
  render(
    <ConfirmProvider>
      <ForgeAccountsSection />
    </ConfirmProvider>,
  );
}

describe('forge account helpers', () => {
  it.each([
    [['github', 'github.com', 'Ann', []], 'github-github.com-ann'],
    [['gitea', ' Git.Example.ORG:3000 ', 'ann b', []], 'gitea-git.example.org-3000-ann-b'],
    [['github', 'github.com', 'ann', ['github-github.com-ann']], 'github-github.com-ann-2'],
    [['github', 'github.com', 'ann', ['github-github.com-ann', 'github-github.com-ann-2']], 'github-github.com-ann-3'],
  ] as const)('newAccountId(%j) is %j', (args, expected) => {
    const [p, h, u, taken] = args;
    expect(newAccountId(p, h, u, taken)).toBe(expected);
  });

  it.each([
    [null, null],
    [-1, 'expired 1 day ago'],
    [-3, 'expired 3 days ago'],
    [0, 'expires today'],
    [1, 'expires in 1 day'],
    [12, 'expires in 12 days'],
  ])('expiryText(%j) is %j', (days, text) => {
    expect(expiryText(days)).toBe(text);
  });

  it('picks the bound account, then the active one, then the only one, never one of another host', () => {
    const cfg: MultiForgeConfig = {
      accounts: [
        account('a', { host: 'github.com' }),
        account('b', { host: 'github.com' }),
        account('other', { host: 'ghe.corp.test' }),
        account('lab', { provider: 'gitlab', host: 'gitlab.test' }),
      ],
      active_per_host: { 'github:github.com': 'a' },
      repo_identities: [
        { repo_path: '/r/bound', account_id: 'b' },
        { repo_path: '/r/elsewhere', account_id: 'other' },
      ],
    };
    expect(accountForRepo(cfg, '/r/bound/', 'github', 'github.com')).toBe('b');
    // A binding to an account on another host does not serve this origin: the active one does.
    expect(accountForRepo(cfg, '/r/elsewhere', 'github', 'github.com')).toBe('a');
    expect(accountForRepo(cfg, '/r/x', 'github', 'GitHub.com')).toBe('a');
    expect(accountForRepo(cfg, '/r/x', 'gitlab', 'gitlab.test')).toBe('lab');
    expect(accountForRepo({ ...cfg, active_per_host: {} }, '/r/x', 'github', 'github.com')).toBeNull();
    expect(accountForRepo(cfg, '/r/x', 'gitlab', 'gitlab.other')).toBeNull();
  });

  it.each<[Partial<OAuthCompleteResult>, boolean, RegExp]>([
    [{ exchanged: true, state_ok: true, account: { account_id: 'x', host: 'github.com', provider: 'github', username: 'ann' } }, true, /Signed in as ann on github\.com/],
    [{ timed_out: true }, false, /did not come back in time.*Start the sign-in again/],
    [{ state_ok: false }, false, /another sign-in, so nothing was saved/],
    [{ state_ok: true, message: 'token exchange failed: oauth token exchange returned 400 Bad Request: bad_verification_code' }, false, /400 Bad Request.*Check the client id/],
  ])('signInOutcome(%j)', (partial, ok, text) => {
    const r = signInOutcome({ exchanged: false, timed_out: false, state_ok: false, account: null, message: null, ...partial });
    expect(r.ok).toBe(ok);
    expect(r.text).toMatch(text);
  });
});

describe('forge accounts section', () => {
  it('lists accounts with their health and warns about a token running out', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Forge accounts' });
    const work = within(list).getByRole('listitem', { name: 'Label work on git.corp.test' });
    for (const text of ['GitLab', 'active', 'token stored', 'expires in 3 days', '2 repositories']) expect(within(work).getByText(text)).toBeTruthy();
    // The active account offers no "make active"; the other one does.
    expect(within(work).queryByRole('button', { name: /Make .* active/ })).toBeNull();
    const home = within(list).getByRole('listitem', { name: 'Label home on forge.home.test' });
    expect(within(home).getByText('no token')).toBeTruthy();
    expect(within(home).getByText('Forgejo 7.0.1')).toBeTruthy();

    const warn = await screen.findByRole('list', { name: 'Tokens running out' });
    expect(warn.textContent).toContain('The GitLab token of Label work (git.corp.test) expires in 3 days.');

    await userEvent.click(within(home).getByRole('button', { name: 'Make Label home active' }));
    await waitFor(() =>
      expect(native.callsOf('multiforge_account_set_active')).toEqual([{ req: { provider: 'gitea', host: 'forge.home.test', account_id: 'home' } }]),
    );
    // The list is read again after the change.
    await waitFor(() => expect(native.callsOf('forge_account_list_with_health').length).toBeGreaterThan(1));
  });

  it('rotates a token from the warning in a password field and never shows it back', async () => {
    mount();
    const warn = await screen.findByRole('list', { name: 'Tokens running out' });
    await userEvent.click(within(warn).getByRole('button', { name: 'Rotate the token of Label work' }));
    const form = screen.getByRole('form', { name: 'New token for Label work' });
    const input = within(form).getByLabelText('New token for Label work') as HTMLInputElement;
    expect(input.type).toBe('password');
    const save = within(form).getByRole('button', { name: 'Save token' });
    expect((save as HTMLButtonElement).disabled).toBe(true);
    await userEvent.type(input, 's3cret-token');
    await userEvent.click(save);
    await waitFor(() =>
      expect(native.callsOf('forge_token_rotate')).toEqual([{ req: { account_id: 'work', new_token: 's3cret-token', expires_at: null } }]),
    );
    expect(await screen.findByText('The token of Label work was replaced.')).toBeTruthy();
    expect(document.body.textContent).not.toContain('s3cret-token');
  });

  it('adds a GitHub account by token and a Forgejo server through detection', async () => {
    native.answer({
      forgejo_detect_and_add_account: { detected_kind: 'forgejo', is_forgejo: true, version: '7.0.1', config: emptyConfig },
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Add with a token' });
    const add = within(form).getByRole('button', { name: 'Add account' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    await userEvent.type(within(form).getByLabelText('Host'), ' github.com ');
    await userEvent.type(within(form).getByLabelText('Username'), 'ann');
    await userEvent.type(within(form).getByLabelText('Access token'), 'ghp_x');
    await userEvent.type(within(form).getByLabelText('Token expires at (optional)'), '2027-01-31T00:00:00Z');
    await userEvent.click(add);
    await waitFor(() => expect(native.callsOf('multiforge_account_upsert')).toHaveLength(1));
    expect(native.callsOf('multiforge_account_upsert')[0]).toEqual({
      req: {
        account: {
          id: 'github-github.com-ann',
          provider: 'github',
          host: 'github.com',
          username: 'ann',
          label: 'ann',
          note: null,
          expires_at: '2027-01-31T00:00:00Z',
          oauth: false,
        },
        token: 'ghp_x',
      },
    });
    expect(await screen.findByText('Added ann on github.com.')).toBeTruthy();
    // The form is emptied, the token first of all.
    expect((within(form).getByLabelText('Access token') as HTMLInputElement).value).toBe('');

    await userEvent.selectOptions(within(form).getByLabelText('Forge'), 'gitea');
    await userEvent.type(within(form).getByLabelText('Host'), 'forge.home.test');
    await userEvent.type(within(form).getByLabelText('Username'), 'me');
    await userEvent.type(within(form).getByLabelText('Access token'), 'tok');
    await userEvent.click(within(form).getByRole('button', { name: 'Detect server and add' }));
    await waitFor(() =>
      expect(native.callsOf('forgejo_detect_and_add_account')).toEqual([
        { req: { host: 'forge.home.test', account_id: 'gitea-forge.home.test-me', label: '', username: 'me', token: 'tok' } },
      ]),
    );
    expect(await screen.findByText('Added me on forge.home.test: Forgejo 7.0.1.')).toBeTruthy();
  });

  it('says what to check when the server cannot be reached', async () => {
    native.on('forgejo_detect_and_add_account', () => {
      throw 'forgejo detect: Could not connect to server';
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Add with a token' });
    await userEvent.selectOptions(within(form).getByLabelText('Forge'), 'gitea');
    await userEvent.type(within(form).getByLabelText('Host'), 'nowhere.test');
    await userEvent.type(within(form).getByLabelText('Username'), 'me');
    await userEvent.type(within(form).getByLabelText('Access token'), 'tok');
    await userEvent.click(within(form).getByRole('button', { name: 'Detect server and add' }));
    expect((await screen.findByText(/forgejo detect: Could not connect to server/)).textContent).toContain('Check the host name');
  });

  it('says when the accounts cannot be read and reads them again on Reload', async () => {
    let fail = true;
    native.on('forge_account_list_with_health', () => {
      if (fail) throw 'multiforge.toml parse: expected a table at line 3';
      return accounts;
    });
    mount();
    expect((await screen.findByText(/multiforge\.toml parse/)).textContent).toContain('Press Reload to try again.');
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(await screen.findByRole('listitem', { name: 'Label work on git.corp.test' })).toBeTruthy();
    expect(screen.queryByText(/multiforge\.toml parse/)).toBeNull();
  });

  it('removes an account only after a yes', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Forge accounts' });
    await userEvent.click(within(list).getByRole('button', { name: 'Remove Label home' }));
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('multiforge_account_remove')).toHaveLength(0);
    await userEvent.click(within(list).getByRole('button', { name: 'Remove Label home' }));
    await userEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await waitFor(() => expect(native.callsOf('multiforge_account_remove')).toEqual([{ accountId: 'home' }]));
  });

  it('clones an account with its own token under a new id', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Forge accounts' });
    await userEvent.click(within(list).getByRole('button', { name: 'Clone Label work' }));
    const form = screen.getByRole('form', { name: 'Second account on git.corp.test' });
    await userEvent.type(within(form).getByLabelText('Label'), 'Private');
    await userEvent.type(within(form).getByLabelText('Username'), 'me2');
    await userEvent.type(within(form).getByLabelText('Token of the second account'), 'tok2');
    await userEvent.click(within(form).getByRole('button', { name: 'Add account' }));
    await waitFor(() =>
      expect(native.callsOf('forge_account_clone')).toEqual([
        { req: { source_account_id: 'work', new_account_id: 'gitlab-git.corp.test-me2', new_label: 'Private', new_username: 'me2', new_token: 'tok2' } },
      ]),
    );
  });

  it('binds and unbinds repositories', async () => {
    mount();
    const rows = await screen.findByRole('list', { name: 'Repository bindings' });
    await waitFor(() => expect(within(rows).getByText('/code/alpha')).toBeTruthy());
    await userEvent.click(within(rows).getByRole('button', { name: 'Unbind /code/alpha' }));
    await waitFor(() => expect(native.callsOf('forge_repo_identity_clear')).toEqual([{ req: { repo_path: '/code/alpha' } }]));

    const form = screen.getByRole('form', { name: 'Bind a repository' });
    await userEvent.type(within(form).getByLabelText('Repository folder'), ' /code/beta ');
    await userEvent.selectOptions(within(form).getByLabelText('Account'), 'home');
    await userEvent.click(within(form).getByRole('button', { name: 'Bind' }));
    await waitFor(() => expect(native.callsOf('forge_repo_identity_set')).toEqual([{ req: { repo_path: '/code/beta', account_id: 'home' } }]));
  });

  it('signs in through the browser: begin, the address to open, then the stored account', async () => {
    let finish: (r: OAuthCompleteResult) => void = () => undefined;
    native.answer({
      forge_oauth_flow_begin: {
        state: 's'.repeat(32),
        authorize_url: 'https://gitlab.test/oauth/authorize?client_id=cid',
        redirect_uri: 'http://127.0.0.1:4711/callback',
        port: 4711,
        code_verifier: 'v'.repeat(64),
      },
      forge_oauth_flow_complete: () => new Promise<OAuthCompleteResult>((resolve) => (finish = resolve)),
      'plugin:shell|open': null,
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Sign in through the browser' });
    await userEvent.selectOptions(within(form).getByLabelText('Forge'), 'gitlab');
    expect((within(form).getByLabelText('Scopes') as HTMLInputElement).value).toBe('api');
    await userEvent.type(within(form).getByLabelText('Host'), 'gitlab.test');
    await userEvent.type(within(form).getByLabelText('OAuth client id'), 'cid');
    await userEvent.type(within(form).getByLabelText('Username'), 'ann');
    await userEvent.click(within(form).getByRole('button', { name: 'Start sign-in' }));

    const waiting = await screen.findByRole('status', { name: 'Waiting for the browser' });
    expect(waiting.textContent).toContain('https://gitlab.test/oauth/authorize?client_id=cid');
    await userEvent.click(within(waiting).getByRole('button', { name: 'Open in browser' }));
    expect(native.callsOf('plugin:shell|open')).toEqual([{ path: 'https://gitlab.test/oauth/authorize?client_id=cid' }]);
    expect(native.callsOf('forge_oauth_flow_begin')).toEqual([{ req: { provider: 'gitlab', host: 'gitlab.test', client_id: 'cid', scopes: 'api' } }]);
    expect(native.callsOf('forge_oauth_flow_complete')).toEqual([
      {
        req: {
          provider: 'gitlab',
          host: 'gitlab.test',
          client_id: 'cid',
          client_secret: null,
          redirect_uri: 'http://127.0.0.1:4711/callback',
          code_verifier: 'v'.repeat(64),
          port: 4711,
          account_id: 'gitlab-gitlab.test-ann',
          label: 'ann',
          username: 'ann',
        },
      },
    ]);

    finish({ exchanged: true, timed_out: false, state_ok: true, account: { account_id: 'gitlab-gitlab.test-ann', host: 'gitlab.test', provider: 'gitlab', username: 'ann' }, message: null });
    expect(await screen.findByText('Signed in as ann on gitlab.test.')).toBeTruthy();
    expect(screen.queryByRole('status', { name: 'Waiting for the browser' })).toBeNull();
  });

  it('tells a timed-out sign-in to start again', async () => {
    native.answer({
      forge_oauth_flow_begin: { state: 's', authorize_url: 'https://github.com/login/oauth/authorize', redirect_uri: 'http://127.0.0.1:1/callback', port: 1, code_verifier: 'v' },
      forge_oauth_flow_complete: { exchanged: false, timed_out: true, state_ok: false, account: null, message: 'OAuth callback timed out' },
    });
    mount();
    const form = await screen.findByRole('form', { name: 'Sign in through the browser' });
    // GitHub needs no host: its public host is meant.
    await userEvent.type(within(form).getByLabelText('OAuth client id'), 'cid');
    await userEvent.click(within(form).getByRole('button', { name: 'Start sign-in' }));
    expect((await screen.findByRole('alert')).textContent).toMatch(/Start the sign-in again/);
    expect(native.callsOf('forge_oauth_flow_begin')[0]).toEqual({ req: { provider: 'github', host: 'github.com', client_id: 'cid', scopes: 'repo read:org' } });
  });
});

describe('removing an account from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'the first of two', keep: 2, gone: 'Label work', lands: () => screen.getByRole('button', { name: 'Remove Label home' }) },
    { what: 'the last of two', keep: 2, gone: 'Label home', lands: () => screen.getByRole('button', { name: 'Remove Label work' }) },
    { what: 'the only one', keep: 1, gone: 'Label work', lands: () => within(screen.getByRole('form', { name: 'Add with a token' })).getByLabelText('Host') },
  ])('removing $what lands on the next Remove or the token form, not on the page', async ({ keep, gone, lands }) => {
    accounts = accounts.slice(0, keep);
    native.on('multiforge_account_remove', ({ accountId }) => {
      accounts = accounts.filter((h) => h.account.id !== accountId);
      return emptyConfig;
    });
    mount();
    await removeLandsOn(await screen.findByRole('button', { name: `Remove ${gone}` }), lands, 'Remove');
  });
});
