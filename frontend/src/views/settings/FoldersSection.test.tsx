import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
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
