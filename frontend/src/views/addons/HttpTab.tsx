// The HTTP workbench: for an add-on command that declares an HTTP source, the environments it
// sends requests with (plain variables, and secrets whose values go only to the OS keyring), a
// request source with named requests, sending one of them through the host, what the add-on made
// of the exchange, and the runs of this session. The host, not the add-on, sends the request; the
// add-on only sees a summary of it. While the vault is locked a stored secret reads "locked", with
// one to enter again to unlock it.
import { useMemo, useState } from 'react';
import type { AddonRegistryEntry, AddonRegistryList } from '../../api/addons';
import { httpApi } from '../../api/addonHttp';
import type { AddonCommandOutput, FieldValue, HttpEnvironmentSummary, HttpTarget } from '../../api/addonHttp';
import { Button, EmptyState, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { StoredBadge, useVaultLock, VaultLockNotice, type VaultLock } from '../../components/VaultLock';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import type { AsyncState } from '../../lib/useAsync';
import { CommandPicker, commandKey } from './CommandPicker';
import './http.css';
import '../settings/settings.css';

interface HttpCommand extends HttpTarget {
  label: string;
  argument: string;
}

/** The commands of the installed add-ons that declare an HTTP source. */
export function httpCommands(addons: AddonRegistryEntry[]): HttpCommand[] {
  const out: HttpCommand[] = [];
  for (const a of addons)
    for (const c of a.manifest.commands) {
      const source = c.httpSource as { argument?: string } | undefined;
      if (source) out.push({ addonId: a.id, commandId: c.id, label: `${a.manifest.name}: ${c.title}`, argument: source.argument ?? '' });
    }
  return out;
}

/** The names of the request blocks ("### name" lines) of a request source, first of each name. */
export function requestNames(bundle: string): string[] {
  const names: string[] = [];
  for (const line of bundle.split('\n')) {
    const t = line.trim();
    if (!t.startsWith('###')) continue;
    const name = t.slice(3).trim();
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}

export function HttpTab({ registry }: { registry: AsyncState<AddonRegistryList> }) {
  const commands = useMemo(() => httpCommands(registry.data?.addons ?? []), [registry.data]);
  const [chosen, setChosen] = useState('');
  const command = commands.find((c) => commandKey(c) === chosen) ?? commands[0];
  if (registry.loading && !registry.data) return <Spinner label="Reading the installed add-ons" />;
  if (registry.error) return <ErrorText error={registry.error} />;
  if (!command) return <EmptyState title="No installed add-on has a command that sends HTTP requests." />;
  return (
    <div className="addons-installed addons-http">
      <CommandPicker commands={commands} chosen={command} onChoose={setChosen} />
      <HttpWorkbench key={commandKey(command)} command={command} />
    </div>
  );
}

interface Run {
  at: string;
  requestName: string;
  environmentName: string;
  output: AddonCommandOutput | null;
  error: string | null;
}

function HttpWorkbench({ command }: { command: HttpCommand }) {
  const target: HttpTarget = { addonId: command.addonId, commandId: command.commandId };
  const environments = useAsync(() => httpApi.environments(target), [command.addonId, command.commandId]);
  // A send reads the secrets, which is when an idle vault locks; the list is read again after it.
  const vault = useVaultLock([environments.data]);
  const [selected, setSelected] = useState<string | null>(null);
  const list = environments.data ?? [];
  const current = selected === '' ? null : (list.find((e) => e.name === selected) ?? list[0] ?? null);
  const [bundle, setBundle] = useState('');
  const [requestName, setRequestName] = useState('');
  const [runs, setRuns] = useState<Run[]>([]);
  const send = useAction();
  const names = requestNames(bundle);
  const environmentName = current?.name ?? '';

  const run = () =>
    void send.run(async () => {
      const at = new Date().toLocaleTimeString();
      try {
        const output = await httpApi.execute(target, bundle, requestName, environmentName);
        setRuns((r) => [{ at, requestName, environmentName, output, error: null }, ...r]);
      } catch (e) {
        setRuns((r) => [{ at, requestName, environmentName, output: null, error: e instanceof Error ? e.message : String(e) }, ...r]);
        throw e;
      } finally {
        void environments.reload();
      }
    });

  return (
    <>
      <VaultLockNotice
        vault={vault}
        secrets={list.flatMap((e) =>
          e.secrets
            .filter((x) => x.configured)
            .map((x) => ({ label: `${e.name}: ${x.name}`, store: (value: string) => httpApi.setSecret(target, e.name, x.name, value) })),
        )}
        onUnlocked={environments.reload}
      />
      <section className="settings-card" aria-label="Environments">
        <h3 className="settings-h3">Environments</h3>
        <div className="settings-row">
          {list.length > 0 && (
            <Field label="Environment">
              <select value={current?.name ?? ''} onChange={(e) => setSelected(e.target.value)}>
                {list.map((e) => (
                  <option key={e.name} value={e.name}>
                    {e.name}
                  </option>
                ))}
                {selected === '' && <option value="">(new environment)</option>}
              </select>
            </Field>
          )}
          <Button small variant="ghost" onClick={() => setSelected('')}>
            New environment
          </Button>
        </div>
        {environments.loading && !environments.data && <Spinner small label="Reading the environments" />}
        <ErrorText error={environments.error} />
        <EnvironmentEditor
          key={current?.name ?? '(new)'}
          target={target}
          environment={current}
          vault={vault}
          onSaved={(saved, gone) => {
            const rest = list.filter((e) => e.name !== saved?.name && e.name !== gone);
            environments.set(saved ? [...rest, saved].sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0)) : rest);
            setSelected(saved?.name ?? null);
            void environments.reload();
          }}
        />
      </section>

      <section className="settings-card" aria-label="Request">
        <h3 className="settings-h3">Request</h3>
        <Field label="Request source" hint={'Each request begins with a line "### name": the request line, headers, an empty line, the body.'}>
          <textarea className="addons-http-source" rows={8} spellCheck={false} value={bundle} onChange={(e) => setBundle(e.target.value)} />
        </Field>
        <div className="settings-row">
          <Field label="Request name">
            <input list="addons-http-names" value={requestName} onChange={(e) => setRequestName(e.target.value)} />
          </Field>
          <datalist id="addons-http-names">
            {names.map((n) => (
              <option key={n} value={n} />
            ))}
          </datalist>
          <Button variant="primary" busy={send.busy} disabled={!current || !requestName.trim()} onClick={run}>
            Send
          </Button>
          {!current && <span className="settings-muted">Save an environment to send requests with.</span>}
        </div>
        {send.busy && <Spinner small label="Sending the request and running the add-on (up to 30 seconds)" />}
        <ErrorText error={send.error} />
        {runs[0]?.output && <CommandOutput output={runs[0].output} />}
      </section>

      <section className="settings-card" aria-label="History">
        <h3 className="settings-h3">Runs of this session</h3>
        {runs.length === 0 && <p className="settings-muted">No request sent yet.</p>}
        <ol className="addons-http-history">
          {runs.map((r, i) => (
            <li key={runs.length - i}>
              <span className="settings-muted">{r.at}</span> {r.requestName} · {r.environmentName}:{' '}
              {r.error ? <span className="addons-failure">{r.error}</span> : <RunSummary output={r.output} argument={command.argument} />}
            </li>
          ))}
        </ol>
      </section>
    </>
  );
}

