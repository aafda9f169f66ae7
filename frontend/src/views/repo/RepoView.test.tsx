// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { MergeState, RepoStatus } from '../../api/types';
import { fails, fakeBackend, type FakeBackend } from '../refs/fakeIpc';

let backend: FakeBackend;
type Observer = (cmd: string, args: Record<string, unknown>) => void;
const observers = new Set<Observer>();
const listeners = new Map<string, Set<(payload: unknown) => void>>();
const emit = (name: string, payload: unknown) => listeners.get(name)?.forEach((fn) => fn(payload));
vi.mock('../../ipc', () => ({
  // Like the channel: observers hear of each call once it has settled, failed or not.
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    try {
      return await backend.invoke(cmd, args);
    } finally {
      queueMicrotask(() => observers.forEach((fn) => fn(cmd, args)));
    }
  },
  listen: async (name: string, fn: (payload: unknown) => void) => {
    const set = listeners.get(name) ?? new Set();
    listeners.set(name, set.add(fn));
    return async () => void set.delete(fn);
  },
  observeCalls: (fn: Observer) => {
    observers.add(fn);
    return () => observers.delete(fn);
  },
}));
vi.mock('../../monaco/DiffView');
// The tabs of other areas are theirs to test; here each only shows that it was mounted, and the
// Branches tab switches branches the way the real one does: through the api, telling no one.
const branchesMounted = vi.fn();
const stashesBreak = { now: false };
vi.mock('../refs', async () => {
  const { api } = await import('../../api/commands');
  return {
    BranchesTab: ({ repoPath }: { repoPath: string }) => {
      branchesMounted();
      return (
        <p>
          branches tab <button onClick={() => void api.checkout(repoPath, 'redesign', true)}>switch to redesign</button>
        </p>
      );
    },
    StashesTab: () => {
      if (stashesBreak.now) throw new Error('the stash list broke');
      return <p>stashes tab</p>;
    },
    TagsTab: () => <p>tags tab</p>,
  };
});
vi.mock('../conflicts', () => ({ ConflictsTab: () => <p>conflicts tab</p>, RebaseTab: () => <p>rebase tab</p> }));
let app: { capsKnown: boolean; caps: { mergeRequests: boolean }; [more: string]: unknown } | null = null;
vi.mock('../../state/app', () => ({
  useApp: () => {
    if (!app) throw new Error('useApp outside AppProvider');
    return app;
  },
  useOptionalApp: () => app,
}));
vi.mock('../mr', () => ({ MergeRequestsTab: () => <p>merge requests tab</p> }));
vi.mock('../build_test', () => ({
  BuildTestTab: ({ onOpenInIde }: { onOpenInIde?: (file: string, line: number) => void }) => (
    <button onClick={() => onOpenInIde?.('src/main.c', 12)}>a problem at src/main.c:12</button>
  ),
}));
vi.mock('../ide', () => ({
  IdeTab: ({ reveal }: { reveal?: { rel: string; line: number } | null }) => <p>ide tab {reveal ? `at ${reveal.rel}:${reveal.line}` : 'as left'}</p>,
}));

const { default: RepoView } = await import('./RepoView');
const { fileEntry } = await import('../changes/fixtures');
const { watchRepoWrites } = await import('../../state/repoChanges');
const { forgetRepoStates } = await import('../../state/repoState');
watchRepoWrites();

afterEach(() => {
  cleanup();
  forgetRepoStates();
  branchesMounted.mockClear();
  stashesBreak.now = false;
  app = null;
});

const idle: MergeState = { merging: false, rebasing: false, cherry_picking: false, reverting: false, bisecting: false, remaining_conflicts: 0 };

const status: RepoStatus = {
  path: '/work/quill',
  name: 'quill',
  branch: 'topic',
  detached: false,
  ahead: 2,
  behind: 0,
  upstream: 'origin/topic',
  dirty: { staged: 1, unstaged: 2, untracked: 0, conflicted: 3 },
  last_commit: null,
  remotes: [],
  stashes: 0,
  last_fetched: null,
};

function setup(extra: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  backend = fakeBackend({
    repo_status: () => status,
    merge_state: () => idle,
    repo_files: () => ({ staged: [fileEntry('s.txt', 'M ')], unstaged: [fileEntry('u.txt', ' M')], untracked: [fileEntry('new/a', '??'), fileEntry('new/b', '??')], conflicted: [] }),
    commit_graph_page: () => ({ rows: [], lanes: [], has_more: false, head_oid: null, has_remote: false }),
    repo_refs: () => ({}),
    ...extra,
  });
  const onClose = vi.fn();
  render(<RepoView repoPath="/work/quill" onClose={onClose} />);
  return onClose;
}

