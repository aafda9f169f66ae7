// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, DiscoveredRepo, RecallEntry, RepoStatus, Workspace } from '../../api/types';
import { ConfirmProvider } from '../../components/ui';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import { repoStatus } from '../../test/records';
import { ArchiveDialog } from './ArchiveDialog';
import { BranchRenameDialog } from './BranchRenameDialog';
import { dropPayload } from './DropTools';
import { ForkPlanDialog } from './ForkPlanDialog';
import { ListStatusLine, duration } from './ListStatusLine';
import { RecallDialog } from './RecallDialog';
import { RepoOrderDialog } from './RepoOrderDialog';
import RepoListView from './RepoListView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const repos = [
  { path: '/code/alpha', name: 'alpha' },
  { path: '/code/beta', name: 'beta' },
  { path: '/code/gamma', name: 'gamma' },
];

beforeEach(() => native.reset());
afterEach(cleanup);

const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });
const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

describe('branch rename across repositories', () => {
  it('applies only the previewed plan, with the chosen repositories, and shows each outcome', async () => {
    const row = (repo_path: string, ok = true, message = '') => ({ repo_path, from: 'feature/x', to: 'feat/x', ok, message });
    native.answer({
      multi_branch_rename_preview: ({ repos: r }: Record<string, unknown>) => (r as string[]).map((p) => row(p)),
      multi_branch_rename_apply: () => [row('/code/alpha'), row('/code/gamma', false, "fatal: a branch named 'feat/x' already exists")],
    });
    const onRenamed = vi.fn();
    render(<BranchRenameDialog repos={repos} home={null} onRenamed={onRenamed} onClose={() => undefined} />);
    fireEvent.click(screen.getByLabelText(/beta/));
    expect(button(/Rename/).disabled).toBe(true);
    type('Text to replace', 'feature/');
    type('Replacement', 'feat/');
    fireEvent.click(button('Preview'));
    const planned = await screen.findByRole('region', { name: 'Planned renames' });
    expect(within(planned).getAllByRole('row')).toHaveLength(3);
    expect(native.callsOf('multi_branch_rename_preview')).toEqual([
      { repos: ['/code/alpha', '/code/gamma'], pattern: 'feature/', replacement: 'feat/' },
    ]);

    // Changing the text asks for a new preview before anything is renamed.
    type('Replacement', 'feat-');
    expect(button(/Rename/).disabled).toBe(true);
    expect(screen.getByText('The text or the repositories changed: preview again.')).toBeTruthy();
    type('Replacement', 'feat/');
    fireEvent.click(button('Rename 2 branches'));
    const outcome = await screen.findByRole('region', { name: 'Outcome' });
    expect(within(outcome).getByText('renamed')).toBeTruthy();
    expect(within(outcome).getByText("fatal: a branch named 'feat/x' already exists")).toBeTruthy();
    expect(native.callsOf('multi_branch_rename_apply')).toEqual([
      { repos: ['/code/alpha', '/code/gamma'], pattern: 'feature/', replacement: 'feat/' },
    ]);
    expect(onRenamed).toHaveBeenCalledWith(['/code/alpha']);
    expect(button(/Rename/).disabled).toBe(true);
  });

  it('shows a refused preview and a plan with no match', async () => {
    native.on('multi_branch_rename_preview', () => {
      throw 'missing key `pattern`';
    });
    render(<BranchRenameDialog repos={repos} home={null} onRenamed={() => undefined} onClose={() => undefined} />);
    type('Text to replace', 'zzz');
    fireEvent.click(button('Preview'));
    expect((await screen.findByRole('alert')).textContent).toBe('missing key `pattern`');
    native.answer({ multi_branch_rename_preview: [{ repo_path: '/code/beta', from: '', to: '', ok: false, message: 'not a git repo' }] });
    fireEvent.click(button('Preview'));
    expect(await screen.findByText('not a git repo')).toBeTruthy();
    expect(button(/Rename/).disabled).toBe(true);
  });
});

