// Every repository under the configured folders at once, grouped by workspace, with status
// counts that fill in as they arrive; filter, search, sort, fetch all and open one.
import { forwardRef, lazy, memo, Suspense, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type FocusEvent, type KeyboardEvent } from 'react';
import { api, repoListToolsApi } from '../../api/commands';
import type { DiscoveredRepo, DropClassification, Workspace } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner, VirtualList } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { useBusyFocus } from '../../lib/busyFocus';
import { errorText, fullDate, plural, relativeTime, tildePath } from '../../lib/format';
import { shortcuts, useShortcut, withKey } from '../../lib/shortcuts';
import {
  asSortKey,
  countEntry,
  filterFromBridge,
  ListBuilder,
  sortKeys,
  statusFilters,
  type ListItem,
  type RepoEntry,
  type SortKey,
  type StatusFilter,
} from '../../lib/repoList';
import { DEFAULT_WORKSPACE, useApp } from '../../state/app';
import { useRepoEntries, useRepos } from '../../state/repos';
import { listen } from '../../ipc';
import { firstListCameWithThePage } from '../../state/firstScreen';
import type { BatchProgress } from '../../api/types';
import { fetchAllSummary, runFetchAll, type FetchAllProgress, type FetchAllRun } from './fetchAll';
import { placeRepos } from './newRepo';
import { RepoDesktopActions } from './RepoDesktopActions';
import { DropResult, dropPayload } from './DropTools';
import { ListStatusLine } from './ListStatusLine';
import type { ListDialog } from './RepoListDialogs';
import type { PickRepo } from './RepoPicker';
import { markMoment, spanEnd, spanStart, timed } from '../../lib/pageProfile';
import './repos.css';

const ROW_HEIGHT = 60;

const RepoListDialogs = lazy(() => import('./RepoListDialogs'));

