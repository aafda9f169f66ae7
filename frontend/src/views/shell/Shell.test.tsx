import { act, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, expect, it, vi } from 'vitest';
import type { AppConfig } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import Shell from './Shell';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
// The real views carry the code editor; here only which one is shown matters.
vi.mock('../repo/RepoView', () => ({ default: ({ repoPath }: { repoPath: string }) => <p>repository view of {repoPath}</p> }));
vi.mock('../settings/SettingsView', () => ({ default: () => <p>settings view</p> }));

beforeEach(() => {
  native.reset();
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 3, theme: 'dark' } as unknown as AppConfig,
    discover_repos: [],
  });
});

const listening = (event: string) => waitFor(() => expect(native.listening(event)).toBe(true));

it.each([
  ['qvx://deep-link', 'qvx://open?path=/code/app', 'repository view of /code/app'],
  ['mcp::open_repo', { path: '/code/lib' }, 'repository view of /code/lib'],
  ['tray::open-settings', null, 'settings view'],
  ['qvx://deep-link', 'qvx://settings', 'settings view'],
])('%s with %j shows "%s"', async (event, payload, shown) => {
  render(
    <AppProvider>
      <ReposProvider>
        <Shell />
      </ReposProvider>
    </AppProvider>,
  );
  await listening(event);
  act(() => native.emit(event, payload));
  expect(await screen.findByText(shown)).toBeTruthy();
});

it('shows a link it cannot act on instead of dropping it, and ignores an open request without a path', async () => {
  render(
    <AppProvider>
      <ReposProvider>
        <Shell />
      </ReposProvider>
    </AppProvider>,
  );
  await listening('qvx://deep-link');
  act(() => native.emit('qvx://deep-link', 'qvx://open/repo?id=7'));
  expect((await screen.findByRole('status')).textContent).toContain('Link received: qvx://open/repo?id=7');
  act(() => native.emit('mcp::open_repo', { path: '' }));
  expect(screen.queryByText(/repository view of/)).toBeNull();
});
