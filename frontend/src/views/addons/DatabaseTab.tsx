// The database workbench of the add-ons that declare a database command: the command's
// connection profiles (a password goes to the operating-system vault, never into the profile),
// one bounded read-only query or its plan at a time shown as a grid, its rows exported to a CSV
// file, and the schema inspected and handed to the add-on for analysis. While the vault is locked a
// stored password reads "locked", with one to enter again to unlock it.
import { useState } from 'react';
import type { AddonRegistryList } from '../../api/addons';
import { databaseApi } from '../../api/addonDatabase';
import type {
  DatabaseDriver,
  DatabaseInspection,
  DatabaseProfileInput,
  DatabaseProfileSummary,
  DatabaseQueryMode,
  DatabaseQueryResult,
  WorkbenchTarget,
} from '../../api/addonDatabase';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle, useConfirm } from '../../components/ui';
import { StoredBadge, thenRecheck, useVaultLock, VaultLockNotice, type VaultLock } from '../../components/VaultLock';
import { useAction } from '../../lib/useAction';
import { useOptionalRepos } from '../../state/repos';
import type { AsyncState } from '../../lib/useAsync';
import { useAsync } from '../../lib/useAsync';
import { CommandPicker, commandKey } from './CommandPicker';
import '../settings/settings.css';

interface DatabaseCommand extends WorkbenchTarget {
  label: string;
}

function databaseCommands(list: AddonRegistryList | null | undefined): DatabaseCommand[] {
  const out: DatabaseCommand[] = [];
  for (const a of list?.addons ?? [])
    for (const c of a.manifest.commands)
      if (c.databaseSource) out.push({ addonId: a.id, commandId: c.id, label: `${a.manifest.name}: ${c.title}` });
  return out;
}

export function DatabaseTab({ registry }: { registry: AsyncState<AddonRegistryList> }) {
  const commands = databaseCommands(registry.data);
  const [picked, setPicked] = useState<string>('');
  const target = commands.find((c) => commandKey(c) === picked) ?? commands[0];
  if (!registry.data) return registry.error ? <ErrorText error={registry.error} /> : <Spinner label="Reading the add-ons" />;
  if (!target) return <EmptyState title="No installed add-on declares a database command." />;
  return (
    <div className="addons-database" aria-label="Database workbench">
      <CommandPicker commands={commands} chosen={target} onChoose={setPicked} />
      <Workbench key={commandKey(target)} target={target} />
    </div>
  );
}

const emptyInput: DatabaseProfileInput = { name: '', driver: 'postgresql', host: '', port: null, database: '', username: '', sqlitePath: '', tls: true };

function Workbench({ target }: { target: WorkbenchTarget }) {
  const profiles = useAsync(() => databaseApi.profiles(target), [target.addonId, target.commandId]);
  const vault = useVaultLock([profiles.data]);
  const [editing, setEditing] = useState<DatabaseProfileInput | null>(null);
  const [selected, setSelected] = useState('');
  const [repository, setRepository] = useState('');
  const list = profiles.data ?? [];
  const profile = list.find((p) => p.name === selected) ?? list[0];
  return (
    <>
      <VaultLockNotice
        vault={vault}
        secrets={list
          .filter((p) => p.passwordConfigured)
          .map((p) => ({ label: `${p.name} password`, store: (value: string) => databaseApi.setPassword(target, p.name, value) }))}
        onUnlocked={profiles.reload}
      />
      <section className="addons-db-profiles" aria-label="Database profiles">
        <div className="settings-row">
          <h2 className="addons-db-title">Profiles</h2>
          <Button small onClick={() => setEditing({ ...emptyInput })}>
            New profile
          </Button>
        </div>
        <p className="settings-muted">Connect with a least-privilege account that may only read: every query runs read-only and is never committed.</p>
        <ErrorText error={profiles.error} />
        {profiles.loading && !profiles.data && <Spinner label="Reading the profiles" />}
        {profiles.data && list.length === 0 && !editing && <EmptyState title="This command has no database profiles yet." />}
        <ul className="addons-db-profile-list">
          {list.map((p) => (
            <ProfileRow key={p.name} target={target} profile={p} vault={vault} onEdit={() => setEditing(toInput(p))} onChanged={() => void profiles.reload()} />
          ))}
        </ul>
        {editing && (
          <ProfileForm
            target={target}
            initial={editing}
            onDone={(saved) => {
              setEditing(null);
              if (saved) {
                setSelected(saved.name);
                void profiles.reload();
              }
            }}
          />
        )}
      </section>
      {profile && (
        <QueryPanel
          target={target}
          profiles={list}
          profile={profile}
          onProfile={setSelected}
          vault={vault}
          repository={repository}
          onRepository={setRepository}
        />
      )}
    </>
  );
}

