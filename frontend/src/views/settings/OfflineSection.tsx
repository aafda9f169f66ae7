// Offline mode: while it is on, pull, push and fetch are queued instead of run; the queue is
// shown here, entries can be dropped, and the whole queue replayed with each outcome shown.
import { useState } from 'react';
import { api } from '../../api/commands';
import type { ReplayReport } from '../../api/types';
import { Badge, Button, ErrorText, Spinner, Toggle, useConfirm } from '../../components/ui';
import { fullDate, plural } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

export function OfflineSection() {
  const state = useAsync(() => api.offlineState(), []);
  const confirm = useConfirm();
  const { busy, error, run } = useAction();
  const [report, setReport] = useState<ReplayReport | null>(null);

  const s = state.data;
  const waiting = s ? s.queue.filter((q) => q.replayed_ts === null) : [];

  return (
    <div className="settings-section">
      <h2 className="settings-h2">Offline mode</h2>
      {!s ? (
        state.error ? <ErrorText error={state.error} /> : <Spinner />
      ) : (
        <>
          <div className="settings-row">
            <Toggle
              label="Offline mode"
              checked={s.enabled}
              disabled={busy}
              onChange={(on) =>
                void run(async () => {
                  await api.offlineSetEnabled(on);
                  await state.reload();
                })
              }
            />
            <span>{s.enabled ? 'On: pull, push and fetch wait in the queue.' : 'Off: network commands run at once.'}</span>
          </div>
          <h3 className="settings-h3">Queue</h3>
          {s.queue.length === 0 ? (
            <p className="settings-muted settings-none">Nothing is waiting.</p>
          ) : (
            <ul className="settings-list" aria-label="Queued operations">
              {s.queue.map((q) => (
                <li key={q.id} className="settings-list-item">
                  <Badge tone="accent">{q.op}</Badge>
                  <span className="settings-grow">
                    <span className="settings-strong">{q.repo_name}</span>{' '}
                    <span className="mono settings-muted">{q.args.join(' ')}</span>
                    <span className="settings-muted"> · queued {fullDate(q.created_ts)}</span>
                    {q.replayed_ts !== null && <span className="settings-muted"> · replayed {fullDate(q.replayed_ts)}</span>}
                    {q.last_error && <ErrorText error={q.last_error} />}
                  </span>
                  <Button
                    small
                    variant="ghost"
                    disabled={busy}
                    aria-label={`Drop ${q.op} of ${q.repo_name}`}
                    onClick={async () => {
                      const yes = await confirm({
                        title: `Drop this ${q.op}?`,
                        message: `The queued ${q.op} of ${q.repo_name} will not run.`,
                        confirmLabel: 'Drop',
                        danger: true,
                      });
                      if (yes) await run(async () => state.set(await api.offlineDrop(q.id)));
                    }}
                  >
                    Drop
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <div className="settings-row">
            <Button
              variant="primary"
              busy={busy}
              disabled={waiting.length === 0}
              onClick={() =>
                void run(async () => {
                  setReport(await api.offlineReplay());
                  await state.reload();
                })
              }
            >
              Replay {plural(waiting.length, 'operation')}
            </Button>
          </div>
          {report && (
            <div className="settings-card" role="status">
              <p>
                Replayed {report.total}: {report.ok} succeeded, {report.failed} failed.
              </p>
              {report.outputs
                .filter((o) => !o.ok)
                .map((o) => (
                  <div key={o.id}>
                    <span className="mono settings-muted">
                      {o.op} {o.repo_path}
                    </span>
                    <ErrorText error={o.stderr.trim() || o.stdout.trim() || `exit code ${o.exit_code ?? 'none'}`} />
                  </div>
                ))}
            </div>
          )}
        </>
      )}
      <ErrorText error={error} />
    </div>
  );
}
