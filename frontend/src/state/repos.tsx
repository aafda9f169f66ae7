// The discovered repositories and their statuses, kept while the user moves between views so the
// list does not start over each time it is shown.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { api } from '../api/commands';
import type { DiscoveredRepo } from '../api/types';
import { errorText } from '../lib/format';
import type { RepoEntry } from '../lib/repoList';
import { useApp } from './app';
import { earlySearchFound, savedList, takeEarlySearch, takeEarlyStatus, takeFirstAnswer } from './firstAnswers';
import { onRepoChanged } from './repoChanges';
import { rebasedBranch } from './repoState';
import { RepoStatusStore, sameRepoList, type ChangeIndex } from './repoStatuses';

export interface ReposState {
  store: RepoStatusStore;
  repos: DiscoveredRepo[] | null;
  discovering: boolean;
  discoverError: string | null;
  rediscover: () => Promise<void>;
  /** Searches the folders again and reads every repository's status again. */
  refreshAll: () => Promise<void>;
  /** The home folder ("~" in paths shown and typed); null until known. */
  home: string | null;
}

const ReposContext = createContext<ReposState | null>(null);

export { savedRepos } from './firstAnswers';

export function useRepos(): ReposState {
  const ctx = useContext(ReposContext);
  if (!ctx) throw new Error('useRepos outside ReposProvider');
  return ctx;
}

/** The repository list where the view has one; null in a view shown on its own. */
export function useOptionalRepos(): ReposState | null {
  return useContext(ReposContext);
}

/**
 * The home folder, for "~" in paths the user types or is shown: the repository list's where the
 * view has one, else asked once; null until known.
 */
export function useHome(): string | null {
  const repos = useContext(ReposContext);
  const [own, setOwn] = useState<string | null>(null);
  useEffect(() => {
    if (!repos) api.homeDir().then(setOwn, () => setOwn(null));
  }, [repos]);
  return repos ? repos.home : own;
}

/** The entries of the store, re-read when a batch of statuses arrives. */
export function useRepoEntries(store: RepoStatusStore): RepoEntry[] {
  return useSyncExternalStore(
    (fn) => store.subscribe(fn),
    () => store.snapshot(),
  );
}

// Status reads asked for at a time. The native side reads four at once on workers of their own
// and keeps the rest waiting in their queue, where a waiting read holds no thread: enough are
// asked for that its workers still have reads in hand while this page is busy drawing a batch
// of answers, and few enough that a row scrolled into view is read soon after.
export const STATUS_READS = 32;

const changeIndex: ChangeIndex = { refresh: (paths) => api.indexerRefresh(paths), snapshot: () => api.indexerSnapshot() };

// Coming back to the window checks for changes at most this often, so switching back and forth
// between windows does not start a pass each time.
const FOCUS_CHECK_GAP_MS = 5000;

