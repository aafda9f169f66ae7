// The answers the first screen is drawn from: the configuration and the repository list the
// change index saved on the last run. They are asked before React's first render and awaited a
// short while, so that the first render already holds the list: otherwise the answers wait
// behind the first render and its paint, and the list costs a second render and paint.
// Without a saved list (a first start), the folder search goes out as soon as both are in: its
// answer then waits for the first frame instead of being asked only after it.
import { api } from '../api/commands';
import type { AppConfig, DiscoveredRepo, MetadataCache } from '../api/types';

interface FirstAnswers {
  config: AppConfig;
  snapshot: MetadataCache;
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
  const both = Promise.all([ask('config', api.loadConfig), ask('snapshot', api.indexerSnapshot)]).then(() => {
    const config = arrived.get('config') as AppConfig | undefined;
    const snapshot = arrived.get('snapshot') as MetadataCache | undefined;
    if (!config || (snapshot && Object.keys(snapshot.repos ?? {}).length > 0)) return;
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