function toInput(p: DatabaseProfileSummary): DatabaseProfileInput {
  return { name: p.name, driver: p.driver, host: p.host, port: p.port, database: p.database, username: p.username, sqlitePath: p.sqlitePath, tls: p.tls };
}

function where(p: DatabaseProfileSummary): string {
  if (p.driver === 'sqlite') return p.sqlitePath ?? '';
  return `${p.username ?? ''}@${p.host ?? ''}:${p.port ?? ''}/${p.database ?? ''}`;
}

function ProfileRow({
  target,
  profile,
  vault,
  onEdit,
  onChanged,
}: {
  target: WorkbenchTarget;
  profile: DatabaseProfileSummary;
  vault: VaultLock;
  onEdit: () => void;
  onChanged: () => void;
}) {
  const action = useAction();
  const confirm = useConfirm();
  const [password, setPassword] = useState('');
  return (
    <li className="addons-db-profile" aria-label={`Profile ${profile.name}`}>
      <div className="settings-row">
        <strong>{profile.name}</strong>
        <Badge>{profile.driver}</Badge>
        <span className="settings-muted">{where(profile)}</span>
        {profile.driver !== 'sqlite' && <Badge tone={profile.tls ? 'ok' : 'warn'}>{profile.tls ? 'TLS' : 'no TLS'}</Badge>}
        {profile.driver !== 'sqlite' && (
          <StoredBadge stored={profile.passwordConfigured} vault={vault} yes="password in the vault" no="no password" noTone="warn" />
        )}
        <Button small variant="ghost" onClick={onEdit}>
          Edit
        </Button>
        <Button
          small
          variant="ghost"
          busy={action.busy}
          onClick={async () => {
            if (await confirm({ title: `Remove the profile ${profile.name}?`, message: 'Its stored password is erased too.', confirmLabel: 'Remove', danger: true }))
              if (await action.run(() => databaseApi.deleteProfile(target, profile.name))) onChanged();
          }}
        >
          Remove
        </Button>
      </div>
      {profile.driver !== 'sqlite' && (
        <form
          className="settings-row"
          onSubmit={async (e) => {
            e.preventDefault();
            if (await action.run(() => databaseApi.setPassword(target, profile.name, password))) {
              setPassword('');
              onChanged();
            }
          }}
        >
          <input
            type="password"
            aria-label={`Password of ${profile.name}`}
            autoComplete="off"
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
          <Button small type="submit" busy={action.busy}>
            Store password
          </Button>
          {profile.passwordConfigured && (
            <Button
              small
              variant="ghost"
              busy={action.busy}
              onClick={async () => {
                if (await action.run(() => databaseApi.removePassword(target, profile.name))) onChanged();
              }}
            >
              Remove password
            </Button>
          )}
        </form>
      )}
      <ErrorText error={action.error} />
    </li>
  );
}