describe('archive', () => {
  it('archives the chosen repositories, says which were archived before, and takes one back', async () => {
    let stored = ['/code/old'];
    native.answer({
      multi_repo_archive: ({ repos: r }: Record<string, unknown>) => {
        stored = [...stored, ...(r as string[])].sort();
        return { archived: r, already_archived: ['/code/old'] };
      },
      multi_repo_unarchive: ({ repos: r }: Record<string, unknown>) => {
        stored = stored.filter((p) => !(r as string[]).includes(p));
        return r;
      },
      archived_repo_list: () => stored,
    });
    const onChanged = vi.fn();
    const view = render(<ArchiveDialog repos={repos} archived={stored} home="/code" onChanged={onChanged} onClose={() => undefined} />);
    expect(button('Archive 0 repositories').disabled).toBe(true);
    fireEvent.click(screen.getByLabelText(/beta/));
    fireEvent.click(button('Archive 1 repository'));
    expect((await screen.findByRole('status')).textContent).toBe('Archived: 1 repository; already archived: ~/old');
    expect(native.callsOf('multi_repo_archive')).toEqual([{ repos: ['/code/beta'] }]);
    await waitFor(() => expect(onChanged).toHaveBeenLastCalledWith(['/code/beta', '/code/old']));

    view.rerender(<ArchiveDialog repos={repos} archived={stored} home="/code" onChanged={onChanged} onClose={() => undefined} />);
    const aside = screen.getByRole('region', { name: 'Archived repositories' });
    fireEvent.click(within(aside).getByLabelText('~/old'));
    fireEvent.click(button('Take back into the list'));
    expect((await screen.findByRole('status')).textContent).toBe('Back in the list: 1 repository');
    expect(native.callsOf('multi_repo_unarchive')).toEqual([{ repos: ['/code/old'] }]);
    await waitFor(() => expect(onChanged).toHaveBeenLastCalledWith(['/code/beta']));
  });

  it('shows a failed save', async () => {
    native.on('multi_repo_archive', () => {
      throw 'write productivity.json: No space left on device';
    });
    render(<ArchiveDialog repos={repos} archived={[]} home={null} onChanged={() => undefined} onClose={() => undefined} />);
    expect(screen.getByText('No repository is archived.')).toBeTruthy();
    fireEvent.click(screen.getByLabelText(/alpha/));
    fireEvent.click(button('Archive 1 repository'));
    expect((await screen.findByRole('alert')).textContent).toBe('write productivity.json: No space left on device');
  });
});

describe('fork plan', () => {
  it('shows each address with its fork page, to open or copy; nothing else is called', async () => {
    native.answer({
      multi_fork_plan: ({ urls }: Record<string, unknown>) =>
        (urls as string[]).map((u) => ({ upstream: u, provider: u.includes('gitlab') ? 'gitlab' : 'custom', fork_url: u.includes('gitlab') ? `${u}/-/forks/new` : u })),
      'plugin:shell|open': () => {
        throw 'no browser';
      },
    });
    render(<ForkPlanDialog onClose={() => undefined} />);
    type('Clone addresses, one per line', 'https://gitlab.example/a/b\n\n  https://own.example/c/d  \n');
    fireEvent.click(button('Show the fork pages'));
    const list = await screen.findByRole('list', { name: 'Fork pages' });
    expect(within(list).getAllByRole('listitem').map((li) => li.querySelector('code')!.textContent)).toEqual([
      'https://gitlab.example/a/b/-/forks/new',
      'https://own.example/c/d',
    ]);
    expect(within(list).getByText('unknown forge: the address itself')).toBeTruthy();
    expect(native.callsOf('multi_fork_plan')).toEqual([{ urls: ['https://gitlab.example/a/b', 'https://own.example/c/d'] }]);
    fireEvent.click(button('Open the fork page of https://gitlab.example/a/b'));
    expect((await screen.findByRole('alert')).textContent).toBe('no browser Copy the address and open it yourself.');
    expect(native.calls.map((c) => c.cmd)).toEqual(['multi_fork_plan', 'plugin:shell|open']);
  });
});