export default function RepoListView({ onOpen }: { onOpen: (path: string) => void }) {
  // From this render's start to its commit (the rows' own layout effects run before this one's).
  const renderStart = spanStart();
  const firstCommit = useRef(true);
  useLayoutEffect(() => {
    spanEnd('list view render', renderStart);
    if (firstCommit.current) markMoment('list-view-commit');
    firstCommit.current = false;
  });
  const { config, setConfig, workspaces, caps, navigate, saveConfig, route, reloadWorkspaces } = useApp();
  const { store, repos, discovering, discoverError, rediscover, refreshAll, home } = useRepos();
  const allEntries = useRepoEntries(store);
  // Archived repositories are set aside: not listed, not fetched, until taken back.
  const [archived, setArchived] = useState<string[]>([]);
  const [archivedError, setArchivedError] = useState<string | null>(null);
  useEffect(() => {
    repoListToolsApi.archivedRepos().then(setArchived, (e) => setArchivedError(errorText(e)));
  }, []);
  const entries = useMemo(() => {
    if (archived.length === 0) return allEntries;
    const aside = new Set(archived);
    return allEntries.filter((e) => !aside.has(e.repo.path));
  }, [allEntries, archived]);
  // The store keeps the totals over every entry as statuses arrive; the archived ones, few, are
  // taken away here.
  const allTotals = store.totals();
  const totals = useMemo(() => {
    if (archived.length === 0) return allTotals;
    const t = { ...allTotals };
    for (const path of new Set(archived)) {
      const e = store.get(path);
      if (e) countEntry(t, e, -1);
    }
    return t;
  }, [allTotals, archived, store]);
  // Kept across renders: while only statuses change, the groups and their order are kept.
  const listBuilder = useMemo(() => new ListBuilder(), []);

  const [query, setQuery] = useState('');
  const [filter, setFilter] = useState<StatusFilter>('all');
  const [sortKey, setSortKey] = useState<SortKey>('alpha');
  const [onlyWs, setOnlyWs] = useState<string>('');
  const [collapsed, setCollapsed] = useState<ReadonlySet<string>>(new Set());
  const [selected, setSelected] = useState(0);
  const [fetchAll, setFetchAll] = useState<FetchAllProgress | null>(null);
  const fetchRun = useRef<FetchAllRun | null>(null);
  const [stopError, setStopError] = useState<string | null>(null);
  const [addError, setAddError] = useState<string | null>(null);
  const [dialog, setDialog] = useState<ListDialog | null>(null);
  const [cloneUrls, setCloneUrls] = useState<string[]>([]);
  const [sortError, setSortError] = useState<string | null>(null);
  const [drop, setDrop] = useState<{ classified: DropClassification | null; error: string | null; busy: boolean } | null>(null);
  const [dragOver, setDragOver] = useState(false);
  const [statusKey, setStatusKey] = useState(0);
  const [scriptsFor, setScriptsFor] = useState<{ path: string; name: string } | null>(null);
  const [created, setCreated] = useState<{ path: string; error: string | null } | null>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const shown = route.view === 'repos';

  // The old search is selected, so that typing replaces it.
  useShortcut(
    shortcuts.search,
    () => {
      searchRef.current?.focus();
      searchRef.current?.select();
    },
    shown && dialog === null,
  );
  useShortcut(shortcuts.refresh, () => void refreshAll(), shown && dialog === null);

  useNativeEvent<{ filter?: unknown }>('mcp::set_filter', (p) => {
    const f = filterFromBridge(p?.filter);
    if (f) setFilter(f);
  });
  // Fetches started elsewhere (the tray, the periodic fetch) change ahead/behind counts.
  useNativeEvent<{ path?: string }>('auto_fetch::result', (p) => {
    if (p?.path) store.refresh([p.path]);
  });
  useNativeEvent('tray::fetch-all-done', () => store.refresh());

  const userWorkspaces = useMemo<Workspace[] | null>(
    () => (caps.workspaces && workspaces ? workspaces.filter((w) => w.id !== DEFAULT_WORKSPACE) : null),
    [caps.workspaces, workspaces],
  );
  const only = userWorkspaces?.find((w) => w.id === onlyWs) ?? null;
  // The workspace whose sort mode and own order the list shows and keeps: the one picked, else
  // the built-in one that holds every repository.
  const sortWs = useMemo<Workspace | null>(
    () => only ?? (caps.workspaces ? (workspaces?.find((w) => w.id === DEFAULT_WORKSPACE) ?? null) : null),
    [only, caps.workspaces, workspaces],
  );

  const keepSort = useCallback(
    async (workspaceId: string, key: SortKey) => {
      try {
        await repoListToolsApi.repoSortModeSet(workspaceId, key);
        await reloadWorkspaces();
      } catch (e) {
        setSortError(`The sort could not be kept: ${errorText(e)}`);
      }
    },
    [reloadWorkspaces],
  );
  // The list can show before the workspaces are read. A sort picked in that time is kept for the
  // workspace once it is known, instead of being replaced by the one stored before.
  const pendingSort = useRef<SortKey | null>(null);
  // A workspace brings its own sort order when it is picked.
  useEffect(() => {
    if (!sortWs) return;
    const pending = pendingSort.current;
    pendingSort.current = null;
    if (pending !== null && pending !== asSortKey(sortWs.sort_key)) void keepSort(sortWs.id, pending);
    else setSortKey(asSortKey(sortWs.sort_key));
  }, [sortWs, keepSort]);

  const changeSort = async (key: SortKey) => {
    setSortKey(key);
    setSortError(null);
    if (!sortWs) {
      pendingSort.current = key;
      return;
    }
    await keepSort(sortWs.id, key);
  };

  const items = useMemo(
    () =>
      timed('list build', () => listBuilder.build(
        entries,
        {
          filter,
          query,
          workspaces: userWorkspaces,
          onlyWorkspace: only,
          sortKey,
          collapsed,
          home,
          otherOrder: only ? undefined : sortWs?.custom_order,
        },
        // Which statuses the store replaced since the list before: a batch costs its own rows.
        store.stepTo(entries),
      )),
    [listBuilder, entries, filter, query, userWorkspaces, only, sortKey, collapsed, home, sortWs, store],
  );
  // The repositories the list shows, once each: what the tools across repositories work on,
  // in their dialogs. Made while one is open, again only when other rows may be listed.
  const listShape = listBuilder.shape;
  const shownRepos = useMemo<PickRepo[]>(() => {
    if (dialog === null) return [];
    const seen = new Set<string>();
    const out: PickRepo[] = [];
    for (const it of items)
      if (it.kind === 'repo' && !seen.has(it.entry.repo.path)) {
        seen.add(it.entry.repo.path);
        out.push({ path: it.entry.repo.path, name: it.entry.repo.name });
      }
    return out;
  }, [listShape, dialog === null]); // eslint-disable-line react-hooks/exhaustive-deps
  // The rows show as soon as the store holds them: its update renders before the provider's list
  // does, and waiting for the second costs the first rows a frame.
  const searching = repos === null && allEntries.length === 0 && !discoverError;
  // Only a frame that shows rows of the list counts as the painted list, never the search's spinner.
  usePaintMarks(!searching && items.some((i) => i.kind === 'repo'), totals.total > 0 && totals.loaded + totals.errors >= totals.total);
  const sel = Math.min(selected, Math.max(0, items.length - 1));

  // The rows' own actions, the same functions from render to render: a row whose entry did not
  // change is not drawn again when a batch of statuses arrives.
  const openRef = useRef(onOpen);
  openRef.current = onOpen;
  const openRow = useCallback((path: string, index: number) => {
    setSelected(index);
    openRef.current(path);
  }, []);
  const showScripts = useCallback((repo: DiscoveredRepo) => setScriptsFor({ path: repo.path, name: repo.name }), []);

  const onRange = useCallback(
    (start: number, end: number) => {
      const paths: string[] = [];
      for (let i = start; i < end; i++) {
        const it = items[i];
        if (it?.kind === 'repo') paths.push(it.entry.repo.path);
      }
      store.prioritize(paths);
    },
    [items, store],
  );

  const toggleGroup = (id: string) =>
    setCollapsed((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const activate = (item: ListItem | undefined) => {
    if (!item) return;
    if (item.kind === 'group') toggleGroup(item.id);
    else onOpen(item.entry.repo.path);
  };

  const onListKey = (e: KeyboardEvent<HTMLDivElement>) => {
    let next = sel;
    if (e.key === 'ArrowDown') next = Math.min(items.length - 1, sel + 1);
    else if (e.key === 'ArrowUp') next = Math.max(0, sel - 1);
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = items.length - 1;
    else if (e.key === 'PageDown') next = Math.min(items.length - 1, sel + 10);
    else if (e.key === 'PageUp') next = Math.max(0, sel - 10);
    else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      activate(items[sel]);
      return;
    } else return;
    e.preventDefault();
    setSelected(next);
  };

  const firstRepo = () => items.findIndex((it) => it.kind === 'repo');

  // From the search field: Down moves into the results, Enter opens the selected (else the first) one.
  const onSearchKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      const at = firstRepo();
      if (at < 0) return;
      e.preventDefault();
      setSelected(at);
      const row = listRef.current?.querySelector<HTMLElement>(`[data-index="${at}"]`);
      if (row) {
        row.focus();
        return;
      }
      // The row may not be drawn until the selection scrolls it in: try again a frame later, and
      // only where nothing has moved the focus from the search meanwhile. A retry after a focus
      // that worked would take back the focus the user has since moved, and with it their keys.
      const from = e.currentTarget;
      requestAnimationFrame(() => {
        if (document.activeElement !== from) return;
        listRef.current?.querySelector<HTMLElement>(`[data-index="${at}"]`)?.focus();
      });
    } else if (e.key === 'Enter') {
      const at = items[sel]?.kind === 'repo' ? sel : firstRepo();
      const it = items[at];
      if (it?.kind !== 'repo') return;
      e.preventDefault();
      onOpen(it.entry.repo.path);
    }
  };

  // The status filter is one tab stop; the arrow keys pick the chip (a radio group).
  const chipRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const onChipKey = (e: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const n = statusFilters.length;
    let next = -1;
    if (e.key === 'ArrowRight' || e.key === 'ArrowDown') next = (index + 1) % n;
    else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') next = (index - 1 + n) % n;
    else if (e.key === 'Home') next = 0;
    else if (e.key === 'End') next = n - 1;
    if (next < 0) return;
    e.preventDefault();
    setFilter(statusFilters[next].id);
    chipRefs.current[next]?.focus();
  };

  // Keep the keyboard focus on the selected row once it is drawn.
  useEffect(() => {
    const box = listRef.current;
    if (!box || !box.contains(document.activeElement)) return;
    box.querySelector<HTMLElement>(`[data-index="${sel}"]`)?.focus();
  }, [sel, items]);

  // Where the keyboard stands in the list: the repository whose row holds the focus, and its
  // place. A repository that leaves the list while its row has the focus (taken off the list from
  // its view, not found by the next search) drops it to the page with the row: the row now in its
  // place takes it (else the one before, else the search field, or the first control when no
  // folder is left to search). Coming back from a repository's view, which takes the focus along
  // as it closes, gives it to that repository's row, or to the row now where it was.
  const held = useRef<{ path: string; at: number } | null>(null);
  const left = useRef<{ path: string; at: number } | null>(null);
  const wasShown = useRef(shown);
  const emptyRef = useRef<HTMLButtonElement>(null);
  const rowOf = (path: string) => items.findIndex((it) => it.kind === 'repo' && it.entry.repo.path === path);
  const focusLost = () => {
    const a = document.activeElement;
    return !a || a === document.body || !a.isConnected;
  };
  // The repository row now at a place in the list, else the one before it (past a group's title,
  // else on it when every group is folded).
  const rowNear = (at: number) => {
    for (let i = Math.max(0, at); i < items.length; i++) if (items[i].kind === 'repo') return i;
    for (let i = Math.min(at, items.length) - 1; i >= 0; i--) if (items[i].kind === 'repo') return i;
    return Math.min(at, items.length - 1);
  };
  const focusRow = (at: number) => {
    if (at < 0 || items.length === 0) {
      (searchRef.current ?? emptyRef.current)?.focus();
      return;
    }
    setSelected(at);
    const row = () => listRef.current?.querySelector<HTMLElement>(`[data-index="${at}"]`);
    const drawn = row();
    if (drawn) drawn.focus();
    // Scrolled out of the drawn rows: it is drawn once the list has scrolled to it.
    else requestAnimationFrame(() => focusLost() && row()?.focus());
  };
  const onListFocus = (e: FocusEvent<HTMLDivElement>) => {
    const row = (e.target as HTMLElement).closest('[role="listitem"]')?.querySelector<HTMLElement>('[data-index]');
    const at = row ? Number(row.dataset.index) : -1;
    const it = items[at];
    held.current = it?.kind === 'repo' ? { path: it.entry.repo.path, at } : null;
  };
  const onListBlur = (e: FocusEvent<HTMLDivElement>) => {
    if (e.relatedTarget instanceof Node && !e.currentTarget.contains(e.relatedTarget)) held.current = null;
  };
  useEffect(() => {
    if (route.view !== 'repo') return;
    const at = rowOf(route.path);
    if (at >= 0 || left.current?.path !== route.path) left.current = { path: route.path, at };
  }, [route, items]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    const back = shown && !wasShown.current;
    wasShown.current = shown;
    if (!shown) return;
    const h = held.current;
    if (h) {
      const at = rowOf(h.path);
      if (at >= 0) h.at = at;
      else {
        held.current = null;
        if (focusLost()) {
          left.current = null;
          focusRow(rowNear(h.at));
          return;
        }
      }
    }
    const l = left.current;
    if (!back || !l) return;
    left.current = null;
    if (!focusLost()) return;
    const at = rowOf(l.path);
    if (at >= 0) {
      // Still listed: a search that drops it may be on its way, and the rule above then moves on.
      held.current = { path: l.path, at };
      focusRow(at);
    } else focusRow(l.at >= 0 ? rowNear(l.at) : sel);
  }, [items, shown]); // eslint-disable-line react-hooks/exhaustive-deps

  const fetching = fetchAll !== null && !fetchAll.finished;
  // "Fetch all" is disabled while it runs: the keyboard waits on the run's line meanwhile.
  const fetchStatus = useRef<HTMLDivElement>(null);
  const fetchFocus = useBusyFocus(fetching, fetchStatus);

  const startFetchAll = async () => {
    const paths = entries.map((e) => e.repo.path);
    fetchFocus.start();
    setStopError(null);
    const run = runFetchAll(
      paths,
      {
        // A status not read yet is read first: git fetches nothing, and says so by succeeding,
        // in a repository without remotes.
        hasRemote: async (path) => {
          const kept = store.get(path)?.status;
          return kept ? kept.remote_count > 0 : (await api.repoStatus(path)).remotes.length > 0;
        },
        batchFetch: (list) => api.batchRun({ kind: 'fetch' }, list),
        listenProgress: (fn) => listen<BatchProgress>('batch::progress', fn),
      },
      {
        onProgress: setFetchAll,
        onFetched: (path) => store.refresh([path]),
      },
    );
    fetchRun.current = run;
    await run.result;
    if (fetchRun.current === run) fetchRun.current = null;
    setStatusKey((k) => k + 1);
  };

  const stopFetchAll = async () => {
    fetchRun.current?.stopping();
    try {
      await api.batchStop();
    } catch (e) {
      setStopError(errorText(e));
    }
  };

  // Repositories cloned together, or folders dropped on the list, show in it: found by the next
  // search when they lie under a searched folder, else added as single repositories.
  const placeAll = async (paths: string[]) => {
    const next = await placeRepos(paths, config, { store, rediscover });
    if (next) setConfig(next);
  };

  // A new repository shows in the list, or says why it does not.
  const placeNewRepo = async (path: string) => {
    let error: string | null = null;
    try {
      await placeAll([path]);
    } catch (e) {
      error = errorText(e);
    }
    setCreated({ path, error });
  };

  const addRoot = async () => {
    if (!config) return;
    setAddError(null);
    try {
      const picked = await api.pickFolder('Folder with repositories');
      if (!picked || config.roots.includes(picked)) return;
      await saveConfig({ ...config, roots: [...config.roots, picked] });
    } catch (e) {
      setAddError(errorText(e));
    }
  };

  const onDropped = async (payload: string) => {
    setDrop({ classified: null, error: null, busy: true });
    try {
      setDrop({ classified: await repoListToolsApi.dropClassify(payload), error: null, busy: false });
    } catch (e) {
      setDrop({ classified: null, error: errorText(e), busy: false });
    }
  };
  const dropProps = {
    onDragOver: (e: DragEvent) => {
      if (dialog !== null) return;
      e.preventDefault();
      setDragOver(true);
    },
    onDragLeave: () => setDragOver(false),
    onDrop: (e: DragEvent) => {
      setDragOver(false);
      if (dialog !== null) return;
      e.preventDefault();
      const payload = dropPayload(e.dataTransfer);
      if (payload) void onDropped(payload);
    },
  };

  const dropResult = drop && (
    <DropResult
      drop={drop}
      home={home}
      onAddFolders={placeAll}
      onClone={(urls) => {
        setCloneUrls(urls);
        setDrop(null);
        setDialog('multi');
      }}
      onDismiss={() => setDrop(null)}
    />
  );

  const newRepoProps = {
    defaultFolder: config?.roots[0] ?? home,
    home,
    onClose: () => setDialog(null),
    onCreated: placeNewRepo,
  };
  const dialogs = (dialog !== null || scriptsFor !== null) && (
    <Suspense
      fallback={
        <div className="qm-dialog-backdrop">
          <div className="qm-dialog">
            <div className="qm-dialog-body repos-loading" role="status">
              <Spinner small label="" /> Opening…
            </div>
          </div>
        </div>
      }
    >
      <RepoListDialogs
        dialog={dialog}
        onClose={() => setDialog(null)}
        newRepo={newRepoProps}
        entries={entries}
        shownRepos={shownRepos}
        home={home}
        onOpen={onOpen}
        cloneUrls={cloneUrls}
        onMultiClosed={() => {
          setDialog(null);
          setCloneUrls([]);
        }}
        onCloned={placeAll}
        archived={archived}
        onArchivedChanged={(list) => {
          setArchived(list);
          setArchivedError(null);
        }}
        onRenamed={(paths) => store.refresh(paths)}
        sortWs={sortWs}
        sortWsName={only ? only.name : 'every repository'}
        onOrderSaved={async () => {
          setSortKey('custom');
          await reloadWorkspaces();
        }}
        scriptsFor={scriptsFor}
        onScriptsClosed={() => setScriptsFor(null)}
      />
    </Suspense>
  );

  if (config && config.roots.length === 0 && config.extra_paths.length === 0) {
    return (
      <section className={`repos-view${dragOver ? ' repos-drop-target' : ''}`} aria-labelledby="repos-title" {...dropProps}>
        <h1 id="repos-title" className="view-title">
          Repositories
        </h1>
        {dropResult}
        <EmptyState title="No folders to search yet">
          <p>Add a folder that holds your repositories; every repository under it shows up here.</p>
          <div className="repos-empty-actions">
            <Button variant="primary" onClick={addRoot} ref={emptyRef}>
              Add a folder…
            </Button>
            <Button onClick={() => setDialog('clone')}>Clone…</Button>
            <Button onClick={() => navigate({ view: 'settings', section: 'folders' })}>Open settings</Button>
          </div>
          <ErrorText error={addError} />
        </EmptyState>
        {dialogs}
      </section>
    );
  }


  return (
    <section className={`repos-view${dragOver ? ' repos-drop-target' : ''}`} aria-labelledby="repos-title" {...dropProps}>
      <header className="repos-header">
        <div className="repos-title-row">
          <h1 id="repos-title" className="view-title">
            Repositories
          </h1>
          <span className="repos-totals" aria-live="polite">
            {repos === null || discovering ? 'Searching…' : `${plural(totals.total, 'repository', 'repositories')}`}
            {totals.total > 0 && totals.loaded < totals.total && ` · reading ${totals.loaded}/${totals.total}`}
            {totals.changed > 0 && ` · ${totals.changed} changed`}
            {totals.ahead > 0 && ` · ${totals.ahead} to push`}
            {totals.behind > 0 && ` · ${totals.behind} to pull`}
          </span>
          <div className="repos-actions">
            <Button
              onClick={() => void refreshAll()}
              busy={discovering}
              title={withKey('Search the folders again and read every status', shortcuts.refresh)}
            >
              Refresh
            </Button>
            <Button onClick={() => setDialog('clone')} title="Clone a repository into a folder">
              Clone…
            </Button>
            <Button onClick={() => setDialog('multi')} title="Clone several repositories into one folder at once">
              Clone several…
            </Button>
            <Button onClick={() => setDialog('init')} title="Create a new, empty repository">
              New…
            </Button>
            <Button onClick={() => setDialog('ask')} title="Ask a question in plain words over every repository">
              Ask…
            </Button>
            <Button onClick={() => setDialog('weekly')} title="What you committed in the last seven days, across every repository">
              Weekly summary…
            </Button>
            <Button onClick={() => setDialog('standup')} title="A standup note from the last 36 hours across every repository">
              Standup…
            </Button>
            <Button onClick={() => setDialog('eod')} title="An end-of-day digest of the last 24 hours across every repository">
              End of day…
            </Button>
            <Button onClick={() => setDialog('hotkeys')} title="Keys Alt+1 to Alt+9 that open a repository from anywhere in the window">
              Hotkeys…
            </Button>
            <Button onClick={() => setDialog('recall')} title="Search notes, todos and bookmarks across repositories">
              Recall…
            </Button>
            <Button onClick={() => setDialog('rename')} title="Rename branches in several repositories at once">
              Rename branches…
            </Button>
            <Button onClick={() => setDialog('archive')} title="Set repositories aside, or take them back">
              Archive…{archived.length > 0 && ` (${archived.length})`}
            </Button>
            <Button onClick={() => setDialog('fork')} title="The pages where clone addresses are forked">
              Fork plan…
            </Button>
            <Button variant="primary" onClick={() => void startFetchAll()} busy={fetching} disabled={entries.length === 0}>
              Fetch all
            </Button>
          </div>
        </div>
        <div className="repos-tools">
          <input
            ref={searchRef}
            className="qm-input repos-search"
            type="search"
            placeholder="Search name, path, branch, commit"
            aria-label="Search repositories"
            title={withKey('Search', shortcuts.search)}
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={onSearchKey}
          />
          <div className="repos-filters" role="radiogroup" aria-label="Status filter">
            {statusFilters.map((f, i) => (
              <button
                key={f.id}
                ref={(el) => {
                  chipRefs.current[i] = el;
                }}
                type="button"
                role="radio"
                aria-checked={filter === f.id}
                tabIndex={filter === f.id ? 0 : -1}
                className={`repos-chip${filter === f.id ? ' repos-chip-on' : ''}`}
                onClick={() => setFilter(f.id)}
                onKeyDown={(e) => onChipKey(e, i)}
              >
                {f.label}
              </button>
            ))}
          </div>
          {userWorkspaces && userWorkspaces.length > 0 && (
            <select
              className="qm-input"
              aria-label="Workspace"
              value={onlyWs}
              onChange={(e) => setOnlyWs(e.target.value)}
            >
              <option value="">All workspaces</option>
              {userWorkspaces.map((w) => (
                <option key={w.id} value={w.id}>
                  {w.name}
                </option>
              ))}
            </select>
          )}
          <select
            className="qm-input"
            aria-label="Sort by"
            value={sortKey}
            onChange={(e) => void changeSort(asSortKey(e.target.value))}
          >
            {sortKeys.map((k) => (
              <option key={k.id} value={k.id}>
                {k.label}
              </option>
            ))}
          </select>
          {sortWs && (
            <Button small onClick={() => setDialog('order')} title="Put the repositories in your own order">
              Order…
            </Button>
          )}
        </div>
        {fetchAll && (
          <FetchAllStatus
            ref={fetchStatus}
            progress={fetchAll}
            stopError={stopError}
            onStop={() => void stopFetchAll()}
            onDismiss={() => setFetchAll(null)}
          />
        )}
        {created && (
          <div className="repos-created" role="status">
            {created.error ? (
              <ErrorText error={`${tildePath(created.path, home)} was made, but could not be added to the list: ${created.error}`} />
            ) : (
              <span>New repository at {tildePath(created.path, home)}</span>
            )}
            <Button small onClick={() => onOpen(created.path)}>
              Open
            </Button>
            <Button small variant="ghost" onClick={() => setCreated(null)}>
              Dismiss
            </Button>
          </div>
        )}
        <ListStatusLine home={home} refreshKey={statusKey} counts={totals} />
        {dropResult}
        <ErrorText error={sortError} />
        <ErrorText error={archivedError && `The archived repositories could not be read: ${archivedError}`} />
        <ErrorText error={discoverError} />
      </header>
      {dialogs}

      {searching ? (
        <div className="repos-loading">
          <Spinner label="Searching for repositories" /> Searching for repositories…
        </div>
      ) : items.length === 0 ? (
        <EmptyState title={entries.length === 0 ? 'No repositories found' : 'Nothing matches'}>
          {entries.length === 0
            ? 'No Git repository was found under the configured folders.'
            : 'No repository passes this filter and search.'}
        </EmptyState>
      ) : (
        <div ref={listRef} className="repos-list-box" onKeyDown={onListKey} onFocus={onListFocus} onBlur={onListBlur}>
          <VirtualList
            items={items}
            rowHeight={ROW_HEIGHT}
            itemKey={(it) => it.id}
            label="Repositories"
            className="repos-list"
            onRangeChange={onRange}
            scrollToIndex={sel}
            renderRow={(it, i) =>
              it.kind === 'group' ? (
                <GroupRow item={it} index={i} selected={i === sel} onToggle={() => { setSelected(i); toggleGroup(it.id); }} />
              ) : (
                <ListRepoRow entry={it.entry} index={i} selected={i === sel} openRow={openRow} showScripts={showScripts} />
              )
            }
          />
        </div>
      )}
    </section>
  );
}

