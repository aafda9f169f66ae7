// The stored sync jobs: run one now (with its desktop notice), pause and resume one or all, clear
// the crumb an interrupted run left, and check that notices reach the desktop.
import { useState } from 'react';
import { backupsApi } from '../../api/commands';
import type { SyncJobWithMeta, SyncRunReport } from '../../api/types';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useHome } from '../../state/repos';
import { RunProgress, RunReportView, useSyncProgress, whenText } from './BackupsShared';

function label(j: SyncJobWithMeta): string {
  const name = j.job.display_name;
  if (name && name.trim()) return name;
  const parts = j.job.repo_path.replace(/\/+$/, '').split('/');
  return `${parts[parts.length - 1] || j.job.repo_path} (${j.job.engine})`;
}

export function BackupsJobs({ version, onRan }: { version: number; onRan: () => void }) {
  const jobs = useAsync(() => backupsApi.jobs(), [version]);
  const home = useHome();
  const act = useAction();
  const [running, setRunning] = useState<SyncJobWithMeta | null>(null);
  const [report, setReport] = useState<{ id: string; report: SyncRunReport } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const progress = useSyncProgress(running?.job.repo_path ?? null, running !== null);

  const runJob = (j: SyncJobWithMeta) => {
    setRunning(j);
    setReport(null);
    void act
      .run(async () => {
        setReport({ id: j.job.id, report: await backupsApi.runJob(j.job.id) });
        onRan();
      })
      .finally(() => {
        setRunning(null);
        void jobs.reload();
      });
  };
  const change = (work: () => Promise<unknown>) =>
    void act.run(async () => {
      await work();
      await jobs.reload();
    });

  const list = jobs.data ?? [];
  return (
    <section aria-labelledby="backups-jobs">
      <h3 id="backups-jobs" className="settings-h3">
        Jobs
      </h3>
      <div className="settings-row">
        <Button small disabled={act.busy || list.length === 0} onClick={() => change(() => backupsApi.pauseAll())}>
          Pause all
        </Button>
        <Button small disabled={act.busy || list.length === 0} onClick={() => change(() => backupsApi.resumeAll())}>
          Resume all
        </Button>
        <Button
          small
          variant="ghost"
          onClick={() =>
            void act.run(async () => {
              await backupsApi.notifyTest();
              setNotice('A test notification was sent to the desktop.');
            })
          }
        >
          Send a test notification
        </Button>
        {notice && (
          <span className="settings-muted" role="status">
            {notice}
          </span>
        )}
      </div>
      {jobs.loading && !jobs.data && <Spinner label="Reading the sync jobs" />}
      <ErrorText error={jobs.error} />
      <ul className="settings-list" aria-label="Sync jobs">
        {jobs.data && list.length === 0 && <li className="settings-muted settings-none">No sync jobs.</li>}
        {list.map((j) => {
          const paused = j.job.state === 'paused';
          const name = label(j);
          return (
            <li key={j.job.id} className="settings-list-item backups-job">
              <span className="settings-grow">
                <strong>{name}</strong>{' '}
                <Badge tone={j.job.state === 'active' ? 'ok' : j.job.state === 'paused' ? 'warn' : 'neutral'}>{j.job.state}</Badge>
                <br />
                <span className="mono settings-muted" title={j.job.repo_path}>
                  {tildePath(j.job.repo_path, home)}
                </span>
                <span className="settings-muted">
                  {' '}
                  · last run {whenText(j.job.stats.last_run_ms)}
                  {j.job.stats.last_ok === false ? ' (failed)' : ''} · {j.destinations_resolved} destination
                  {j.destinations_resolved === 1 ? '' : 's'}
                </span>
                {j.job.stats.last_error && <span className="qm-error"> {j.job.stats.last_error}</span>}
                {j.crumb && (
                  <span className="settings-muted">
                    {' '}
                    · an interrupted run can resume{' '}
                    <Button small variant="ghost" onClick={() => change(() => backupsApi.clearCrumb(j.job.id))} aria-label={`Forget the interrupted run of ${name}`}>
                      Forget it
                    </Button>
                  </span>
                )}
              </span>
              <Button small busy={running?.job.id === j.job.id} disabled={act.busy} onClick={() => runJob(j)} aria-label={`Run ${name} now`}>
                Run now
              </Button>
              <Button
                small
                variant="ghost"
                disabled={act.busy || j.job.state === 'cancelled'}
                onClick={() => change(() => (paused ? backupsApi.resume([j.job.id]) : backupsApi.pause([j.job.id])))}
                aria-label={`${paused ? 'Resume' : 'Pause'} ${name}`}
              >
                {paused ? 'Resume' : 'Pause'}
              </Button>
              {running?.job.id === j.job.id && <RunProgress progress={progress} label={`Progress of ${name}`} />}
              {report?.id === j.job.id && <RunReportView report={report.report} label={`Report of ${name}`} />}
            </li>
          );
        })}
      </ul>
      <ErrorText error={act.error} />
    </section>
  );
}