function fieldText(v: FieldValue): string {
  if (v.type === 'empty') return '';
  if (v.type === 'text') return v.value;
  return JSON.stringify(v.value);
}

function CommandOutput({ output }: { output: AddonCommandOutput }) {
  return (
    <div className="addons-http-output" aria-label="Add-on result">
      <h4 className="addons-h4">Add-on result</h4>
      {output.message && <p>{output.message}</p>}
      {output.values.map((v, i) => (
        <div key={i}>
          <div className="settings-muted">{v.name}</div>
          <pre className="addons-http-value">{fieldText(v.value)}</pre>
        </div>
      ))}
    </div>
  );
}

/** The status and the comparison line of the exchange summary the add-on answered with. */
function RunSummary({ output, argument }: { output: AddonCommandOutput | null; argument: string }) {
  const summary = output?.values.find((v) => v.name === argument && v.value.type === 'text');
  if (!summary || summary.value.type !== 'text') return <span>the add-on returned {output?.values.length ?? 0} values</span>;
  const lines = summary.value.value.split('\n');
  const status = lines.find((l) => l.startsWith('Status: '));
  return (
    <span>
      {status} · {lines[lines.length - 1]}
    </span>
  );
}

interface VariableRow {
  key: string;
  value: string;
}

function EnvironmentEditor({
  target,
  environment,
  vault,
  onSaved,
}: {
  target: HttpTarget;
  environment: HttpEnvironmentSummary | null;
  vault: VaultLock;
  /** The environment as now stored, or null with the name of the one deleted. */
  onSaved: (saved: HttpEnvironmentSummary | null, gone?: string) => void;
}) {
  const confirm = useConfirm();
  const save = useAction();
  const [name, setName] = useState(environment?.name ?? '');
  const [rows, setRows] = useState<VariableRow[]>(
    Object.entries(environment?.variables ?? {}).map(([key, value]) => ({ key, value })),
  );
  const [secretNames, setSecretNames] = useState((environment?.secrets ?? []).map((s) => s.name).join(', '));
  const setRow = (i: number, row: Partial<VariableRow>) => setRows((r) => r.map((x, j) => (j === i ? { ...x, ...row } : x)));

  const store = () =>
    void save.run(async () => {
      const variables: Record<string, string> = {};
      for (const r of rows) if (r.key !== '' || r.value !== '') variables[r.key] = r.value;
      const secrets = secretNames
        .split(',')
        .map((s) => s.trim())
        .filter((s) => s !== '');
      onSaved(await httpApi.saveEnvironment(target, { name, variables, secretNames: secrets }));
    });
  const remove = async () => {
    if (!environment) return;
    const yes = await confirm({
      title: `Delete the environment ${environment.name}?`,
      message: 'Its variables and the stored values of its secrets are removed.',
      confirmLabel: 'Delete',
      danger: true,
    });
    if (!yes) return;
    void save.run(async () => {
      await httpApi.deleteEnvironment(target, environment.name);
      onSaved(null, environment.name);
    });
  };

  return (
    <div className="addons-http-environment">
      <Field label="Environment name">
        <input value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <h4 className="addons-h4">Variables</h4>
      {rows.map((r, i) => (
        <div className="settings-row" key={i}>
          <input aria-label={`Variable ${i + 1} name`} placeholder="NAME" value={r.key} onChange={(e) => setRow(i, { key: e.target.value })} />
          <input
            aria-label={`Variable ${i + 1} value`}
            className="addons-http-variable-value"
            placeholder="value"
            value={r.value}
            onChange={(e) => setRow(i, { value: e.target.value })}
          />
          <Button small variant="ghost" onClick={() => setRows((x) => x.filter((_, j) => j !== i))}>
            Remove
          </Button>
        </div>
      ))}
      <div className="settings-row">
        <Button small variant="ghost" onClick={() => setRows((x) => [...x, { key: '', value: '' }])}>
          Add variable
        </Button>
      </div>
      <Field label="Secret names" hint="Comma-separated, upper case. Their values are kept in the OS keyring, never in the environment.">
        <input value={secretNames} onChange={(e) => setSecretNames(e.target.value)} />
      </Field>
      <div className="settings-row">
        <Button small variant="primary" busy={save.busy} onClick={store}>
          Save environment
        </Button>
        {environment && (
          <Button small variant="danger" disabled={save.busy} onClick={() => void remove()}>
            Delete environment
          </Button>
        )}
      </div>
      <ErrorText error={save.error} />
      {environment && environment.secrets.length > 0 && (
        <>
          <h4 className="addons-h4">Secrets</h4>
          {environment.secrets.map((s) => (
            <SecretRow key={s.name} target={target} environment={environment.name} name={s.name} configured={s.configured} vault={vault} onChanged={(stored) =>
                onSaved({ ...environment, secrets: environment.secrets.map((x) => (x.name === s.name ? { ...x, configured: stored } : x)) })
              }
            />
          ))}
        </>
      )}
    </div>
  );
}