describe('RepoView', () => {
  it('names the repository and its branch, and counts waiting work on the tabs', async () => {
    setup();
    // The page's one first-level heading: the repository's name, the tab's below it.
    expect(await screen.findByRole('heading', { level: 1, name: 'quill' })).toBeTruthy();
    expect(screen.getByRole('heading', { level: 2, name: 'Changes' })).toBeTruthy();
    expect(screen.getByText('topic')).toBeTruthy();
    expect(screen.getByText('↑2')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Conflicts 3' })).toBeTruthy();
    // The rows the Changes list shows: the status counts the untracked folder once, the list its two files.
    expect(await screen.findByRole('tab', { name: 'Changes 4' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Stashes' })).toBeTruthy();
  });

  it('has every tab, reachable with the arrow keys, each showing its own view', async () => {
    setup();
    const tabs = await screen.findAllByRole('tab');
    expect(tabs.map((t) => t.textContent?.replace(/\d+$/, '').trim())).toEqual([
      'Changes',
      'History',
      'Branches',
      'Stashes',
      'Tags',
      'Conflicts',
      'Rebase',
      'Merge requests',
      'Notes',
      'Files',
      'IDE',
      'Advice',
      'Build & test',
      'Insights',
      'Workbench',
      'Assistant',
    ]);
    fireEvent.keyDown(tabs[0], { key: 'ArrowRight' });
    await waitFor(() => expect(backend.callsOf('commit_graph_page')).toHaveLength(1));
    for (const [tab, text] of [
      ['Branches', 'branches tab'],
      ['Tags', 'tags tab'],
      ['Rebase', 'rebase tab'],
      ['Merge requests', 'merge requests tab'],
    ]) {
      fireEvent.click(screen.getByRole('tab', { name: new RegExp(`^${tab}`) }));
      expect(await screen.findByText(text)).toBeTruthy();
    }
  });

  it('keeps a tab that fails to render to its own place: the header and the other tabs stay', async () => {
    const quiet = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    stashesBreak.now = true;
    setup();
    fireEvent.click(await screen.findByRole('tab', { name: /^Stashes/ }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('The Stashes view stopped on an error');
    expect(alert.textContent).toContain('the stash list broke');
    expect(screen.getByRole('heading', { level: 1, name: 'quill' })).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /^Tags/ }));
    expect(await screen.findByText('tags tab')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
    // Mended meanwhile, it draws again when it is chosen again.
    stashesBreak.now = false;
    fireEvent.click(screen.getByRole('tab', { name: /^Stashes/ }));
    expect(await screen.findByText('stashes tab')).toBeTruthy();
    quiet.mockRestore();
  });

  it('shows the tab a bridge client asks for, and ignores one it may not open or this build does not offer', async () => {
    setup();
    await screen.findByText('topic');
    await waitFor(() => expect(listeners.get('mcp::open_tab')?.size).toBe(1));
    const selected = () => screen.getByRole('tab', { selected: true }).textContent?.replace(/\d+$/, '').trim();
    act(() => emit('mcp::open_tab', { tab: 'branches' }));
    expect(await screen.findByText('branches tab')).toBeTruthy();
    expect(selected()).toBe('Branches');
    for (const tab of ['tags', 'Changes', 42, undefined]) act(() => emit('mcp::open_tab', { tab }));
    act(() => emit('mcp::open_tab', null));
    expect(selected()).toBe('Branches');
    act(() => emit('mcp::open_tab', { tab: 'history' }));
    await waitFor(() => expect(selected()).toBe('History'));
    // Merge requests are offered only where the build answers them.
    app = { capsKnown: true, caps: { mergeRequests: false } };
    cleanup();
    listeners.clear();
    setup();
    await screen.findByText('topic');
    await waitFor(() => expect(listeners.get('mcp::open_tab')?.size).toBe(1));
    act(() => emit('mcp::open_tab', { tab: 'mrs' }));
    expect(selected()).toBe('Changes');
  });

  it('passes the checked-out branch to the push check', async () => {
    setup({ repo_status: () => ({ ...status, remotes: [{ name: 'origin', url: 'https://example.com/quill.git', host: 'example.com' }] }) });
    backend.handlers.sec_check_push = () => ({ allow: false, error: { kind: 'Locked', reasons: ['Repo is locked.'], require_confirm: false, require_2fa: false, secret_findings: [], branch: 'topic', force: false } });
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('button', { name: 'Push' }));
    await screen.findByRole('dialog');
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/work/quill', branch: 'topic', force: false, confirmed: false }]);
  });
});

describe('the header and the tab counts', () => {
  it('follow a branch switched in another tab, without Refresh', async () => {
    let now = status;
    setup({
      repo_status: () => now,
      repo_checkout: () => {
        now = { ...status, branch: 'redesign', ahead: 0, stashes: 1, dirty: { ...status.dirty, conflicted: 0 } };
        return { branch: 'redesign', tracking: null, stashed: 'stash@{0}' };
      },
    });
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('tab', { name: /^Branches/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'switch to redesign' }));
    expect(await screen.findByText('redesign')).toBeTruthy();
    expect(screen.queryByText('↑2')).toBeNull();
    expect(screen.getByRole('tab', { name: 'Stashes 1' })).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Conflicts' })).toBeTruthy();
    expect(backend.callsOf('repo_status')).toHaveLength(2);
  });

  it('follow a change made outside once the window is back in front', async () => {
    let now = status;
    setup({ repo_status: () => now });
    await screen.findByText('topic');
    now = { ...status, branch: 'made-elsewhere' };
    window.dispatchEvent(new Event('focus'));
    expect(await screen.findByText('made-elsewhere')).toBeTruthy();
  });

  it('show a failed read with what to do, keep the last state, and clear it after Refresh (F5)', async () => {
    let fail = false;
    setup({
      repo_status: () => {
        if (fail) throw 'repository not found at /work/quill.';
        return status;
      },
    });
    await screen.findByText('topic');
    fail = true;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh the repository' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The repository could not be read: repository not found at /work/quill. Press Refresh to try again.',
    );
    expect(screen.getByText('topic')).toBeTruthy();
    fail = false;
    fireEvent.keyDown(window, { key: 'F5' });
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(backend.callsOf('repo_status')).toHaveLength(3);
  });

  it('say which folder went away, and take it off the list or open it at its new place', async () => {
    const navigate = vi.fn();
    const setConfig = vi.fn();
    const config = { roots: ['/work'], extra_paths: ['/work/quill'], max_depth: 2 };
    app = { capsKnown: true, caps: { mergeRequests: true }, config, setConfig, navigate };
    let gone = false;
    setup({
      repo_status: (a) => {
        if (a.path === '/work/moved') return { ...status, path: '/work/moved' };
        if (gone || a.path !== '/work/quill') throw 'repo not found at';
        return status;
      },
      remove_path: () => ({ ...config, extra_paths: [] }),
      add_path: (a) => ({ ...config, extra_paths: [a.extra] }),
    });
    await screen.findByText('topic');
    gone = true;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh the repository' }));
    const alert = await screen.findByRole('alert', { name: 'Repository folder gone' });
    expect(alert.textContent).toContain('The folder /work/quill is gone: it was moved or deleted, or is no longer a Git repository.');
    expect(screen.queryByText(/could not be read/)).toBeNull();
    expect(document.querySelector('.qm-repo-view')!.classList.contains('qm-repo-view-gone')).toBe(true);

    // A place with no repository is refused in its own words; the right one opens.
    const place = within(alert).getByLabelText('Its new place');
    fireEvent.change(place, { target: { value: '/work/elsewhere' } });
    fireEvent.click(within(alert).getByRole('button', { name: 'Open it there' }));
    expect(await within(alert).findByText('/work/elsewhere is no Git repository: repo not found at')).toBeTruthy();
    expect(backend.callsOf('remove_path')).toEqual([]);
    fireEvent.change(place, { target: { value: '/work/moved' } });
    fireEvent.click(within(alert).getByRole('button', { name: 'Open it there' }));
    await waitFor(() => expect(navigate).toHaveBeenCalledWith({ view: 'repo', path: '/work/moved' }));
    expect(backend.callsOf('remove_path')).toEqual([{ extra: '/work/quill' }]);
    expect(backend.callsOf('add_path')).toEqual([{ extra: '/work/moved' }]);

    fireEvent.click(within(alert).getByRole('button', { name: 'Remove from the list' }));
    await waitFor(() => expect(navigate).toHaveBeenLastCalledWith({ view: 'repos' }));
    expect(backend.callsOf('remove_path')).toHaveLength(2);
    expect(setConfig).toHaveBeenCalledWith({ ...config, extra_paths: [] });

    // Back in place, Refresh shows the tabs again.
    gone = false;
    fireEvent.click(screen.getByRole('button', { name: 'Refresh the repository' }));
    await waitFor(() => expect(screen.queryByRole('alert', { name: 'Repository folder gone' })).toBeNull());
  });

  it('Refresh also mounts a tab that keeps its own data anew', async () => {
    setup();
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('tab', { name: /^Branches/ }));
    await screen.findByText('branches tab');
    const mounts = branchesMounted.mock.calls.length;
    fireEvent.keyDown(window, { key: 'F5' });
    await waitFor(() => expect(branchesMounted.mock.calls.length).toBeGreaterThan(mounts));
  });

  it.each([
    [
      'a merge names both branches',
      { ...idle, merging: true, remaining_conflicts: 2 },
      status,
      'feature/x\n',
      'merging feature/x into topic',
      'MERGE_HEAD',
    ],
    [
      'a rebase names the branch being rebased, in place of the detached HEAD',
      { ...idle, rebasing: true },
      { ...status, branch: null, detached: true },
      '(no branch, rebasing redesign)\nredesign\n',
      'rebasing redesign',
      'ORIG_HEAD',
    ],
  ])('show the operation in progress: %s', async (_name, merge, st, branches, label, rev) => {
    setup({
      repo_status: () => st,
      merge_state: () => merge,
      repo_run_raw: () => ({ stdout: branches, stderr: '', exit_code: 0, command: 'git branch' }),
    });
    expect(await screen.findByText(label)).toBeTruthy();
    expect(backend.callsOf('repo_run_raw')[0]).toEqual({
      path: '/work/quill',
      args: ['branch', '--no-color', '--format=%(refname:short)', '--points-at', rev],
    });
    expect(screen.queryByText('detached HEAD')).toBeNull();
    // The look-up only reads: it causes no re-read, and it is made once.
    await new Promise((r) => setTimeout(r, 50));
    expect(backend.callsOf('repo_status')).toHaveLength(1);
    expect(backend.callsOf('repo_run_raw')).toHaveLength(1);
  });
});

