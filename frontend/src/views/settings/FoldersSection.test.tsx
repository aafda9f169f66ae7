import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { FoldersSection } from './FoldersSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = (over: Partial<AppConfig> = {}) =>
  ({ roots: ['/home/me/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [], ...over }) as AppConfig;

function mount() {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <FoldersSection />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}

beforeEach(() => {
  native.reset();
  native.answer({ load_config: config(), 'plugin:path|resolve_directory': '/home/me', discover_repos: [], repo_status: null, save_config: null });
});

describe('adding folders', () => {
  it('shows configured folders with "~" and takes a "~" path for a searched folder', async () => {
    mount();
    expect(await screen.findByText('~/code')).toBeTruthy();
    await userEvent.type(screen.getByRole('textbox', { name: 'Folder to search' }), '~/work/{Enter}');
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(1));
    expect((native.callsOf('save_config')[0].cfg as AppConfig).roots).toEqual(['/home/me/code', '/home/me/work']);
  });

  it('shows "Searching…" until the search ends, then says when the new folder held no repository', async () => {
    let answer: (repos: DiscoveredRepo[]) => void = () => undefined;
    mount();
    await screen.findByText('~/code');
    native.on('discover_repos', () => new Promise((ok) => (answer = ok)));
    await userEvent.type(screen.getByRole('textbox', { name: 'Folder to search' }), '~/nothing-here{Enter}');
    expect(await screen.findByText('Searching…', { selector: 'p' })).toBeTruthy();
    answer([{ path: '/home/me/code/a', name: 'a', parent: '/home/me/code' }]);
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('No repository found under ~/nothing-here');
    expect(screen.queryByText('Searching…', { selector: 'p' })).toBeNull();
  });

  it('puts each refusal under the field it belongs to', async () => {
    native.on('add_path', ({ extra }) => {
      throw `path does not exist: ${String(extra)}`;
    });
    mount();
    await screen.findByText('~/code');
    const extra = screen.getByRole('textbox', { name: 'Repository to add' });
    await userEvent.type(extra, '~/gone{Enter}');
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe('path does not exist: /home/me/gone');
    // Right under the single-repository field, not under the searched folders.
    expect(extra.closest('form')!.nextElementSibling).toBe(alert);
    expect((extra as HTMLInputElement).value).toBe('~/gone');

    const root = screen.getByRole('textbox', { name: 'Folder to search' });
    await userEvent.type(root, 'code{Enter}');
    const rootAlert = within(root.closest('form')!.parentElement!).getAllByRole('alert')[0];
    expect(rootAlert.textContent).toBe('Give a full folder path, starting with "/" or "~".');
    expect(root.closest('form')!.nextElementSibling).toBe(rootAlert);
    expect(native.callsOf('save_config')).toHaveLength(0);
  });
});

describe('removing a folder from the keyboard', () => {
  dropFocusOffDisabled();
  it.each([
    { what: 'a searched folder of two', roots: ['/home/me/code', '/home/me/work'], extra: [], gone: '/home/me/code', lands: () => screen.getByRole('button', { name: 'Remove /home/me/work' }) },
    { what: 'the last searched folder', roots: ['/home/me/code'], extra: ['/srv/one'], gone: '/home/me/code', lands: () => screen.getByRole('textbox', { name: 'Folder to search' }) },
    { what: 'the second added repository', roots: ['/home/me/code'], extra: ['/srv/one', '/srv/two'], gone: '/srv/two', lands: () => screen.getByRole('button', { name: 'Remove /srv/one' }) },
    { what: 'the only added repository', roots: ['/home/me/code'], extra: ['/srv/one'], gone: '/srv/one', lands: () => screen.getByRole('textbox', { name: 'Repository to add' }) },
  ])('removing $what lands on the next Remove of its list or its field, not on the page', async ({ roots, extra, gone, lands }) => {
    native.answer({ load_config: config({ roots, extra_paths: extra }) });
    native.on('remove_path', ({ extra: path }) => config({ roots, extra_paths: extra.filter((p) => p !== path) }));
    mount();
    const button = await screen.findByRole('button', { name: `Remove ${gone}` });
    button.focus();
    await userEvent.keyboard('{Enter}');
    if (roots.includes(gone)) {
      within(await screen.findByRole('dialog')).getByRole('button', { name: 'Remove folder' }).focus();
      await userEvent.keyboard('{Enter}');
    }
    await waitFor(() => expect(button.isConnected).toBe(false));
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });
});