function SecretRow({
  target,
  environment,
  name,
  configured,
  vault,
  onChanged,
}: {
  target: HttpTarget;
  environment: string;
  name: string;
  configured: boolean;
  vault: VaultLock;
  onChanged: (stored: boolean) => void;
}) {
  const action = useAction();
  const [value, setValue] = useState('');
  return (
    <div className="addons-http-secret">
      <div className="settings-row">
        <strong>{name}</strong>
        <StoredBadge stored={configured} vault={vault} yes="stored" no="not set" noTone="warn" />
        <input
          type="password"
          aria-label={`Value of ${name}`}
          autoComplete="off"
          value={value}
          onChange={(e) => setValue(e.target.value)}
        />
        <Button
          small
          busy={action.busy}
          onClick={() =>
            void action.run(async () => {
              await httpApi.setSecret(target, environment, name, value);
              setValue('');
              onChanged(true);
            })
          }
        >
          Store value
        </Button>
        {configured && (
          <Button
            small
            variant="ghost"
            disabled={action.busy}
            onClick={() =>
              void action.run(async () => {
                await httpApi.removeSecret(target, environment, name);
                onChanged(false);
              })
            }
          >
            Remove value
          </Button>
        )}
      </div>
      <ErrorText error={action.error} />
    </div>
  );
}
