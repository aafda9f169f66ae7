// The discovered repositories and their statuses, kept while the user moves between views so the
// list does not start over each time it is shown.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { api } from '../api/commands';
import type { DiscoveredRepo } from '../api/types';
import { errorText } from '../lib/format';
import type { RepoEntry } from '../lib/repoList';
import { useApp } from './app';
import { RepoStatusStore } from './repoStatuses';

export interface ReposState {
  store: RepoStatusStore;
  repos: DiscoveredRepo[] | null;
  discovering: boolean;
  discoverError: string | null;
  rediscover: () => Promise<void>;
}

const ReposContext = createContext<ReposState | null>(null);

export function useRepos(): ReposState {
  const ctx = useContext(ReposContext);
  if (!ctx) throw new Error('useRepos outside ReposProvider');
  return ctx;
}

/** The entries of the store, re-read when a batch of statuses arrives. */
export function useRepoEntries(store: RepoStatusStore): RepoEntry[] {
  return useSyncExternalStore(
    (fn) => store.subscribe(fn),
    () => store.snapshot(),
  );
}

// Status reads at a time: enough to fill a screen quickly, few enough to leave the native
// side's blocking pool room for what the user does meanwhile.
const STATUS_READS = 6;

export function ReposProvider({ children }: { children: ReactNode }) {
  const { config } = useApp();
  const storeRef = useRef<RepoStatusStore | null>(null);
  if (!storeRef.current) storeRef.current = new RepoStatusStore((p) => api.repoStatus(p), STATUS_READS);
  const store = storeRef.current;
  const [repos, setRepos] = useState<DiscoveredRepo[] | null>(null);
  const [discovering, setDiscovering] = useState(false);
  const [discoverError, setDiscoverError] = useState<string | null>(null);
  const run = useRef(0);

  const rediscover = useCallback(async () => {
    if (!config) return;
    const mine = ++run.current;
    setDiscovering(true);
    try {
      const found = await api.discoverRepos(config.roots, config.extra_paths, config.max_depth);
      if (mine !== run.current) return;
      setRepos(found);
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

  useEffect(() => () => store.dispose(), [store]);

  const value = useMemo(
    () => ({ store, repos, discovering, discoverError, rediscover }),
    [store, repos, discovering, discoverError, rediscover],
  );
  return <ReposContext.Provider value={value}>{children}</ReposContext.Provider>;
}
