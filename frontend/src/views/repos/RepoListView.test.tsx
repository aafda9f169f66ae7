import { Suspense } from 'react';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, RepoStatus, Workspace } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider, useApp } from '../../state/app';
import { notifyRepoChanged } from '../../state/repoChanges';
import { ReposProvider, STATUS_READS } from '../../state/repos';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { native } from '../../test/fakeNative';
import { repoStatus } from '../../test/records';
import { RepoGone } from '../repo/RepoGone';
import RepoListView from './RepoListView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = (over: Partial<AppConfig> = {}): AppConfig =>
  ({ roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [], ...over }) as AppConfig;

const repo = (name: string, parent = '/code'): DiscoveredRepo => ({ path: `${parent}/${name}`, name, parent });

const status = (path: string, over: Partial<RepoStatus> = {}): RepoStatus =>
  repoStatus({
    path,
    name: path.split('/').pop()!,
    last_commit: { oid: 'abc', short_oid: 'abc', summary: `last of ${path}`, author_name: 'A', author_email: 'a@x', timestamp: 1_700_000_000, parents: [] },
    remotes: [],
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

beforeEach(() => {
  native.reset();
  // The header's tools read these on their own; the tests here are about the list.
  native.answer({
    archived_repo_list: [],
    tray_badge_snapshot: { dirty_repos: 0, ahead_repos: 0, behind_repos: 0, conflicted_repos: 0, total_repos: 0, unseen_notifications: 0, update_available: false },
    time_tracker_snapshot: { totals: [], sessions: [] },
  });
});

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
    // The rows show in the store's render, the header's count in the provider's that follows it
    // (a later task, which a busy machine can split): no status has been read by then either way.
    await waitFor(() => expect(document.querySelector('.repos-totals')?.textContent).toMatch(/^300 repositories · reading 0\/300/));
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
    expect(most).toBeLessThanOrEqual(STATUS_READS);
    expect(most).toBeLessThan(repos.length);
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

  it('fetches all in one batch, shows progress and the exact failure texts, skips repositories without a remote, and reads the statuses again', async () => {
    const origin = [{ name: 'origin', url: 'https://h/x.git', host: 'h' }];
    const progress = (path: string, stage: string, more: Record<string, unknown> = {}) => ({
      op: 'fetch', path, name: path.slice(6), stage, stdout: '', stderr: '', exit_code: null, error: null, ...more,
    });
    native.answer({
      load_config: config(),
      discover_repos: [repo('good'), repo('bad'), repo('local')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path), { remotes: path === '/code/local' ? [] : origin }),
      batch_run: ({ paths }: Record<string, unknown>) => {
        if (!paths) throw 'missing field `op`';
        for (const path of paths as string[]) {
          native.emit('batch::progress', progress(path, 'start'));
          native.emit(
            'batch::progress',
            path === '/code/bad'
              ? progress(path, 'done', { exit_code: 128, stderr: "fatal: unable to access 'https://h/x.git/': Could not resolve host: h\n" })
              : progress(path, 'done', { exit_code: 0 }),
          );
        }
        native.emit('batch::done', 'fetch');
        return null;
      },
    });
    mount();
    await screen.findByText('last of /code/good');
    const before = native.callsOf('repo_status').length;
    await userEvent.click(screen.getByRole('button', { name: 'Fetch all' }));
    await screen.findByText('Fetched 1 of 3, 1 skipped (no remote), 1 failed');
    expect(screen.getByRole('alert').textContent).toBe("fatal: unable to access 'https://h/x.git/': Could not resolve host: h");
    expect(screen.getByText('No remote, nothing to fetch: local')).toBeTruthy();
    // (The start-up capability probe calls it once with no arguments.)
    expect(native.callsOf('batch_run').filter((a) => 'op' in a)).toEqual([{ op: { kind: 'fetch' }, paths: ['/code/good', '/code/bad'] }]);
    expect(native.callsOf('repo_fetch')).toEqual([]);
    await waitFor(() => expect(native.callsOf('repo_status').length).toBe(before + 2));
  });

  it('stops a fetch all: the running repositories finish and the others are counted as stopped', async () => {
    const origin = [{ name: 'origin', url: 'https://h/x.git', host: 'h' }];
    const progress = (path: string, stage: string, more: Record<string, unknown> = {}) => ({
      op: 'fetch', path, name: path.slice(6), stage, stdout: '', stderr: '', exit_code: null, error: null, ...more,
    });
    let finish: (() => void) | null = null;
    native.answer({
      load_config: config(),
      discover_repos: [repo('a'), repo('b'), repo('c')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path), { remotes: origin }),
      batch_run: ({ paths }: Record<string, unknown>) => {
        if (!paths) throw 'missing field `op`';
        const [first, ...rest] = paths as string[];
        native.emit('batch::progress', progress(first, 'start'));
        return new Promise((resolve) => {
          finish = () => {
            native.emit('batch::progress', progress(first, 'done', { exit_code: 0 }));
            for (const path of rest) native.emit('batch::progress', progress(path, 'skipped'));
            resolve(null);
          };
        });
      },
      batch_stop: () => {
        finish?.();
        return null;
      },
    });
    mount();
    await screen.findByText('last of /code/a');
    await userEvent.click(screen.getByRole('button', { name: 'Fetch all' }));
    await screen.findByText('Now: a');
    expect(screen.getByText('Fetching 0/3…')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Stop' }));
    await screen.findByText('Fetched 1 of 3, 2 not fetched (stopped)');
    expect(native.callsOf('batch_stop')).toHaveLength(1);
    expect(screen.getByText('Stopped before their turn: b, c. Fetch all again to fetch them.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Stop' })).toBeNull();
  });

  it('fetches all from the keyboard: the run is read out at its start and end only, the keyboard waiting on its line and back on "Fetch all" after', async () => {
    const origin = [{ name: 'origin', url: 'https://h/x.git', host: 'h' }];
    const progress = (path: string, stage: string, more: Record<string, unknown> = {}) => ({
      op: 'fetch', path, name: path.slice(6), stage, stdout: '', stderr: '', exit_code: null, error: null, ...more,
    });
    const names = ['a', 'b', 'c', 'd', 'e', 'f'];
    let step: (() => boolean) | null = null;
    native.answer({
      load_config: config(),
      discover_repos: names.map((n) => repo(n)),
      repo_status: ({ path }: Record<string, unknown>) => status(String(path), { remotes: origin }),
      batch_run: ({ paths }: Record<string, unknown>) => {
        if (!paths) throw 'missing field `op`';
        const left = [...(paths as string[])];
        return new Promise((resolve) => {
          // Each step ends one repository and starts the next, as a fast remote does.
          step = () => {
            const path = left.shift();
            if (!path) return false;
            native.emit('batch::progress', progress(path, 'start'));
            native.emit('batch::progress', progress(path, 'done', { exit_code: 0 }));
            if (left.length === 0) resolve(null);
            return true;
          };
        });
      },
    });
    mount();
    await screen.findByText('last of /code/f');
    const fetchAll = screen.getByRole('button', { name: 'Fetch all' });
    fetchAll.focus();
    await userEvent.keyboard('{Enter}');
    const run = await screen.findByRole('group', { name: 'Fetch all' });
    const live = within(run).getAllByRole('status').filter((e) => e.getAttribute('aria-live') === 'polite');
    expect(live).toHaveLength(1);
    await waitFor(() => expect(document.activeElement).toBe(run));
    const heard = new Set<string>([live[0].textContent ?? '']);
    await waitFor(() => expect(step).not.toBeNull());
    while (step!()) {
      await screen.findByText(/Fetching \d\/6…|Fetched/);
      heard.add(live[0].textContent ?? '');
    }
    await screen.findByText('Fetched 6 of 6');
    heard.add(live[0].textContent ?? '');
    // The counts moved on six times on screen; what is read said the start and the end.
    expect([...heard]).toEqual(['Fetching 6 repositories…', 'Fetch all ended: Fetched 6 of 6.']);
    await waitFor(() => expect(document.activeElement).toBe(fetchAll));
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

/** A change index whose fingerprints the test moves; every pass is recorded. */
function fakeIndex(paths: string[]) {
  const digests = new Map(paths.map((p) => [p, 1]));
  const passes: string[][] = [];
  native.answer({
    repo_indexer_refresh_now: ({ repos }: Record<string, unknown>) => {
      passes.push(repos as string[]);
      return 0;
    },
    repo_indexer_snapshot: () => ({
      schema_version: 1,
      last_full_pass_ts: 0,
      repos: Object.fromEntries(
        [...digests].map(([path, d]) => [
          path,
          { path, name: path, ahead: 0, behind: 0, dirty: 0, indexed_at: 0, fingerprint: { head_secs: 0, index_secs: 0, refs_secs: 0, stat_digest: d } },
        ]),
      ),
    }),
  });
  return { passes, touch: (p: string) => digests.set(p, (digests.get(p) ?? 0) + 1) };
}

const untracked = (n: number) => ({ dirty: { staged: 0, unstaged: 0, untracked: n, conflicted: 0 } });
const rowOf = (path: string) => document.querySelector<HTMLElement>(`[data-repo-path="${path}"]`)!;

describe('the start-up mark', () => {
  it('is taken in a frame that shows the rows the folder search found, never in one still showing the search', async () => {
    const frames: { rows: number; searching: boolean }[] = [];
    // One page load's timeline: the views the tests before mounted marked theirs in it.
    performance.clearMarks('qm:first-list');
    const mark = performance.mark.bind(performance);
    vi.spyOn(performance, 'mark').mockImplementation((name, options) => {
      if (name === 'qm:first-list')
        frames.push({ rows: document.querySelectorAll('[data-repo-path]').length, searching: !!document.querySelector('.repos-loading') });
      return mark(name, options);
    });
    // Each frame at once, so a mark shows what the commit that asked for its frame put on screen.
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((fn) => {
      fn(performance.now());
      return 0;
    });
    // A first start: nothing saved, the rows come with the search's answer.
    native.answer({ load_config: config(), discover_repos: [repo('alpha'), repo('beta')], repo_status: ({ path }: Record<string, unknown>) => status(String(path)) });
    try {
      mount();
      await screen.findByText('alpha');
      await waitFor(() => expect(frames.length).toBe(1));
      expect(frames[0]).toEqual({ rows: 2, searching: false });
    } finally {
      vi.restoreAllMocks();
    }
  });
});

describe('keeping statuses current', () => {
  it('Refresh searches the folders again and reads every row again', async () => {
    let files = 0;
    native.answer({
      load_config: config(),
      discover_repos: [repo('alpha'), repo('beta')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path), path === '/code/beta' ? untracked(files) : {}),
    });
    mount();
    await waitFor(() => expect(within(rowOf('/code/beta')).getByText('clean')).toBeTruthy());
    files = 1; // written by another program
    const discoveries = native.callsOf('discover_repos').length;
    await userEvent.click(screen.getByRole('button', { name: 'Refresh' }));
    await waitFor(() => expect(within(rowOf('/code/beta')).getByText('?1')).toBeTruthy());
    expect(native.callsOf('discover_repos').length).toBe(discoveries + 1);
    expect(native.callsOf('repo_status').filter((a) => a.path === '/code/alpha')).toHaveLength(2);
  });

  it('reads again, on the configured interval and when the window gets the focus back, only what the change index saw move', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    try {
      const counts: Record<string, number> = { '/code/alpha': 0, '/code/beta': 0 };
      native.answer({
        load_config: config({ refresh_interval_secs: 30 }),
        discover_repos: [repo('alpha'), repo('beta')],
        repo_status: ({ path }: Record<string, unknown>) => status(String(path), untracked(counts[String(path)])),
      });
      const index = fakeIndex(['/code/alpha', '/code/beta']);
      mount();
      await waitFor(() => expect(index.passes).toHaveLength(1));
      expect(index.passes[0]).toEqual(['/code/alpha', '/code/beta']);
      const reads = () => native.callsOf('repo_status').filter((a) => a.path === '/code/beta').length;
      await waitFor(() => expect(reads()).toBe(1));

      counts['/code/beta'] = 2;
      index.touch('/code/beta');
      act(() => vi.advanceTimersByTime(29_000));
      expect(index.passes).toHaveLength(1);
      act(() => vi.advanceTimersByTime(1_000));
      await waitFor(() => expect(within(rowOf('/code/beta')).getByText('?2')).toBeTruthy());
      expect(native.callsOf('repo_status').filter((a) => a.path === '/code/alpha')).toHaveLength(1);

      counts['/code/beta'] = 3;
      index.touch('/code/beta');
      act(() => vi.advanceTimersByTime(6_000));
      act(() => void window.dispatchEvent(new Event('focus')));
      await waitFor(() => expect(within(rowOf('/code/beta')).getByText('?3')).toBeTruthy());
      expect(index.passes).toHaveLength(3);
      // Focus coming back right after a check does not start another pass.
      act(() => void window.dispatchEvent(new Event('focus')));
      expect(index.passes).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reads every row on the interval when the change index cannot answer', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    try {
      native.answer({
        load_config: config({ refresh_interval_secs: 30 }),
        discover_repos: [repo('alpha'), repo('beta')],
        repo_status: ({ path }: Record<string, unknown>) =>
          status(String(path), untracked(native.callsOf('repo_status').length > 2 ? 1 : 0)),
      });
      mount();
      await screen.findByText('last of /code/beta');
      await waitFor(() => expect(native.callsOf('repo_indexer_refresh_now')).toHaveLength(1));
      expect(native.callsOf('repo_status')).toHaveLength(2); // a failed first check reads nothing more
      act(() => vi.advanceTimersByTime(30_000));
      await waitFor(() => expect(within(rowOf('/code/alpha')).getByText('?1')).toBeTruthy());
      await waitFor(() => expect(within(rowOf('/code/beta')).getByText('?1')).toBeTruthy());
      expect(native.callsOf('repo_status')).toHaveLength(4);
    } finally {
      vi.useRealTimers();
    }
  });

  it('reads a row again after a write made elsewhere in the window names its repository', async () => {
    native.answer({ load_config: config(), discover_repos: [repo('a'), repo('b')], repo_status: ({ path }: Record<string, unknown>) => status(String(path)) });
    mount();
    await screen.findByText('last of /code/b');
    const before = native.callsOf('repo_status').length;
    act(() => notifyRepoChanged('/code/b/'));
    await waitFor(() => expect(native.callsOf('repo_status').length).toBe(before + 1));
    expect(native.callsOf('repo_status').at(-1)).toEqual({ path: '/code/b' });
  });

  it('shows the operation in progress in the row, asking only rows that may have one', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('redesign'), repo('calm')],
      repo_status: ({ path }: Record<string, unknown>) =>
        status(String(path), path === '/code/redesign' ? { branch: 'redesign', dirty: { staged: 1, unstaged: 0, untracked: 0, conflicted: 1 } } : {}),
      merge_state: () => ({ merging: false, rebasing: true, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 1 }),
    });
    mount();
    await waitFor(() => expect(within(rowOf('/code/redesign')).getByText('rebasing redesign')).toBeTruthy());
    expect(native.callsOf('merge_state')).toEqual([{ path: '/code/redesign' }]);
  });

  it('titles folder groups with "~" for the home folder', async () => {
    native.answer({
      load_config: config({ roots: ['/home/me/code'] }),
      'plugin:path|resolve_directory': '/home/me',
      discover_repos: [repo('a', '/home/me/code')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
    });
    mount();
    await waitFor(() => expect(document.querySelector('.repos-group-title')?.textContent).toBe('~/code'));
  });
});

