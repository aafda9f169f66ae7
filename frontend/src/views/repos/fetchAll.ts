// "Fetch all": one batch on the native side fetches every repository that has a remote, a few at
// a time, and reports each one through "batch::progress" events; the run can be stopped, which
// leaves the repositories whose turn has not come alone. Each failure keeps the exact text git
// gave, so nothing fails silently in a long run. A repository without a remote has nothing to
// fetch: git says nothing and succeeds, so it is counted as skipped rather than as fetched.
import { cleanGitText } from '../../api/repo';
import type { BatchProgress, GitOutput } from '../../api/types';
import { errorText } from '../../lib/format';

export interface FetchAllProgress {
  total: number;
  done: number;
  finished: boolean;
  failures: { path: string; error: string }[];
  /** Repositories with no remote, left alone. */
  skipped: string[];
  /** Repositories being fetched now. */
  running: string[];
  /** Repositories a stop left unfetched. */
  stopped: string[];
  /** A stop was asked for and the run has not ended yet. */
  stopping: boolean;
}

/** What the native side offers a run (the real ones in RepoListView, fakes in tests). */
export interface FetchAllDeps {
  /** Whether the repository has a remote; a status that cannot be read counts as yes. */
  hasRemote: (path: string) => Promise<boolean>;
  /** Starts the batch fetch and settles when every repository has ended. */
  batchFetch: (paths: string[]) => Promise<unknown>;
  /** Subscribes to "batch::progress"; resolves to the function that ends the subscription. */
  listenProgress: (fn: (p: BatchProgress) => void) => Promise<() => Promise<void> | void>;
}

/** The summary line of a run. */
export function fetchAllSummary(p: FetchAllProgress): string {
  if (!p.finished) return p.stopping ? `Stopping after ${p.running.length} running…` : `Fetching ${p.done}/${p.total}…`;
  const failed = p.failures.length;
  const skipped = p.skipped.length;
  const stopped = p.stopped.length;
  let text = `Fetched ${p.done - failed - skipped - stopped} of ${p.total}`;
  if (skipped) text += `, ${skipped} skipped (no remote)`;
  if (failed) text += `, ${failed} failed`;
  if (stopped) text += `, ${stopped} not fetched (stopped)`;
  return text;
}

/** The text to show for a fetch that ended badly: git's own words, else its exit code. */
export function fetchFailureText(out: Pick<GitOutput, 'stdout' | 'stderr' | 'exit_code'>): string {
  const text = (cleanGitText(out.stderr).trim() || cleanGitText(out.stdout).trim()).trim();
  if (text) return text;
  return out.exit_code === null ? 'git was stopped before it finished' : `git exited with code ${out.exit_code}`;
}

/** A run in progress: its outcome, and the stop it may be asked for. */
export interface FetchAllRun {
  result: Promise<FetchAllProgress>;
  /** Marks the run as stopping; the caller asks the native side (batch_stop). */
  stopping: () => void;
}

export function runFetchAll(
  requested: string[],
  deps: FetchAllDeps,
  hooks: { onProgress: (p: FetchAllProgress) => void; onFetched?: (path: string) => void },
): FetchAllRun {
  // A path named twice is fetched once; counting it twice would leave the run never finished.
  const paths = [...new Set(requested)];
  let state: FetchAllProgress = {
    total: paths.length,
    done: 0,
    finished: paths.length === 0,
    failures: [],
    skipped: [],
    running: [],
    stopped: [],
    stopping: false,
  };
  const publish = (next: FetchAllProgress) => {
    state = next;
    hooks.onProgress(state);
  };
  const ended = new Set<string>();
  const end = (path: string, change: Partial<FetchAllProgress>) => {
    if (ended.has(path)) return;
    ended.add(path);
    const done = state.done + 1;
    publish({ ...state, ...change, done, running: state.running.filter((p) => p !== path), finished: done === state.total });
  };

  const result = (async () => {
    hooks.onProgress(state);
    if (paths.length === 0) return state;
    const remote = await Promise.all(paths.map((p) => deps.hasRemote(p).catch(() => true)));
    for (const [i, path] of paths.entries()) if (!remote[i]) end(path, { skipped: [...state.skipped, path] });
    const fetching = new Set(paths.filter((_, i) => remote[i]));
    if (fetching.size === 0) return state;

    const unlisten = await deps.listenProgress((p) => {
      if (p.op !== 'fetch' || !fetching.has(p.path) || ended.has(p.path)) return;
      if (p.stage === 'start') {
        if (!state.running.includes(p.path)) publish({ ...state, running: [...state.running, p.path] });
      } else if (p.stage === 'skipped') {
        end(p.path, { stopped: [...state.stopped, p.path] });
      } else {
        const failure = p.stage === 'error' ? (p.error ?? 'the fetch failed') : p.exit_code === 0 ? null : fetchFailureText(p);
        end(p.path, failure === null ? {} : { failures: [...state.failures, { path: p.path, error: failure }] });
        hooks.onFetched?.(p.path);
      }
    });
    try {
      await deps.batchFetch([...fetching]);
    } catch (e) {
      // The batch did not run (or not to its end): what has not ended failed with its text.
      const text = errorText(e);
      for (const path of fetching) if (!ended.has(path)) end(path, { failures: [...state.failures, { path, error: text }] });
    } finally {
      await Promise.resolve(unlisten()).catch(() => undefined);
    }
    // Every repository ends with an event before the batch answers; one that was lost is not
    // left "running" forever.
    for (const path of fetching) if (!ended.has(path)) end(path, { stopped: [...state.stopped, path] });
    if (!state.finished) publish({ ...state, finished: true });
    return state;
  })();

  return {
    result,
    stopping: () => {
      if (!state.finished && !state.stopping) publish({ ...state, stopping: true });
    },
  };
}