/**
 * Marks in the page's performance timeline when the first rows were painted and when every
 * status had arrived, once each, so start-up can be measured from outside (bench/frontend). The
 * first rows this view paints are its live list ("qm:list-live"); they are the first painted
 * list too unless the page came with the saved list already painted.
 */
function usePaintMarks(rowsShown: boolean, allRead: boolean) {
  const marked = useRef({ rows: false, all: false });
  useEffect(() => {
    const mark = (key: 'rows' | 'all', names: () => string[]) => {
      if (marked.current[key]) return;
      marked.current[key] = true;
      // The frame after the commit is the one that paints it.
      requestAnimationFrame(() => {
        const at = performance.now();
        for (const name of names()) performance.mark(name, { startTime: at });
      });
    };
    if (rowsShown) mark('rows', () => (firstListCameWithThePage() ? ['qm:list-live'] : ['qm:list-live', 'qm:first-list']));
    if (allRead) mark('all', () => ['qm:statuses-done']);
  }, [rowsShown, allRead]);
}

/** A row of the list, drawn again only when its entry, place or selection changes. */
const ListRepoRow = memo(function ListRepoRow({
  entry,
  index,
  selected,
  openRow,
  showScripts,
}: {
  entry: RepoEntry;
  index: number;
  selected: boolean;
  openRow: (path: string, index: number) => void;
  showScripts: (repo: DiscoveredRepo) => void;
}) {
  return (
    <RepoRow
      entry={entry}
      index={index}
      selected={selected}
      onOpen={() => openRow(entry.repo.path, index)}
      onScripts={() => showScripts(entry.repo)}
    />
  );
});

