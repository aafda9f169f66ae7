// The Debug panel of the IDE: launch configurations with what blocks them, Start, the sessions
// with their threads, call stack, scopes and variables, the program's console and an evaluate
// box, the stepping controls, and the breakpoints the editor's gutter set.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Badge, Button, EmptyState, ErrorText, Spinner, type BadgeTone } from '../../../components/ui';
import { useAction } from '../../../lib/useAction';
import { useRowFocus } from '../../../lib/rowFocus';
import { debugApi, type DebugAction, type DebugBlocker, type DebugEvaluation, type DebugSessionDetail, type DebugState } from './debugApi';
import { pausedAt, type Debugger } from './useDebugger';
import './debug.css';

const statusTone: Record<DebugSessionDetail['status'], BadgeTone> = {
  running: 'ok',
  paused: 'warn',
  exited: 'neutral',
  stopped: 'neutral',
};

const controls: { action: DebugAction; label: string; when: 'paused' | 'running' | 'any' }[] = [
  { action: 'continue', label: 'Continue', when: 'paused' },
  { action: 'pause', label: 'Pause', when: 'running' },
  { action: 'step_over', label: 'Step over', when: 'paused' },
  { action: 'step_in', label: 'Step into', when: 'paused' },
  { action: 'step_out', label: 'Step out', when: 'paused' },
  { action: 'stop', label: 'Stop', when: 'any' },
];

/** The program's exit, when the adapter's newest lifecycle news is that it ended. */
function programEnd(s: DebugSessionDetail): string | null {
  for (let i = s.events.length - 1; i >= 0; i--) {
    const e = s.events[i];
    if (e.event === 'stopped' || e.event === 'continued') return null;
    if (e.event !== 'exited' && e.event !== 'terminated') continue;
    for (const x of s.events.slice(0, i + 1).reverse()) {
      const code = (x.body as { exitCode?: unknown } | null)?.exitCode;
      if (x.event === 'exited' && typeof code === 'number') return `The program has ended with exit code ${code}`;
    }
    return 'The program has ended';
  }
  return null;
}

/** What the status line says of a session. */
export function sessionStatusText(s: DebugSessionDetail): string {
  const at = pausedAt(s);
  if (s.status === 'paused')
    return `Paused${at ? ` at ${at.rel}:${at.line}` : ''}${s.stop_reason ? ` (${s.stop_reason})` : ''}`;
  if (s.status === 'exited') return `The debug adapter has ended${s.last_error ? `: ${s.last_error}` : ''}`;
  return programEnd(s) ?? 'Running';
}

function Blockers({ blockers }: { blockers: DebugBlocker[] }) {
  if (blockers.length === 0) return null;
  return (
    <ul className="ide-list qm-debug-blockers" aria-label="What keeps the debugger from starting">
      {blockers.map((b) => (
        <li key={b.id} className={`qm-debug-blocker qm-debug-${b.severity}`}>
          {b.message}
          {b.fix_hint && b.fix_hint !== b.message && <span className="ide-muted"> {b.fix_hint}</span>}
        </li>
      ))}
    </ul>
  );
}

function EvaluateBox({ repoPath, session }: { repoPath: string; session: DebugSessionDetail }) {
  const [expression, setExpression] = useState('');
  const [result, setResult] = useState<DebugEvaluation | null>(null);
  const action = useAction();
  useEffect(() => setResult(null), [session.id]);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void action.run(async () => {
      setResult(await debugApi.evaluate(repoPath, session.id, expression, session.active_frame_id));
    });
  };
  return (
    <form className="ide-form" onSubmit={submit} aria-label="Evaluate an expression">
      <input
        className="ide-grow ide-mono"
        value={expression}
        onChange={(e) => setExpression(e.target.value)}
        placeholder="Expression, e.g. x * 2"
        aria-label="Expression to evaluate"
      />
      <Button small type="submit" busy={action.busy} disabled={!expression.trim()}>
        Evaluate
      </Button>
      <ErrorText error={action.error ? `The expression could not be evaluated: ${action.error}` : null} />
      {result && (
        <p className="ide-mono qm-debug-result" role="status" aria-label="Evaluation result">
          {result.expression} = {result.result || '(no value)'}
          {result.type && <span className="ide-muted"> ({result.type})</span>}
        </p>
      )}
    </form>
  );
}

