// The PHP toolchain with a Run for each analyser, formatter check and test runner, the Artisan
// box, and the output of a run: its exit, time, both streams and the findings, each finding
// opening its file at its line.
import { useState, type FormEvent } from 'react';
import { phpApi, type PhpLaravelState, type PhpToolId, type PhpToolRun } from '../../../api/php';
import { Badge, Button, ErrorText, Spinner } from '../../../components/ui';
import { plural, withoutTerminalSequences } from '../../../lib/format';
import { useAction } from '../../../lib/useAction';
import type { OpenAt } from './PhpPanel';

const RUNNABLE: PhpToolId[] = ['phpstan', 'psalm', 'pint', 'php_cs_fixer', 'phpunit', 'pest'];

function isRunnable(id: string): id is PhpToolId {
  return (RUNNABLE as string[]).includes(id);
}

/** How a run ended, in words. */
export function runOutcome(run: PhpToolRun): string {
  const how = run.timed_out ? 'stopped at its time limit' : run.exit_code === null ? 'ended by a signal' : `exit code ${run.exit_code}`;
  return `${how} after ${(run.duration_ms / 1000).toFixed(1)} s`;
}

export function RunOutput({ run, label, onOpen }: { run: PhpToolRun; label: string; onOpen: OpenAt }) {
  return (
    <div className="ide-output" role="region" aria-label={`${label} output`}>
      <p role="status">
        {label}: {runOutcome(run)}
      </p>
      <p className="ide-mono ide-muted">
        {run.display_command}
        {run.cwd_rel_path && run.cwd_rel_path !== '.' ? ` (in ${run.cwd_rel_path})` : ''}
      </p>
      {run.notes.map((n) => (
        <p key={n} className="ide-muted ide-note">
          {n}
        </p>
      ))}
      {run.diagnostics.length > 0 && (
        <ul className="ide-list" aria-label={`${label} findings`}>
          {run.diagnostics.map((d, i) => (
            <li key={i} className="ide-problem">
              <Badge tone={d.severity === 'error' ? 'danger' : 'warn'}>{d.severity}</Badge>
              {d.rel_path ? (
                <button type="button" className="ide-link ide-mono" onClick={() => onOpen(d.rel_path!, d.line ?? 1)}>
                  {d.rel_path}
                  {d.line !== null ? `:${d.line}` : ''}
                </button>
              ) : (
                <span className="ide-muted">outside the repository</span>
              )}
              {d.code && <span className="ide-mono">{d.code}</span>}
              <span className="ide-message">{d.message}</span>
            </li>
          ))}
        </ul>
      )}
      {run.stdout && (
        <pre className="ide-pre" aria-label="Standard output">
          {withoutTerminalSequences(run.stdout)}
        </pre>
      )}
      {run.stdout_truncated && <p className="ide-muted">The output was cut at 96 KiB.</p>}
      {run.stderr && (
        <pre className="ide-pre ide-stderr" aria-label="Standard error">
          {withoutTerminalSequences(run.stderr)}
        </pre>
      )}
      {run.stderr_truncated && <p className="ide-muted">The error output was cut at 96 KiB.</p>}
    </div>
  );
}