function ProfileForm({
  target,
  initial,
  onDone,
}: {
  target: WorkbenchTarget;
  initial: DatabaseProfileInput;
  onDone: (saved: DatabaseProfileSummary | null) => void;
}) {
  const [input, setInput] = useState(initial);
  const action = useAction();
  const set = (change: Partial<DatabaseProfileInput>) => setInput((i) => ({ ...i, ...change }));
  const server = input.driver !== 'sqlite';
  const text = (v: string) => (v.trim() === '' ? null : v);
  return (
    <form
      className="addons-db-form"
      aria-label="Database profile"
      onSubmit={async (e) => {
        e.preventDefault();
        const sent: DatabaseProfileInput = server
          ? { name: input.name, driver: input.driver, host: text(input.host ?? ''), port: input.port ?? null, database: text(input.database ?? ''), username: text(input.username ?? ''), tls: input.tls }
          : { name: input.name, driver: 'sqlite', sqlitePath: text(input.sqlitePath ?? ''), tls: false };
        let saved: DatabaseProfileSummary | null = null;
        if (await action.run(async () => (saved = await databaseApi.saveProfile(target, sent)))) onDone(saved);
      }}
    >
      <Field label="Name">
        <input name="name" value={input.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label="Driver">
        <select name="driver" value={input.driver} onChange={(e) => set({ driver: e.target.value as DatabaseDriver })}>
          <option value="postgresql">PostgreSQL</option>
          <option value="mysql">MySQL or MariaDB</option>
          <option value="sqlite">SQLite</option>
        </select>
      </Field>
      {server ? (
        <>
          <Field label="Host">
            <input name="host" value={input.host ?? ''} onChange={(e) => set({ host: e.target.value })} />
          </Field>
          <Field label="Port" hint="Empty for the driver's usual port">
            <input
              name="port"
              inputMode="numeric"
              value={input.port ?? ''}
              onChange={(e) => set({ port: e.target.value === '' ? null : Number(e.target.value) })}
            />
          </Field>
          <Field label="Database">
            <input name="database" value={input.database ?? ''} onChange={(e) => set({ database: e.target.value })} />
          </Field>
          <Field label="User name">
            <input name="username" value={input.username ?? ''} onChange={(e) => set({ username: e.target.value })} />
          </Field>
          <div className="settings-row">
            <Toggle checked={input.tls} onChange={(tls) => set({ tls })} label="Use TLS" />
            <span>Use TLS (required unless the server is on this computer)</span>
          </div>
          {initial.name !== '' && <p className="settings-muted">Changing the driver, host, port or user name drops the stored password.</p>}
        </>
      ) : (
        <Field label="SQLite file" hint="Relative to the open repository">
          <input name="sqlitePath" value={input.sqlitePath ?? ''} onChange={(e) => set({ sqlitePath: e.target.value })} />
        </Field>
      )}
      <ErrorText error={action.error} />
      <div className="settings-row">
        <Button type="submit" busy={action.busy}>
          Save profile
        </Button>
        <Button variant="ghost" onClick={() => onDone(null)}>
          Cancel
        </Button>
      </div>
    </form>
  );
}

function QueryPanel({
  target,
  profiles,
  profile,
  onProfile,
  vault,
  repository,
  onRepository,
}: {
  target: WorkbenchTarget;
  profiles: DatabaseProfileSummary[];
  profile: DatabaseProfileSummary;
  onProfile: (name: string) => void;
  vault: VaultLock;
  repository: string;
  onRepository: (path: string) => void;
}) {
  const [sql, setSql] = useState('SELECT 1');
  const [rowLimit, setRowLimit] = useState(100);
  const [destination, setDestination] = useState('');
  const [result, setResult] = useState<DatabaseQueryResult | null>(null);
  const [exported, setExported] = useState<string | null>(null);
  const [inspection, setInspection] = useState<DatabaseInspection | null>(null);
  const action = useAction();
  const known = useOptionalRepos()?.repos ?? [];
  const repo = repository.trim() === '' ? null : repository.trim();
  const request = (mode: DatabaseQueryMode) => ({ profileName: profile.name, sql, mode, rowLimit });
  const run = (mode: DatabaseQueryMode) =>
    action.run(async () => {
      setResult(null);
      setResult(await thenRecheck(vault, () => databaseApi.query(target, repo, request(mode))));
    });
  return (
    <section className="addons-db-query" aria-label="Query">
      <div className="addons-db-form">
        <Field label="Profile">
          <select name="profile" value={profile.name} onChange={(e) => onProfile(e.target.value)}>
            {profiles.map((p) => (
              <option key={p.name} value={p.name}>
                {p.name}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Repository" hint="The repository a SQLite profile's file lies in">
          <input name="repository" list="addons-db-repos" value={repository} onChange={(e) => onRepository(e.target.value)} />
        </Field>
        <datalist id="addons-db-repos">
          {known.map((r) => (
            <option key={r.path} value={r.path}>
              {r.name}
            </option>
          ))}
        </datalist>
        <Field label="Row limit" hint="1 to 500">
          <input name="rowLimit" inputMode="numeric" value={rowLimit} onChange={(e) => setRowLimit(Number(e.target.value) || 0)} />
        </Field>
      </div>
      <Field label="SQL" hint="One read-only SELECT or WITH query">
        <textarea name="sql" className="addons-db-sql" rows={5} spellCheck={false} value={sql} onChange={(e) => setSql(e.target.value)} />
      </Field>
      <div className="settings-row">
        <Button busy={action.busy} onClick={() => void run('query')}>
          Run
        </Button>
        <Button variant="ghost" busy={action.busy} onClick={() => void run('explain')}>
          Explain
        </Button>
        <Button
          variant="ghost"
          busy={action.busy}
          onClick={() =>
            void action.run(async () => {
              setInspection(null);
              setInspection(await thenRecheck(vault, () => databaseApi.inspect(target, repo, profile.name)));
            })
          }
        >
          Inspect schema
        </Button>
      </div>
      <form
        className="settings-row"
        onSubmit={(e) => {
          e.preventDefault();
          void action.run(async () => {
            setExported(null);
            const r = await thenRecheck(vault, () => databaseApi.exportCsv(target, repo, request('query'), destination.trim()));
            setExported(`Wrote ${r.rows} rows (${r.bytes} bytes) to ${destination.trim()}`);
          });
        }}
      >
        <Field label="Export to" hint="An absolute path ending in .csv">
          <input name="destination" value={destination} onChange={(e) => setDestination(e.target.value)} />
        </Field>
        <Button small type="submit" busy={action.busy}>
          Export CSV
        </Button>
      </form>
      {action.busy && <Spinner small label="Waiting for the database (up to 15 seconds)" />}
      <ErrorText error={action.error} />
      {exported && <p role="status">{exported}</p>}
      {result && <ResultGrid result={result} />}
      {inspection && <SchemaTree inspection={inspection} />}
    </section>
  );
}

function ResultGrid({ result }: { result: DatabaseQueryResult }) {
  return (
    <div className="addons-db-result">
      <p className="settings-muted" role="status">
        {result.mode === 'explain' ? 'Plan: ' : ''}
        {result.rowCount} rows, {result.bytes} bytes, {result.elapsedMs} ms
        {result.truncated && ' (cut at the row limit or the 1 MiB limit: more rows were left unread)'}
      </p>
      <div className="addons-db-grid-scroll">
        <table className="addons-db-grid" aria-label="Query result">
          <thead>
            <tr>
              {result.columns.map((c, i) => (
                <th key={i} title={result.columnTypes[i]}>
                  {c}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {result.rows.map((row, r) => (
              <tr key={r}>
                {row.map((cell, i) => (
                  <td key={i}>{cell}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function SchemaTree({ inspection }: { inspection: DatabaseInspection }) {
  const { schema, analysis } = inspection;
  return (
    <div className="addons-db-schema">
      {analysis.message && <p role="status">{analysis.message}</p>}
      {schema.tables.length === 0 && <EmptyState title="The database has no tables or views." />}
      <ul aria-label="Schema">
        {schema.tables.map((t) => (
          <li key={`${t.schema}.${t.name}`}>
            <details>
              <summary>
                {t.schema}.{t.name} <span className="settings-muted">{t.objectType}</span>
              </summary>
              <ul aria-label={`Columns of ${t.name}`}>
                {t.columns.map((c) => (
                  <li key={c.name}>
                    {c.name} <span className="settings-muted">{c.dataType || 'any'}</span>
                    {!c.nullable && ' not null'}
                    {c.defaultValue !== null && ` default ${c.defaultValue}`}
                  </li>
                ))}
              </ul>
              {t.indexes.length > 0 && (
                <ul aria-label={`Indexes of ${t.name}`}>
                  {t.indexes.map((i) => (
                    <li key={i.name}>
                      {i.definition}
                      {i.unique && ' (unique)'}
                    </li>
                  ))}
                </ul>
              )}
              {t.foreignKeys.length > 0 && (
                <ul aria-label={`Foreign keys of ${t.name}`}>
                  {t.foreignKeys.map((f) => (
                    <li key={f.name}>
                      {f.name}: ({f.columns.join(', ')}) references {f.referencedTable} ({f.referencedColumns.join(', ')})
                    </li>
                  ))}
                </ul>
              )}
            </details>
          </li>
        ))}
      </ul>
    </div>
  );
}
