// The user's own automations kept by the toolbox: scripts (run on demand, their output shown),
// macros (named lists of steps), watchers (switched, fired, removed), workflow texts (checked as
// they are typed, saved from scratch or a template, each with its graph of nodes and edges),
// variables, and the secrets workflows name.
import { useEffect, useState, type FormEvent } from 'react';
import { toolboxApi, type JsonValue, type ToolboxWorkflow, type UserScript, type WorkflowValidation } from '../../api/toolbox';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../components/ui';
import { errorText, plural, withoutTerminalSequences } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { localTime, SecretsSection } from '../automate/WorkflowsPanel';
import WorkflowGraph from './WorkflowGraph';

export const scriptLanguages = ['bash', 'node', 'js', 'ts', 'typescript', 'powershell'];

/** One action at a time (useAction) whose work is followed by reading the list again. */
function useChange(reload: () => Promise<void>) {
  const act = useAction();
  const change = (work: () => Promise<unknown>) =>
    void act.run(async () => {
      await work();
      await reload();
    });
  return { ...act, change };
}

export default function AutomationSection() {
  const workflows = useAsync(() => toolboxApi.workflows(), []);
  return (
    <>
      <ScriptsPart />
      <MacrosPart />
      <WorkflowsPart workflows={workflows.data} error={workflows.error} reload={workflows.reload} />
      <WatchersPart workflows={workflows.data ?? []} />
      <VariablesPart />
      <SecretsSection />
    </>
  );
}

