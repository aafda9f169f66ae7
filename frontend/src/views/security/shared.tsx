// Small pieces the Security tabs share: running one action with its busy state and error, and
// the figures row.
import { useCallback, useState, type ReactNode } from 'react';
import { errorText } from '../../lib/format';

export interface Action<T> {
  busy: boolean;
  error: string | null;
  result: T | undefined;
  run: (work: () => Promise<T>) => Promise<T | undefined>;
  clear: () => void;
}

/** One user action at a time: its spinner, the native side's error text, its last result. */
export function useAction<T>(): Action<T> {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<T | undefined>(undefined);
  const run = useCallback(async (work: () => Promise<T>) => {
    setBusy(true);
    setError(null);
    try {
      const value = await work();
      setResult(value);
      return value;
    } catch (e) {
      setError(errorText(e));
      return undefined;
    } finally {
      setBusy(false);
    }
  }, []);
  const clear = useCallback(() => {
    setError(null);
    setResult(undefined);
  }, []);
  return { busy, error, result, run, clear };
}

export function Figures({ items, label }: { items: [string, ReactNode][]; label: string }) {
  return (
    <div className="security-figures" role="group" aria-label={label}>
      {items.map(([name, value]) => (
        <div key={name} className="security-figure">
          <span className="security-figure-value">{value}</span>
          <span className="security-figure-label">{name}</span>
        </div>
      ))}
    </div>
  );
}

export const noRepo = 'Choose a repository above first.';