describe('new repositories', () => {
  it('keeps the list in view while a dialog first loads, and shows that it is opening', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('alpha')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
    });
    // An outer boundary that would hide the whole view if the dialog suspended it.
    render(
      <Suspense fallback={<p>whole view loading</p>}>
        <AppProvider>
          <ConfirmProvider>
            <ReposProvider>
              <RepoListView onOpen={vi.fn()} />
            </ReposProvider>
          </ConfirmProvider>
        </AppProvider>
      </Suspense>,
    );
    await screen.findByText('alpha');
    fireEvent.click(screen.getByRole('button', { name: 'New…' }));
    expect(screen.getByText('Opening…').getAttribute('role')).toBe('status');
    expect(screen.getByText('alpha')).toBeTruthy();
    expect(screen.queryByText('whole view loading')).toBeNull();
    await screen.findByRole('dialog', { name: 'New repository' });
    expect(screen.queryByText('Opening…')).toBeNull();
  });

  it('clones with progress, then lists the new repository found under a searched folder', async () => {
    let finish: (v: unknown) => void = () => undefined;
    let found = [repo('alpha')];
    native.answer({
      load_config: config(),
      discover_repos: () => found,
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
      git_clone: () => new Promise((ok) => (finish = ok)),
    });
    mount();
    await screen.findByText('alpha');
    await userEvent.click(screen.getByRole('button', { name: 'Clone…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Clone a repository' });
    await userEvent.type(within(dialog).getByLabelText('Address'), 'https://example.com/team/app.git');
    expect((within(dialog).getByLabelText('Name') as HTMLInputElement).value).toBe('app');
    expect((within(dialog).getByLabelText('Into folder') as HTMLInputElement).value).toBe('/code');
    await userEvent.click(within(dialog).getByLabelText('Latest commit only (shallow clone)'));
    await userEvent.click(within(dialog).getByRole('button', { name: 'Clone' }));
    expect(await within(dialog).findByText('Cloning https://example.com/team/app.git…')).toBeTruthy();
    expect(native.callsOf('git_clone')).toEqual([
      { req: { url: 'https://example.com/team/app.git', destination: '/code/app', branch: null, shallow: true } },
    ]);
    expect(within(dialog).getByRole('button', { name: 'Clone' })).toHaveProperty('disabled', true);

    found = [repo('alpha'), repo('app')];
    await act(async () => finish({ path: '/code/app' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    await screen.findByText('New repository at /code/app');
    expect(rowOf('/code/app')).toBeTruthy();
    expect(native.callsOf('add_path')).toHaveLength(0);
  });

  it('keeps the form after a failed clone and shows git\'s text with what to do next', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('alpha')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
      git_clone: () => {
        throw "git clone failed (exit Some(128)): fatal: destination path '/code/alpha' already exists and is not an empty directory.";
      },
    });
    mount();
    await screen.findByText('alpha');
    await userEvent.click(screen.getByRole('button', { name: 'Clone…' }));
    const dialog = await screen.findByRole('dialog');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Clone' }));
    // Nothing typed: the field says so, and git is not asked.
    expect(within(dialog).getByText('Give the address of the repository to clone.')).toBeTruthy();
    expect(native.callsOf('git_clone')).toHaveLength(0);

    await userEvent.type(within(dialog).getByLabelText('Address'), '/srv/alpha.git');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Clone' }));
    expect((await within(dialog).findByRole('alert')).textContent).toContain('already exists and is not an empty directory');
    expect(within(dialog).getByText('Choose another name or folder, or remove the existing one.')).toBeTruthy();
    expect((within(dialog).getByLabelText('Address') as HTMLInputElement).value).toBe('/srv/alpha.git');
  });

  it('creates a repository from a "~" path and adds it as a single repository when no searched folder holds it', async () => {
    native.answer({
      load_config: config(),
      'plugin:path|resolve_directory': '/home/me',
      discover_repos: ({ extras }: Record<string, unknown>) => [repo('alpha'), ...((extras as string[]).length ? [repo('proj', '/home/me/new')] : [])],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
      git_init: ({ req }: Record<string, unknown>) => ({ path: (req as { destination: string }).destination }),
      add_path: ({ extra }: Record<string, unknown>) => config({ extra_paths: [String(extra)] }),
    });
    mount();
    await screen.findByText('alpha');
    await userEvent.click(screen.getByRole('button', { name: 'New…' }));
    const dialog = await screen.findByRole('dialog', { name: 'New repository' });
    const folder = within(dialog).getByLabelText('Folder') as HTMLInputElement;
    await userEvent.clear(folder);
    await userEvent.type(folder, 'relative');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create' }));
    expect(within(dialog).getByText('Give a full folder path, starting with "/" or "~".')).toBeTruthy();
    await userEvent.clear(folder);
    await userEvent.type(folder, '~/new/proj');
    await userEvent.click(within(dialog).getByRole('button', { name: 'Create' }));
    await waitFor(() => expect(native.callsOf('git_init')).toEqual([{ req: { destination: '/home/me/new/proj', initial_branch: 'main' } }]));
    await waitFor(() => expect(native.callsOf('add_path')).toEqual([{ extra: '/home/me/new/proj' }]));
    await screen.findByText('New repository at ~/new/proj');
    await waitFor(() => expect(rowOf('/home/me/new/proj')).toBeTruthy());
  });
});

