// The project's tasks, found in its manifests (a Makefile's targets among them), and their runs:
// tasks run only in a trusted repository, what the project defines itself marked so; a run's
// compiler-style lines are problems at their files and lines, shown here and in Problems.
import { useState } from 'react';
import { ideApi, type IdeTaskRunResult } from '../../api/ide';
import { Badge, Button, EmptyState, ErrorText, Spinner } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { withoutTerminalSequences } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { setTaskProblems } from '../../state/taskProblems';
import { ProblemList } from './ProblemsPanel';

export function TasksPanel({ repoPath, trusted, onOpen }: { repoPath: string; trusted: boolean; onOpen: (rel: string, line: number) => void }) {
  const tasks = useAsync(() => ideApi.detectTasks(repoPath), [repoPath]);
  const [running, setRunning] = useState<string | null>(null);
  const [result, setResult] = useState<IdeTaskRunResult | null>(null);
  const action = useAction();
  const run = (id: string) =>
    void action.run(async () => {
      setRunning(id);
      setResult(null);
      try {
        const ran = await ideApi.runTask(repoPath, id);
        setResult(ran);
        setTaskProblems(repoPath, { command: ran.task.display_command, problems: ran.problems });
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
              {!t.safe_to_run && (
                <Badge tone="neutral" title={t.safety_note}>
                  project-defined
                </Badge>
              )}
              <Button small disabled={!trusted || action.busy} busy={running === t.id} onClick={() => run(t.id)} aria-label={`Run ${t.label}`}>
                Run
              </Button>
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
          {result.problems.length > 0 && <ProblemList problems={result.problems} label="Task problems" onOpen={onOpen} />}
          {result.stdout && <pre className="ide-pre" aria-label="Standard output">{withoutTerminalSequences(result.stdout)}</pre>}
          {result.stdout_truncated && <p className="ide-muted">The output was cut at 128 KiB.</p>}
          {result.stderr && <pre className="ide-pre ide-stderr" aria-label="Standard error">{withoutTerminalSequences(result.stderr)}</pre>}
          {result.stderr_truncated && <p className="ide-muted">The error output was cut at 128 KiB.</p>}
        </div>
      )}
    </section>
  );
}
