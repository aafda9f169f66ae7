// Keeps the CI watch of the known repositories fresh while the window is open, so a build that
// breaks (or passes again) is notified by the native side even when no Pipelines tab is shown.
// Nothing is asked while no forge account has a token: without one no forge would answer.
import { useEffect, useRef } from 'react';
import { api } from '../../api/commands';

/** Repositories per sync: the native side looks at no more than this many. */
export const WATCH_LIMIT = 80;
export const WATCH_FIRST_MS = 60_000;
export const WATCH_EVERY_MS = 5 * 60_000;

/** One round: the paths synced, or null when no account could have answered. */
export async function syncPipelineWatch(paths: readonly string[]): Promise<string[] | null> {
  if (paths.length === 0) return null;
  const accounts = await api.forgeAccountsHealth();
  if (!accounts.some((h) => h.token_present)) return null;
  const batch = paths.slice(0, WATCH_LIMIT);
  await api.pipelinesSync(batch, false);
  return batch;
}

export function usePipelineWatch(paths: readonly string[] | null): void {
  const latest = useRef<readonly string[]>([]);
  latest.current = paths ?? [];
  useEffect(() => {
    let timer = 0;
    let gone = false;
    const round = async () => {
      try {
        await syncPipelineWatch(latest.current);
      } catch {
        // A failed round (the watch could not be saved, the accounts not read) waits for the next.
      }
      if (!gone) timer = window.setTimeout(() => void round(), WATCH_EVERY_MS);
    };
    timer = window.setTimeout(() => void round(), WATCH_FIRST_MS);
    return () => {
      gone = true;
      window.clearTimeout(timer);
    };
  }, []);
}
