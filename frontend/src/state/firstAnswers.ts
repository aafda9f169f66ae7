// The answers the first screen is drawn from: the configuration and the repository list the
// change index saved on the last run. They are asked before React's first render and awaited a
// short while, so that the first render already holds the list: otherwise the answers wait
// behind the first render and its paint, and the list costs a second render and paint.
// Without a saved list (a first start), the folder search goes out as soon as both are in: its
// answer then waits for the first frame instead of being asked only after it.
import { api } from '../api/commands';
import type { AppConfig, DiscoveredRepo, MetadataCache, RepoStatus } from '../api/types';

interface FirstAnswers {
  config: AppConfig;
  /** The saved list as discovery gives it, with its fingerprints; the index's answer itself is not kept. */
  saved: SavedList;
}
type Key = keyof FirstAnswers;

const arrived = new Map<Key, unknown>();
const taken = new Set<Key>();

interface EarlySearch {
  key: string;
  found: Promise<DiscoveredRepo[]>;
  value?: DiscoveredRepo[];  // once it has answered
}
let earlySearch: EarlySearch | null = null;

const searchKey = (roots: string[], extras: string[], maxDepth: number) => JSON.stringify([roots, extras, maxDepth]);

/** The saved list, and the change index's fingerprint of each of its repositories (see savedList). */
export interface SavedList {
  repos: DiscoveredRepo[];
  /**
   * Four numbers for each repository, in the list's order (head, index and refs times, stat
   * digest); NaN where the index holds none.
   */
  fingerprints: Float64Array;
}

/**
 * The repositories the change index saved, as discovery gives them: sorted by lower-cased name,
 * character by character as discovery does, not by the locale's collation (which orders
 * differently, and whose first use holds the first render back several milliseconds). With them,
 * the fingerprint the index last saw of each: the list's first look for changes compares with
 * these, instead of asking the index for every repository's entry a second time.
 */
export function savedList(snap: MetadataCache): SavedList {
  const list = Object.values(snap.repos ?? {}).map((m) => {
    const slash = m.path.replace(/\/+$/, '').lastIndexOf('/');
    return { path: m.path, name: m.name, parent: slash > 0 ? m.path.slice(0, slash) : '', key: m.name.toLowerCase(), fp: m.fingerprint };
  });
  list.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  const fingerprints = new Float64Array(list.length * 4).fill(NaN);
  list.forEach(({ fp }, i) => {
    if (!fp) return;
    fingerprints[i * 4] = fp.head_secs;
    fingerprints[i * 4 + 1] = fp.index_secs;
    fingerprints[i * 4 + 2] = fp.refs_secs;
    fingerprints[i * 4 + 3] = fp.stat_digest;
  });
  return { repos: list.map(({ path, name, parent }) => ({ path, name, parent })), fingerprints };
}

/** The saved list's repositories alone (see savedList). */
export function savedRepos(snap: MetadataCache): DiscoveredRepo[] {
  return savedList(snap).repos;
}

// The statuses of the saved list's first rows, asked as soon as the list has arrived: the native
// side reads them while the page starts, instead of after the first render. The list's store
// takes each once (takeEarlyStatus); as many as it reads at a time at first.
const EARLY_STATUSES = 32;
const earlyStatuses = new Map<string, Promise<RepoStatus>>();

function askEarlyStatuses(saved: DiscoveredRepo[]): void {
  for (const { path } of saved.slice(0, EARLY_STATUSES)) {
    const status = api.repoStatus(path);
    status.catch(() => undefined);  // a read nobody takes fails quietly; the taker sees the failure
    earlyStatuses.set(path, status);
  }
}

/** The status read asked with the saved list for this path, if it was and nobody took it yet. */
export function takeEarlyStatus(path: string): Promise<RepoStatus> | undefined {
  const status = earlyStatuses.get(path);
  if (status) earlyStatuses.delete(path);
  return status;
}

/**
 * Asks for the first answers; settles when both have arrived (or failed) or after `limitMs`,
 * whichever comes first, so that a slow answer never holds the window back for long. With
 * `withSearch` (the page already shows the list the search will find), a folder search asked
 * then is awaited too, so that the first render draws that list instead of the search's spinner.
 */
export function askFirstAnswers(limitMs: number, withSearch = false): Promise<void> {
  const ask = <K extends Key>(key: K, call: () => Promise<FirstAnswers[K]>) =>
    call().then(
      (value) => void arrived.set(key, value),
      () => undefined,  // the provider asks again and shows the failure
    );
  // The index's whole answer (every repository's entry) is dropped as soon as the list is made
  // from it, and the list is made once: the early statuses and the first render both take it.
  const both = Promise.all([ask('config', api.loadConfig), ask('saved', () => api.indexerSnapshot().then(savedList))]).then(() => {
    const config = arrived.get('config') as AppConfig | undefined;
    const saved = (arrived.get('saved') as SavedList | undefined)?.repos;
    if (config && saved) askEarlyStatuses(saved);
    if (!config || (saved && saved.length > 0)) return;
    const found = api.discoverRepos(config.roots, config.extra_paths, config.max_depth);
    const early: EarlySearch = { key: searchKey(config.roots, config.extra_paths, config.max_depth), found };
    earlySearch = early;
    const settled = found.then(
      (value) => void (early.value = value),
      () => undefined,  // whoever takes it sees the failure
    );
    if (withSearch) return settled;
  });
  return Promise.race([both.then(() => undefined), new Promise<void>((done) => window.setTimeout(done, limitMs))]);
}

/**
 * The answer when it has arrived and nobody has taken it yet; each is taken once, by the one
 * provider that would otherwise ask for it, so a later mount asks afresh.
 */
export function takeFirstAnswer<K extends Key>(key: K): FirstAnswers[K] | undefined {
  if (taken.has(key) || !arrived.has(key)) return undefined;
  taken.add(key);
  const value = arrived.get(key) as FirstAnswers[K];
  arrived.delete(key);
  return value;
}

/**
 * The folder search asked before the first render, when it was asked for exactly these folders
 * and depth; taken once, so every later search asks afresh.
 */
export function takeEarlySearch(roots: string[], extras: string[], maxDepth: number): Promise<DiscoveredRepo[]> | undefined {
  const early = earlySearch;
  earlySearch = null;
  return early && early.key === searchKey(roots, extras, maxDepth) ? early.found : undefined;
}

/**
 * What the folder search asked before the first render found, when it has answered for exactly
 * these folders and depth; the search itself stays for `takeEarlySearch`.
 */
export function earlySearchFound(roots: string[], extras: string[], maxDepth: number): DiscoveredRepo[] | undefined {
  return earlySearch && earlySearch.key === searchKey(roots, extras, maxDepth) ? earlySearch.value : undefined;
}
