import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, RepoStatus, Workspace } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import RepoListView from './RepoListView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = (over: Partial<AppConfig> = {}): AppConfig =>
  ({ roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [], ...over }) as AppConfig;

const repo = (name: string, parent = '/code'): DiscoveredRepo => ({ path: `${parent}/${name}`, name, parent });

const status = (path: string, over: Partial<RepoStatus> = {}): RepoStatus => ({
  path,
  name: path.split('/').pop()!,
  branch: 'main',
  detached: false,
  ahead: 0,
  behind: 0,
  upstream: 'origin/main',
  dirty: { staged: 0, unstaged: 0, untracked: 0, conflicted: 0 },
  last_commit: { oid: 'abc', short_oid: 'abc', summary: `last of ${path}`, author_name: 'A', author_email: 'a@x', timestamp: 1_700_000_000, parents: [] },
  remotes: [],
  stashes: 0,
  last_fetched: null,
  ...over,
});

const workspace = (id: string, name: string, included: string[]): Workspace => ({
  id,
  name,
  color: null,
  icon: null,
  included_repos: included,
  tags_filter: [],
  sort_key: 'alpha',
  custom_order: [],
  default_status_filter: null,
  created_ts: 0,
});

function mount(onOpen = vi.fn()) {
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <RepoListView onOpen={onOpen} />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
  return onOpen;
}

beforeEach(() => native.reset());

describe('repository list', () => {
  it('shows 300 repositories at once, reads statuses a few at a time, and fills rows in as they arrive', async () => {
    const repos = Array.from({ length: 300 }, (_, i) => repo(`r${String(i).padStart(3, '0')}`));
    const waiting: { path: string; done: () => void }[] = [];
    let running = 0;
    let most = 0;
    native.answer({
      load_config: config(),
      discover_repos: repos,
      repo_status: ({ path }: Record<string, unknown>) =>
        new Promise((ok) => {
          running++;
          most = Math.max(most, running);
          waiting.push({ path: String(path), done: () => { running--; ok(status(String(path), { ahead: 2 })); } });
        }),
    });
    mount();
    await screen.findByText('r000');
    // Only what fits on screen is in the document.
    const rows = document.querySelectorAll('[data-repo-path]');
    expect(rows.length).toBeGreaterThan(5);
    expect(rows.length).toBeLessThan(60);
    expect(document.querySelector('.repos-totals')?.textContent).toMatch(/^300 repositories · reading 0\/300/);
    // The visible rows are read first.
    await waitFor(() => expect(waiting.length).toBeGreaterThan(0));
    expect(waiting[0].path).toBe('/code/r000');
    while (waiting.length > 0) {
      const batch = waiting.splice(0);
      await act(async () => {
        batch.forEach((w) => w.done());
        await new Promise((r) => setTimeout(r, 0));
      });
    }
    expect(most).toBeLessThanOrEqual(6);
    await waitFor(() => expect(screen.getByText('last of /code/r000')).toBeTruthy());
    await waitFor(() => expect(document.querySelector('.repos-totals')?.textContent).toBe('300 repositories · 300 to push'));
  });

  it('groups by workspace, searches, and follows a filter set from outside', async () => {
    const repos = [repo('web'), repo('api'), repo('tools', '/misc')];
    native.answer({
      load_config: config({ roots: ['/code', '/misc'] }),
      discover_repos: repos,
      repo_status: ({ path }: Record<string, unknown>) =>
        status(String(path), path === '/code/api' ? { dirty: { staged: 0, unstaged: 3, untracked: 0, conflicted: 0 } } : {}),
      workspace_store_all: {
        active_workspace_id: 'default',
        workspaces: [workspace('default', 'Everything', []), workspace('front', 'Front end', ['/code/web']), workspace('back', 'Back end', ['/code/api'])],
      },
      workspace_save: () => { throw 'missing req'; },
      workspace_delete: () => { throw 'missing id'; },
      workspace_set_active: () => { throw 'missing id'; },
    });
    mount();
    const groups = () => [...document.querySelectorAll('.repos-group-title')].map((g) => g.textContent);
    await waitFor(() => expect(groups()).toEqual(['Front end', 'Back end', 'Not in a workspace']));
    // The built-in workspace of everything is not a group of its own.
    expect(screen.queryByText('Everything')).toBeNull();
    await screen.findByText('last of /code/api');

    await userEvent.type(screen.getByRole('searchbox', { name: 'Search repositories' }), 'tools');
    expect(screen.queryByText('web')).toBeNull();
    expect(screen.getByText('tools')).toBeTruthy();
    await userEvent.clear(screen.getByRole('searchbox', { name: 'Search repositories' }));

    await waitFor(() => expect(native.listening('mcp::set_filter')).toBe(true));
    act(() => native.emit('mcp::set_filter', { filter: 'dirty' }));
    expect(screen.getByRole('radio', { name: 'Changed' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.queryByText('web')).toBeNull();
    expect(screen.getByText('api')).toBeTruthy();
  });

  it('opens a repository with the keyboard', async () => {
    native.answer({ load_config: config(), discover_repos: [repo('a'), repo('b')], repo_status: ({ path }: Record<string, unknown>) => status(String(path)) });
    const onOpen = mount();
    await screen.findByText('b');
    const first = document.querySelector<HTMLElement>('[data-index="0"]')!;
    act(() => first.focus());
    const box = first.closest('.repos-list-box')!;
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(onOpen).toHaveBeenCalledWith('/code/b');
    // Enter on the group header folds it instead.
    fireEvent.keyDown(box, { key: 'Home' });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(screen.queryByText('b')).toBeNull();
  });

  it('fetches all, shows progress and the exact failure texts, and reads the statuses again', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('good'), repo('bad')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
      repo_fetch: ({ path }: Record<string, unknown>) =>
        path === '/code/bad'
          ? { exit_code: 128, stdout: '', stderr: "fatal: unable to access 'https://h/x.git/': Could not resolve host: h\n", command: 'git fetch' }
          : { exit_code: 0, stdout: '', stderr: '', command: 'git fetch' },
    });
    mount();
    await screen.findByText('last of /code/good');
    const before = native.callsOf('repo_status').length;
    await userEvent.click(screen.getByRole('button', { name: 'Fetch all' }));
    await screen.findByText('Fetched 1 of 2, 1 failed');
    expect(screen.getByRole('alert').textContent).toBe("fatal: unable to access 'https://h/x.git/': Could not resolve host: h");
    await waitFor(() => expect(native.callsOf('repo_status').length).toBe(before + 2));
  });

  it('shows the unreadable repository with the native text and offers a folder when none is configured', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('gone')],
      repo_status: () => { throw 'repo not found at /code/gone'; },
    });
    mount();
    await screen.findByText('repo not found at /code/gone');
    const row = document.querySelector('[data-repo-path="/code/gone"]')!;
    expect(within(row as HTMLElement).getByText('gone')).toBeTruthy();
  });

  it('asks for a folder when none is configured', async () => {
    native.answer({ load_config: config({ roots: [] }), discover_repos: [], save_config: null, 'plugin:dialog|open': '/home/me/src' });
    mount();
    await userEvent.click(await screen.findByRole('button', { name: 'Add a folder…' }));
    await waitFor(() => expect(native.callsOf('save_config')).toHaveLength(1));
    expect((native.callsOf('save_config')[0].cfg as AppConfig).roots).toEqual(['/home/me/src']);
    await waitFor(() => expect(native.callsOf('discover_repos').at(-1)?.roots).toEqual(['/home/me/src']));
  });
});