function GroupRow({
  item,
  index,
  selected,
  onToggle,
}: {
  item: Extract<ListItem, { kind: 'group' }>;
  index: number;
  selected: boolean;
  onToggle: () => void;
}) {
  return (
    <div role="listitem" className="repos-group-wrap">
      <button
        type="button"
        className={`repos-group${selected ? ' repos-row-selected' : ''}`}
        data-index={index}
        tabIndex={selected ? 0 : -1}
        aria-expanded={!item.collapsed}
        onClick={onToggle}
      >
        <span className="repos-caret" aria-hidden="true">
          <GroupCaret collapsed={item.collapsed} />
        </span>
        <span className="repos-group-title">{item.title}</span>
        <span className="repos-group-count">
          {plural(item.shown, 'repository', 'repositories')}
          {item.changed > 0 && ` · ${item.changed} changed`}
        </span>
      </button>
    </div>
  );
}

/**
 * The small triangle of a group row, pointing right when the group is collapsed, down when open.
 * Drawn, not typed: none of the page's own fonts holds the triangle characters, and the system's
 * search for a font that does costs the first layout of the list several milliseconds. The
 * outline, size and place on the baseline are those of the characters (U+25B8, U+25BE) in
 * DejaVu Sans, the font that search gives on the usual Linux desktop (units of 1/2048 em).
 */