function SessionView({ repoPath, session, debug, onOpen }: { repoPath: string; session: DebugSessionDetail; debug: Debugger; onOpen: (rel: string, line?: number) => void }) {
  const action = useAction();
  const [note, setNote] = useState<string | null>(null);
  const [showAll, setShowAll] = useState(false);
  const act = (a: DebugAction) =>
    void action.run(async () => {
      setNote(null);
      const result = await debugApi.control(repoPath, a, session.id);
      if (result.status === 'error') setNote(`The debug adapter refused: ${result.message ?? 'no reason given'}`);
      else if (result.status === 'stopped') setNote(result.message);
      await debug.reload();
    });
  const lines = session.console.filter((c) => showAll || c.category !== 'telemetry');
  const scope = session.scopes[0];
  // debugpy's adapter outlives the program it ran: once the program has ended only Stop is left.
  const ended = session.status === 'running' && programEnd(session) !== null;
  const allowed = (when: (typeof controls)[number]['when']) =>
    when === 'any' || (!ended && session.status !== 'exited' && when === session.status);
  return (
    <div className="qm-debug-session" role="region" aria-label={`Session ${session.label}`}>
      <p className="qm-debug-status" role="status" aria-label="Session status">
        <Badge tone={ended ? 'neutral' : statusTone[session.status]}>{ended ? 'ended' : session.status}</Badge> {sessionStatusText(session)}
      </p>
      <div className="ide-toolbar" role="toolbar" aria-label="Debugging controls">
        {controls.map((c) => (
          <Button
            key={c.action}
            small
            variant={c.action === 'stop' ? 'danger' : 'default'}
            disabled={action.busy || !allowed(c.when)}
            onClick={() => act(c.action)}
          >
            {c.label}
          </Button>
        ))}
        {action.busy && <Spinner small label="Waiting for the debug adapter" />}
      </div>
      <ErrorText error={action.error} />
      {note && <p className="ide-muted">{note}</p>}
      {session.last_error && session.status !== 'exited' && <p className="ide-muted">Adapter: {session.last_error}</p>}
      <div className="qm-debug-grid">
        <section aria-label="Threads">
          <h4 className="ide-heading">Threads</h4>
          {session.threads.length === 0 ? (
            <p className="ide-muted">{session.status === 'paused' ? 'None reported.' : 'Shown while the program is paused.'}</p>
          ) : (
            <ul className="ide-list">
              {session.threads.map((t) => (
                <li key={t.id} className={t.id === session.active_thread_id ? 'ide-chosen' : undefined}>
                  {t.name} <span className="ide-muted">#{t.id}</span>
                  {t.stopped && <Badge tone="warn">{t.reason ?? 'stopped'}</Badge>}
                </li>
              ))}
            </ul>
          )}
        </section>
        <section aria-label="Call stack">
          <h4 className="ide-heading">Call stack</h4>
          {session.stack.length === 0 ? (
            <p className="ide-muted">No frames.</p>
          ) : (
            <ol className="ide-list">
              {session.stack.map((f) => (
                <li key={f.id}>
                  {f.rel_path ? (
                    <button type="button" className="ide-link" onClick={() => onOpen(f.rel_path!, f.line ?? undefined)}>
                      {f.name} <span className="ide-mono">{f.rel_path}:{f.line}</span>
                    </button>
                  ) : (
                    <span>
                      {f.name} <span className="ide-mono ide-muted">{f.source_path ?? ''}{f.line ? `:${f.line}` : ''}</span>
                    </span>
                  )}
                </li>
              ))}
            </ol>
          )}
        </section>
        <section aria-label="Variables">
          <h4 className="ide-heading">
            Variables{scope && <span className="ide-count">{scope.name}</span>}
            {session.scopes.length > 1 && <span className="ide-count">(+{session.scopes.length - 1} more scopes)</span>}
          </h4>
          {session.variables.length === 0 ? (
            <p className="ide-muted">No variables.</p>
          ) : (
            <table className="ide-table qm-debug-variables">
              <tbody>
                {session.variables.map((v) => (
                  <tr key={v.name}>
                    <th scope="row" className="ide-mono">{v.name}</th>
                    <td className="ide-mono">{v.value}</td>
                    <td className="ide-muted">{v.type ?? ''}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </section>
      </div>
      <section aria-label="Debug console">
        <h4 className="ide-heading">
          Console <span className="ide-count">{lines.length}</span>
          <label className="ide-muted qm-debug-all">
            <input type="checkbox" checked={showAll} onChange={(e) => setShowAll(e.target.checked)} /> adapter telemetry
          </label>
        </h4>
        {lines.length === 0 ? (
          <p className="ide-muted">Nothing printed yet.</p>
        ) : (
          <pre className="ide-pre qm-debug-console" aria-label="Console output">
            {lines.map((c) => (
              <span key={c.id} className={`qm-debug-${c.category}`}>
                {c.text}
                {'\n'}
              </span>
            ))}
          </pre>
        )}
        {session.status !== 'exited' && <EvaluateBox repoPath={repoPath} session={session} />}
      </section>
    </div>
  );
}

/** One entry of the configuration list: a built-in configuration, or one for the open file. */
interface LaunchChoice {
  key: string;
  configId: string;
  relPath: string | null;
  label: string;
  ready: boolean;
  adapterId: string;
  source: string | null;
  blockers: DebugBlocker[];
}

const THIS_FILE = 'this-file';

/** The configurations offered, with "Launch this file" for an open Python file no built-in one runs. */
export function launchChoices(state: DebugState, activeFile: string | null): LaunchChoice[] {
  const choices: LaunchChoice[] = state.launch_configs.map((c) => ({
    key: c.id,
    configId: c.id,
    relPath: null,
    label: c.label,
    ready: c.status === 'ready',
    adapterId: c.adapter_id,
    source: c.source,
    blockers: c.blockers,
  }));
  if (activeFile && /\.py$/i.test(activeFile) && !state.launch_configs.some((c) => c.program === activeFile)) {
    const python = state.adapters.find((a) => a.id === 'python');
    choices.push({
      key: THIS_FILE,
      configId: 'python:launch-file',
      relPath: activeFile,
      label: `Launch this file (${activeFile})`,
      ready: python?.available ?? false,
      adapterId: 'python',
      source: 'Launches the open Python file through debugpy.',
      blockers: python?.blockers ?? [],
    });
  }
  return choices;
}

/** Why the open file has nothing to launch it, when its language has no built-in debug adapter. */
export function noAdapterNote(activeFile: string | null): string | null {
  if (!activeFile || !/\.(c|h)$/i.test(activeFile)) return null;
  return 'C files have no built-in debug adapter here: the debugger starts PHP (Xdebug), Node JavaScript and Python (debugpy) programs.';
}

export function DebugPanel({
  repoPath,
  debug,
  onOpen,
  activeFile = null,
}: {
  repoPath: string;
  debug: Debugger;
  onOpen: (rel: string, line?: number) => void;
  activeFile?: string | null;
}) {
  const [configId, setConfigId] = useState<string | null>(null);
  const start = useAction();
  // A removed breakpoint takes its row along: the next breakpoint's Remove, else the panel's first
  // control once none is left.
  const focus = useRowFocus('section[aria-label="Breakpoints"]');
  const configField = useRef<HTMLSelectElement>(null);
  const state = debug.state;

  if (!state) {
    return (
      <section className="ide-panel" aria-label="Debugger">
        {debug.error ? (
          <div>
            <ErrorText error={`The debugger's state could not be read: ${debug.error}`} />
            <Button small onClick={() => void debug.reload()}>
              Try again
            </Button>
          </div>
        ) : (
          <Spinner label="Looking for debug adapters" />
        )}
      </section>
    );
  }

  const choices = launchChoices(state, activeFile);
  const wanted = configId ?? (choices.some((c) => c.key === THIS_FILE) ? THIS_FILE : state.selected_config_id);
  const config = choices.find((c) => c.key === wanted) ?? choices[0];
  const adapter = state.adapters.find((a) => a.id === config?.adapterId);
  const untrusted = state.blockers.filter((b) => b.id === 'ide-trust-required');
  const blockers = [...untrusted, ...(config?.blockers ?? [])];
  const note = noAdapterNote(activeFile);
  const removeBreakpoint = async (rel: string, line: number) => {
    const pressed = focus.note();
    await debug.toggle(rel, line);
    focus.settle(pressed, configField.current);
  };
  const run = () =>
    void start.run(async () => {
      await debugApi.start(repoPath, config.configId, config.relPath);
      debug.choose('');
      await debug.reload();
    });

  return (
    <section className="ide-panel qm-debug" aria-label="Debugger">
      <div className="ide-toolbar">
        <label className="ide-form">
          Configuration
          <select ref={configField} value={config?.key ?? ''} onChange={(e) => setConfigId(e.target.value)} aria-label="Launch configuration">
            {choices.map((c) => (
              <option key={c.key} value={c.key}>
                {c.label}
                {c.ready ? '' : ' (not ready)'}
              </option>
            ))}
          </select>
        </label>
        <Button small variant="primary" busy={start.busy} disabled={!config || !config.ready || untrusted.length > 0} onClick={run}>
          Start
        </Button>
        <Button small variant="ghost" busy={debug.loading} onClick={() => void debug.reload()}>
          Refresh
        </Button>
        {adapter?.detail && <span className="ide-muted ide-mono qm-debug-adapter" title={adapter.setup_hint ?? undefined}>{adapter.detail}</span>}
      </div>
      {config?.source && <p className="ide-muted">{config.source}</p>}
      {note && <p className="ide-muted" role="note">{note}</p>}
      {config && !config.ready && adapter && (
        <p className="qm-debug-why" role="note" aria-label="Why the adapter is missing">
          {adapter.label} is not ready{adapter.detail ? `: ${adapter.detail}` : ''}.
          {adapter.setup_hint && <> How to get it: {adapter.setup_hint}</>}
        </p>
      )}
      <Blockers blockers={blockers} />
      {start.busy && <Spinner small label="Starting the debug adapter and the program" />}
      <ErrorText error={start.error ? `The debugger could not start: ${start.error}` : null} />
      <ErrorText error={debug.error ? `The debugger's state could not be read: ${debug.error}` : null} />
      <ErrorText error={debug.toggleError} />

      {state.sessions.length === 0 ? (
        <EmptyState title="No debugging session">
          Set breakpoints with a click in the editor's gutter (or F9 on a line), then Start.
        </EmptyState>
      ) : (
        <>
          {state.sessions.length > 1 && (
            <div className="ide-toolbar" role="group" aria-label="Sessions">
              {state.sessions.map((s) => (
                <Button key={s.id} small variant={s.id === debug.session?.id ? 'primary' : 'ghost'} aria-pressed={s.id === debug.session?.id} onClick={() => debug.choose(s.id)}>
                  {s.label} ({s.status})
                </Button>
              ))}
            </div>
          )}
          {debug.session && <SessionView key={debug.session.id} repoPath={repoPath} session={debug.session} debug={debug} onOpen={onOpen} />}
        </>
      )}

      <section aria-label="Breakpoints">
        <h4 className="ide-heading">
          Breakpoints <span className="ide-count">{state.breakpoints.length}</span>
        </h4>
        {state.breakpoints.length === 0 ? (
          <p className="ide-muted">None set.</p>
        ) : (
          <ul className="ide-list">
            {state.breakpoints.map((bp) => (
              <li key={bp.id} className="qm-debug-breakpoint">
                <button type="button" className="ide-link ide-mono" onClick={() => onOpen(bp.rel_path, bp.line)}>
                  {bp.rel_path}:{bp.line}
                </button>
                {!bp.enabled ? (
                  <Badge tone="neutral">disabled</Badge>
                ) : bp.verified === true ? (
                  <Badge tone="ok">verified</Badge>
                ) : bp.verified === false ? (
                  <Badge tone="warn" title={bp.message ?? undefined}>
                    not verified{bp.message ? `: ${bp.message}` : ''}
                  </Badge>
                ) : (
                  <span className="ide-muted">not yet sent to an adapter</span>
                )}
                <Button small variant="ghost" aria-label={`Remove the breakpoint at ${bp.rel_path}:${bp.line}`} onClick={() => void removeBreakpoint(bp.rel_path, bp.line)}>
                  Remove
                </Button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </section>
  );
}
