// What the window's first view waits for, asked for as soon as the page's script runs: the
// settings, the repositories under their folders and the list the change index saved. React's
// first render of the whole window takes a while; asked from the providers' effects, these
// answers would only be asked for after it, and the folder search only after the settings had
// come back and been rendered too. Each answer is taken once, by the first provider that wants
// exactly it; every later read asks the native side again.
import { api } from '../api/commands';
import type { AppConfig, DiscoveredRepo, MetadataCache } from '../api/types';

interface StartReads {
  config: Promise<AppConfig> | null;
  // What the search searched is known once the settings are in; until then it matches nothing.
  discovery: { key: string | null; repos: Promise<DiscoveredRepo[]> } | null;
  snapshot: Promise<MetadataCache> | null;
}

let reads: StartReads | null = null;

/** The text that tells whether two folder searches ask the same. */
export function discoveryKey(roots: string[], extras: string[], maxDepth: number): string {
  return JSON.stringify([roots, extras, maxDepth]);
}

// A promise that is never taken must not report its failure as unhandled.
function quiet<T>(p: Promise<T>): Promise<T> {
  p.catch(() => undefined);
  return p;
}

/** Starts the reads; called once by the page's entry script, before the first render. */
export function startReads(): void {
  const config = quiet(api.loadConfig());
  const discovery: NonNullable<StartReads['discovery']> = {
    key: null,
    repos: quiet(config.then((c) => api.discoverRepos(c.roots, c.extra_paths, c.max_depth))),
  };
  config.then(
    (c) => (discovery.key = discoveryKey(c.roots, c.extra_paths, c.max_depth)),
    () => undefined,
  );
  reads = { config, discovery, snapshot: quiet(api.indexerSnapshot()) };
}

/** The settings read at start, once; null when they were not asked for or already taken. */
export function takeStartConfig(): Promise<AppConfig> | null {
  const p = reads?.config ?? null;
  if (reads) reads.config = null;
  return p;
}

/** The folder search started at start, once, when it searched what `key` names. */
export function takeStartDiscovery(key: string): Promise<DiscoveredRepo[]> | null {
  const d = reads?.discovery ?? null;
  if (!d || d.key !== key || !reads) return null;
  reads.discovery = null;
  return d.repos;
}

/** The change index's saved list as read at start, once. */
export function takeStartSnapshot(): Promise<MetadataCache> | null {
  const p = reads?.snapshot ?? null;
  if (reads) reads.snapshot = null;
  return p;
}

/** Forgets what was read at start (tests). */
export function resetStartReads(): void {
  reads = null;
}