function GroupCaret({ collapsed }: { collapsed: boolean }) {
  return (
    <svg className="repos-caret-mark" viewBox="0 -1042 1028 1042" focusable="false">
      <path d={collapsed ? 'M6 -22V-1042L1022 -532Z' : 'M6 -1042H1022L514 -22Z'} fill="currentColor" />
    </svg>
  );
}

export function RepoRow({
  entry,
  index,
  selected,
  onOpen,
  onScripts,
}: {
  entry: RepoEntry;
  index: number;
  selected: boolean;
  onOpen: () => void;
  /** Shows the scripts the repository defines. */
  onScripts?: () => void;
}) {
  const s = entry.status;
  return (
    <div role="listitem" className="repos-row-wrap">
      <button
        type="button"
        className={`repos-row${selected ? ' repos-row-selected' : ''}`}
        data-index={index}
        data-repo-path={entry.repo.path}
        tabIndex={selected ? 0 : -1}
        onClick={onOpen}
      >
        {/* Named by what the row shows, after what a press does. */}
        <span className="visually-hidden">Open </span>
        <span className="repos-row-main">
          <span className="repos-name">{entry.repo.name}</span>
          {s && entry.operation ? (
            <span className="repos-branch repos-operation" title={`In progress: ${entry.operation}`}>
              {entry.operation} {entry.operationBranch ?? s.branch ?? s.last_commit?.short_oid ?? ''}
            </span>
          ) : s ? (
            <span className={`repos-branch${s.detached ? ' repos-detached' : ''}`} title={s.upstream ?? undefined}>
              {s.detached ? `detached ${s.last_commit?.short_oid ?? ''}` : (s.branch ?? '?')}
            </span>
          ) : entry.error === undefined ? (
            <Spinner small label="Reading status" />
          ) : null}
          {s && s.ahead > 0 && (
            <Badge tone="accent" title={`${s.ahead} commits to push`}>
              ↑{s.ahead}
            </Badge>
          )}
          {s && s.behind > 0 && (
            <Badge tone="info" title={`${s.behind} commits to pull`}>
              ↓{s.behind}
            </Badge>
          )}
          {s && <DirtyBadges status={s} />}
        </span>
        <span className="repos-row-sub">
          {entry.error !== undefined ? (
            <span className="repos-row-error">{entry.error}</span>
          ) : s?.last_commit ? (
            <>
              <span className="repos-commit">{s.last_commit.summary}</span>
              <span className="repos-when" title={fullDate(s.last_commit.timestamp)}>
                {relativeTime(s.last_commit.timestamp)}
              </span>
            </>
          ) : s ? (
            <span className="repos-commit repos-muted">No commits yet</span>
          ) : (
            <span className="repos-path">{entry.repo.path}</span>
          )}
          {s && (
            <span className="repos-fetched" title={s.last_fetched ? fullDate(s.last_fetched) : undefined}>
              {s.last_fetched ? `fetched ${relativeTime(s.last_fetched)}` : 'never fetched'}
            </span>
          )}
        </span>
      </button>
      <RepoDesktopActions path={entry.repo.path} name={entry.repo.name} focusable={selected}>
        {onScripts && (
          <Button small variant="ghost" tabIndex={selected ? 0 : -1} aria-label={`Scripts of ${entry.repo.name}`} title="Scripts" onClick={onScripts}>
            Scripts
          </Button>
        )}
      </RepoDesktopActions>
    </div>
  );
}