export function ReposProvider({ children }: { children: ReactNode }) {
  const { config } = useApp();
  // The saved list asked before the first render, when it has arrived: the first render shows it.
  // Without one, what the folder search asked then found, when it has answered by now. The saved
  // list comes with the fingerprints the index last saw of its repositories.
  const [first] = useState<{ repos: DiscoveredRepo[] | null; fingerprints?: Float64Array }>(() => {
    const saved = takeFirstAnswer('saved') ?? null;
    if (saved?.repos.length || !config) return { repos: saved?.repos ?? null, fingerprints: saved?.fingerprints };
    return { repos: earlySearchFound(config.roots, config.extra_paths, config.max_depth) ?? saved?.repos ?? null };
  });
  const firstSaved = first.repos;
  const storeRef = useRef<RepoStatusStore | null>(null);
  if (!storeRef.current) {
    // The first rows' statuses may have been asked already, with the saved list (firstAnswers).
    const read = (p: string) => takeEarlyStatus(p) ?? api.repoStatus(p);
    storeRef.current = new RepoStatusStore(read, STATUS_READS, undefined, (p) => api.mergeState(p), rebasedBranch);
    if (firstSaved?.length) storeRef.current.setRepos(firstSaved, first.fingerprints);
  }
  const store = storeRef.current;
  const [repos, setRepos] = useState<DiscoveredRepo[] | null>(() => (firstSaved?.length ? firstSaved : null));
  const [discovering, setDiscovering] = useState(false);
  const [discoverError, setDiscoverError] = useState<string | null>(null);
  const run = useRef(0);
  const searched = useRef(false);  // a search of the folders has answered

  const rediscover = useCallback(async () => {
    if (!config) return;
    const mine = ++run.current;
    setDiscovering(true);
    try {
      const found = await (takeEarlySearch(config.roots, config.extra_paths, config.max_depth) ??
        api.discoverRepos(config.roots, config.extra_paths, config.max_depth));
      if (mine !== run.current) return;
      searched.current = true;
      // The search finding what the saved list showed keeps that list: the store keeps its
      // entries, and one copy of tens of thousands of repositories is held, not two.
      setRepos((current) => (current && sameRepoList(current, found) ? current : found));
      setDiscoverError(null);
      store.setRepos(found);
    } catch (e) {
      if (mine === run.current) setDiscoverError(errorText(e));
    } finally {
      if (mine === run.current) setDiscovering(false);
    }
  }, [config?.roots, config?.extra_paths, config?.max_depth, store]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    void rediscover();
  }, [rediscover]);

  // Until the folders have been searched, the list the change index saved on the last run is
  // shown (and its statuses read): the rows paint at once, not after the search.
  useEffect(() => {
    if (firstSaved) return;  // already shown from the first render on
    let live = true;
    api.indexerSnapshot().then(
      (snap) => {
        const { repos: saved, fingerprints } = savedList(snap);
        if (!live || saved.length === 0 || searched.current) return;
        store.setRepos(saved, fingerprints);
        setRepos((current) => current ?? saved);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [store]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => () => store.dispose(), [store]);

  const [home, setHome] = useState<string | null>(null);
  useEffect(() => {
    api.homeDir().then(setHome, () => setHome(null));
  }, []);

  const refreshAll = useCallback(async () => {
    await rediscover();
    store.refresh();
  }, [rediscover, store]);

  // A write made anywhere in the window (the repository view, a dialog) re-reads that row.
  useEffect(
    () =>
      onRepoChanged((path) => {
        const listed = store.find(path);
        if (listed) store.refresh([listed]);
      }),
    [store],
  );

  // Changes made outside the window: the change index tells which repositories moved, on the
  // configured interval and when the window gets the focus back. The first pass after a
  // discovery only notes where everything stands.
  const interval = config?.refresh_interval_secs ?? 0;
  // Keyed on the store's list, not the provider's: the saved list giving way to the same
  // repositories found by the search leaves the store's list as it was, and starts no second
  // first pass (and no text of every path is made to tell).
  const listed = repos && store.size > 0 ? store.version : 0;
  useEffect(() => {
    if (!listed) return;
    let last = 0;
    const check = (first = false) => {
      last = Date.now();
      // Without the index every row is read again, which costs more but misses nothing.
      store.checkChanges(changeIndex).catch(() => {
        if (!first) store.refresh();
      });
    };
    // With the saved list's fingerprints to compare with, the first pass waits until the statuses
    // of the list are in: it looks at every repository's files, which beside their reads slows
    // them down, and with tens of thousands of repositories the call naming them all would hold
    // the window's main thread while the list is first drawn. Without them it goes at once: the
    // fingerprints it notes stand for the statuses just read, and the later it notes them, the
    // longer a change made after a read goes unseen.
    let waiting: (() => void) | null = null;
    const firstCheck = () => {
      if (store.fingerprintsGiven && !store.settled) return;
      waiting?.();
      waiting = null;
      check(true);
    };
    waiting = store.subscribe(firstCheck);
    firstCheck();
    const timer = interval > 0 ? setInterval(check, Math.max(5, interval) * 1000) : null;
    const onFocus = () => {
      if (Date.now() - last >= FOCUS_CHECK_GAP_MS) check();
    };
    window.addEventListener('focus', onFocus);
    return () => {
      waiting?.();
      if (timer) clearInterval(timer);
      window.removeEventListener('focus', onFocus);
    };
  }, [listed, interval, store]);

  const value = useMemo(
    () => ({ store, repos, discovering, discoverError, rediscover, refreshAll, home }),
    [store, repos, discovering, discoverError, rediscover, refreshAll, home],
  );
  return <ReposContext.Provider value={value}>{children}</ReposContext.Provider>;
}