describe('own order', () => {
  it('moves repositories and saves the order of the workspace', async () => {
    native.answer({ prod_repo_order_set: ({ req }: Record<string, unknown>) => (req as { order: string[] }).order });
    const onSaved = vi.fn();
    const onClose = vi.fn();
    render(<RepoOrderDialog workspaceId="front" workspaceName="Front end" repos={repos} stored={['/code/gamma']} onSaved={onSaved} onClose={onClose} />);
    const names = () => [...document.querySelectorAll('.repos-order-name')].map((e) => e.textContent);
    expect(names()).toEqual(['gamma', 'alpha', 'beta']);
    expect(button('Move gamma up').disabled).toBe(true);
    fireEvent.click(button('Move gamma down'));
    fireEvent.keyDown(screen.getByLabelText('Move beta with the arrow keys'), { key: 'ArrowUp' });
    expect(names()).toEqual(['alpha', 'beta', 'gamma']);
    fireEvent.click(button('Save order'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(native.callsOf('prod_repo_order_set')).toEqual([{ req: { workspace_id: 'front', order: ['/code/alpha', '/code/beta', '/code/gamma'] } }]);
    expect(onSaved).toHaveBeenCalledWith(['/code/alpha', '/code/beta', '/code/gamma']);
  });

  it('shows a refused order and stays open', async () => {
    native.on('prod_repo_order_set', () => {
      throw 'invalid argument: workspace `front` not found';
    });
    const onClose = vi.fn();
    render(<RepoOrderDialog workspaceId="front" workspaceName="Front end" repos={repos} stored={[]} onSaved={() => undefined} onClose={onClose} />);
    fireEvent.click(button('Save order'));
    expect((await screen.findByRole('alert')).textContent).toBe('invalid argument: workspace `front` not found');
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe('recall', () => {
  const entry = (over: Partial<RecallEntry>): RecallEntry => ({ ts: Date.now() - 60_000, source: 'workspace', kind: 'note', summary: '', repo: null, detail: null, ...over });

  it('searches every field, narrows to one repository, and opens the repository of a hit', async () => {
    native.answer({
      prod_recall_unified: ({ repo }: Record<string, unknown>) =>
        repo
          ? [entry({ summary: 'only beta', repo: '/code/beta' })]
          : [entry({ kind: 'todo', summary: 'fix login', repo: '/code/alpha' }), entry({ kind: 'bookmark', summary: 'docs', detail: 'login page' }), entry({ summary: 'other' })],
    });
    const onOpen = vi.fn();
    render(<RecallDialog repos={repos} home={null} onOpen={onOpen} onClose={() => undefined} />);
    await screen.findByText('fix login');
    expect(native.callsOf('prod_recall_unified')).toEqual([{ repo: null, limit: 200 }]);
    type('Search what was done', 'LOGIN');
    const hits = () => within(screen.getByRole('list', { name: 'Found' })).getAllByRole('listitem');
    expect(hits()).toHaveLength(2);
    // A hit without a repository is no button.
    expect(within(hits()[1]).queryByRole('button')).toBeNull();
    fireEvent.click(within(hits()[0]).getByRole('button'));
    expect(onOpen).toHaveBeenCalledWith('/code/alpha');

    type('Search what was done', '');
    fireEvent.change(screen.getByLabelText('Repository'), { target: { value: '/code/beta' } });
    await screen.findByText('only beta');
    expect(native.callsOf('prod_recall_unified').at(-1)).toEqual({ repo: '/code/beta', limit: 200 });
  });

  it('shows a failed read', async () => {
    native.on('prod_recall_unified', () => {
      throw 'read workspace.json: Permission denied';
    });
    render(<RecallDialog repos={repos} home={null} onOpen={() => undefined} onClose={() => undefined} />);
    expect((await screen.findByRole('alert')).textContent).toBe('read workspace.json: Permission denied');
  });
});

describe('drop payload', () => {
  it.each([
    ['file addresses become paths, comments go', { 'text/uri-list': '# from files\r\nfile:///home/me/my%20code\r\nhttps://h/o/r.git' }, '/home/me/my code\nhttps://h/o/r.git'],
    ['plain text when there is no address list', { 'text/plain': '  git@h:o/r.git \n\n/srv/x' }, 'git@h:o/r.git\n/srv/x'],
    ['nothing', {}, ''],
  ])('%s', (_, data, want) => {
    expect(dropPayload({ getData: (t: string) => (data as Record<string, string>)[t] ?? '' })).toBe(want);
  });
});

describe('status line', () => {
  const badge = { dirty_repos: 2, ahead_repos: 1, behind_repos: 0, conflicted_repos: 0, total_repos: 5, unseen_notifications: 3, update_available: false };

  const counts = { total: 5, loaded: 5, changed: 2, ahead: 1, behind: 0, conflicts: 1 };

  it('adds to the header what it leaves out, from the list\'s own counts, and the tracked time per repository', async () => {
    native.answer({
      // The badge's repository counts may lag behind the list: only its notices are taken.
      tray_badge_snapshot: { ...badge, dirty_repos: 8, conflicted_repos: 0 },
      time_tracker_snapshot: { totals: [['/code/alpha', 3720], ['/code/beta', 90]], sessions: [] },
    });
    render(<ListStatusLine home="/code" counts={counts} />);
    expect(await screen.findByText('1 in conflict · 3 new notifications')).toBeTruthy();
    fireEvent.click(await screen.findByRole('button', { name: 'Tracked 1 h 3 min' }));
    const list = screen.getByRole('list', { name: 'Tracked time' });
    expect(list.textContent).toBe('~/alpha 1 h 2 min~/beta 1 min');
  });

  it('shows each failure and a clean set of repositories', async () => {
    native.answer({ tray_badge_snapshot: { ...badge, dirty_repos: 0, ahead_repos: 0, unseen_notifications: 0 } });
    native.on('time_tracker_snapshot', () => {
      throw 'parse productivity.json: expected value';
    });
    render(<ListStatusLine home={null} counts={{ ...counts, changed: 0, ahead: 0, conflicts: 0 }} />);
    expect(await screen.findByText('all 5 repositories clean')).toBeTruthy();
    expect((await screen.findByRole('alert')).textContent).toBe('Tracked time: parse productivity.json: expected value');
  });

  it.each([
    [0, '0 s'],
    [59, '59 s'],
    [61, '1 min'],
    [7200, '2 h 0 min'],
  ])('duration %i', (s, want) => expect(duration(s)).toBe(want));
});

// ---- in the list -----------------------------------------------------------------------------

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const discovered = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });
const ws = (id: string, over: Partial<Workspace> = {}): Workspace => ({
  id,
  name: id,
  color: null,
  icon: null,
  included_repos: [],
  tags_filter: [],
  sort_key: 'alpha',
  custom_order: [],
  default_status_filter: null,
  created_ts: 0,
  ...over,
});

function mountList(table: Record<string, unknown>) {
  let store = { active_workspace_id: 'default', workspaces: [ws('default', { sort_key: 'custom', custom_order: ['/code/gamma'] })] };
  native.answer({
    load_config: config,
    discover_repos: [discovered('alpha'), discovered('beta'), discovered('gamma')],
    repo_status: ({ path }: Record<string, unknown>) => repoStatus({ path: String(path), name: String(path).split('/').pop()!, remotes: [] } as Partial<RepoStatus>),
    workspace_store_all: () => store,
    workspace_save: () => {
      throw 'missing req';
    },
    workspace_delete: () => {
      throw 'missing id';
    },
    workspace_set_active: () => {
      throw 'missing id';
    },
    prod_repo_sort_mode_set: ({ req }: Record<string, unknown>) => {
      const { mode } = req as { mode: string };
      store = { ...store, workspaces: [{ ...store.workspaces[0], sort_key: mode }] };
      return mode;
    },
    archived_repo_list: [],
    tray_badge_snapshot: { dirty_repos: 0, ahead_repos: 0, behind_repos: 0, conflicted_repos: 0, total_repos: 3, unseen_notifications: 0, update_available: false },
    time_tracker_snapshot: { totals: [], sessions: [] },
    ...table,
  });
  render(
    <AppProvider>
      <ConfirmProvider>
        <ReposProvider>
          <RepoListView onOpen={() => undefined} />
        </ReposProvider>
      </ConfirmProvider>
    </AppProvider>,
  );
}
const rowNames = () => [...document.querySelectorAll('.repos-row .repos-name')].map((e) => e.textContent);

describe('the list with its tools', () => {
  it('leaves archived repositories out, shows the stored order, and keeps a new sort mode', async () => {
    mountList({ archived_repo_list: ['/code/beta'] });
    await waitFor(() => expect(rowNames()).toEqual(['gamma', 'alpha']));
    expect(button('Archive… (1)')).toBeTruthy();
    const sort = screen.getByLabelText('Sort by') as HTMLSelectElement;
    expect(sort.value).toBe('custom');
    fireEvent.change(sort, { target: { value: 'alpha' } });
    await waitFor(() => expect(rowNames()).toEqual(['alpha', 'gamma']));
    expect(native.callsOf('prod_repo_sort_mode_set')).toEqual([{ req: { workspace_id: 'default', mode: 'alpha' } }]);
    await waitFor(() => expect(sort.value).toBe('alpha'));
  });

  it('keeps a sort mode picked before the workspaces are read', async () => {
    let release = () => undefined as void;
    const late = new Promise<void>((r) => (release = r));
    const store = { active_workspace_id: 'default', workspaces: [ws('default')] };
    mountList({
      workspace_store_all: async () => {
        await late;
        return store;
      },
      prod_repo_sort_mode_set: ({ req }: Record<string, unknown>) => {
        const { mode } = req as { mode: string };
        store.workspaces = [{ ...store.workspaces[0], sort_key: mode }];
        return mode;
      },
    });
    await waitFor(() => expect(rowNames()).toHaveLength(3));
    const sort = screen.getByLabelText('Sort by') as HTMLSelectElement;
    fireEvent.change(sort, { target: { value: 'recent' } });
    release();
    await waitFor(() => expect(native.callsOf('prod_repo_sort_mode_set')).toEqual([{ req: { workspace_id: 'default', mode: 'recent' } }]));
    await waitFor(() => expect(store.workspaces[0].sort_key).toBe('recent'));
    expect(sort.value).toBe('recent');
  });

  it('shows a refused sort mode and an unreadable archive list', async () => {
    mountList({
      prod_repo_sort_mode_set: () => {
        throw 'invalid argument: workspace `default` not found';
      },
      archived_repo_list: () => {
        throw 'parse productivity.json: expected value';
      },
    });
    await waitFor(() => expect(rowNames()).toHaveLength(3));
    fireEvent.change(screen.getByLabelText('Sort by'), { target: { value: 'recent' } });
    await screen.findByText('The sort could not be kept: invalid argument: workspace `default` not found');
    expect(screen.getByText('The archived repositories could not be read: parse productivity.json: expected value')).toBeTruthy();
  });

  it('classifies a drop and offers the matching action: add the folder, clone the address', async () => {
    mountList({
      prod_drop_classify: {
        kind: 'multi',
        urls: ['https://h/o/r.git'],
        folders: ['/srv/new'],
        parsed: [{ raw: 'https://h/o/r.git', host: 'h', owner: 'o', repo: 'r', suggested_folder: 'r', kind: 'https' }],
      },
      add_path: { ...config, extra_paths: ['/srv/new'] },
    });
    await waitFor(() => expect(rowNames()).toHaveLength(3));
    const section = document.querySelector('.repos-view')!;
    fireEvent.drop(section, { dataTransfer: { getData: (t: string) => (t === 'text/uri-list' ? 'file:///srv/new\nhttps://h/o/r.git' : '') } });
    const dropped = await screen.findByRole('status', { name: 'Dropped' });
    await within(dropped).findByText(/1 clone address: o\/r/);
    expect(native.callsOf('prod_drop_classify')).toEqual([{ payload: '/srv/new\nhttps://h/o/r.git' }]);
    fireEvent.click(within(dropped).getByRole('button', { name: 'Add to the list' }));
    await within(dropped).findByText('added');
    expect(native.callsOf('add_path')).toEqual([{ extra: '/srv/new' }]);
    fireEvent.click(within(dropped).getByRole('button', { name: 'Clone…' }));
    const dialog = await screen.findByRole('dialog');
    expect((within(dialog).getByRole('textbox', { name: /addresses/i }) as HTMLTextAreaElement).value).toBe('https://h/o/r.git');
  });

  it('says when a drop holds nothing to add, and shows a failed classification', async () => {
    let answer: () => unknown = () => ({ kind: 'unknown', urls: [], folders: [], parsed: [] });
    mountList({ prod_drop_classify: () => answer() });
    await waitFor(() => expect(rowNames()).toHaveLength(3));
    const section = document.querySelector('.repos-view')!;
    const dropText = (text: string) => fireEvent.drop(section, { dataTransfer: { getData: (t: string) => (t === 'text/plain' ? text : '') } });
    dropText('/home/me/notes.txt');
    expect(await screen.findByText(/Nothing here to add/)).toBeTruthy();
    answer = () => {
      throw 'missing key `payload`';
    };
    dropText('/home/me/other');
    expect((await screen.findByRole('alert')).textContent).toBe('missing key `payload`');
  });
});
