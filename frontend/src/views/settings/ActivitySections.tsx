// Notifications the program raised and the user's recent actions (both stamped in milliseconds).
import { useState } from 'react';
import { api } from '../../api/commands';
import { Badge, Button, ErrorText, Spinner, Toggle, type BadgeTone } from '../../components/ui';
import { errorText, fullDate, relativeTime } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';

const secs = (ms: number) => Math.floor(ms / 1000);

const kindTone: Record<string, BadgeTone> = { success: 'ok', warning: 'warn', error: 'danger', info: 'info' };

export function NotificationsSection() {
  const [withDismissed, setWithDismissed] = useState(false);
  const list = useAsync(() => api.notifications(withDismissed), [withDismissed]);
  const [error, setError] = useState<string | null>(null);

  const dismiss = async (id: string) => {
    setError(null);
    try {
      await api.notificationDismiss(id);
      await list.reload();
    } catch (e) {
      setError(errorText(e));
    }
  };

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Notifications</h2>
      <div className="settings-row">
        <Toggle label="Show dismissed notifications" checked={withDismissed} onChange={setWithDismissed} />
        <span>Show dismissed</span>
      </div>
      {list.loading && !list.data && <Spinner />}
      <ErrorText error={list.error} />
      {list.data && list.data.length === 0 && <p className="settings-muted settings-none">No notifications.</p>}
      {list.data && list.data.length > 0 && (
        <ul className="settings-list" aria-label="Notifications">
          {list.data.map((n) => (
            <li key={n.id} className={`settings-list-item${n.dismissed_ts !== null ? ' settings-dim' : ''}`}>
              <Badge tone={kindTone[n.kind] ?? 'neutral'}>{n.kind}</Badge>
              <span className="settings-grow">
                <span className="settings-strong">{n.title}</span>
                {n.body && <span className="settings-block">{n.body}</span>}
                <span className="settings-muted" title={fullDate(secs(n.created_ts))}>
                  {n.repo ? `${n.repo} · ` : ''}
                  {relativeTime(secs(n.created_ts))}
                </span>
              </span>
              {n.dismissed_ts === null && (
                <Button small variant="ghost" onClick={() => void dismiss(n.id)} aria-label={`Dismiss ${n.title}`}>
                  Dismiss
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={error} />
    </div>
  );
}

export function RecentActionsSection() {
  const list = useAsync(() => api.recentActions(), []);
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Recent actions</h2>
      {list.loading && !list.data && <Spinner />}
      <ErrorText error={list.error} />
      {list.data && list.data.length === 0 && <p className="settings-muted settings-none">Nothing yet.</p>}
      {list.data && list.data.length > 0 && (
        <ul className="settings-list" aria-label="Recent actions">
          {list.data.map((a, i) => (
            <li key={`${a.ts}-${i}`} className="settings-list-item">
              <Badge tone="accent">{a.op}</Badge>
              <span className="settings-grow">
                {a.repo && <span className="mono">{a.repo}</span>} {a.detail && <span className="settings-muted">{a.detail}</span>}
              </span>
              <span className="settings-muted" title={fullDate(secs(a.ts))}>
                {relativeTime(secs(a.ts))}
              </span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
