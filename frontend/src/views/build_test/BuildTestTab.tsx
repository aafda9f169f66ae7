// A repository's build and test tools: its detected toolchain, the linter with its findings at
// their files, lines and columns, the tests with their verdict and failed cases first, the tasks
// its files declare (run with their output streamed line by line, cancelled on request, their
// compiler-style lines shown as problems that open in the IDE), and a terminal in its folder. A
// command the repository proposes itself runs only where the user trusts the repository, or once
// confirmed here; a finding's or a case's place opens the file in the editor at that line.
import { useEffect, useRef, useState } from 'react';
import {
  buildTestApi,
  parseLocation,
  placeText,
  splitCommand,
  type LintRunReply,
  type RepoTask,
  type TaskRunExit,
  type TaskRunLine,
  type TaskRunResult,
  type TestRunReply,
  type TestStatus,
} from '../../api/buildTest';
import { ideApi } from '../../api/ide';
import { Badge, Button, ErrorText, Field, Spinner, Toggle, useConfirm, type BadgeTone } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { errorText, plural, withoutTerminalSequences } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { setTaskProblems } from '../../state/taskProblems';
import { EditorPane, type OpenRequest } from './EditorPane';
import './buildTest.css';

const needsConfirm = (e: unknown) => /Confirm it before it runs here/.test(errorText(e));

/**
 * The refusal of a proposed command as the question the dialog asks: its words without the
 * error's kind in front ("invalid argument: "), the quoted command left whole.
 */
export function proposedQuestion(e: unknown): string {
  return errorText(e).replace(/^invalid argument: /, '');
}

/**
 * Runs `call` with the command the user typed (none: the detected one); when the native side asks
 * for a confirmation of a command the repository proposed, asks and sends it once more as typed.
 * `running` hears when a command is under way, and not while the question waits for its answer.
 */
function useProposedCommand() {
  const confirm = useConfirm();
  return async <T,>(
    typed: string,
    detected: string[] | null | undefined,
    call: (cmd: string[] | null) => Promise<T>,
    running: (on: boolean) => void = () => {},
  ): Promise<T | null> => {
    const cmd = typed.trim() ? splitCommand(typed) : null;
    const timed = async (c: string[] | null) => {
      running(true);
      try {
        return await call(c);
      } finally {
        running(false);
      }
    };
    try {
      return await timed(cmd);
    } catch (e) {
      if (cmd || !needsConfirm(e) || !detected) throw e;
      const yes = await confirm({ title: 'Run a proposed command?', message: proposedQuestion(e), confirmLabel: 'Run it' });
      return yes ? await timed(detected) : null;
    }
  };
}

export function BuildTestTab({ repoPath, onOpenInIde }: { repoPath: string; onOpenInIde?: (file: string, line: number) => void }) {
  const toolchain = useAsync(() => buildTestApi.toolchain(repoPath), [repoPath]);
  const [open, setOpen] = useState<OpenRequest | null>(null);
  const openAt = (file: string, line: number) => setOpen((o) => ({ file, line, key: (o?.key ?? 0) + 1 }));
  const t = toolchain.data;
  return (
    <div className="bt-tab">
      <section className="bt-section" aria-label="Toolchain">
        <div className="bt-row">
          <h3 className="bt-title">Toolchain</h3>
          {toolchain.loading && !t && <Spinner small label="Detecting the toolchain" />}
          {t && (
            <>
              <Badge tone="accent">{t.label}</Badge>
              {t.matched_files.length > 0 && <span className="bt-muted">from {t.matched_files.join(', ')}</span>}
            </>
          )}
          <span className="bt-grow" />
          <TrustSwitch repoPath={repoPath} />
          <TerminalButton repoPath={repoPath} />
        </div>
        <ErrorText error={toolchain.error} />
      </section>
      <div className="bt-columns">
        <div className="bt-column">
          <TestsPart repoPath={repoPath} detected={t?.test_cmd} onOpen={openAt} />
          <LintPart repoPath={repoPath} detected={t?.lint_cmd} onOpen={openAt} />
          <TasksPart repoPath={repoPath} onOpen={onOpenInIde ?? openAt} />
        </div>
        {open && (
          <div className="bt-column">
            <EditorPane repoPath={repoPath} request={open} onClose={() => setOpen(null)} />
          </div>
        )}
      </div>
    </div>
  );
}

function TrustSwitch({ repoPath }: { repoPath: string }) {
  const trust = useAsync(() => ideApi.trustStatus(repoPath), [repoPath]);
  const act = useAction();
  return (
    <span className="bt-row bt-trust">
      <Toggle
        checked={trust.data?.trusted ?? false}
        disabled={!trust.data || act.busy}
        label="Trust this repository"
        onChange={(v) => void act.run(async () => trust.set(await ideApi.setTrust(repoPath, v)))}
      />
      <span className="bt-muted">Trust: its own commands run unasked</span>
      <ErrorText error={trust.error ?? act.error} />
    </span>
  );
}