describe('keyboard', () => {
  it('"/" and Ctrl+K focus the search, Down moves into the results, Enter opens', async () => {
    native.answer({ load_config: config(), discover_repos: [repo('alpha'), repo('beta')], repo_status: ({ path }: Record<string, unknown>) => status(String(path)) });
    const onOpen = mount();
    await screen.findByText('beta');
    const search = screen.getByRole('searchbox', { name: 'Search repositories' }) as HTMLInputElement;
    await userEvent.keyboard('/');
    expect(document.activeElement).toBe(search);
    expect(search).toHaveProperty('value', '');
    act(() => (document.activeElement as HTMLElement).blur());
    await userEvent.keyboard('{Control>}k{/Control}');
    expect(document.activeElement).toBe(search);

    await userEvent.type(search, 'bet');
    await userEvent.keyboard('{Enter}');
    expect(onOpen).toHaveBeenLastCalledWith('/code/beta');

    await userEvent.clear(search);
    await userEvent.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(rowOf('/code/alpha'));
    await userEvent.keyboard('{ArrowDown}{Enter}');
    expect(onOpen).toHaveBeenLastCalledWith('/code/beta');

    // Back in the search, what was typed before is selected: the next search replaces it.
    await userEvent.type(search, 'alp');
    act(() => rowOf('/code/alpha')!.focus());
    await userEvent.keyboard('/');
    expect(document.activeElement).toBe(search);
    expect([search.selectionStart, search.selectionEnd]).toEqual([0, 3]);
    await userEvent.keyboard('bet');
    expect(search).toHaveProperty('value', 'bet');
  });

  it('leaves the focus where the user put it back after Down moved it from the search', async () => {
    native.answer({ load_config: config(), discover_repos: [repo('alpha'), repo('beta')], repo_status: ({ path }: Record<string, unknown>) => status(String(path)) });
    mount();
    await screen.findByText('beta');
    const search = screen.getByRole('searchbox', { name: 'Search repositories' }) as HTMLInputElement;
    act(() => search.focus());
    await userEvent.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(rowOf('/code/alpha'));
    // Back in the search before the next frame: the frame's retry must not take the focus again.
    act(() => search.focus());
    await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
    expect(document.activeElement).toBe(search);
    await userEvent.keyboard('alp');
    expect(search).toHaveProperty('value', 'alp');
  });

  it('makes the status filter one tab stop with the arrow keys inside', async () => {
    native.answer({ load_config: config(), discover_repos: [repo('alpha')], repo_status: ({ path }: Record<string, unknown>) => status(String(path)) });
    mount();
    await screen.findByText('alpha');
    const chips = screen.getAllByRole('radio');
    expect(chips.map((c) => c.tabIndex)).toEqual(chips.map((_, i) => (i === 0 ? 0 : -1)));
    act(() => chips[0].focus());
    await userEvent.keyboard('{ArrowRight}');
    expect(screen.getByRole('radio', { name: 'Changed' }).getAttribute('aria-checked')).toBe('true');
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: 'Changed' }));
    expect(screen.getByRole('radio', { name: 'Changed' }).tabIndex).toBe(0);
    expect(screen.getByRole('radio', { name: 'All' }).tabIndex).toBe(-1);
    await userEvent.keyboard('{ArrowLeft}{ArrowLeft}');
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: 'Unreadable' }));
  });
});