function ScriptsPart() {
  const scripts = useAsync(() => toolboxApi.scripts(), []);
  const [name, setName] = useState('');
  const [language, setLanguage] = useState('bash');
  const [source, setSource] = useState('');
  const save = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void save.run(async () => {
      await toolboxApi.scriptSave(name.trim(), language, source);
      setName('');
      setSource('');
      await scripts.reload();
    });
  };
  return (
    <section className="tb-section" aria-labelledby="tb-scripts-title">
      <h2 id="tb-scripts-title" className="tb-title">
        Scripts
      </h2>
      <ErrorText error={scripts.error} />
      {scripts.loading && !scripts.data && <Spinner label="Loading scripts" />}
      {scripts.data && scripts.data.length === 0 && <EmptyState title="No scripts yet">Save one below and run it from here.</EmptyState>}
      {scripts.data && scripts.data.length > 0 && (
        <ul className="tb-list" aria-label="Saved scripts">
          {scripts.data.map((s) => (
            <ScriptItem key={s.id} script={s} onDeleted={scripts.reload} />
          ))}
        </ul>
      )}
      <form className="tb-form" aria-label="New script" onSubmit={submit}>
        <div className="tb-row">
          <Field label="Script name">
            <input value={name} onChange={(e) => setName(e.target.value)} />
          </Field>
          <Field label="Language">
            <select value={language} onChange={(e) => setLanguage(e.target.value)}>
              {scriptLanguages.map((l) => (
                <option key={l} value={l}>
                  {l}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <Field label="Script source" hint="Runs without input, for 10 minutes at most.">
          <textarea value={source} onChange={(e) => setSource(e.target.value)} spellCheck={false} />
        </Field>
        <div className="tb-row">
          <Button type="submit" variant="primary" busy={save.busy} disabled={!name.trim()}>
            Save script
          </Button>
        </div>
        <ErrorText error={save.error} />
      </form>
    </section>
  );
}

function ScriptItem({ script, onDeleted }: { script: UserScript; onDeleted: () => Promise<void> }) {
  const [output, setOutput] = useState<string | null>(null);
  const run = useAction();
  const remove = useAction();
  const confirm = useConfirm();
  return (
    <li className="tb-item">
      <div className="tb-item-head">
        <span className="tb-name">{script.name || '(no name)'}</span>
        <Badge>{script.language}</Badge>
        <span className="tb-grow" />
        <Button
          small
          variant="primary"
          busy={run.busy}
          onClick={() =>
            void run.run(async () => {
              setOutput(null);
              setOutput(await toolboxApi.scriptRun(script.id));
            })
          }
        >
          Run
        </Button>
        <Button
          small
          variant="ghost"
          busy={remove.busy}
          onClick={async () => {
            if (!(await confirm({ title: `Delete the script ${script.name}?`, message: 'It is removed from the toolbox.', confirmLabel: 'Delete', danger: true }))) return;
            await remove.run(async () => {
              await toolboxApi.scriptDelete(script.id);
              await onDeleted();
            });
          }}
        >
          Delete
        </Button>
      </div>
      <pre className="tb-code">{script.source}</pre>
      {run.busy && <p className="tb-muted">Running…</p>}
      <ErrorText error={run.error ?? remove.error} />
      {output !== null && (
        <pre className="tb-output" aria-label={`Output of ${script.name}`}>
          {output === '' ? '(no output)' : withoutTerminalSequences(output)}
        </pre>
      )}
    </li>
  );
}

/** The steps text as a JSON array, or the reason it is not one. */
export function parseSteps(text: string): { steps: JsonValue[] } | { error: string } {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (e) {
    return { error: `The steps are not JSON: ${errorText(e)}` };
  }
  if (!Array.isArray(value)) return { error: 'The steps must be a JSON array, such as [{"run": "make"}].' };
  return { steps: value as JsonValue[] };
}

function MacrosPart() {
  const macros = useAsync(() => toolboxApi.macros(), []);
  const [name, setName] = useState('');
  const [steps, setSteps] = useState('[]');
  const act = useChange(() => macros.reload());
  const parsed = parseSteps(steps);
  return (
    <section className="tb-section" aria-labelledby="tb-macros-title">
      <h2 id="tb-macros-title" className="tb-title">
        Macros
      </h2>
      <ErrorText error={macros.error} />
      {macros.data && macros.data.length === 0 && <p className="tb-muted">No macros yet.</p>}
      {macros.data && macros.data.length > 0 && (
        <ul className="tb-list" aria-label="Saved macros">
          {macros.data.map((m) => (
            <li key={m.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{m.name || '(no name)'}</span>
                <span className="tb-muted">{plural(m.steps.length, 'step')}</span>
                <span className="tb-grow" />
                <Button
                  small
                  variant="ghost"
                  onClick={() => act.change(() => toolboxApi.macroDelete(m.id))}
                >
                  Delete
                </Button>
              </div>
              <pre className="tb-code">{JSON.stringify(m.steps, null, 2)}</pre>
            </li>
          ))}
        </ul>
      )}
      <form
        className="tb-form"
        aria-label="New macro"
        onSubmit={(e) => {
          e.preventDefault();
          if (!('steps' in parsed)) return;
          act.change(async () => {
            await toolboxApi.macroSave(name.trim(), parsed.steps);
            setName('');
            setSteps('[]');
          });
        }}
      >
        <Field label="Macro name">
          <input value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Steps (JSON array)">
          <textarea value={steps} onChange={(e) => setSteps(e.target.value)} spellCheck={false} />
        </Field>
        {'error' in parsed && <ErrorText error={parsed.error} />}
        <div className="tb-row">
          <Button type="submit" variant="primary" busy={act.busy} disabled={!name.trim() || !('steps' in parsed)}>
            Save macro
          </Button>
        </div>
        <ErrorText error={act.error} />
      </form>
    </section>
  );
}

function ValidationSummary({ v }: { v: WorkflowValidation }) {
  const flags = [
    v.has_conditions && 'conditions',
    v.has_loops && 'loops',
    v.has_variables && 'variables',
    v.uses_secrets && 'secrets',
  ].filter(Boolean);
  return (
    <p className={v.ok ? 'tb-muted' : 'tb-error'} role="status" aria-label="Workflow check">
      {v.ok ? `${plural(v.step_count, 'step')}${flags.length ? `; uses ${flags.join(', ')}` : ''}.` : v.errors.join(' ')}
    </p>
  );
}

function WorkflowsPart({
  workflows,
  error,
  reload,
}: {
  workflows: ToolboxWorkflow[] | undefined;
  error: string | null;
  reload: () => Promise<void>;
}) {
  const templates = useAsync(() => toolboxApi.templates(), []);
  const [name, setName] = useState('');
  const [yaml, setYaml] = useState('');
  const [check, setCheck] = useState<WorkflowValidation | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const act = useChange(reload);
  const templateAct = useChange(() => templates.reload());
  const [graphOf, setGraphOf] = useState<string | null>(null);
  // Checked as it is typed, a moment after the last key.
  useEffect(() => {
    let live = true;
    const timer = window.setTimeout(() => {
      toolboxApi.workflowValidate(yaml).then(
        (v) => live && (setCheck(v), setCheckError(null)),
        (e) => live && setCheckError(errorText(e)),
      );
    }, 250);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [yaml]);
  return (
    <section className="tb-section" aria-labelledby="tb-workflows-title">
      <h2 id="tb-workflows-title" className="tb-title">
        Workflows
      </h2>
      <ErrorText error={error} />
      {workflows && workflows.length === 0 && <p className="tb-muted">No workflows yet: write one below or start from a template.</p>}
      {workflows && workflows.length > 0 && (
        <ul className="tb-list" aria-label="Saved workflows">
          {workflows.map((w) => (
            <li key={w.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{w.name || '(no name)'}</span>
                <span className="tb-muted">{localTime(w.created_ts)}</span>
                <span className="tb-grow" />
                <Button small onClick={() => setGraphOf(graphOf === w.id ? null : w.id)} aria-expanded={graphOf === w.id}>
                  Graph
                </Button>
                <Button
                  small
                  variant="ghost"
                  onClick={() => act.change(() => toolboxApi.workflowDelete(w.id))}
                >
                  Delete
                </Button>
              </div>
              <pre className="tb-code">{w.yaml}</pre>
              {graphOf === w.id && <WorkflowGraph workflowId={w.id} />}
            </li>
          ))}
        </ul>
      )}
      <form
        className="tb-form"
        aria-label="New workflow"
        onSubmit={(e) => {
          e.preventDefault();
          act.change(async () => {
            await toolboxApi.workflowSave(name.trim(), yaml);
            setName('');
            setYaml('');
          });
        }}
      >
        <Field label="Workflow name">
          <input value={name} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Workflow text (YAML or JSON)">
          <textarea value={yaml} onChange={(e) => setYaml(e.target.value)} spellCheck={false} />
        </Field>
        {check && <ValidationSummary v={check} />}
        <ErrorText error={checkError} />
        <div className="tb-row">
          <Button type="submit" variant="primary" busy={act.busy} disabled={!name.trim()}>
            Save workflow
          </Button>
        </div>
        <ErrorText error={act.error} />
      </form>
      <h3 className="tb-title">Templates</h3>
      <ErrorText error={templates.error ?? templateAct.error} />
      {templates.data && (
        <ul className="tb-list" aria-label="Pipeline templates">
          {templates.data.map((t) => (
            <li key={t.id} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{t.name}</span>
                <Badge>{t.category}</Badge>
                <span className="tb-grow" />
                <Button
                  small
                  onClick={() => {
                    setName(t.name);
                    setYaml(t.yaml);
                  }}
                >
                  Use
                </Button>
                <Button
                  small
                  variant="ghost"
                  onClick={() => templateAct.change(() => toolboxApi.templateDelete(t.id))}
                >
                  Delete
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function WatchersPart({ workflows }: { workflows: ToolboxWorkflow[] }) {
  const watchers = useAsync(() => toolboxApi.watchers(), []);
  const [kind, setKind] = useState('file');
  const [target, setTarget] = useState('');
  const [event, setEvent] = useState('change');
  const [workflowId, setWorkflowId] = useState('');
  const { change, ...act } = useChange(() => watchers.reload());
  const names = new Map(workflows.map((w) => [w.id, w.name]));
  return (
    <section className="tb-section" aria-labelledby="tb-watchers-title">
      <h2 id="tb-watchers-title" className="tb-title">
        Watchers
      </h2>
      <p className="tb-muted">A watcher ties an event to a workflow. Firing one stamps its time; it starts nothing by itself.</p>
      <ErrorText error={watchers.error ?? act.error} />
      {watchers.data && watchers.data.length === 0 && <p className="tb-muted">No watchers yet.</p>}
      {watchers.data && watchers.data.length > 0 && (
        <ul className="tb-list" aria-label="Watchers">
          {watchers.data.map((w) => (
            <li key={w.id} className="tb-item">
              <div className="tb-item-head">
                <Toggle checked={w.enabled} label={`Watcher ${w.target} enabled`} onChange={(on) => change(() => toolboxApi.watcherSetEnabled(w.id, on))} />
                <span className="tb-name">
                  {w.kind} {w.target} on {w.event}
                </span>
                <span className="tb-muted">→ {names.get(w.workflow_id) ?? w.workflow_id}</span>
                <span className="tb-grow" />
                <span className="tb-muted">Last fired {localTime(w.last_fired_ts)}</span>
                <Button small onClick={() => change(() => toolboxApi.watcherFire(w.id))}>
                  Fire
                </Button>
                <Button small variant="ghost" onClick={() => change(() => toolboxApi.watcherRemove(w.id))}>
                  Remove
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
      <form
        className="tb-form"
        aria-label="New watcher"
        onSubmit={(e) => {
          e.preventDefault();
          change(async () => {
            await toolboxApi.watcherAdd(kind, target, event, workflowId);
            setTarget('');
          });
        }}
      >
        <div className="tb-row">
          <Field label="Kind">
            <input value={kind} onChange={(e) => setKind(e.target.value)} />
          </Field>
          <Field label="Target">
            <input value={target} onChange={(e) => setTarget(e.target.value)} />
          </Field>
          <Field label="Event">
            <input value={event} onChange={(e) => setEvent(e.target.value)} />
          </Field>
          <Field label="Workflow">
            <select value={workflowId} onChange={(e) => setWorkflowId(e.target.value)}>
              <option value="">(none)</option>
              {workflows.map((w) => (
                <option key={w.id} value={w.id}>
                  {w.name || w.id}
                </option>
              ))}
            </select>
          </Field>
          <Button type="submit" variant="primary" busy={act.busy}>
            Add watcher
          </Button>
        </div>
      </form>
    </section>
  );
}

function VariablesPart() {
  const vars = useAsync(() => toolboxApi.vars(), []);
  const [key, setKey] = useState('');
  const [value, setValue] = useState('');
  const act = useChange(() => vars.reload());
  const entries = Object.entries(vars.data ?? {});
  return (
    <section className="tb-section" aria-labelledby="tb-vars-title">
      <h2 id="tb-vars-title" className="tb-title">
        Variables
      </h2>
      <ErrorText error={vars.error ?? act.error} />
      {vars.data && entries.length === 0 && <p className="tb-muted">No variables yet.</p>}
      {entries.length > 0 && (
        <ul className="tb-list" aria-label="Variables">
          {entries.map(([k, v]) => (
            <li key={k} className="tb-item">
              <div className="tb-item-head">
                <span className="tb-name">{k}</span>
                <code className="tb-grow">{v}</code>
                <Button
                  small
                  variant="ghost"
                  onClick={() => act.change(() => toolboxApi.varRemove(k))}
                >
                  Remove
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
      <form
        className="tb-row"
        aria-label="Set variable"
        onSubmit={(e) => {
          e.preventDefault();
          act.change(async () => {
            await toolboxApi.varSet(key, value);
            setKey('');
            setValue('');
          });
        }}
      >
        <Field label="Variable name">
          <input value={key} onChange={(e) => setKey(e.target.value)} />
        </Field>
        <Field label="Variable value">
          <input value={value} onChange={(e) => setValue(e.target.value)} />
        </Field>
        <Button type="submit" variant="primary" busy={act.busy} disabled={!key}>
          Set variable
        </Button>
      </form>
    </section>
  );
}