export function ToolList({ repoPath, state, onOpen }: { repoPath: string; state: PhpLaravelState; onOpen: OpenAt }) {
  const [relPath, setRelPath] = useState('');
  const [running, setRunning] = useState<string | null>(null);
  const [result, setResult] = useState<{ label: string; run: PhpToolRun } | null>(null);
  const action = useAction();
  const run = (id: PhpToolId, label: string) =>
    void action.run(async () => {
      setRunning(label);
      setResult(null);
      try {
        setResult({ label, run: await phpApi.runTool(repoPath, id, relPath.trim() || null) });
      } finally {
        setRunning(null);
      }
    });
  return (
    <div aria-label="PHP tools" role="region">
      <div className="ide-form">
        <input
          className="qm-input ide-grow"
          value={relPath}
          onChange={(e) => setRelPath(e.target.value)}
          placeholder="Limit runs to a file or folder (optional)"
          aria-label="Limit runs to a path"
        />
      </div>
      <ul className="ide-list" aria-label="Toolchain">
        {state.toolchain.tools.map((t) => (
          <li key={t.id} className="ide-task">
            <span className="ide-task-label">{t.label}</span>
            <Badge tone={t.available ? 'ok' : 'neutral'}>{t.available ? t.source.replace('_', ' ') : 'not found'}</Badge>
            <span className="ide-mono ide-muted">{t.display_command}</span>
            {t.config_rel_path && <span className="ide-muted">config {t.config_rel_path}</span>}
            {t.id === 'php' && state.toolchain.php?.binary_path && <span className="ide-muted">{state.toolchain.php.binary_path}</span>}
            {t.notes.map((n) => (
              <span key={n} className="ide-muted">
                {n}
              </span>
            ))}
            {isRunnable(t.id) && (
              <Button
                small
                disabled={!state.trusted || !t.available || action.busy}
                busy={running === t.label}
                onClick={() => run(t.id as PhpToolId, t.label)}
                aria-label={`Run ${t.label}`}
              >
                Run
              </Button>
            )}
          </li>
        ))}
      </ul>
      {!state.trusted && <p className="ide-muted">Trust this repository to run its tools.</p>}
      {running && <Spinner label={`${running} is running`} />}
      <ErrorText error={action.error} />
      {result && <RunOutput run={result.run} label={result.label} onOpen={onOpen} />}
    </div>
  );
}

export function ArtisanBox({ repoPath, state, onOpen }: { repoPath: string; state: PhpLaravelState; onOpen: OpenAt }) {
  const [command, setCommand] = useState('');
  const [args, setArgs] = useState('');
  const [run, setRun] = useState<PhpToolRun | null>(null);
  const action = useAction();
  const artisan = state.laravel.artisan_rel_path;
  const start = (name: string) =>
    void action.run(async () => {
      setRun(null);
      // One argument a line: no shell splits or quotes them.
      const list = args.split('\n').filter((a) => a.length > 0);
      setRun(await phpApi.artisan(repoPath, name, list));
    });
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (command.trim()) start(command);
  };
  return (
    <div aria-label="Artisan" role="region">
      {!artisan && <p className="ide-muted">This application has no artisan file.</p>}
      <form className="ide-form" onSubmit={submit} aria-label="Run an Artisan command">
        <input
          className="qm-input ide-grow"
          value={command}
          onChange={(e) => setCommand(e.target.value)}
          placeholder="route:list"
          aria-label="Artisan command"
          list="qm-php-artisan-commands"
        />
        <datalist id="qm-php-artisan-commands">
          {state.laravel.artisan_commands.map((c) => (
            <option key={c.name} value={c.name} label={c.description ?? undefined} />
          ))}
        </datalist>
        <textarea
          className="qm-input ide-grow php-args"
          value={args}
          onChange={(e) => setArgs(e.target.value)}
          placeholder="Arguments, one a line"
          aria-label="Artisan arguments"
          rows={1}
        />
        <Button small type="submit" variant="primary" busy={action.busy} disabled={!state.trusted || !artisan || !command.trim()}>
          Run Artisan
        </Button>
      </form>
      {!state.trusted && <p className="ide-muted">Trust this repository to run Artisan.</p>}
      <p className="ide-muted">Commands that wipe or rebuild the database, the schema dump or the queue are refused.</p>
      {action.busy && <Spinner label="Artisan is running" />}
      <ErrorText error={action.error} />
      {run && <RunOutput run={run} label={`artisan ${run.artisan_command}`} onOpen={onOpen} />}
      <h4 className="ide-heading">
        Commands <span className="ide-count">{plural(state.laravel.artisan_commands.length, 'command')}</span>
      </h4>
      <ul className="ide-list" aria-label="Artisan commands">
        {state.laravel.artisan_commands.map((c) => (
          <li key={c.name} className="php-row">
            <button type="button" className="ide-link ide-mono" onClick={() => setCommand(c.name)} title="Put it in the command field">
              {c.name}
            </button>
            {c.description && <span className="ide-muted">{c.description}</span>}
            {c.arguments.length + c.options.length > 0 && (
              <span className="ide-mono ide-muted">
                {[...c.arguments.map((a) => (a.required ? a.name : `${a.name}?`)), ...c.options.map((o) => `--${o.name}`)].join(' ')}
              </span>
            )}
            {c.source && (
              <button type="button" className="ide-link ide-mono" onClick={() => onOpen(c.source!.rel_path, c.source!.line ?? 1)}>
                {c.source.rel_path}
              </button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
