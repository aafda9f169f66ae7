// The repository a section works on: the one the window opened last, any discovered one, or a
// folder typed in.
import { useId, useState } from 'react';
import { Field } from '../../components/ui';
import { useOptionalApp } from '../../state/app';
import { useOptionalRepos } from '../../state/repos';

export function useRepoChoice(): [string, (path: string) => void] {
  const app = useOptionalApp();
  return useState(app?.lastRepo ?? '');
}

export function RepoField({ value, onChange }: { value: string; onChange: (path: string) => void }) {
  const repos = useOptionalRepos()?.repos ?? [];
  const list = useId();
  return (
    <Field label="Repository" hint="The working tree's folder.">
      <input
        className="qm-input"
        value={value}
        list={list}
        onChange={(e) => onChange(e.target.value)}
        placeholder="/home/you/src/project"
        spellCheck={false}
      />
      <datalist id={list}>
        {repos.map((r) => (
          <option key={r.path} value={r.path}>
            {r.name}
          </option>
        ))}
      </datalist>
    </Field>
  );
}
