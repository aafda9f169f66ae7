// Small pieces the Security tabs share: running one action with its busy state and error, and
// the figures row.
import { useCallback, useState, type ReactNode } from 'react';
import { useAction as useBaseAction } from '../../lib/useAction';

export interface Action<T> {
  busy: boolean;
  error: string | null;
  result: T | undefined;
  run: (work: () => Promise<T>) => Promise<T | undefined>;
  clear: () => void;
}

/** One user action at a time: its spinner, the native side's error text, its last result. */
export function useAction<T>(): Action<T> {
  const { busy, error, setError, run: runBase } = useBaseAction();
  const [result, setResult] = useState<T | undefined>(undefined);
  const run = useCallback(
    async (work: () => Promise<T>) => {
      let value: T | undefined;
      const done = await runBase(async () => {
        value = await work();
        setResult(value);
      });
      return done ? value : undefined;
    },
    [runBase],
  );
  const clear = useCallback(() => {
    setError(null);
    setResult(undefined);
  }, [setError]);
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
