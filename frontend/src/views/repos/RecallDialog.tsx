// One search over what was done recently across repositories (notes, todos, bookmarks and the
// other recorded actions of both stores). A hit that names a repository opens it.
import { useMemo, useState } from 'react';
import { repoListToolsApi } from '../../api/commands';
import type { RecallEntry } from '../../api/types';
import { Dialog, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { fullDate, relativeTime, tildePath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import type { PickRepo } from './RepoPicker';

// The most the command gives back.
const LIMIT = 200;

export function recallMatches(e: RecallEntry, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return [e.summary, e.kind, e.detail ?? '', e.repo ?? ''].some((t) => t.toLowerCase().includes(q));
}

export function RecallDialog({
  repos,
  home,
  onOpen,
  onClose,
}: {
  repos: PickRepo[];
  home: string | null;
  onOpen: (path: string) => void;
  onClose: () => void;
}) {
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState('');
  const found = useAsync(() => repoListToolsApi.recall(scope || null, LIMIT), [scope]);
  const hits = useMemo(() => (found.data ?? []).filter((e) => recallMatches(e, query)), [found.data, query]);
  const name = (p: string) => repos.find((r) => r.path === p)?.name ?? tildePath(p, home);

  return (
    <Dialog title="Recall" wide onClose={onClose}>
      <div className="repos-recall-tools">
        <input
          className="qm-input"
          type="search"
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          placeholder="Search notes, todos, bookmarks…"
          aria-label="Search what was done"
          data-autofocus
        />
        <select className="qm-input" aria-label="Repository" value={scope} onChange={(e) => setScope(e.target.value)}>
          <option value="">Every repository</option>
          {repos.map((r) => (
            <option key={r.path} value={r.path}>
              {r.name}
            </option>
          ))}
        </select>
      </div>
      {found.loading && !found.data && <Spinner label="Reading what was done" />}
      <ErrorText error={found.error} />
      {found.data && hits.length === 0 && (
        <EmptyState title={found.data.length === 0 ? 'Nothing recorded yet' : 'Nothing matches'}>
          {found.data.length === 0 ? 'Notes, todos and bookmarks you add show up here.' : 'Try other words.'}
        </EmptyState>
      )}
      {hits.length > 0 && (
        <ol className="repos-recall" aria-label="Found">
          {hits.map((e, i) => {
            const body = (
              <>
                <span className="repos-recall-kind">{e.kind}</span>
                <span className="repos-recall-summary">{e.summary}</span>
                {e.detail && <span className="repos-muted">{e.detail}</span>}
                {e.repo && <span className="repos-muted">{name(e.repo)}</span>}
                <span className="repos-muted" title={fullDate(e.ts / 1000)}>
                  {relativeTime(e.ts / 1000)}
                </span>
              </>
            );
            return (
              <li key={`${e.ts}\n${e.source}\n${i}`} className="repos-recall-hit">
                {e.repo ? (
                  <button type="button" className="repos-recall-open" onClick={() => onOpen(e.repo!)} title={`Open ${e.repo}`}>
                    {body}
                  </button>
                ) : (
                  <div className="repos-recall-open">{body}</div>
                )}
              </li>
            );
          })}
        </ol>
      )}
    </Dialog>
  );
}
