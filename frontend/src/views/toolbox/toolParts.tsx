// What the toolbox's code, release and infrastructure sections share: the repository a tool looks
// at (one of the discovered repositories, or any folder typed in), and how a run of an outside
// program is shown (its command, how it ended, both outputs).
import { useEffect, useState } from 'react';
import { Badge, Field } from '../../components/ui';
import { tildePath, withoutTerminalSequences } from '../../lib/format';
import { useOptionalRepos } from '../../state/repos';
import './toolbox.css';
import './learning.css';

export interface RepoOption {
  path: string;
  name: string;
}

/** The discovered repositories, in their list's order; empty in a view shown on its own. */
export function useRepoOptions(): { repos: RepoOption[]; home: string | null } {
  const state = useOptionalRepos();
  return { repos: (state?.repos ?? []).map((r) => ({ path: r.path, name: r.name })), home: state?.home ?? null };
}

const OTHER = '\u0000other';

/** One repository for a tool: picked from the list, or another folder typed in. */
export function RepoChoice({ value, onChange, label = 'Repository' }: { value: string; onChange: (path: string) => void; label?: string }) {
  const { repos, home } = useRepoOptions();
  const listed = repos.some((r) => r.path === value);
  const [typing, setTyping] = useState(repos.length === 0);
  useEffect(() => {
    if (!value && repos.length > 0 && !typing) onChange(repos[0].path);
  }, [repos, value, typing, onChange]);
  return (
    <div className="tb-row">
      {repos.length > 0 && (
        <Field label={label}>
          <select
            value={typing || !listed ? OTHER : value}
            onChange={(e) => {
              const next = e.target.value;
              setTyping(next === OTHER);
              if (next !== OTHER) onChange(next);
            }}
          >
            {repos.map((r) => (
              <option key={r.path} value={r.path}>
                {r.name} — {tildePath(r.path, home)}
              </option>
            ))}
            <option value={OTHER}>Another folder…</option>
          </select>
        </Field>
      )}
      {(typing || repos.length === 0) && (
        <Field label={repos.length > 0 ? 'Folder' : label}>
          <input value={value} onChange={(e) => onChange(e.target.value)} placeholder="/path/to/repository" spellCheck={false} />
        </Field>
      )}
    </div>
  );
}

/** How a run of an outside program ended, and what it printed. */
export function RunOutput({
  label,
  command,
  exitCode,
  stdout,
  stderr,
}: {
  label: string;
  command?: string[];
  exitCode: number | null;
  stdout: string;
  stderr: string;
}) {
  return (
    <div className="tb-form" role="group" aria-label={label}>
      <div className="tb-item-head">
        {command && <code className="tb-muted">{command.join(' ')}</code>}
        {exitCode === null ? (
          <Badge tone="warn">no exit code</Badge>
        ) : (
          <Badge tone={exitCode === 0 ? 'ok' : 'danger'}>exit {exitCode}</Badge>
        )}
      </div>
      {stdout !== '' && (
        <pre className="tb-output" aria-label={`${label}: standard output`}>
          {withoutTerminalSequences(stdout)}
        </pre>
      )}
      {stderr !== '' && (
        <pre className="tb-output" aria-label={`${label}: standard error`}>
          {withoutTerminalSequences(stderr)}
        </pre>
      )}
      {stdout === '' && stderr === '' && <p className="tb-muted">(no output)</p>}
    </div>
  );
}

/** Lines of a text box, blank ones left out. */
export function linesOf(text: string): string[] {
  return text
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
}
