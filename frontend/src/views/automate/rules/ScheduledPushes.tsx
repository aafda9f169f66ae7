// Scheduled pushes: a repository pushed whenever a five-field cron expression falls due. The
// expression is checked as it is typed, with its next firing times.
import { useEffect, useState } from 'react';
import { api } from '../../../api/commands';
import type { CronPushFireResult, CronPushJob } from '../../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../../components/ui';
import { fullDate } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import { useAsync } from '../../../lib/useAsync';
import { Output, RuleCard, useLiveCheck } from './ruleShared';

export function ScheduledPushes({ repos }: { repos: string[] }) {
  const jobs = useAsync(() => api.cronPushList(), []);
  const [repo, setRepo] = useState('');
  const [cron, setCron] = useState('0 18 * * 1-5');
  const [check] = useLiveCheck(cron, api.cronPushValidate);
  const [fired, setFired] = useState<CronPushFireResult | null>(null);
  const save = useAction();
  const act = useAction();
  const confirm = useConfirm();

  useEffect(() => {
    if (!repo && repos.length > 0) setRepo(repos[0]);
  }, [repos, repo]);

  const add = () =>
    void save.run(async () => {
      await api.cronPushUpsert({ id: '', repo, cron, enabled: true, last_fire_epoch: 0, last_outcome: null });
      await jobs.reload();
    });

  const toggle = (job: CronPushJob, enabled: boolean) =>
    void act.run(async () => {
      await api.cronPushUpsert({ ...job, enabled });
      await jobs.reload();
    });

  const remove = async (job: CronPushJob) => {
    if (!(await confirm({ title: 'Delete scheduled push?', message: `The push of ${job.repo} at "${job.cron}" stops.`, confirmLabel: 'Delete', danger: true })))
      return;
    await act.run(async () => {
      await api.cronPushDelete(job.id);
      await jobs.reload();
    });
  };

  const fireNow = (job: CronPushJob) =>
    void act.run(async () => {
      setFired(null);
      setFired(await api.cronPushFireNow(job.id));
      await jobs.reload();
    });

  const list = jobs.data ?? [];
  return (
    <RuleCard title="Scheduled pushes" wide>
      <p className="rules-muted">The checked-out branch is pushed, through the push checks, whenever its schedule falls due.</p>
      <div className="rules-row">
        <Field label="Repository to push">
          <select aria-label="Repository to push" value={repo} onChange={(e) => setRepo(e.target.value)}>
            {repos.map((p) => (
              <option key={p} value={p}>
                {p}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Schedule (minute hour day month weekday)">
          <input aria-label="Schedule" value={cron} onChange={(e) => setCron(e.target.value)} spellCheck={false} />
        </Field>
        <Button variant="primary" small onClick={add} busy={save.busy} disabled={!repo || !check?.valid}>
          Add scheduled push
        </Button>
      </div>
      {check && !check.valid && <ErrorText error={check.error} />}
      {check?.valid && (
        <p className="rules-muted" aria-label="Next pushes">
          {check.next_fires_ms.length > 0 ? `Next: ${check.next_fires_ms.map((ms) => fullDate(ms / 1000)).join(', ')}` : 'This schedule does not fall due within a week.'}
        </p>
      )}
      <ErrorText error={save.error} />
      <ErrorText error={act.error} />
      <ErrorText error={jobs.error} />
      {jobs.loading && !jobs.data && <Spinner label="Reading scheduled pushes" />}
      {jobs.data && list.length === 0 && <EmptyState title="No scheduled pushes" />}
      {list.length > 0 && (
        <ul className="rules-list" aria-label="Scheduled pushes">
          {list.map((job) => (
            <li key={job.id} aria-label={`Scheduled push ${job.id}`}>
              <Toggle checked={job.enabled} onChange={(v) => toggle(job, v)} label={`Push ${job.repo} on schedule`} />
              <span className="mono">{job.cron}</span>
              <span className="rules-grow">{job.repo}</span>
              {job.last_outcome && (
                <Badge tone={job.last_outcome === 'ok' ? 'ok' : 'danger'} title={job.last_fire_epoch ? fullDate(job.last_fire_epoch) : undefined}>
                  {job.last_outcome === 'ok' ? 'last push ok' : 'last push failed'}
                </Badge>
              )}
              <Button small onClick={() => fireNow(job)} busy={act.busy}>
                Push now
              </Button>
              <Button small variant="danger" onClick={() => void remove(job)}>
                Delete
              </Button>
            </li>
          ))}
        </ul>
      )}
      {fired && (
        <div role="status" aria-label="Push result">
          <p>{fired.fired ? 'Pushed.' : `Not pushed: ${fired.reason}`}</p>
          <Output label="Push output" text={fired.stderr || fired.stdout} />
        </div>
      )}
    </RuleCard>
  );
}
