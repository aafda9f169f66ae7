import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { MultiForgeConfig, RemoteForgeInfo, RepoReleaseItem } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { ReleasesTab } from './ReleasesTab';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const gitlab: RemoteForgeInfo = {
  kind: 'git_lab',
  host: 'gitlab.test',
  base_url: 'https://gitlab.test',
  project_path: 'group/sub/app',
  web_url: 'https://gitlab.test/group/sub/app',
};

const cfg: MultiForgeConfig = {
  accounts: [{ id: 'lab', provider: 'gitlab', host: 'gitlab.test', username: 'me', label: 'Lab', note: null, expires_at: null, oauth: false }],
  active_per_host: { 'gitlab:gitlab.test': 'lab' },
  repo_identities: [],
};

function rel(tag: string, extra: Partial<RepoReleaseItem> = {}): RepoReleaseItem {
  return { id: 0, tag, name: `Release ${tag}`, draft: false, prerelease: false, html_url: `https://gitlab.test/group/sub/app/-/releases/${tag}`, created_at: '2026-12-01T00:00:00Z', ...extra };
}

beforeEach(() => {
  native.reset();
  native.answer({
    forge_releases_list_for_repo: [rel('v1.1', { prerelease: true }), rel('v1.0')],
    forge_for_repo: gitlab,
    multiforge_accounts_list: cfg,
    forge_release_delete: null,
    'plugin:dialog|open': ['/tmp/app.tar.gz', '/tmp/app.zip'],
  });
});

function mount() {
  render(
    <ConfirmProvider>
      <ReleasesTab repoPath="/code/app" />
    </ConfirmProvider>,
  );
}

