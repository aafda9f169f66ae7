// What the team analytics tabs share: the repository they look at (kept while the user moves
// between tabs) and how durations are written.
import { useEffect, useState } from 'react';
import { Field } from '../../components/ui';
import { splitPath } from '../../lib/format';

export function useChosenRepo(paths: string[]): { repo: string; setRepo: (path: string) => void } {
  const [repo, setRepo] = useState(paths[0] ?? '');
  useEffect(() => {
    if (paths.length > 0 && !paths.includes(repo)) setRepo(paths[0]);
  }, [paths, repo]);
  return { repo, setRepo };
}

export function RepoSelect({ paths, value, onChange }: { paths: string[]; value: string; onChange: (path: string) => void }) {
  return (
    <Field label="Repository">
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {paths.map((p) => (
          <option key={p} value={p} title={p}>
            {splitPath(p).base}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** "3.5 h", "2.1 d" once it is two days or more; "?" for a value that is not a number. */
export function hours(v: number | null): string {
  if (v === null || !Number.isFinite(v)) return '?';
  if (v >= 48) return `${(v / 24).toFixed(1)} d`;
  return `${v.toFixed(1)} h`;
}

export function Figure({ value, label }: { value: number | string; label: string }) {
  return (
    <div className="analytics-figure">
      <span className="analytics-figure-value">{value}</span>
      <span className="analytics-figure-label">{label}</span>
    </div>
  );
}

/** A count typed into a field: a whole number of at least 1, else `fallback`. */
export function whole(text: string, fallback: number): number {
  const n = Number(text.trim());
  return Number.isInteger(n) && n >= 1 ? n : fallback;
}