function TerminalButton({ repoPath }: { repoPath: string }) {
  const act = useAction();
  const [opened, setOpened] = useState<string | null>(null);
  return (
    <>
      <Button small busy={act.busy} onClick={() => void act.run(async () => setOpened((await buildTestApi.openTerminal(repoPath)).binary))}>
        Open terminal
      </Button>
      {opened && <span className="bt-muted" role="status">Opened {opened}</span>}
      <ErrorText error={act.error} />
    </>
  );
}

/** Seconds since `since` while it is set, counted on. */
function useElapsed(since: number | null): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (since === null) return;
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, [since]);
  return since === null ? 0 : Math.max(0, (now - since) / 1000);
}

/** A command typed in its words; empty, the detected one (shown as the placeholder) runs. */
function CommandField({ label, value, onChange, detected, fallback }: { label: string; value: string; onChange: (v: string) => void; detected: string[] | null | undefined; fallback: string }) {
  return (
    <Field label={label}>
      <input value={value} onChange={(e) => onChange(e.target.value)} placeholder={detected?.join(' ') ?? fallback} spellCheck={false} />
    </Field>
  );
}

const statusTone: Record<TestStatus, BadgeTone> = { passed: 'ok', failed: 'danger', error: 'danger', skipped: 'neutral' };
const statusOrder: Record<TestStatus, number> = { failed: 0, error: 0, skipped: 1, passed: 2 };

function PlaceButton({ file, line, column, onOpen }: { file: string; line: number; column?: number; onOpen: (file: string, line: number) => void }) {
  if (!file) return null;
  return (
    <button type="button" className="bt-place" onClick={() => onOpen(file, Math.max(1, line))} title="Open the file at this line">
      {placeText(file, line, column)}
    </button>
  );
}

function TestsPart({ repoPath, detected, onOpen }: { repoPath: string; detected: string[] | null | undefined; onOpen: (f: string, l: number) => void }) {
  const [typed, setTyped] = useState('');
  const [reply, setReply] = useState<TestRunReply | null>(null);
  const [since, setSince] = useState<number | null>(null);
  const elapsed = useElapsed(since);
  const act = useAction();
  const withConfirm = useProposedCommand();
  const run = () =>
    void act.run(async () => {
      setReply(null);
      // Counted from the start of the run itself, not from the press that may ask first.
      const r = await withConfirm(typed, detected, (cmd) => buildTestApi.test(repoPath, cmd), (on) => setSince(on ? Date.now() : null));
      if (r) setReply(r);
    });
  const r = reply?.result;
  const cases = r ? [...r.cases].sort((a, b) => statusOrder[a.status] - statusOrder[b.status]) : [];
  return (
    <section className="bt-section" aria-labelledby="bt-tests-title">
      <h3 id="bt-tests-title" className="bt-title">
        Tests
      </h3>
      <div className="bt-row">
        <CommandField label="Test command" value={typed} onChange={setTyped} detected={detected} fallback="make test" />
        <Button variant="primary" busy={act.busy} onClick={run} disabled={!typed.trim() && !detected}>
          Run tests
        </Button>
      </div>
      {since !== null && (
        <p className="bt-muted" role="status" aria-label="Tests running">
          <Spinner small label="Tests running" /> Running for {elapsed.toFixed(0)} s…
        </p>
      )}
      <ErrorText error={act.error} />
      {r && (
        <div role="region" aria-label="Test result">
          <div className="bt-row">
            <span aria-label="Verdict">
              <Badge tone={r.ok ? 'ok' : 'danger'}>{r.ok ? 'passed' : 'failed'}</Badge>
            </span>
            <span aria-label="Test counts">
              {r.counted_from === null ? 'counts not reported' : `${r.passed} passed, ${r.failed} failed, ${r.skipped} skipped`}
            </span>
            <span className="bt-muted">
              {r.command} · {r.exit_code === null ? 'ended by a signal' : `exit code ${r.exit_code}`} · {(r.duration_ms / 1000).toFixed(1)} s
            </span>
          </div>
          {cases.length > 0 && (
            <ul className="bt-list" aria-label="Test cases">
              {cases.map((c, i) => {
                const at = parseLocation(c.location);
                return (
                  <li key={i} className="bt-item">
                    <Badge tone={statusTone[c.status]}>{c.status}</Badge>
                    <span className="bt-name">{c.name}</span>
                    {at && <PlaceButton file={at.file} line={at.line} onOpen={onOpen} />}
                    {c.duration_ms !== null && <span className="bt-muted">{c.duration_ms} ms</span>}
                    {c.message && c.message !== c.name && <pre className="bt-pre">{c.message}</pre>}
                  </li>
                );
              })}
            </ul>
          )}
          {(r.stdout_tail || r.stderr_tail) && (
            <details className="bt-details">
              <summary>Output</summary>
              {r.stdout_tail && <pre className="bt-pre" aria-label="Test standard output">{withoutTerminalSequences(r.stdout_tail)}</pre>}
              {r.stderr_tail && <pre className="bt-pre bt-stderr" aria-label="Test standard error">{withoutTerminalSequences(r.stderr_tail)}</pre>}
            </details>
          )}
        </div>
      )}
    </section>
  );
}