describe('releases tab', () => {
  it('lists the releases and deletes one through the host’s account after a yes', async () => {
    mount();
    const list = await screen.findByRole('list', { name: 'Releases of the project' });
    const v11 = within(list).getByRole('listitem', { name: 'Release v1.1' });
    expect(within(v11).getByText('pre-release')).toBeTruthy();
    expect(native.callsOf('forge_releases_list_for_repo')).toEqual([{ repoPath: '/code/app' }]);

    const del = within(v11).getByRole('button', { name: 'Delete release v1.1' }) as HTMLButtonElement;
    await waitFor(() => expect(del.disabled).toBe(false));
    await userEvent.click(del);
    await userEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(native.callsOf('forge_release_delete')).toHaveLength(0);
    await userEvent.click(del);
    await userEvent.click(screen.getByRole('button', { name: 'Delete release' }));
    // GitLab releases go by tag; the project path is the forge's own name of the project.
    await waitFor(() =>
      expect(native.callsOf('forge_release_delete')).toEqual([{ req: { account_id: 'lab', repo: 'group/sub/app', tag: 'v1.1', release_id: 0 } }]),
    );
    await waitFor(() => expect(native.callsOf('forge_releases_list_for_repo')).toHaveLength(2));
  });

  it('offers no delete without an account for the origin’s host, and says how to get one', async () => {
    native.answer({ multiforge_accounts_list: { ...cfg, accounts: [{ ...cfg.accounts[0], host: 'other.test' }], active_per_host: {} } });
    mount();
    expect((await screen.findByRole('note')).textContent).toContain('add or bind an account for gitlab.test in Settings → Forge accounts');
    expect((screen.getByRole('button', { name: 'Delete release v1.0' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('creates a release with picked and typed files, and reports each file that failed', async () => {
    native.answer({
      forge_release_create_with_assets: {
        release_id: 0,
        tag: 'v2.0',
        html_url: 'https://gitlab.test/group/sub/app/-/releases/v2.0',
        uploaded: [
          { id: 1, name: 'app.tar.gz', size: 10, url: '', browser_download_url: '', content_type: 'application/gzip' },
          { id: 2, name: 'app.zip', size: 10, url: '', browser_download_url: '', content_type: 'application/zip' },
        ],
        failures: [{ file_path: '/tmp/missing.bin', error: 'invalid argument: file does not exist: /tmp/missing.bin' }],
      },
    });
    mount();
    await screen.findByRole('list', { name: 'Releases of the project' });
    await userEvent.click(screen.getByRole('button', { name: 'New release' }));
    const form = screen.getByRole('form', { name: 'New release' });
    const create = within(form).getByRole('button', { name: 'Create release' }) as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    await userEvent.type(within(form).getByLabelText('Tag'), 'v2.0');
    await userEvent.type(within(form).getByLabelText('Release notes (optional)'), 'Faster.');
    await userEvent.click(within(form).getByRole('button', { name: 'Choose files…' }));
    expect(native.callsOf('plugin:dialog|open')).toEqual([{ options: { multiple: true, title: 'Files to attach to the release' } }]);
    await userEvent.type(within(form).getByLabelText('Or a file path'), '/tmp/missing.bin');
    await userEvent.click(within(form).getByRole('button', { name: 'Add path' }));
    await userEvent.click(within(form).getByRole('button', { name: 'Leave out /tmp/app.zip' }));
    await userEvent.click(within(form).getByRole('button', { name: 'Choose files…' }));
    await userEvent.click(create);
    await waitFor(() => expect(native.callsOf('forge_release_create_with_assets')).toHaveLength(1));
    // Title and target were left empty, so they are not sent; the picked file chosen twice goes once.
    expect(native.callsOf('forge_release_create_with_assets')[0]).toEqual({
      req: {
        repo_path: '/code/app',
        tag: 'v2.0',
        body: 'Faster.',
        draft: false,
        prerelease: false,
        file_paths: ['/tmp/app.tar.gz', '/tmp/missing.bin', '/tmp/app.zip'],
      },
    });
    const report = await screen.findByRole('status', { name: 'Release created' });
    expect(report.textContent).toContain('Release v2.0 was created with 2 files: app.tar.gz, app.zip.');
    expect(within(report).getByRole('alert').textContent).toBe('/tmp/missing.bin was not attached: invalid argument: file does not exist: /tmp/missing.bin');
  });

  it('attaches picked files to a release that exists, by its tag and id, and lists what failed', async () => {
    native.answer({
      forge_release_assets_upload: {
        uploaded: [{ id: 5, name: 'app.tar.gz', size: 10, url: '', browser_download_url: '', content_type: 'application/gzip' }],
        failures: [{ file_path: '/tmp/app.zip', error: 'gitlab upload returned 413 Payload Too Large: too big' }],
      },
    });
    mount();
    const row = await screen.findByRole('listitem', { name: 'Release v1.0' });
    await userEvent.click(within(row).getByRole('button', { name: 'Attach files to release v1.0' }));
    await waitFor(() =>
      expect(native.callsOf('forge_release_assets_upload')).toEqual([
        { req: { repo_path: '/code/app', tag: 'v1.0', release_id: 0, file_paths: ['/tmp/app.tar.gz', '/tmp/app.zip'] } },
      ]),
    );
    const report = await screen.findByRole('status', { name: 'Files attached' });
    expect(report.textContent).toContain('1 file attached to v1.0: app.tar.gz.');
    expect(within(report).getByRole('alert').textContent).toBe('/tmp/app.zip was not attached: gitlab upload returned 413 Payload Too Large: too big');
  });

  it('attaches nothing when the file dialog is closed', async () => {
    native.answer({ 'plugin:dialog|open': null });
    mount();
    const row = await screen.findByRole('listitem', { name: 'Release v1.0' });
    await userEvent.click(within(row).getByRole('button', { name: 'Attach files to release v1.0' }));
    await waitFor(() => expect(native.callsOf('plugin:dialog|open')).toHaveLength(1));
    expect(native.callsOf('forge_release_assets_upload')).toHaveLength(0);
  });

  it('keeps the form and shows the forge’s refusal when the release cannot be created', async () => {
    native.on('forge_release_create_with_assets', () => {
      throw 'gitlab create release returned 409 Conflict: {"message":"Release already exists"}';
    });
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'New release' }));
    const form = screen.getByRole('form', { name: 'New release' });
    await userEvent.type(within(form).getByLabelText('Tag'), 'v1.0');
    await userEvent.click(within(form).getByRole('button', { name: 'Create release' }));
    expect((await within(form).findByRole('alert')).textContent).toContain('409 Conflict');
    expect((within(form).getByLabelText('Tag') as HTMLInputElement).value).toBe('v1.0');
  });
});

describe('deleting a release from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'the first of two', tags: ['v1.1', 'v1.0'], gone: 'v1.1', lands: () => screen.getByRole('button', { name: 'Delete release v1.0' }) },
    { what: 'the last of two', tags: ['v1.1', 'v1.0'], gone: 'v1.0', lands: () => screen.getByRole('button', { name: 'Delete release v1.1' }) },
    { what: 'the only one', tags: ['v1.0'], gone: 'v1.0', lands: () => screen.getByRole('button', { name: 'New release' }) },
  ])('deleting $what lands on the next Delete or New release, not on the page', async ({ tags, gone, lands }) => {
    let left = tags;
    native.answer({
      forge_releases_list_for_repo: () => left.map((t) => rel(t)),
      forge_release_delete: ({ req }: Record<string, unknown>) => {
        left = left.filter((t) => t !== (req as { tag: string }).tag);
        return null;
      },
    });
    mount();
    const del = (await screen.findByRole('button', { name: `Delete release ${gone}` })) as HTMLButtonElement;
    await waitFor(() => expect(del.disabled).toBe(false));
    await removeLandsOn(del, lands, 'Delete release');
  });
});
