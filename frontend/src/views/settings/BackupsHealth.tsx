// How the backups are doing: totals over the newest manifest lines, each destination's last good
// backup (stale after a week) and each job's record.
import { backupsApi } from '../../api/commands';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { useAsync } from '../../lib/useAsync';
import { formatBytes, kindLabel, whenText } from './BackupsShared';

export function BackupsHealth({ version }: { version: number }) {
  const health = useAsync(() => backupsApi.health(), [version]);
  const h = health.data;
  return (
    <section aria-labelledby="backups-health">
      <h3 id="backups-health" className="settings-h3">
        Health
      </h3>
      <div className="settings-row">
        <Button small busy={health.loading} onClick={() => void health.reload()}>
          Refresh
        </Button>
      </div>
      {health.loading && !h && <Spinner label="Reading the backup health" />}
      <ErrorText error={health.error} />
      {h && (
        <>
          <dl className="settings-facts" aria-label="Backup totals">
            <dt>Backups recorded</dt>
            <dd>
              {h.totals.manifest_entry_count} ({h.totals.manifest_ok_count} ok, {h.totals.manifest_error_count} failed)
            </dd>
            <dt>Success rate</dt>
            <dd>{h.totals.success_rate_pct}%</dd>
            <dt>Stored in the last 30 days</dt>
            <dd>{formatBytes(h.totals.bytes_last_30d)}</dd>
            <dt>Jobs</dt>
            <dd>
              {h.totals.job_count} ({h.totals.active_job_count} active, {h.totals.paused_job_count} paused)
            </dd>
            <dt>Mirrors</dt>
            <dd>{h.totals.mirror_count}</dd>
          </dl>
          <ul className="settings-list" aria-label="Destination health">
            {h.destinations.map((d) => (
              <li key={d.destination_id} className="settings-list-item">
                <Badge tone={d.stale ? 'warn' : 'ok'}>{d.stale ? 'stale' : 'fresh'}</Badge>
                <span className="settings-grow">
                  <strong>{d.display_name}</strong> <span className="settings-muted">({kindLabel(d.kind)})</span> · last good backup{' '}
                  {whenText(d.last_ok_ts)} · last attempt {whenText(d.last_attempt_ts)}
                </span>
              </li>
            ))}
          </ul>
          {h.jobs.length > 0 && (
            <ul className="settings-list" aria-label="Job health">
              {h.jobs.map((j) => (
                <li key={j.job_id} className="settings-list-item">
                  <Badge tone={j.last_ok === false ? 'danger' : j.paused ? 'warn' : 'ok'}>{j.state}</Badge>
                  <span className="settings-grow">
                    <strong>{j.display_name}</strong> · {j.run_count} runs, {j.success_rate_pct}% ok · last run {whenText(j.last_run_ms)}
                    {j.last_error && <span className="qm-error"> {j.last_error}</span>}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </section>
  );
}
