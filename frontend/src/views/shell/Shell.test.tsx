import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, expect, it, vi } from 'vitest';
import type { AppConfig } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import Shell from './Shell';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);
// The real views carry the code editor; here only which one is shown matters.
vi.mock('../repo/RepoView', () => ({
  default: ({ repoPath, initialTab, onClose }: { repoPath: string; initialTab?: string; onClose?: (tab: string) => void }) => (
    <div>
      <p>
        repository view of {repoPath}
        {initialTab ? ` at ${initialTab}` : ''}
      </p>
      <button type="button" onClick={() => onClose?.('history')}>
        Close the repository
      </button>
    </div>
  ),
}));
// A view that fails to render, while `failing.settings` is set.
const failing = vi.hoisted(() => ({ settings: false }));
vi.mock('../settings/SettingsView', () => ({
  default: () => {
    if (failing.settings) {
      const e = new TypeError("Cannot read properties of undefined (reading 'sections')");
      // As the window's web engine writes a stack: frames only, without the error's own line.
      e.stack = 'SettingsView@quillmoor://localhost/assets/SettingsView.js:5:51441';
      throw e;
    }
    return <p>settings view</p>;
  },
}));

beforeEach(() => {
  failing.settings = false;
  native.reset();
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 3, theme: 'dark', first_run_dismissed: true } as unknown as AppConfig,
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

it('says in the window where it went when no notification could, until dismissed', async () => {
  mountShell();
  await listening('window::hidden_to_tray');
  act(() => native.emit('window::hidden_to_tray', { title: 'Quillmoor is still running', body: 'Its window is in the tray.' }));
  expect((await screen.findByRole('status')).textContent).toBe('Quillmoor is still running. Its window is in the tray.Dismiss');
  screen.getByRole('button', { name: 'Dismiss' }).click();
  await waitFor(() => expect(screen.queryByText(/still running/)).toBeNull());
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

const key = (init: KeyboardEventInit) => act(() => void window.dispatchEvent(new KeyboardEvent('keydown', init)));

it('remembers a closed repository view and reopens it at the tab it showed', async () => {
  let closed: { repo: string; tab: string; closed_at: number }[] = [];
  native.answer({
    ux_closed_tabs_list: () => closed,
    ux_closed_tabs_push: ({ repo, tab }: Record<string, unknown>) => {
      closed = [{ repo: String(repo), tab: String(tab), closed_at: 1 }, ...closed];
      return null;
    },
    ux_closed_tabs_pop: () => closed.shift() ?? null,
  });
  mountShell();
  await listening('mcp::open_repo');
  act(() => native.emit('mcp::open_repo', { path: '/code/app' }));
  const user = userEvent.setup();
  await user.click(await screen.findByRole('button', { name: 'Close the repository' }));
  expect(native.callsOf('ux_closed_tabs_push')).toEqual([{ repo: '/code/app', tab: 'history' }]);
  const reopen = await screen.findByRole('button', { name: 'Reopen closed tab' });
  expect(reopen.title).toBe('Reopen app (history) (Ctrl+Shift+T)');

  key({ key: 'T', ctrlKey: true, shiftKey: true });
  expect(await screen.findByText('repository view of /code/app at history')).toBeTruthy();
  await waitFor(() => expect(screen.queryByRole('button', { name: 'Reopen closed tab' })).toBeNull());
  key({ key: 'T', ctrlKey: true, shiftKey: true });
  expect((await screen.findByRole('status')).textContent).toContain('No closed tab to reopen.');
});

it('says so when a closed tab cannot be remembered', async () => {
  native.answer({
    ux_closed_tabs_list: [],
    ux_closed_tabs_push: () => {
      throw 'io error: No space left on device (os error 28)';
    },
  });
  mountShell();
  await listening('mcp::open_repo');
  act(() => native.emit('mcp::open_repo', { path: '/code/app' }));
  await userEvent.setup().click(await screen.findByRole('button', { name: 'Close the repository' }));
  expect((await screen.findByRole('status')).textContent).toContain(
    'The closed tab could not be remembered: io error: No space left on device (os error 28)',
  );
});

it('quick switch checks out a branch of the repository in view, or opens the history for a tag', async () => {
  native.answer({
    ux_closed_tabs_list: [],
    ux_quick_switch_index: [
      { kind: 'branch', label: 'main', detail: '2 days ago' },
      { kind: 'branch', label: 'feature/login', detail: '3 hours ago' },
      { kind: 'tag', label: 'v1.0', detail: '' },
      { kind: 'commit', label: 'abc1234', detail: 'Fix the login form' },
    ],
    repo_checkout: { branch: 'feature/login', tracking: null, stashed: null },
  });
  mountShell();
  await screen.findByRole('heading', { name: 'Repositories' });
  key({ key: 'p', ctrlKey: true });
  expect((await screen.findByRole('status')).textContent).toContain('Open a repository first');

  act(() => native.emit('mcp::open_repo', { path: '/code/app' }));
  await screen.findByText('repository view of /code/app');
  key({ key: 'p', ctrlKey: true });
  const dialog = await screen.findByRole('dialog', { name: 'Switch in app' });
  const user = userEvent.setup();
  await user.type(within(dialog).getByLabelText('Branch, tag or commit'), 'login');
  expect(within(dialog).getAllByRole('option').map((o) => o.textContent)).toEqual([
    'branchfeature/login3 hours ago',
    'commitabc1234Fix the login form',
  ]);
  await user.keyboard('{Enter}');
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(native.callsOf('repo_checkout')).toEqual([{ path: '/code/app', branch: 'feature/login', createIfMissing: false }]);

  key({ key: 'p', ctrlKey: true });
  const again = await screen.findByRole('dialog', { name: 'Switch in app' });
  await user.click(await within(again).findByText('v1.0'));
  expect(await screen.findByText('repository view of /code/app at history')).toBeTruthy();
});

it.each([
  [{ reported: true, telemetry_enabled: true }, 'A crash report was sent.', false],
  [{ reported: false, telemetry_enabled: false }, 'No report was sent: anonymous usage statistics are off in Settings › General.', true],
  [{ reported: false, telemetry_enabled: true }, 'Anonymous usage statistics are on, but the crash report could not be delivered.', false],
  [{ reported: false, telemetry_enabled: null }, 'No report was sent: the settings could not be read.', false],
])('says at start that the last run crashed (%j), until dismissed', async (payload, said, offersSettings) => {
  mountShell();
  await listening('app::last_run_crashed');
  act(() => native.emit('app::last_run_crashed', payload));
  const banner = (await screen.findByText(/Quillmoor ended unexpectedly the last time it ran/)).closest('[role="alert"]') as HTMLElement;
  expect(banner.textContent).toContain(said);
  expect(!!within(banner).queryByRole('button', { name: 'Usage statistics' })).toBe(offersSettings);
  fireEvent.click(within(banner).getByRole('button', { name: 'Dismiss' }));
  expect(screen.queryByText(/Quillmoor ended unexpectedly/)).toBeNull();
});

it('holds the crash notice back during the first start and shows it with the views', async () => {
  native.answer({
    load_config: { roots: [], extra_paths: [], max_depth: 3, theme: 'dark', first_run_dismissed: false } as unknown as AppConfig,
    dismiss_first_run: { roots: [], extra_paths: [], max_depth: 3, theme: 'dark', first_run_dismissed: true },
    onboarding_wizard_get: { roots: [], providers: [], enable_ai: false, mode: 'default' },
    startup_checks: { git_version: null, identity_name: null, identity_email: null, credential_helper: null },
    skill_mode_current: 'default',
  });
  mountShell();
  await listening('app::last_run_crashed');
  act(() => native.emit('app::last_run_crashed', { reported: false, telemetry_enabled: false }));
  await screen.findByRole('region', { name: 'Set up Quillmoor' });
  expect(screen.queryByText(/Quillmoor ended unexpectedly/)).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Skip for now' }));
  expect(await screen.findByText(/Quillmoor ended unexpectedly the last time it ran/)).toBeTruthy();
});

it('shows how the add-on host started, each notice once, until dismissed', async () => {
  const message = 'The add-on registry file registry.json could not be read and was set aside as registry.json.invalid: x';
  mountShell();
  await listening('addons::startup-notice');
  // The same notice twice shows once.
  act(() => {
    native.emit('addons::startup-notice', { message });
    native.emit('addons::startup-notice', { message });
  });
  const alert = await screen.findByText(`Add-ons: ${message}`);
  expect(screen.getAllByText(/^Add-ons: /)).toHaveLength(1);
  await userEvent.click(within(alert.parentElement!).getByRole('button', { name: 'Dismiss' }));
  expect(screen.queryByText(/^Add-ons: /)).toBeNull();
});

it('keeps a view that fails to render in its own region, says why, reports it and renders it again on request', async () => {
  const reported = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  failing.settings = true;
  mountShell();
  await userEvent.click(await screen.findByRole('button', { name: 'Settings' }));
  const failed = () => screen.queryByText('The Settings view stopped on an error')?.closest('[role="alert"]') ?? null;
  await waitFor(() => expect(failed()).toBeTruthy());
  expect(failed()?.textContent).toContain("Cannot read properties of undefined (reading 'sections')");
  expect(failed()?.closest('.shell-view')).toBeTruthy();
  // What the page reports going wrong names the view and carries the error's stack.
  expect(
    reported.mock.calls.some(
      ([first]) =>
        typeof first === 'string' &&
        first.startsWith(
          "The Settings view failed to render: TypeError: Cannot read properties of undefined (reading 'sections')\nSettingsView@quillmoor://localhost/assets/SettingsView.js:5:51441",
        ),
    ),
  ).toBe(true);

  // The rest of the window goes on: the rail still moves between views.
  await userEvent.click(screen.getByRole('button', { name: 'Repositories' }));
  await waitFor(() => expect(failed()).toBeNull());
  expect(screen.getByRole('button', { name: 'Repositories' }).getAttribute('aria-current')).toBe('page');
  await userEvent.click(screen.getByRole('button', { name: 'Settings' }));
  await waitFor(() => expect(failed()).toBeTruthy());
  failing.settings = false;
  await userEvent.click(within(failed() as HTMLElement).getByRole('button', { name: 'Try again' }));
  expect(await screen.findByText('settings view')).toBeTruthy();
  expect(failed()).toBeNull();
  reported.mockRestore();
});
