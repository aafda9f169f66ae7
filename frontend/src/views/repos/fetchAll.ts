// "Fetch all": every repository fetched with a few at a time, progress after each one, and each
// failure kept with the exact text git gave, so nothing fails silently in a long run.
import { gitOk } from '../../api/commands';
import type { GitOutput } from '../../api/types';
import { errorText } from '../../lib/format';
import { KeyedPool } from '../../lib/pool';

export interface FetchAllProgress {
  total: number;
  done: number;
  finished: boolean;
  failures: { path: string; error: string }[];
}

/** The text to show for a fetch that ended badly: git's own words, else its exit code. */
export function fetchFailureText(out: GitOutput): string {
  const text = (out.stderr.trim() || out.stdout.trim()).trim();
  if (text) return text;
  return out.exit_code === null ? 'git was stopped before it finished' : `git exited with code ${out.exit_code}`;
}

export async function runFetchAll(
  requested: string[],
  fetch: (path: string) => Promise<GitOutput>,
  hooks: { onProgress: (p: FetchAllProgress) => void; onFetched?: (path: string) => void; limit?: number },
): Promise<FetchAllProgress> {
  // A path named twice is fetched once; counting it twice would leave the run never finished.
  const paths = [...new Set(requested)];
  const pool = new KeyedPool(hooks.limit ?? 4);
  let state: FetchAllProgress = { total: paths.length, done: 0, finished: paths.length === 0, failures: [] };
  hooks.onProgress(state);
  const one = async (path: string) => {
    let failure: string | null = null;
    try {
      const out = await fetch(path);
      if (!gitOk(out)) failure = fetchFailureText(out);
    } catch (e) {
      failure = errorText(e);
    }
    state = {
      ...state,
      done: state.done + 1,
      failures: failure === null ? state.failures : [...state.failures, { path, error: failure }],
    };
    state.finished = state.done === state.total;
    hooks.onProgress(state);
    hooks.onFetched?.(path);
  };
  await Promise.all(paths.map((p) => pool.add(p, () => one(p)) ?? Promise.resolve()));
  return state;
}