function DirtyBadges({ status }: { status: NonNullable<RepoEntry['status']> }) {
  const d = status.dirty;
  if (d.staged + d.unstaged + d.untracked + d.conflicted === 0)
    return (
      <Badge tone="ok" title="Nothing to commit">
        clean
      </Badge>
    );
  return (
    <>
      {d.conflicted > 0 && (
        <Badge tone="danger" title={plural(d.conflicted, 'conflicted file')}>
          !{d.conflicted}
        </Badge>
      )}
      {d.staged > 0 && (
        <Badge tone="ok" title={plural(d.staged, 'staged file')}>
          +{d.staged}
        </Badge>
      )}
      {d.unstaged > 0 && (
        <Badge tone="warn" title={plural(d.unstaged, 'changed file')}>
          ~{d.unstaged}
        </Badge>
      )}
      {d.untracked > 0 && (
        <Badge title={plural(d.untracked, 'untracked file')}>?{d.untracked}</Badge>
      )}
    </>
  );
}

// The run's line counts each repository as it goes, which a screen reader would read out at every
// step (many a second over fast remotes): what is read is the start, a stop asked for and the end,
// and each failure as it comes (an alert); the counts stay on screen to read on demand.
const FetchAllStatus = forwardRef<
  HTMLDivElement,
  {
    progress: FetchAllProgress;
    stopError: string | null;
    onStop: () => void;
    onDismiss: () => void;
  }