const severityTone = { error: 'danger', warning: 'warn', info: 'info' } as const;

function LintPart({ repoPath, detected, onOpen }: { repoPath: string; detected: string[] | null | undefined; onOpen: (f: string, l: number) => void }) {
  const [typed, setTyped] = useState('');
  const [reply, setReply] = useState<LintRunReply | null>(null);
  const [linting, setLinting] = useState(false);
  const act = useAction();
  const withConfirm = useProposedCommand();
  const run = (autoFix: boolean) =>
    void act.run(async () => {
      setReply(null);
      const r = await withConfirm(typed, detected, (cmd) => buildTestApi.lint(repoPath, cmd, autoFix), setLinting);
      if (r) setReply(r);
    });
  const r = reply?.result;
  return (
    <section className="bt-section" aria-labelledby="bt-lint-title">
      <h3 id="bt-lint-title" className="bt-title">
        Lint
      </h3>
      <div className="bt-row">
        <CommandField label="Lint command" value={typed} onChange={setTyped} detected={detected} fallback="make lint" />
        <Button busy={act.busy} onClick={() => run(false)} disabled={!typed.trim() && !detected}>
          Run lint
        </Button>
        <Button busy={act.busy} onClick={() => run(true)} disabled={!typed.trim() && !detected} title="Let the linter fix what it can">
          Auto-fix
        </Button>
      </div>
      {linting && <Spinner small label="The linter is running" />}
      <ErrorText error={act.error} />
      {r && (
        <div role="region" aria-label="Lint result">
          <div className="bt-row">
            <span aria-label="Lint counts">
              {plural(r.error_count, 'error')}, {plural(r.warning_count, 'warning')}
            </span>
            <span className="bt-muted">
              {r.command} · {r.exit_code === null ? 'ended by a signal' : `exit code ${r.exit_code}`}
              {r.auto_fix_applied ? ' · auto-fix asked' : ''}
            </span>
          </div>
          {r.findings.length > 0 && (
            <ul className="bt-list" aria-label="Findings">
              {r.findings.map((f, i) => (
                <li key={i} className="bt-item">
                  <Badge tone={severityTone[f.severity]}>{f.severity}</Badge>
                  <PlaceButton file={f.file} line={f.line} column={f.column} onOpen={onOpen} />
                  <span>{f.message}</span>
                  {f.rule && <code className="bt-muted">{f.rule}</code>}
                  {f.fixable && <Badge tone="info">fixable</Badge>}
                </li>
              ))}
            </ul>
          )}
          {r.stderr_tail && (
            <details className="bt-details">
              <summary>Error output</summary>
              <pre className="bt-pre bt-stderr">{withoutTerminalSequences(r.stderr_tail)}</pre>
            </details>
          )}
        </div>
      )}
    </section>
  );
}

interface StreamedRun {
  runId: string;
  command: string;
  lines: TaskRunLine[];
  /** Lines that came before the ones kept. */
  dropped: number;
  exit: TaskRunExit | null;
  result: TaskRunResult | null;
}

/** The most lines a run keeps on screen; earlier ones make way. */
const kKeptTaskLines = 2000;

let runCounter = 0;

