// Loads data for a view: the latest answer wins, an answer that arrives after the view is gone
// or after a newer request is dropped, and a failure keeps its text for display.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from './format';

export interface AsyncState<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
  reload: () => Promise<void>;
  /** Replaces the data without asking again (after a command returned the new value). */
  set: (value: T) => void;
}

export function useAsync<T>(load: () => Promise<T>, deps: unknown[], enabled = true): AsyncState<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(enabled);
  const seq = useRef(0);
  const live = useRef(true);
  const loadRef = useRef(load);
  loadRef.current = load;

  const reload = useCallback(async () => {
    const mine = ++seq.current;
    setLoading(true);
    try {
      const value = await loadRef.current();
      if (!live.current || mine !== seq.current) return;
      setData(value);
      setError(null);
    } catch (e) {
      if (!live.current || mine !== seq.current) return;
      setError(errorText(e));
    } finally {
      if (live.current && mine === seq.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    if (enabled) void reload();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled, reload, ...deps]);

  const set = useCallback((value: T) => {
    seq.current++;
    setData(value);
    setError(null);
    setLoading(false);
  }, []);

  return { data, error, loading, reload, set };
}