>(function FetchAllStatus({ progress, stopError, onStop, onDismiss }, ref) {
  const failed = progress.failures.length;
  const skipped = progress.skipped.length;
  const name = (p: string) => p.slice(p.lastIndexOf('/') + 1);
  const spoken = progress.finished
    ? `Fetch all ended: ${fetchAllSummary(progress)}.`
    : progress.stopping
      ? 'Stopping the fetch…'
      : `Fetching ${progress.total} ${progress.total === 1 ? 'repository' : 'repositories'}…`;
  return (
    <div className="repos-fetch" ref={ref} tabIndex={-1} role="group" aria-label="Fetch all">
      <p className="visually-hidden" role="status" aria-live="polite">
        {spoken}
      </p>
      <div className="repos-fetch-line">
        {!progress.finished && <Spinner small label="" />}
        <span>{fetchAllSummary(progress)}</span>
        <progress max={progress.total} value={progress.done} aria-label="Fetch progress" />
        {!progress.finished && (
          <Button
            small
            variant="ghost"
            onClick={onStop}
            disabled={progress.stopping}
            title="Repositories already being fetched finish; the others are left alone"
          >
            Stop
          </Button>
        )}
        {progress.finished && (
          <Button small variant="ghost" onClick={onDismiss}>
            Dismiss
          </Button>
        )}
      </div>
      {!progress.finished && progress.running.length > 0 && (
        <p className="repos-fetch-running" title={progress.running.join('\n')}>
          Now: {progress.running.map(name).join(', ')}
        </p>
      )}
      {stopError && <ErrorText error={`The fetch could not be stopped: ${stopError}`} />}
      {progress.finished && progress.stopped.length > 0 && (
        <p className="repos-fetch-skipped" title={progress.stopped.join('\n')}>
          Stopped before their turn: {progress.stopped.map(name).join(', ')}. Fetch all again to fetch them.
        </p>
      )}
      {progress.finished && skipped > 0 && (
        <p className="repos-fetch-skipped" title={progress.skipped.join('\n')}>
          No remote, nothing to fetch: {progress.skipped.map(name).join(', ')}
        </p>
      )}
      {failed > 0 && (
        <ul className="repos-fetch-failures">
          {progress.failures.map((f) => (
            <li key={f.path}>
              <span className="repos-fetch-repo">{f.path}</span>
              <ErrorText error={f.error} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
});

