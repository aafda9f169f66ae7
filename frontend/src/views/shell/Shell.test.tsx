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

function mountShell() {
  render(
    <AppProvider>
      <ReposProvider>
        <Shell />
      </ReposProvider>
    </AppProvider>,
  );
}

const listening = (event: string) => waitFor(() => expect(native.listening(event)).toBe(true));

it.each([
  ['qvx://deep-link', 'qvx://open?path=/code/app', 'repository view of /code/app'],
  ['mcp::open_repo', { path: '/code/lib' }, 'repository view of /code/lib'],
  ['tray::open-settings', null, 'settings view'],
  ['qvx://deep-link', 'qvx://settings', 'settings view'],
])('%s with %j shows "%s"', async (event, payload, shown) => {
  mountShell();
  await listening(event);
  act(() => native.emit(event, payload));
  expect(await screen.findByText(shown)).toBeTruthy();
});

it('shows a link it cannot act on instead of dropping it, and ignores an open request without a path', async () => {
  mountShell();
  await listening('qvx://deep-link');
  act(() => native.emit('qvx://deep-link', 'qvx://open/repo?id=7'));
  expect((await screen.findByRole('status')).textContent).toContain('Link received: qvx://open/repo?id=7');
  act(() => native.emit('mcp::open_repo', { path: '' }));
  expect(screen.queryByText(/repository view of/)).toBeNull();
});

it('shows an AI spending warning with a way to the spending limits', async () => {
  mountShell();
  await listening('ai::budget-warning');
  act(() =>
    native.emit('ai::budget-warning', {
      reason: "today's warning limit of 500000 AI tokens is reached",
      estimated_tokens: 1200,
      estimated_usd: 0.02,
      feature: 'commit',
      repo: '/code/app',
    }),
  );
  expect((await screen.findByRole('status')).textContent).toContain("AI spending: today's warning limit of 500000 AI tokens is reached");
  screen.getByRole('button', { name: 'Spending limits' }).click();
  expect(await screen.findByText('settings view')).toBeTruthy();
  expect(screen.queryByText(/AI spending:/)).toBeNull();
});

it('Alt+digit opens the repository on that hotkey slot, and says so when the slot is free', async () => {
  native.answer({ prod_hotkey_resolve: ({ slot }: Record<string, unknown>) => (slot === 2 ? '/code/beta' : null) });
  mountShell();
  await screen.findByRole('heading', { name: 'Repositories' });
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: '2', altKey: true })));
  expect(await screen.findByText('repository view of /code/beta')).toBeTruthy();
  act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: '7', altKey: true })));
  expect((await screen.findByRole('status')).textContent).toContain('No repository is on Alt+7.');
});