describe('the keyboard', () => {
  it('Ctrl+1…9 open the tabs by their place in the strip, and their tooltips say so', async () => {
    setup();
    await screen.findByText('topic');
    const selected = () => screen.getAllByRole('tab').find((t) => t.getAttribute('aria-selected') === 'true')?.textContent;
    fireEvent.keyDown(window, { key: '2', ctrlKey: true });
    await waitFor(() => expect(selected()).toBe('History'));
    await waitFor(() => expect(backend.callsOf('commit_graph_page')).toHaveLength(1));
    fireEvent.keyDown(window, { key: '5', ctrlKey: true });
    expect(await screen.findByText('tags tab')).toBeTruthy();
    // Nine tabs here: Ctrl+9 reaches the last one; a digit without Ctrl does nothing.
    fireEvent.keyDown(window, { key: '9', ctrlKey: true });
    await waitFor(() => expect(selected()).toBe('Notes'));
    fireEvent.keyDown(window, { key: '5', ctrlKey: true });
    await waitFor(() => expect(selected()).toBe('Tags'));
    fireEvent.keyDown(window, { key: '1' });
    expect(selected()).toBe('Tags');
    fireEvent.keyDown(window, { key: '1', ctrlKey: true });
    await waitFor(() => expect(selected()).toBe('Changes 4'));
    expect(screen.getByRole('tab', { name: /^History/ }).title).toBe('History (Ctrl+2)');
    expect(screen.getByRole('tab', { name: /^Changes/ }).title).toBe('Changes, 4 (Ctrl+1)');
  });

  it('puts the focus into the view that opens: the list when it has one, else its first control', async () => {
    const { fileEntry } = await import('../changes/fixtures');
    const { commitInfo, graphRow } = await import('../history/fixtures');
    setup({
      repo_files: () => ({ staged: [], unstaged: [fileEntry('a.txt', ' M')], untracked: [], conflicted: [] }),
      commit_graph_page: () => ({ rows: [graphRow(commitInfo('a'.repeat(40), 'Start'))], lanes: [], has_more: false, head_oid: 'a'.repeat(40), has_remote: false }),
    });
    // Opened: on the Changes list's row, not the page.
    await waitFor(() => expect((document.activeElement as HTMLElement).dataset.path).toBe('a.txt'));
    fireEvent.keyDown(document.activeElement!, { key: '2', ctrlKey: true });
    await waitFor(() => expect(document.activeElement?.getAttribute('role')).toBe('listbox'));
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Commit graph');
    // A view without a list: its first control.
    fireEvent.keyDown(document.activeElement!, { key: '3', ctrlKey: true });
    await screen.findByText(/branches tab/);
    await waitFor(() => expect(document.activeElement?.textContent).toBe('switch to redesign'), { timeout: 4000 });
  });
});

