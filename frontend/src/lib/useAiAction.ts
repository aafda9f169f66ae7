// One AI request at a time from a view: which action runs, the failure of the last one, and
// answers dropped when they arrive after the view moved on (another repository, file or branch)
// or after a newer request.
import { useEffect, useRef, useState } from 'react';
import { resolveAiAsk } from '../api/aiAsk';
import type { AiAsk } from '../api/types';

export function useAiAction<A extends string>(resetKey: string) {
  const [running, setRunning] = useState<A | null>(null);
  const [error, setError] = useState<unknown>(null);
  const generation = useRef(0);

  useEffect(() => {
    generation.current += 1;
    setRunning(null);
    setError(null);
  }, [resetKey]);

  /** Runs `work` with the chosen provider; `live()` says whether its answer may still be shown. */
  const run = async (action: A, work: (ask: AiAsk, live: () => boolean) => Promise<void>) => {
    const mine = ++generation.current;
    const live = () => mine === generation.current;
    setRunning(action);
    setError(null);
    try {
      await work(await resolveAiAsk(), live);
    } catch (e) {
      if (live()) setError(e);
    } finally {
      if (live()) setRunning(null);
    }
  };

  return { running, error, run };
}