describe('AI over every repository', () => {
  it('opens the weekly summary, and offers the listed repositories for a question about one', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('alpha'), repo('beta')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
      ai_default_provider_get: null, ai_active_provider_resolve: null,
      ai_weekly_summary: { markdown: '- alpha: one', commit_count: 1, repos_touched: ['alpha'], used_provider: null, note: null },
    });
    mount();
    await screen.findByText('last of /code/beta');
    fireEvent.click(screen.getByRole('button', { name: 'Weekly summary…' }));
    const weekly = await screen.findByRole('dialog', { name: 'Weekly summary' });
    fireEvent.click(within(weekly).getByRole('button', { name: 'Write the summary' }));
    expect(await within(weekly).findByText('1 commit in 1 repository: alpha')).toBeTruthy();
    // Without a provider the way to choose one is offered.
    expect(within(weekly).getByRole('button', { name: 'Open Settings → AI' })).toBeTruthy();
    fireEvent.click(within(weekly).getByRole('button', { name: 'Close' }));

    fireEvent.click(screen.getByRole('button', { name: 'Ask…' }));
    const ask = await screen.findByRole('dialog', { name: 'Ask across repositories' });
    const scope = within(ask).getByRole('combobox', { name: /Ask about/ }) as HTMLSelectElement;
    expect([...scope.options].map((o) => o.value)).toEqual(['', '/code/alpha', '/code/beta']);
  });
});