describe('fetch, pull and push', () => {
  const ok = { stdout: '', stderr: 'done\n', exit_code: 0, command: 'git' };
  const tracked = { ...status, remotes: [{ name: 'origin', url: 'https://example.com/quill.git', host: 'example.com' }] };
  const press = (key: string) => fireEvent.keyDown(window, { key, ctrlKey: true, shiftKey: true });

  it('answer their keys on every tab, once each, with one bar whose buttons name the keys', async () => {
    setup({
      repo_status: () => tracked,
      repo_fetch: () => ok,
      repo_pull: () => ok,
      repo_push: () => ok,
      sec_check_push: () => ({ allow: true, error: null }),
    });
    await screen.findByText('topic');
    // Read by the tab strip's count and by the Changes list.
    await waitFor(() => expect(backend.callsOf('repo_files')).toHaveLength(2));
    // Changes is shown and has no bar of its own: the key runs one fetch, not two.
    expect(screen.getAllByRole('button', { name: 'Fetch' })).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Fetch' }).title).toBe('Fetch from every remote (Ctrl+Shift+F)');
    press('F');
    expect(await screen.findByText('Fetch finished.')).toBeTruthy();
    expect(backend.callsOf('repo_fetch')).toEqual([{ path: '/work/quill' }]);

    fireEvent.click(screen.getByRole('tab', { name: /^History/ }));
    await waitFor(() => expect(backend.callsOf('commit_graph_page').length).toBeGreaterThan(0));
    press('F');
    await waitFor(() => expect(backend.callsOf('repo_fetch')).toHaveLength(2));
    await screen.findByText('Fetch finished.');
    press('L');
    expect(await screen.findByText('Pull finished.')).toBeTruthy();
    expect(backend.callsOf('repo_pull')).toHaveLength(1);
    press('P');
    expect(await screen.findByText('Push finished.')).toBeTruthy();
    expect(backend.callsOf('sec_check_push')).toEqual([{ path: '/work/quill', branch: 'topic', force: false, confirmed: false }]);
    expect(backend.callsOf('repo_push')).toEqual([{ path: '/work/quill', force: false }]);
    expect(screen.getByRole('button', { name: 'Push' }).title).toBe('Push (Ctrl+Shift+P)');

    fireEvent.click(screen.getByRole('tab', { name: /^Tags/ }));
    await screen.findByText('tags tab');
    press('F');
    await waitFor(() => expect(backend.callsOf('repo_fetch')).toHaveLength(3));
  });

  it('leave the keys alone where the repository has no remote', async () => {
    setup({ repo_fetch: () => ok });
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('tab', { name: /^History/ }));
    press('F');
    await new Promise((r) => setTimeout(r, 20));
    expect(backend.callsOf('repo_fetch')).toHaveLength(0);
    expect(screen.getByRole('button', { name: 'Fetch' }).title).toBe('This repository has no remote. Add one (git remote add) to fetch, pull and push.');
  });
});

