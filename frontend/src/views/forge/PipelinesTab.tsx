// The CI runs of the repository's forge project, for the branch checked out (or every branch).
// Each read is also a sync of the pipeline watch: the native side notifies when a build breaks
// or passes again, so the tab asks again every minute while it is open.
import { useEffect, useState } from 'react';
import { api } from '../../api/commands';
import type { PipelineJob, PipelineRun } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { errorText } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { ciTone, webUrl } from './forgeShared';
import { useOpenAccounts } from './useOpenAccounts';
import './forge.css';

const RESYNC_MS = 60_000;

export function PipelinesTab({ repoPath, branch }: { repoPath: string; branch: string | null }) {
  const sync = useAsync(() => api.pipelinesSync([repoPath], false), [repoPath]);
  const [allBranches, setAllBranches] = useState(false);
  const [openError, setOpenError] = useState<string | null>(null);
  const openAccounts = useOpenAccounts();

  useEffect(() => {
    const timer = window.setInterval(() => void sync.reload(), RESYNC_MS);
    return () => window.clearInterval(timer);
  }, [sync]);

  const runs = (sync.data?.pipelines ?? []).filter((r) => allBranches || !branch || r.ref_name === branch);
  const open = (url: string) => {
    setOpenError(null);
    api.openUrl(url).catch((e) => setOpenError(errorText(e)));
  };

  return (
    <div className="forge-tab" aria-label="Pipelines">
      <div className="forge-toolbar">
        <label className="forge-check">
          <input type="checkbox" checked={allBranches || !branch} disabled={!branch} onChange={(e) => setAllBranches(e.target.checked)} />
          Every branch
        </label>
        {branch && !allBranches && <span className="forge-muted">Runs on {branch}</span>}
        <span className="forge-grow" />
        <Button small onClick={() => void sync.reload()} busy={sync.loading}>
          Refresh
        </Button>
      </div>
      <ErrorText error={sync.error ? `${sync.error} Press Refresh to try again.` : null} />
      <ErrorText error={openError} />
      {sync.loading && !sync.data && <Spinner label="Reading pipelines" />}
      {sync.data && sync.data.watched === 0 && (
        <EmptyState title="No CI found for this repository">
          <p>Its origin is not on GitHub or GitLab, or no account or token for that host is stored.</p>
          {openAccounts && (
            <Button variant="primary" onClick={openAccounts}>
              Forge accounts
            </Button>
          )}
        </EmptyState>
      )}
      {sync.data && sync.data.watched > 0 && runs.length === 0 && (
        <EmptyState title="No runs">{branch && !allBranches ? `No pipeline ran on ${branch} lately.` : 'No pipeline ran lately.'}</EmptyState>
      )}
      {runs.length > 0 && (
        <ul className="forge-list" aria-label="Pipeline runs">
          {runs.map((r) => (
            <RunRow key={`${r.provider}:${r.id}`} run={r} repoPath={repoPath} onOpen={open} />
          ))}
        </ul>
      )}
    </div>
  );
}

function RunRow({ run, repoPath, onOpen }: { run: PipelineRun; repoPath: string; onOpen: (url: string) => void }) {
  const [jobs, setJobs] = useState<PipelineJob[] | null>(null);
  const load = useAction();
  const retry = useAction();
  const [retried, setRetried] = useState<string | null>(null);
  const url = webUrl(run.web_url);

  const toggleJobs = () => {
    if (jobs) return setJobs(null);
    void load.run(async () => setJobs(await api.pipelineJobs(repoPath, run.id)));
  };
  const rerun = (job: PipelineJob) =>
    void retry.run(async () => {
      const page = await api.pipelineRetry(repoPath, Number(job.id));
      setRetried(page ? `${job.name} runs again: ${page}` : `${job.name} runs again.`);
    });

  return (
    <li className="forge-item forge-run" aria-label={`Run ${run.id} on ${run.ref_name}`}>
      <div className="forge-row">
        <Badge tone={ciTone(run.status)}>{run.status || 'unknown'}</Badge>
        <span className="forge-grow">
          <span className="mono">#{run.id}</span> on <span className="mono">{run.ref_name}</span>
          <span className="forge-muted"> · {run.updated_at.replace('T', ' ').slice(0, 16)}</span>
        </span>
        <Button small onClick={toggleJobs} busy={load.busy} aria-expanded={jobs !== null}>
          {jobs ? 'Hide jobs' : 'Jobs'}
        </Button>
        {url && (
          <Button small onClick={() => onOpen(url)} aria-label={`Open run ${run.id} in the browser`}>
            Open
          </Button>
        )}
      </div>
      <ErrorText error={load.error} />
      {jobs && jobs.length === 0 && <p className="forge-muted">The forge lists no jobs for this run.</p>}
      {jobs && jobs.length > 0 && (
        <ul className="forge-jobs" aria-label={`Jobs of run ${run.id}`}>
          {jobs.map((j) => (
            <li key={j.id} className="forge-row">
              <Badge tone={ciTone(j.status)}>{j.status}</Badge>
              <span className="forge-grow">
                {j.stage && <span className="forge-muted">{j.stage} · </span>}
                {j.name}
              </span>
              <Button small onClick={() => rerun(j)} disabled={retry.busy} aria-label={`Run ${j.name} again`}>
                Run again
              </Button>
            </li>
          ))}
        </ul>
      )}
      {retried && (
        <p className="forge-muted" role="status">
          {retried}
        </p>
      )}
      <ErrorText error={retry.error} />
    </li>
  );
}
