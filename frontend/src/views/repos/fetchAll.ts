// "Fetch all": every repository fetched with a few at a time, progress after each one, and each
// failure kept with the exact text git gave, so nothing fails silently in a long run. A
// repository without a remote has nothing to fetch: git says nothing and succeeds, so it is
// counted as skipped rather than as fetched.
import { gitOk } from '../../api/commands';
import type { GitOutput } from '../../api/types';
import { errorText } from '../../lib/format';
import { KeyedPool } from '../../lib/pool';

export interface FetchAllProgress {
  total: number;
  done: number;
  finished: boolean;
  failures: { path: string; error: string }[];
  /** Repositories with no remote, left alone. */
  skipped: string[];
}

/** What the fetch of one repository answers: git's output, or SKIPPED when it has no remote. */
export const SKIPPED = 'skipped';
export type FetchOutcome = GitOutput | typeof SKIPPED;

/** The summary line of a run. */
export function fetchAllSummary(p: FetchAllProgress): string {
  if (!p.finished) return `Fetching ${p.done}/${p.total}…`;
  const failed = p.failures.length;
  const skipped = p.skipped.length;
  let text = `Fetched ${p.done - failed - skipped} of ${p.total}`;
  if (skipped) text += `, ${skipped} skipped (no remote)`;
  if (failed) text += `, ${failed} failed`;
  return text;
}

/** The text to show for a fetch that ended badly: git's own words, else its exit code. */
export function fetchFailureText(out: GitOutput): string {
  const text = (out.stderr.trim() || out.stdout.trim()).trim();
  if (text) return text;
  return out.exit_code === null ? 'git was stopped before it finished' : `git exited with code ${out.exit_code}`;
}

export async function runFetchAll(
  requested: string[],
  fetch: (path: string) => Promise<FetchOutcome>,
  hooks: { onProgress: (p: FetchAllProgress) => void; onFetched?: (path: string) => void; limit?: number },
): Promise<FetchAllProgress> {
  // A path named twice is fetched once; counting it twice would leave the run never finished.
  const paths = [...new Set(requested)];
  const pool = new KeyedPool(hooks.limit ?? 4);
  let state: FetchAllProgress = { total: paths.length, done: 0, finished: paths.length === 0, failures: [], skipped: [] };
  hooks.onProgress(state);
  const one = async (path: string) => {
    let failure: string | null = null;
    let skipped = false;
    try {
      const out = await fetch(path);
      if (out === SKIPPED) skipped = true;
      else if (!gitOk(out)) failure = fetchFailureText(out);
    } catch (e) {
      failure = errorText(e);
    }
    state = {
      ...state,
      done: state.done + 1,
      failures: failure === null ? state.failures : [...state.failures, { path, error: failure }],
      skipped: skipped ? [...state.skipped, path] : state.skipped,
    };
    state.finished = state.done === state.total;
    hooks.onProgress(state);
    if (!skipped) hooks.onFetched?.(path);
  };
  await Promise.all(paths.map((p) => pool.add(p, () => one(p)) ?? Promise.resolve()));
  return state;
}