describe('the merge requests tab', () => {
  it.each([
    ['while the probe runs', { capsKnown: false, caps: { mergeRequests: false } }, false],
    ['when the build lacks the commands', { capsKnown: true, caps: { mergeRequests: false } }, false],
    ['when the build has them', { capsKnown: true, caps: { mergeRequests: true } }, true],
  ])('is offered only when it can work: %s', async (_name, state, shown) => {
    app = state;
    setup();
    await screen.findByRole('tab', { name: /^Changes/ });
    expect(screen.queryByRole('tab', { name: 'Merge requests' }) !== null).toBe(shown);
  });
});

describe('what broke', () => {
  it('opens from the header for this repository and closes again', async () => {
    setup({ ai_what_broke_paste: () => ({ repo: '/work/quill', headline: 'Nothing named.', explanation: '', likely_files: [], suspect_commits: [], suggested_commands: [], generated_at: 0 }) });
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('button', { name: 'What broke?' }));
    const dialog = await screen.findByRole('dialog', { name: 'What broke?' });
    fireEvent.change(within(dialog).getByRole('textbox', { name: /Failure output/ }), { target: { value: 'boom' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Analyse' }));
    expect(await within(dialog).findByText('Nothing named.')).toBeTruthy();
    expect(backend.callsOf('ai_what_broke_paste')).toEqual([{ repo: '/work/quill', failureText: 'boom' }]);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('closing the repository', () => {
  it('asks about its editors\' unsaved text first, and closes them with it', async () => {
    const { sessionOf, updateSession } = await import('../ide/session');
    const onClose = setup();
    await screen.findByText('topic');
    updateSession('/work/quill', () => ({ files: [{ rel: 'src/a.ts', text: 'edited', saved: 'stored' }, { rel: 'b.ts', text: 'b', saved: 'b' }], active: 'src/a.ts' }));

    fireEvent.click(screen.getByRole('button', { name: 'Close the repository' }));
    const dialog = await screen.findByRole('dialog', { name: 'Save the changes to a.ts?' });
    expect(within(dialog).getByRole('list', { name: 'Unsaved files' }).textContent).toBe('src/a.ts');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onClose).not.toHaveBeenCalled();
    expect(sessionOf('/work/quill').files).toHaveLength(2);

    fireEvent.click(screen.getByRole('button', { name: 'Close the repository' }));
    fireEvent.click(within(await screen.findByRole('dialog')).getByRole('button', { name: 'Discard' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledWith('changes'));
    expect(sessionOf('/work/quill').files).toEqual([]);
  });

  it('closes at once when nothing is unsaved', async () => {
    const onClose = setup();
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('button', { name: 'Close the repository' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledWith('changes'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('a window of its own', () => {
  it('is asked for this repository, and a window that cannot be made says why', async () => {
    let made = false;
    setup({
      prod_window_open_for_repo: (a) => {
        if (made) return fails('window build failed: no display')(a);
        made = true;
        return 'repo-00000000000000aa';
      },
    });
    await screen.findByText('topic');
    fireEvent.click(screen.getByRole('button', { name: 'Own window' }));
    await waitFor(() => expect(backend.callsOf('prod_window_open_for_repo')).toEqual([{ repoPath: '/work/quill' }]));
    expect(screen.queryByRole('alert')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Own window' }));
    expect((await screen.findByRole('alert')).textContent).toContain('window build failed: no display');
  });

  it('is not offered inside a repository window, which has no close either', async () => {
    backend = fakeBackend({
      repo_status: () => status,
      merge_state: () => idle,
      repo_files: () => ({ staged: [], unstaged: [], untracked: [], conflicted: [] }),
    });
    render(<RepoView repoPath="/work/quill" inOwnWindow />);
    await screen.findByText('topic');
    expect(screen.queryByRole('button', { name: 'Own window' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Close the repository' })).toBeNull();
  });

  it("opens the IDE at a problem Build & test's task printed, once", async () => {
    setup();
    fireEvent.click(await screen.findByRole('tab', { name: /^Build & test/ }));
    fireEvent.click(await screen.findByRole('button', { name: 'a problem at src/main.c:12' }));
    expect(await screen.findByText('ide tab at src/main.c:12')).toBeTruthy();
    expect(screen.getByRole('tab', { name: /^IDE/ }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('tab', { name: /^Notes/ }));
    fireEvent.click(screen.getByRole('tab', { name: /^IDE/ }));
    expect(await screen.findByText('ide tab as left')).toBeTruthy();
  });

  it('opens in the Files tab at the file another view asked for', async () => {
    backend = fakeBackend({
      repo_status: () => status,
      merge_state: () => idle,
      recent_files: () => [],
      smart_file_suggest: () => [],
      smart_file_touch: () => null,
    });
    render(<RepoView repoPath="/work/quill" initialTab="files" initialFileAt={{ file: 'src/Main.ts', line: 12 }} />);
    await waitFor(() => expect(backend.callsOf('smart_file_touch')).toEqual([{ repoPath: '/work/quill', relPath: 'src/Main.ts' }]));
    expect(screen.getByRole('tab', { name: 'Files' }).getAttribute('aria-selected')).toBe('true');
  });
});
