// One repository of those the program knows (the discovered list), chosen from a list rather
// than typed: a typed path could name a folder that is no repository, or one relative to a
// folder the user never sees. A value kept from before that is no longer listed stays offered.
import { Field } from '../../components/ui';
import { splitPath, tildePath } from '../../lib/format';
import { useRepos } from '../../state/repos';

export function KnownRepoSelect({
  value,
  onChange,
  label = 'Repository',
  hint,
}: {
  value: string;
  onChange: (path: string) => void;
  label?: string;
  hint?: string;
}) {
  const { repos, home, discovering } = useRepos();
  const listed = repos ?? [];
  const kept = value !== '' && !listed.some((r) => r.path === value);
  return (
    <Field label={label} hint={hint ?? (repos && listed.length === 0 && !discovering ? 'No repositories found yet: add a folder under Settings › Folders.' : undefined)}>
      <select value={value} onChange={(e) => onChange(e.target.value)} disabled={!repos} aria-label={label}>
        <option value="">{repos ? 'Choose a repository…' : 'Finding repositories…'}</option>
        {kept && <option value={value}>{tildePath(value, home)}</option>}
        {listed.map((r) => (
          <option key={r.path} value={r.path} title={r.path}>
            {r.name || splitPath(r.path).base} — {tildePath(r.path, home)}
          </option>
        ))}
      </select>
    </Field>
  );
}
