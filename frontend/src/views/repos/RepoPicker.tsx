// The repositories a tool across repositories works on: one box per repository of the list, all
// or none at once. The list hands in the repositories it shows, so its filter and search narrow
// the choice before a dialog opens.
import { useState } from 'react';
import { Button } from '../../components/ui';
import { plural, tildePath } from '../../lib/format';
import { useOptionalRepos } from '../../state/repos';

export interface PickRepo {
  path: string;
  name: string;
}

export function usePicked(repos: PickRepo[], initial: 'all' | 'none' = 'all') {
  return useState<ReadonlySet<string>>(() => new Set(initial === 'all' ? repos.map((r) => r.path) : []));
}

export function RepoPicker({
  repos,
  picked,
  onChange,
  label,
  disabled,
}: {
  repos: PickRepo[];
  picked: ReadonlySet<string>;
  onChange: (next: ReadonlySet<string>) => void;
  label: string;
  disabled?: boolean;
}) {
  const home = useOptionalRepos()?.home ?? null;
  const toggle = (path: string) => {
    const next = new Set(picked);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    onChange(next);
  };
  return (
    <fieldset className="repos-picker" disabled={disabled}>
      <legend>
        {label} <span className="repos-muted">({plural(picked.size, 'repository', 'repositories')} chosen)</span>
      </legend>
      {repos.length === 0 ? (
        <p className="repos-muted">The list shows no repository. Clear the search or the filter first.</p>
      ) : (
        <>
          <div className="repos-picker-all">
            <Button small variant="ghost" onClick={() => onChange(new Set(repos.map((r) => r.path)))}>
              All
            </Button>
            <Button small variant="ghost" onClick={() => onChange(new Set())}>
              None
            </Button>
          </div>
          <ul className="repos-picker-list">
            {repos.map((r) => (
              <li key={r.path}>
                <label title={r.path}>
                  <input type="checkbox" checked={picked.has(r.path)} onChange={() => toggle(r.path)} /> {r.name}
                  <span className="repos-muted"> {tildePath(r.path, home)}</span>
                </label>
              </li>
            ))}
          </ul>
        </>
      )}
    </fieldset>
  );
}

/** The chosen paths in the order of the list. */
export function pickedPaths(repos: PickRepo[], picked: ReadonlySet<string>): string[] {
  return repos.filter((r) => picked.has(r.path)).map((r) => r.path);
}
