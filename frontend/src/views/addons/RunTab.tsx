// Running the commands add-ons offer in their user-interface contributions: one form per
// contribution with the fields it declares, the repository the command may read, the result the
// add-on gave (its message and values) and its findings, each of which opens the file it points
// at in the repository's Files tab once the host has checked it.
import { useState } from 'react';
import { addonsApi } from '../../api/addons';
import type {
  AddonCommandOutput,
  AddonRegistryEntry,
  AddonRegistryList,
  FieldValue,
  NamedValue,
  SourceLocation,
  UiContribution,
  UiField,
} from '../../api/addons';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner } from '../../components/ui';
import type { BadgeTone } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import type { AsyncState } from '../../lib/useAsync';
import { useOptionalApp } from '../../state/app';
import '../settings/settings.css';

interface Runnable {
  entry: AddonRegistryEntry;
  contribution: UiContribution;
  commandId: string;
}

/** The contributions of enabled add-ons that run a command their manifest declares. */
export function runnableContributions(list: AddonRegistryList): Runnable[] {
  const out: Runnable[] = [];
  for (const entry of list.addons) {
    if (entry.state !== 'enabled' || !entry.enabled) continue;
    const declared = new Set(entry.manifest.commands.map((c) => c.id));
    for (const contribution of entry.manifest.uiContributions ?? [])
      if (contribution.commandId && declared.has(contribution.commandId))
        out.push({ entry, contribution, commandId: contribution.commandId });
  }
  return out;
}

type Values = Record<string, string | boolean>;

/** The command's arguments from the form: a checkbox always, a text only when one was entered. */
export function formArguments(fields: UiField[], values: Values): NamedValue[] {
  const args: NamedValue[] = [];
  for (const f of fields) {
    const v = values[f.id];
    if (f.kind === 'checkbox') args.push({ name: f.id, value: { type: 'boolean', value: v === true } });
    else if (typeof v === 'string' && v !== '') args.push({ name: f.id, value: { type: 'text', value: v } });
  }
  return args;
}

export function RunTab({ registry }: { registry: AsyncState<AddonRegistryList> }) {
  const list = registry.data;
  const runnable = list ? runnableContributions(list) : [];
  return (
    <div className="addons-run">
      {!list && !registry.error && <Spinner label="Reading the add-ons" />}
      <ErrorText error={registry.error} />
      {list && runnable.length === 0 && (
        <EmptyState title="No command to run">Turn an add-on on under Installed; the commands it offers appear here.</EmptyState>
      )}
      {runnable.map((r) => (
        <CommandForm key={`${r.entry.id}\n${r.contribution.id}`} runnable={r} />
      ))}
    </div>
  );
}

function CommandForm({ runnable }: { runnable: Runnable }) {
  const { entry, contribution, commandId } = runnable;
  const app = useOptionalApp();
  const [values, setValues] = useState<Values>({});
  const [repository, setRepository] = useState(app?.lastRepo ?? '');
  const [output, setOutput] = useState<AddonCommandOutput | null>(null);
  const run = useAction();
  const set = (id: string, v: string | boolean) => setValues((old) => ({ ...old, [id]: v }));
  const formId = `addon-run-${entry.id}-${contribution.id}`;
  const missing = contribution.fields.find((f) => f.required && f.kind !== 'checkbox' && !values[f.id]);
  const repositoryPath = repository.trim() === '' ? null : repository.trim();

  return (
    <section className="addons-card" aria-labelledby={`${formId}-title`}>
      <div className="addons-card-head">
        <div>
          <h2 id={`${formId}-title`} className="addons-run-title">
            {contribution.title}
          </h2>
          <div className="settings-muted addons-id">
            {entry.manifest.name} · {commandId}
          </div>
        </div>
      </div>
      <form
        className="addons-run-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (missing) {
            run.setError(`Fill in ${missing.label} first.`);
            return;
          }
          setOutput(null);
          void run.run(async () =>
            setOutput(await addonsApi.invokeCommand(entry.id, commandId, formArguments(contribution.fields, values), repositoryPath)),
          );
        }}
      >
        {contribution.fields.map((f) => (
          <FormField key={f.id} field={f} value={values[f.id]} onChange={(v) => set(f.id, v)} />
        ))}
        <Field label="Repository" hint="The repository the command may read; leave it empty for none.">
          <input value={repository} onChange={(e) => setRepository(e.target.value)} spellCheck={false} />
        </Field>
        <div className="settings-row">
          <Button type="submit" small variant="primary" busy={run.busy}>
            Run
          </Button>
          {run.busy && <span className="settings-muted">Running {contribution.title}…</span>}
        </div>
      </form>
      <ErrorText error={run.error} />
      {output && <CommandOutput output={output} addonId={entry.id} commandId={commandId} repositoryPath={repositoryPath} />}
    </section>
  );
}