describe('hotkey slots', () => {
  it('assigns a listed repository to a slot from the list', async () => {
    native.answer({
      load_config: config(),
      discover_repos: [repo('alpha'), repo('beta')],
      repo_status: ({ path }: Record<string, unknown>) => status(String(path)),
      prod_hotkey_slots_list: [],
      prod_hotkey_slot_set: ({ req }: Record<string, unknown>) => [req],
    });
    mount();
    await screen.findByText('last of /code/beta');
    fireEvent.click(screen.getByRole('button', { name: 'Hotkeys…' }));
    const dialog = await screen.findByRole('dialog', { name: 'Hotkeys for repositories' });
    const slot1 = (await within(dialog).findByLabelText('Repository on Alt+1')) as HTMLSelectElement;
    expect([...slot1.options].map((o) => o.value)).toEqual(['', '/code/alpha', '/code/beta']);
    fireEvent.change(slot1, { target: { value: '/code/alpha' } });
    await waitFor(() => expect(slot1.value).toBe('/code/alpha'));
    expect(native.callsOf('prod_hotkey_slot_set')).toEqual([{ req: { slot: 1, repo_path: '/code/alpha' } }]);
  });
});

describe('a repository taken off the list from its view, from the keyboard', () => {
  dropFocusOffDisabled();

  /** The list (hidden while a repository shows, as the window keeps it) and the view of a gone repository. */
  function Window() {
    const { route, navigate } = useApp();
    return (
      <>
        <div hidden={route.view !== 'repos'}>
          <RepoListView onOpen={(path) => navigate({ view: 'repo', path })} />
        </div>
        {route.view === 'repo' && <RepoGone repoPath={route.path} />}
      </>
    );
  }

  const row = (path: string) => document.querySelector<HTMLElement>(`[data-repo-path="${path}"]`);
  it.each([
    { what: 'an added repository between two', roots: [], extras: ['/srv/a', '/srv/b', '/srv/c'], under: [], gone: '/srv/b', lands: () => row('/srv/c') },
    { what: 'the last added repository', roots: [], extras: ['/srv/a', '/srv/b'], under: [], gone: '/srv/b', lands: () => row('/srv/a') },
    { what: 'a repository found under a searched folder', roots: ['/code'], extras: [], under: ['/code/api', '/code/web'], gone: '/code/api', lands: () => row('/code/web') },
    { what: 'the only repository', roots: [], extras: ['/srv/a'], under: [], gone: '/srv/a', lands: () => screen.getByRole('button', { name: 'Add a folder…' }) },
  ])('$what gives the focus to the row now in its place, else the one before, else the list, not the page', async ({ roots, extras, under, gone, lands }) => {
    let onDisk = [...under, ...extras];
    let kept = config({ roots, extra_paths: extras });
    native.answer({
      load_config: () => kept,
      discover_repos: ({ roots: r, extras: e }: Record<string, unknown>) =>
        onDisk.filter((p) => (e as string[]).includes(p) || (r as string[]).some((root) => p.startsWith(`${root}/`))).map((p) => repo(p.split('/').pop()!, p.replace(/\/[^/]*$/, ''))),
      repo_status: ({ path }: Record<string, unknown>) => {
        if (!onDisk.includes(String(path))) throw `repo not found at ${path}`;
        return status(String(path));
      },
      remove_path: ({ extra }: Record<string, unknown>) => (kept = { ...kept, extra_paths: kept.extra_paths.filter((p) => p !== extra) }),
    });
    render(
      <AppProvider>
        <ConfirmProvider>
          <ReposProvider>
            <Window />
          </ReposProvider>
        </ConfirmProvider>
      </AppProvider>,
    );
    await waitFor(() => expect(row(gone)).not.toBeNull());
    onDisk = onDisk.filter((p) => p !== gone);
    // Down from the search field to the row, as the keyboard reaches it, and Enter opens it.
    screen.getByRole('searchbox', { name: 'Search repositories' }).focus();
    for (let i = 0; i < 4 && document.activeElement !== row(gone); i++) await userEvent.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(row(gone));
    await userEvent.keyboard('{Enter}');
    const remove = await screen.findByRole('button', { name: 'Remove from the list' });
    remove.focus();
    await userEvent.keyboard('{Enter}');
    await waitFor(() => expect(row(gone)).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(lands()));
  });
});
