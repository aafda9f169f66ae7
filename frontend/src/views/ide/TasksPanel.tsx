// The project's tasks, found in its manifests, and their runs: only direct program calls run,
// and only in a trusted repository; what the project defines itself is listed with the reason
// it does not run from here.
import { useState } from 'react';
import { ideApi, type IdeTaskRunResult } from '../../api/ide';
import { Badge, Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';

export function TasksPanel({ repoPath, trusted }: { repoPath: string; trusted: boolean }) {
  const tasks = useAsync(() => ideApi.detectTasks(repoPath), [repoPath]);
  const [running, setRunning] = useState<string | null>(null);
  const [result, setResult] = useState<IdeTaskRunResult | null>(null);
  const action = useAction();
  const run = (id: string) =>
    void action.run(async () => {
      setRunning(id);
      setResult(null);
      try {
        setResult(await ideApi.runTask(repoPath, id));
      } finally {
        setRunning(null);
      }
    });

  return (
    <section className="ide-panel" aria-label="Tasks">
      <div className="ide-toolbar">
        <Button small busy={tasks.loading} onClick={() => void tasks.reload()}>
          Detect tasks
        </Button>
        {!trusted && <span className="ide-muted">Tasks run only once you trust this repository.</span>}
      </div>
      <ErrorText error={tasks.error ? `The tasks could not be detected: ${tasks.error}` : null} />
      {tasks.data && tasks.data.notes.map((n) => <p key={n} className="ide-muted">{n}</p>)}
      {tasks.data && tasks.data.tasks.length === 0 && <EmptyState title="No tasks" />}
      {tasks.data && tasks.data.tasks.length > 0 && (
        <ul className="ide-list" aria-label="Detected tasks">
          {tasks.data.tasks.map((t) => (
            <li key={t.id} className="ide-task">
              <span className="ide-task-label">{t.label}</span>
              <span className="ide-mono ide-muted">{t.display_command}</span>
              {t.cwd_rel_path !== '.' && <span className="ide-muted">in {t.cwd_rel_path}</span>}
              {t.safe_to_run ? (
                <Button small disabled={!trusted || action.busy} busy={running === t.id} onClick={() => run(t.id)} aria-label={`Run ${t.label}`}>
                  Run
                </Button>
              ) : (
                <Badge tone="neutral" title={t.safety_note}>
                  not run here: {t.safety_note}
                </Badge>
              )}
            </li>
          ))}
        </ul>
      )}
      {running && <Spinner label="The task is running" />}
      <ErrorText error={action.error} />
      {result && (
        <div className="ide-output" role="region" aria-label="Task output">
          <p role="status">
            {result.task.label}:{' '}
            {result.timed_out ? 'stopped at its time limit' : result.exit_code === null ? 'ended by a signal' : `exit code ${result.exit_code}`} after{' '}
            {(result.duration_ms / 1000).toFixed(1)} s
          </p>
          {result.stdout && <pre className="ide-pre" aria-label="Standard output">{result.stdout}</pre>}
          {result.stdout_truncated && <p className="ide-muted">The output was cut at 128 KiB.</p>}
          {result.stderr && <pre className="ide-pre ide-stderr" aria-label="Standard error">{result.stderr}</pre>}
          {result.stderr_truncated && <p className="ide-muted">The error output was cut at 128 KiB.</p>}
        </div>
      )}
    </section>
  );
}
