// Stored workflows and what runs them: each workflow with its document and a run on demand, the
// cron schedules (checked as they are typed, with their coming firing times), the built-in
// templates with their parameters, the macro recorder (and the recorded macros on their own), and
// the runs made from this panel.
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { workflowsApi } from '../../api/commands';
import type {
  CronValidateResult,
  MacroStep,
  WorkflowDef,
  WorkflowRunResult,
  WorkflowSchedule,
  WorkflowTemplate,
} from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../components/ui';
import { errorText, fullDate, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import './workflows.css';

/** A time in milliseconds as local date and time; "—" for none. */
export function localTime(ms: number | null | undefined): string {
  if (ms === null || ms === undefined) return '—';
  return fullDate(ms / 1000);
}

function duration(result: WorkflowRunResult): string {
  const ms = Math.max(0, result.finished_ts - result.started_ts);
  return ms < 1000 ? `${ms} ms` : `${(ms / 1000).toFixed(1)} s`;
}

export default function WorkflowsPanel() {
  const workflows = useAsync(() => workflowsApi.list(), []);
  const schedules = useAsync(() => workflowsApi.schedules(), []);
  // The recorded macros only, as the store tags them; read once that view is first chosen.
  const [macrosOnly, setMacrosOnly] = useState(false);
  const [macrosAsked, setMacrosAsked] = useState(false);
  const macros = useAsync(() => workflowsApi.macros(), [], macrosAsked);
  const [runs, setRuns] = useState<WorkflowRunResult[]>([]);
  const reloadAll = async () => {
    await Promise.all([workflows.reload(), schedules.reload(), ...(macrosAsked ? [macros.reload()] : [])]);
  };
  const names = useMemo(() => new Map((workflows.data ?? []).map((w) => [w.id, w.name])), [workflows.data]);
  const shown = macrosOnly ? macros : workflows;
  const showMacros = (on: boolean) => {
    setMacrosOnly(on);
    if (on && macrosAsked) void macros.reload();
    if (on) setMacrosAsked(true);
  };
  return (
    <div className="wf-panel">
      <section className="wf-section" aria-labelledby="wf-workflows-title">
        <div className="wf-item-head">
          <h2 id="wf-workflows-title" className="wf-title">
            Workflows
          </h2>
          <span className="wf-grow" />
          <div className="wf-filter" role="group" aria-label="Show">
            <Button small variant={macrosOnly ? 'ghost' : 'primary'} aria-pressed={!macrosOnly} onClick={() => showMacros(false)}>
              All
            </Button>
            <Button small variant={macrosOnly ? 'primary' : 'ghost'} aria-pressed={macrosOnly} onClick={() => showMacros(true)}>
              Macros
            </Button>
          </div>
        </div>
        <ErrorText error={shown.error} />
        {shown.loading && !shown.data && <Spinner label={macrosOnly ? 'Loading macros' : 'Loading workflows'} />}
        {shown.data && shown.data.length === 0 &&
          (macrosOnly ? (
            <EmptyState title="No macros yet">Record one below; it can be played from here.</EmptyState>
          ) : (
            <EmptyState title="No workflows yet">Create one from a template or record a macro below.</EmptyState>
          ))}
        {shown.data && shown.data.length > 0 && (
          <ul className="wf-list" aria-label={macrosOnly ? 'Recorded macros' : 'Stored workflows'}>
            {shown.data.map((w) => (
              <WorkflowItem key={w.id} workflow={w} macro={macrosOnly} onRun={(r) => setRuns((old) => [r, ...old])} />
            ))}
          </ul>
        )}
      </section>
      <SchedulesSection
        workflows={workflows.data ?? []}
        names={names}
        schedules={schedules.data}
        error={schedules.error}
        reload={schedules.reload}
      />
      <TemplatesSection onMade={reloadAll} />
      <MacroSection onSaved={reloadAll} />
      <SecretsSection />
      <section className="wf-section" aria-labelledby="wf-runs-title">
        <h2 id="wf-runs-title" className="wf-title">
          Past runs
        </h2>
        {runs.length === 0 ? (
          <p className="wf-muted">Runs you start here are listed with their outcome. Scheduled runs show on their schedule.</p>
        ) : (
          <ul className="wf-list" aria-label="Past runs">
            {runs.map((r) => (
              <li key={r.run_id} className="wf-item">
                <RunSummary result={r} />
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

function WorkflowItem({ workflow, onRun, macro = false }: { workflow: WorkflowDef; onRun: (r: WorkflowRunResult) => void; macro?: boolean }) {
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<WorkflowRunResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      const r = await workflowsApi.play(workflow.id);
      setResult(r);
      onRun(r);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setRunning(false);
    }
  };
  return (
    <li className="wf-item" aria-label={workflow.name}>
      <div className="wf-item-head">
        <span className="wf-name">{workflow.name}</span>
        {workflow.tags.map((t) => (
          <Badge key={t} tone={t === 'macro' ? 'accent' : 'neutral'}>
            {t}
          </Badge>
        ))}
        <span className="wf-grow" />
        <Button variant="ghost" onClick={() => setOpen(!open)} aria-expanded={open}>
          {open ? 'Hide document' : 'Show document'}
        </Button>
        <Button variant="primary" onClick={run} disabled={running}>
          {macro ? (running ? 'Playing…' : 'Play') : running ? 'Running…' : 'Run now'}
        </Button>
      </div>
      {open && (
        <pre className="wf-yaml" aria-label={`Document of ${workflow.name}`}>
          {workflow.yaml}
        </pre>
      )}
      {running && <Spinner small label={`Running ${workflow.name}`} />}
      <ErrorText error={error} />
      {result && <RunDetails result={result} />}
    </li>
  );
}

function RunSummary({ result }: { result: WorkflowRunResult }) {
  return (
    <div className="wf-item-head">
      <Badge tone={result.success ? 'ok' : 'danger'}>{result.success ? 'Succeeded' : 'Failed'}</Badge>
      <span className="wf-name">{result.workflow_name || '(unparsed)'}</span>
      <span className="wf-muted">
        {localTime(result.started_ts)} · {duration(result)} · {plural(result.steps_ok, 'step')} ok
        {result.steps_failed > 0 ? `, ${result.steps_failed} failed` : ''}
      </span>
      {result.error && <span className="wf-error-text">{result.error}</span>}
    </div>
  );
}

export function RunDetails({ result }: { result: WorkflowRunResult }) {
  return (
    <div className="wf-run" role="region" aria-label="Run result">
      <RunSummary result={result} />
      {result.log.length > 0 && (
        <ol className="wf-log">
          {result.log.map((e) => (
            <li key={e.idx} className={e.success ? 'wf-step' : 'wf-step wf-step-failed'}>
              <div className="wf-step-head">
                <Badge tone={e.success ? 'ok' : 'danger'}>{e.kind}</Badge>
                <span>{e.name}</span>
              </div>
              {e.output && <pre className="wf-output">{e.output}</pre>}
              {e.error && <pre className="wf-output wf-output-error">{e.error}</pre>}
            </li>
          ))}
        </ol>
      )}
    </div>
  );
}

/** The check of a cron text as it is typed: its error or its coming firing times. */
function useCronCheck(cron: string): { check: CronValidateResult | null; error: string | null } {
  const [check, setCheck] = useState<CronValidateResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    if (!cron.trim()) {
      setCheck(null);
      return;
    }
    const timer = setTimeout(() => {
      workflowsApi
        .validateCron(cron, 3)
        .then((r) => live && (setCheck(r), setError(null)))
        .catch((e) => live && setError(errorText(e)));
    }, 200);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [cron]);
  return { check, error };
}

function CronPreview({ cron }: { cron: string }) {
  const { check, error } = useCronCheck(cron);
  if (error) return <ErrorText error={error} />;
  if (!check) return null;
  if (!check.valid) return <p className="wf-error-text" role="alert">{check.error}</p>;
  if (check.next_fires_human.length === 0)
    return <p className="wf-muted">Valid, but it does not fire in the coming week.</p>;
  return <p className="wf-muted">Next: {check.next_fires_human.join(', ')}</p>;
}

function SchedulesSection({
  workflows,
  names,
  schedules,
  error,
  reload,
}: {
  workflows: WorkflowDef[];
  names: Map<string, string>;
  schedules: WorkflowSchedule[] | undefined;
  error: string | null;
  reload: () => Promise<void>;
}) {
  const [workflowId, setWorkflowId] = useState('');
  const [cron, setCron] = useState('');
  const [enabled, setEnabled] = useState(true);
  const [busy, setBusy] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  const chosen = workflowId || workflows[0]?.id || '';
  const create = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setFormError(null);
    try {
      await workflowsApi.createSchedule(chosen, cron, enabled);
      setCron('');
      await reload();
    } catch (err) {
      setFormError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="wf-section" aria-labelledby="wf-schedules-title">
      <h2 id="wf-schedules-title" className="wf-title">
        Schedules
      </h2>
      <ErrorText error={error} />
      {schedules && schedules.length === 0 && <p className="wf-muted">No schedules yet.</p>}
      {schedules && schedules.length > 0 && (
        <ul className="wf-list" aria-label="Schedules">
          {schedules.map((s) => (
            <ScheduleItem key={s.id} schedule={s} name={names.get(s.workflow_id)} reload={reload} />
          ))}
        </ul>
      )}
      <form className="wf-form" aria-label="New schedule" onSubmit={create}>
        <Field label="Workflow">
          <select value={chosen} onChange={(e) => setWorkflowId(e.target.value)} disabled={workflows.length === 0}>
            {workflows.map((w) => (
              <option key={w.id} value={w.id}>
                {w.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Cron expression" hint="minute hour day-of-month month day-of-week, local time; Sunday is 0">
          <input value={cron} onChange={(e) => setCron(e.target.value)} placeholder="0 9 * * 1-5" spellCheck={false} />
        </Field>
        <div className="wf-inline">
          <Toggle checked={enabled} onChange={setEnabled} label="Enabled" />
          <span>Enabled</span>
        </div>
        <Button type="submit" variant="primary" disabled={busy || !chosen || !cron.trim()}>
          Add schedule
        </Button>
        <CronPreview cron={cron} />
        <ErrorText error={formError} />
      </form>
    </section>
  );
}

function ScheduleItem({
  schedule,
  name,
  reload,
}: {
  schedule: WorkflowSchedule;
  name: string | undefined;
  reload: () => Promise<void>;
}) {
  const confirm = useConfirm();
  const [editing, setEditing] = useState(false);
  const [cron, setCron] = useState(schedule.cron);
  const [error, setError] = useState<string | null>(null);
  const act = async (work: () => Promise<unknown>) => {
    setError(null);
    try {
      await work();
      await reload();
      return true;
    } catch (e) {
      setError(errorText(e));
      return false;
    }
  };
  const label = name ?? schedule.workflow_id;
  return (
    <li className="wf-item" aria-label={`Schedule of ${label}`}>
      <div className="wf-item-head">
        <Toggle
          checked={schedule.enabled}
          onChange={(on) => act(() => workflowsApi.updateSchedule(schedule.id, { enabled: on }))}
          label={`Run ${label} on schedule`}
        />
        <span className="wf-name">{label}</span>
        <code className="wf-cron">{schedule.cron}</code>
        <span className="wf-grow" />
        <Button variant="ghost" onClick={() => setEditing(!editing)}>
          {editing ? 'Cancel' : 'Change'}
        </Button>
        <Button
          variant="danger"
          onClick={async () => {
            if (await confirm({ title: 'Delete schedule', message: `Stop running ${label} on "${schedule.cron}"?`, confirmLabel: 'Delete', danger: true }))
              await act(() => workflowsApi.deleteSchedule(schedule.id));
          }}
        >
          Delete
        </Button>
      </div>
      <div className="wf-muted">
        Next: {localTime(schedule.next_fire_ts)} · Last run: {localTime(schedule.last_fired_ts)}
        {!name && ' · its workflow no longer exists'}
      </div>
      {schedule.last_error && <p className="wf-error-text">{schedule.last_error}</p>}
      {editing && (
        <form
          className="wf-form"
          aria-label={`Change schedule of ${label}`}
          onSubmit={async (e) => {
            e.preventDefault();
            if (await act(() => workflowsApi.updateSchedule(schedule.id, { cron }))) setEditing(false);
          }}
        >
          <Field label="New cron expression">
            <input value={cron} onChange={(e) => setCron(e.target.value)} spellCheck={false} />
          </Field>
          <Button type="submit" variant="primary">
            Save
          </Button>
          <CronPreview cron={cron} />
        </form>
      )}
      <ErrorText error={error} />
    </li>
  );
}

function TemplatesSection({ onMade }: { onMade: () => Promise<void> }) {
  const templates = useAsync(() => workflowsApi.templates(), []);
  return (
    <section className="wf-section" aria-labelledby="wf-templates-title">
      <h2 id="wf-templates-title" className="wf-title">
        Templates
      </h2>
      <ErrorText error={templates.error} />
      {templates.loading && !templates.data && <Spinner label="Loading templates" />}
      <ul className="wf-list" aria-label="Templates">
        {(templates.data ?? []).map((t) => (
          <TemplateItem key={t.id} template={t} onMade={onMade} />
        ))}
      </ul>
    </section>
  );
}

function TemplateItem({ template, onMade }: { template: WorkflowTemplate; onMade: () => Promise<void> }) {
  const [open, setOpen] = useState(false);
  const [values, setValues] = useState<Record<string, string>>({});
  const [schedule, setSchedule] = useState(template.default_cron !== null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [made, setMade] = useState<string | null>(null);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    setMade(null);
    try {
      const r = await workflowsApi.materialize(template.id, values, schedule && template.default_cron !== null);
      setMade(r.schedule ? `Created “${r.workflow.name}”, scheduled on ${r.schedule.cron}.` : `Created “${r.workflow.name}”.`);
      await onMade();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <li className="wf-item" aria-label={template.name}>
      <div className="wf-item-head">
        <span className="wf-name">{template.name}</span>
        <Badge tone="info">{template.category}</Badge>
        {template.default_cron && <code className="wf-cron">{template.default_cron}</code>}
        <span className="wf-grow" />
        <Button variant="ghost" onClick={() => setOpen(!open)} aria-expanded={open}>
          {open ? 'Close' : 'Use template'}
        </Button>
      </div>
      <p className="wf-muted">{template.description}</p>
      {open && (
        <form className="wf-form" aria-label={`Create from ${template.name}`} onSubmit={submit}>
          {template.params.map((p) => (
            <Field key={p.key} label={p.label} hint={p.help}>
              <input
                value={values[p.key] ?? ''}
                placeholder={p.default}
                onChange={(e) => setValues({ ...values, [p.key]: e.target.value })}
                spellCheck={false}
              />
            </Field>
          ))}
          {template.default_cron && (
            <div className="wf-inline">
              <Toggle checked={schedule} onChange={setSchedule} label={`Also schedule on ${template.default_cron}`} />
              <span>Also schedule on {template.default_cron}</span>
            </div>
          )}
          <Button type="submit" variant="primary" disabled={busy}>
            Create workflow
          </Button>
          <ErrorText error={error} />
          {made && (
            <p className="wf-ok" role="status">
              {made}
            </p>
          )}
        </form>
      )}
    </li>
  );
}

const emptyStep = (): MacroStep => ({ kind: 'shell', label: '', body: '', cwd: null });

function MacroSection({ onSaved }: { onSaved: () => Promise<void> }) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [steps, setSteps] = useState<MacroStep[]>([emptyStep()]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState<string | null>(null);
  const change = (i: number, part: Partial<MacroStep>) => setSteps(steps.map((s, j) => (j === i ? { ...s, ...part } : s)));
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    setSaved(null);
    try {
      const w = await workflowsApi.saveMacro(name, description.trim() ? description : null, steps);
      setSaved(`Saved macro “${w.name}”.`);
      setName('');
      setDescription('');
      setSteps([emptyStep()]);
      await onSaved();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <section className="wf-section" aria-labelledby="wf-macro-title">
      <h2 id="wf-macro-title" className="wf-title">
        Record a macro
      </h2>
      <form className="wf-form" aria-label="New macro" onSubmit={submit}>
        <Field label="Macro name">
          <input value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Description">
          <input value={description} onChange={(e) => setDescription(e.target.value)} />
        </Field>
        <ol className="wf-macro-steps">
          {steps.map((s, i) => (
            <li key={i} className="wf-macro-step" aria-label={`Step ${i + 1}`}>
              <Field label="Kind">
                <select value={s.kind === 'run' ? 'run' : 'shell'} onChange={(e) => change(i, { kind: e.target.value })}>
                  <option value="shell">Shell command</option>
                  <option value="run">Built-in step</option>
                </select>
              </Field>
              <Field label="Label">
                <input value={s.label} onChange={(e) => change(i, { label: e.target.value })} />
              </Field>
              <Field label={s.kind === 'run' ? 'Built-in step name' : 'Command'}>
                <input
                  value={s.body}
                  onChange={(e) => change(i, { body: e.target.value })}
                  placeholder={s.kind === 'run' ? 'qvx.bulk_status' : 'git fetch --all'}
                  spellCheck={false}
                />
              </Field>
              {s.kind !== 'run' && (
                <Field label="Working folder">
                  <input value={s.cwd ?? ''} onChange={(e) => change(i, { cwd: e.target.value || null })} spellCheck={false} />
                </Field>
              )}
              <Button variant="ghost" onClick={() => setSteps(steps.filter((_, j) => j !== i))} aria-label={`Remove step ${i + 1}`}>
                Remove
              </Button>
            </li>
          ))}
        </ol>
        <div className="wf-inline">
          <Button onClick={() => setSteps([...steps, emptyStep()])}>Add step</Button>
          <Button type="submit" variant="primary" disabled={busy}>
            Save macro
          </Button>
        </div>
        <ErrorText error={error} />
        {saved && (
          <p className="wf-ok" role="status">
            {saved}
          </p>
        )}
      </form>
    </section>
  );
}

/** Secrets live in the desktop keyring; a workflow names them, its document never holds them. */
export function SecretsSection() {
  const [key, setKey] = useState('');
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const act = async (work: () => Promise<string>) => {
    setBusy(true);
    setError(null);
    setNote(null);
    try {
      setNote(await work());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const name = key.trim();
  return (
    <section className="wf-section" aria-labelledby="wf-secrets-title">
      <h2 id="wf-secrets-title" className="wf-title">
        Secrets
      </h2>
      <p className="wf-muted">
        Write {'${secret:NAME}'} in a shell line, an environment value or an HTTP step; the value is taken from the keyring
        when the step runs and never shown in a run.
      </p>
      <form
        className="wf-form"
        aria-label="Secret"
        onSubmit={(e) => {
          e.preventDefault();
          void act(async () => {
            await workflowsApi.secretSet(name, value);
            setValue('');
            return value.trim() ? `Saved ${name}. Use \${secret:${name}} in a step.` : `Removed ${name}.`;
          });
        }}
      >
        <Field label="Secret name">
          <input value={key} onChange={(e) => setKey(e.target.value)} spellCheck={false} />
        </Field>
        <Field label="Secret value" hint="Leave empty to remove the secret.">
          <input type="password" value={value} onChange={(e) => setValue(e.target.value)} autoComplete="off" />
        </Field>
        <div className="wf-inline">
          <Button type="submit" variant="primary" disabled={busy || !name}>
            Save secret
          </Button>
          <Button
            disabled={busy || !name}
            onClick={() => act(async () => ((await workflowsApi.secretExists(name)) ? `${name} is set.` : `${name} is not set.`))}
          >
            Check
          </Button>
        </div>
        <ErrorText error={error} />
        {note && (
          <p className="wf-ok" role="status">
            {note}
          </p>
        )}
      </form>
    </section>
  );
}