function TasksPart({ repoPath, onOpen }: { repoPath: string; onOpen: (f: string, l: number) => void }) {
  const tasks = useAsync(() => buildTestApi.tasks(repoPath), [repoPath]);
  const [run, setRun] = useState<StreamedRun | null>(null);
  const current = useRef<string | null>(null);
  const act = useAction();
  const cancel = useAction();
  const confirm = useConfirm();
  useNativeEvent<TaskRunLine>('task_run:line', (line) => {
    if (line.run_id !== current.current) return;
    setRun((r) => {
      if (!r || r.runId !== line.run_id) return r;
      const lines = r.lines.length < kKeptTaskLines ? [...r.lines, line] : [...r.lines.slice(1), line];
      return { ...r, lines, dropped: r.dropped + (lines.length === r.lines.length ? 1 : 0) };
    });
  });
  useNativeEvent<TaskRunExit>('task_run:exit', (exit) => {
    if (exit.run_id !== current.current) return;
    setRun((r) => (r && r.runId === exit.run_id ? { ...r, exit } : r));
  });
  const start = (task: RepoTask) =>
    void act.run(async () => {
      const runId = `bt-${Date.now()}-${++runCounter}`;
      current.current = runId;
      const started = () => setRun({ runId, command: task.command, lines: [], dropped: 0, exit: null, result: null });
      started();
      let result: TaskRunResult;
      try {
        result = await buildTestApi.runTask(runId, repoPath, task.command);
      } catch (e) {
        // The repository proposed the line: it runs once the user has seen it, and shows as
        // running only from then on.
        if (!needsConfirm(e)) throw e;
        setRun(null);
        const yes = await confirm({ title: 'Run a task the repository proposes?', message: proposedQuestion(e), confirmLabel: 'Run it' });
        if (!yes) return;
        started();
        result = await buildTestApi.runTask(runId, repoPath, task.command, true);
      }
      setRun((r) => (r && r.runId === runId ? { ...r, result } : r));
      setTaskProblems(repoPath, { command: task.command, problems: result.problems });
    });
  const stop = (runId: string) => void cancel.run(async () => void (await buildTestApi.cancelTask(runId)));
  const g = tasks.data;
  const all = g ? [...g.make, ...g.just, ...g.npm, ...g.cargo] : [];
  const running = run !== null && run.exit === null && act.busy;
  return (
    <section className="bt-section" aria-labelledby="bt-tasks-title">
      <div className="bt-row">
        <h3 id="bt-tasks-title" className="bt-title">
          Tasks
        </h3>
        <Button small busy={tasks.loading} onClick={() => void tasks.reload()}>
          Read again
        </Button>
      </div>
      <ErrorText error={tasks.error} />
      {g && all.length === 0 && <p className="bt-muted">No task declared ({g.notes.join('; ')}).</p>}
      {all.length > 0 && <p className="bt-muted">A task runs in your own shell, asked first unless you trust the repository: a push it makes does not pass the push gate.</p>}
      {all.length > 0 && (
        <ul className="bt-list" aria-label="Declared tasks">
          {all.map((t) => (
            <li key={`${t.kind}:${t.name}:${t.hint ?? ''}`} className="bt-item">
              <Badge>{t.kind}</Badge>
              <code className="bt-name">{t.display}</code>
              {t.hint && <span className="bt-muted bt-hint">{t.hint}</span>}
              <span className="bt-grow" />
              <Button small disabled={act.busy} onClick={() => start(t)} aria-label={`Run ${t.display}`}>
                Run
              </Button>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={act.error ?? cancel.error} />
      {run && (
        <div role="region" aria-label="Task output" className="bt-stream">
          <div className="bt-row">
            <code>{run.command}</code>
            {run.exit === null ? (
              <>
                <Spinner small label="The task is running" />
                {running && (
                  <Button small busy={cancel.busy} onClick={() => stop(run.runId)} aria-label={`Cancel ${run.command}`}>
                    Cancel
                  </Button>
                )}
              </>
            ) : (
              <Badge tone={run.exit.success ? 'ok' : run.exit.cancelled ? 'neutral' : 'danger'}>
                {run.exit.cancelled ? 'cancelled' : run.exit.exit_code === null ? 'ended by a signal' : `exit ${run.exit.exit_code}`}
              </Badge>
            )}
          </div>
          {run.dropped > 0 && <p className="bt-muted">{plural(run.dropped, 'earlier line')} not shown.</p>}
          <pre className="bt-pre" aria-label="Task lines">
            {run.lines.map((l, i) => (
              <span key={run.dropped + i} className={l.stream === 'stderr' ? 'bt-stderr' : undefined}>
                {withoutTerminalSequences(l.text)}
                {'\n'}
              </span>
            ))}
          </pre>
          {run.result && run.result.problems.length > 0 && (
            <ul className="bt-list" aria-label="Task problems">
              {run.result.problems.map((p, i) => (
                <li key={i} className="bt-item">
                  <Badge tone={p.severity === 'error' ? 'danger' : 'warn'}>{p.severity}</Badge>
                  {p.rel_path ? (
                    <PlaceButton file={p.rel_path} line={p.line ?? 1} column={p.column ?? 0} onOpen={onOpen} />
                  ) : (
                    <span className="bt-muted">no file</span>
                  )}
                  <span>{p.message}</span>
                  {p.code && <code className="bt-muted">{p.code}</code>}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </section>
  );
}
