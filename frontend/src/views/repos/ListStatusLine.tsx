// What the list header's counts leave out, in one short line under it: repositories in conflict
// (counted from the same statuses as the header, so the two never disagree), new notifications,
// an update, and the tracked time, whose split per repository opens below it.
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

export function ListStatusLine({
  home,
  refreshKey = 0,
  counts,
}: {
  home: string | null;
  refreshKey?: number;
  /** The list's own counts, the ones its header shows. */
  counts: { total: number; loaded: number; changed: number; ahead: number; behind: number; conflicts: number };
}) {
  const badge = useAsync(() => repoListToolsApi.trayBadge(), [refreshKey]);
  const time = useAsync(() => repoListToolsApi.timeTracker(), [refreshKey]);
  const [open, setOpen] = useState(false);
  const b = badge.data;
  const totals = time.data?.totals ?? [];
  const tracked = totals.reduce((n, [, s]) => n + s, 0);
  const parts: string[] = [];
  const read = counts.total > 0 && counts.loaded === counts.total;
  if (counts.conflicts) parts.push(`${counts.conflicts} in conflict`);
  if (b?.unseen_notifications) parts.push(plural(b.unseen_notifications, 'new notification'));
  if (b?.update_available) parts.push('an update is available');
  if (read && parts.length === 0 && counts.changed + counts.ahead + counts.behind === 0)
    parts.push(`all ${plural(counts.total, 'repository', 'repositories')} clean`);
  return (
    <div className="repos-statusline" aria-label="Status">
      {parts.length > 0 && <span>{parts.join(' · ')}</span>}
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