function FormField({ field, value, onChange }: { field: UiField; value: string | boolean | undefined; onChange: (v: string | boolean) => void }) {
  const label = field.required ? `${field.label} (required)` : field.label;
  if (field.kind === 'checkbox')
    return (
      <label className="addons-run-check">
        <input type="checkbox" checked={value === true} onChange={(e) => onChange(e.target.checked)} />
        {label}
      </label>
    );
  const text = typeof value === 'string' ? value : '';
  return (
    <Field label={label}>
      {field.kind === 'multiline' ? (
        <textarea rows={5} value={text} onChange={(e) => onChange(e.target.value)} spellCheck={false} />
      ) : field.kind === 'select' ? (
        <select value={text} onChange={(e) => onChange(e.target.value)}>
          <option value="">Choose…</option>
          {field.options.map((o) => (
            <option key={o.value} value={o.value}>
              {o.label}
            </option>
          ))}
        </select>
      ) : (
        <input value={text} onChange={(e) => onChange(e.target.value)} spellCheck={false} />
      )}
    </Field>
  );
}

function CommandOutput({
  output,
  addonId,
  commandId,
  repositoryPath,
}: {
  output: AddonCommandOutput;
  addonId: string;
  commandId: string;
  repositoryPath: string | null;
}) {
  return (
    <div className="addons-run-output" aria-label="Command result">
      {output.message && (
        <p className="addons-run-message" role="status">
          {output.message}
        </p>
      )}
      {output.values.length === 0 && !output.message && <p className="settings-muted">The command returned nothing.</p>}
      <dl className="addons-run-values">
        {output.values.map((v, i) => (
          <div key={`${v.name}-${i}`} className="addons-run-value">
            <dt>{v.name}</dt>
            <dd>
              <ValueView value={v.value} addonId={addonId} commandId={commandId} repositoryPath={repositoryPath} />
            </dd>
          </div>
        ))}
      </dl>
    </div>
  );
}

function ValueView({
  value,
  addonId,
  commandId,
  repositoryPath,
}: {
  value: FieldValue;
  addonId: string;
  commandId: string;
  repositoryPath: string | null;
}) {
  switch (value.type) {
    case 'text':
      return <pre className="addons-run-text">{value.value}</pre>;
    case 'integer':
      return <span>{value.value}</span>;
    case 'decimal':
      return <span>{value.value === null ? 'not a number' : value.value}</span>;
    case 'boolean':
      return <span>{value.value ? 'yes' : 'no'}</span>;
    case 'empty':
      return <span className="settings-muted">empty</span>;
    case 'locations':
      return <Findings locations={value.value} addonId={addonId} commandId={commandId} repositoryPath={repositoryPath} />;
  }
}

const severityTone: Record<SourceLocation['severity'], BadgeTone> = { info: 'info', warning: 'warn', error: 'danger' };

function Findings({
  locations,
  addonId,
  commandId,
  repositoryPath,
}: {
  locations: SourceLocation[];
  addonId: string;
  commandId: string;
  repositoryPath: string | null;
}) {
  const app = useOptionalApp();
  const open = useAction();
  const [opened, setOpened] = useState<string | null>(null);
  if (locations.length === 0) return <span className="settings-muted">No findings.</span>;
  return (
    <div>
      <ul className="addons-run-findings">
        {locations.map((l, i) => (
          <li key={i}>
            <Badge tone={severityTone[l.severity]}>{l.severity}</Badge>{' '}
            <Button
              small
              variant="ghost"
              aria-label={`Open ${l.path} at line ${l.line}`}
              onClick={() =>
                void open.run(async () => {
                  setOpened(null);
                  const target = await addonsApi.resolveNavigation(addonId, commandId, repositoryPath, l);
                  if (app) app.navigate({ view: 'repo', path: target.repositoryPath, tab: 'files', at: { file: l.path, line: l.line } });
                  else setOpened(target.filePath);
                })
              }
            >
              {l.path}:{l.line}:{l.column}
            </Button>{' '}
            {l.label && <strong>{l.label}</strong>} {l.explanation && <span className="settings-muted">{l.explanation}</span>}
          </li>
        ))}
      </ul>
      <ErrorText error={open.error} />
      {opened && (
        <p className="settings-muted" role="status">
          {opened}
        </p>
      )}
    </div>
  );
}
