// The numbers of the tray badge and the tracked time, in one short line of the list header; the
// time per repository opens below it.
import { useState } from 'react';
import { repoListToolsApi } from '../../api/commands';
import { Button, ErrorText } from '../../components/ui';
import { plural, tildePath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';

export function duration(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  if (h > 0) return `${h} h ${m} min`;
  if (m > 0) return `${m} min`;
  return `${s} s`;
}

export function ListStatusLine({ home, refreshKey = 0 }: { home: string | null; refreshKey?: number }) {
  const badge = useAsync(() => repoListToolsApi.trayBadge(), [refreshKey]);
  const time = useAsync(() => repoListToolsApi.timeTracker(), [refreshKey]);
  const [open, setOpen] = useState(false);
  const b = badge.data;
  const totals = time.data?.totals ?? [];
  const tracked = totals.reduce((n, [, s]) => n + s, 0);
  const parts: string[] = [];
  if (b) {
    if (b.dirty_repos) parts.push(`${b.dirty_repos} with changes`);
    if (b.ahead_repos) parts.push(`${b.ahead_repos} ahead`);
    if (b.behind_repos) parts.push(`${b.behind_repos} behind`);
    if (b.conflicted_repos) parts.push(`${b.conflicted_repos} in conflict`);
    if (b.unseen_notifications) parts.push(plural(b.unseen_notifications, 'new notification'));
    if (b.update_available) parts.push('an update is available');
    if (parts.length === 0) parts.push(`all ${plural(b.total_repos, 'repository', 'repositories')} clean`);
  }
  return (
    <div className="repos-statusline" aria-label="Status">
      {badge.loading && !b && <span className="repos-muted">Counting…</span>}
      {b && <span>{parts.join(' · ')}</span>}
      {time.data && (
        <Button small variant="ghost" aria-expanded={open} onClick={() => setOpen((o) => !o)} disabled={totals.length === 0}>
          {totals.length === 0 ? 'No time tracked' : `Tracked ${duration(tracked)}`}
        </Button>
      )}
      <ErrorText error={badge.error && `Status counts: ${badge.error}`} />
      <ErrorText error={time.error && `Tracked time: ${time.error}`} />
      {open && totals.length > 0 && (
        <ul className="repos-time" aria-label="Tracked time">
          {totals.map(([path, secs]) => (
            <li key={path}>
              <span title={path}>{tildePath(path, home)}</span> <span className="repos-muted">{duration(secs)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
