// Backup destinations: the list with a reachability test, recent backups and removal, and the form
// that adds a local folder, a network share, an S3-compatible bucket (from a preset or by hand), a
// WebDAV server or an FTP or SFTP server. The kinds offered are the native side's list.
// Passwords and secret keys go to the credential store and are never shown again.
import { useEffect, useState, type FormEvent } from 'react';
import { backupsApi } from '../../api/commands';
import type { CloudBucketPreset, DestinationConfig, DestinationDefaults, DestinationKindInfo, DestinationTestResult, ManifestEntry, SyncConfig } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { errorText, tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { useHome } from '../../state/repos';
import { folderPath, formatBytes, kindLabel, newDestinationId, resticKinds, whenText, wireKind } from './BackupsShared';

type AddKind = 'local' | 'smb' | 's3' | 'r2' | 'b2' | 'wasabi' | 'webdav' | 'ftp' | 'sftp';
// The kinds this form can add; the native list's others are shown, but cannot be picked.
const formKinds: string[] = ['local', 'smb', 's3', 'r2', 'b2', 'wasabi', 'webdav', 'ftp', 'sftp'];
const cloudKinds: AddKind[] = ['s3', 'r2', 'b2', 'wasabi'];
// Stored kinds whose secret can be entered again: keys for the S3-compatible ones, a password for
// WebDAV and FTP (SFTP signs in with the SSH key).
const cloudStored: DestinationConfig['kind'][] = ['aws_s3', 'backblaze_b2', 'cloudflare_r2', 'wasabi'];
const passwordStored: DestinationConfig['kind'][] = ['web_dav', 'ftp'];
const storedKind = { webdav: 'web_dav', ftp: 'ftp', sftp: 'sftp' } as const;

interface AddFields {
  name: string;
  path: string;
  bucket: string;
  region: string;
  endpoint: string;
  prefix: string;
  user: string;
  secret: string;
}
const emptyFields: AddFields = { name: '', path: '', bucket: '', region: '', endpoint: '', prefix: '', user: '', secret: '' };
const orNull = (s: string) => (s.trim() ? s.trim() : null);

export function BackupsDestinations({ config, onChange }: { config: SyncConfig | undefined; onChange: (c: SyncConfig) => void }) {
  const change = useAction();
  // A removed destination takes its row along: the next destination's Remove, else the add form.
  const focus = useRowFocus('section[aria-labelledby="backups-destinations"]');
  const confirm = useConfirm();
  const [tests, setTests] = useState<Record<string, DestinationTestResult>>({});
  const [testing, setTesting] = useState<string | null>(null);
  const [recentOf, setRecentOf] = useState<string | null>(null);
  const [resticOf, setResticOf] = useState<string | null>(null);
  const [secretOf, setSecretOf] = useState<string | null>(null);

  const test = (id: string) => {
    setTesting(id);
    void change
      .run(async () => {
        const r = await backupsApi.test(id);
        setTests((t) => ({ ...t, [id]: r }));
      })
      .finally(() => setTesting(null));
  };
  const remove = async (d: DestinationConfig) => {
    const pressed = focus.note();
    const ok = await confirm({
      title: `Remove ${d.display_name}?`,
      message: `${d.display_name} and its stored password or key are removed from Quillmoor. What it holds stays where it is.`,
      confirmLabel: 'Remove',
    });
    if (!ok) return;
    await change.run(async () => onChange(await backupsApi.remove(d.id)));
    focus.settle(pressed);
  };

  const destinations = config?.destinations ?? [];
  const home = useHome();
  return (
    <section aria-labelledby="backups-destinations">
      <h3 id="backups-destinations" className="settings-h3">
        Destinations
      </h3>
      {!config && <Spinner label="Reading the destinations" />}
      <ul className="settings-list" aria-label="Backup destinations">
        {config && destinations.length === 0 && <li className="settings-muted settings-none">No destinations yet. Add one below.</li>}
        {destinations.map((d) => (
          <li key={d.id} className="settings-list-item backups-destination">
            <span className="settings-grow">
              <strong>{d.display_name}</strong> <Badge tone="info">{kindLabel(d.kind)}</Badge>
              {!d.enabled && <Badge tone="warn">switched off</Badge>}
              <br />
              <span className="mono settings-muted" title={d.endpoint ?? d.bucket_or_path}>
                {d.endpoint ?? tildePath(d.bucket_or_path, home)}
              </span>
              {tests[d.id] && (
                <span role="status" className={tests[d.id].ok ? 'backups-ok' : 'qm-error'}>
                  {' '}
                  {tests[d.id].message}
                </span>
              )}
            </span>
            <Button small busy={testing === d.id} disabled={change.busy} onClick={() => test(d.id)} aria-label={`Test ${d.display_name}`}>
              Test
            </Button>
            <Button small variant="ghost" onClick={() => setRecentOf(recentOf === d.id ? null : d.id)} aria-label={`Recent backups on ${d.display_name}`}>
              Recent
            </Button>
            {(cloudStored.includes(d.kind) || passwordStored.includes(d.kind)) && (
              <Button small variant="ghost" onClick={() => setSecretOf(secretOf === d.id ? null : d.id)} aria-label={`New ${cloudStored.includes(d.kind) ? 'keys' : 'password'} for ${d.display_name}`}>
                {cloudStored.includes(d.kind) ? 'New keys' : 'New password'}
              </Button>
            )}
            {resticKinds.includes(d.kind) && (
              <Button small variant="ghost" onClick={() => setResticOf(resticOf === d.id ? null : d.id)} aria-label={`Restic password of ${d.display_name}`}>
                Restic password
              </Button>
            )}
            <Button small variant="ghost" disabled={change.busy} onClick={() => void remove(d)} aria-label={`Remove ${d.display_name}`}>
              Remove
            </Button>
            {recentOf === d.id && <RecentBackups id={d.id} />}
            {secretOf === d.id && <ReplaceSecret dest={d} onChange={onChange} />}
            {resticOf === d.id && <ResticPassword dest={d} />}
          </li>
        ))}
      </ul>
      <ErrorText error={change.error} />
      <AddDestination onAdded={onChange} />
    </section>
  );
}

function RecentBackups({ id }: { id: string }) {
  const recent = useAsync<ManifestEntry[]>(() => backupsApi.recent(id, 10), [id]);
  if (recent.loading && !recent.data) return <Spinner label="Reading the recent backups" />;
  return (
    <div className="backups-recent">
      <ErrorText error={recent.error} />
      {recent.data && recent.data.length === 0 && <p className="settings-muted">Nothing stored here yet.</p>}
      <ul className="settings-list" aria-label="Recent backups">
        {(recent.data ?? []).map((e, i) => (
          <li key={`${e.ts}-${i}`} className="settings-list-item">
            <Badge tone={e.ok ? 'ok' : 'danger'}>{e.ok ? 'ok' : 'failed'}</Badge>
            <span className="settings-grow">
              <span className="mono">{e.key}</span> <span className="settings-muted">{whenText(e.ts)}</span>
              {e.ok ? <span className="settings-muted"> · {formatBytes(e.bytes)}</span> : <span className="qm-error"> {e.error}</span>}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}

// A destination's keys or password entered again: after they changed, or after its address did
// (a secret is only ever sent to the server it was entered for).
function ReplaceSecret({ dest, onChange }: { dest: DestinationConfig; onChange: (c: SyncConfig) => void }) {
  const cloud = cloudStored.includes(dest.kind);
  const [key, setKey] = useState(cloud ? (dest.username ?? '') : '');
  const [secret, setSecret] = useState('');
  const [stored, setStored] = useState(false);
  const save = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setStored(false);
    void save.run(async () => {
      if (cloud) onChange(await backupsApi.setCloudCredentials(dest.id, key.trim(), secret));
      else await backupsApi.setSecret(dest.id, wireKind[dest.kind], dest.username, secret);
      setSecret('');
      setStored(true);
    });
  };
  return (
    <form className="settings-form backups-restic" aria-label={`${cloud ? 'Keys' : 'Password'} for ${dest.display_name}`} onSubmit={submit}>
      <div className="settings-row">
        {cloud && (
          <Field label="Access key">
            <input value={key} autoComplete="off" onChange={(e) => setKey(e.target.value)} spellCheck={false} />
          </Field>
        )}
        <Field label={cloud ? 'Secret key' : `Password${dest.username ? ` of ${dest.username}` : ''}`} hint="Kept in the system keyring, never shown again.">
          <input type="password" autoComplete="new-password" value={secret} onChange={(e) => setSecret(e.target.value)} />
        </Field>
      </div>
      <div className="settings-row">
        <Button type="submit" small variant="primary" busy={save.busy} disabled={!secret}>
          Store
        </Button>
        {stored && !save.busy && (
          <span className="settings-muted" role="status">
            {cloud ? 'Keys stored.' : 'Password stored.'}
          </span>
        )}
      </div>
      <ErrorText error={save.error} />
    </form>
  );
}

// The password of the restic repository on a destination: restic runs to it need one, and it is
// kept in the keyring apart from the destination's own password or key.
function ResticPassword({ dest }: { dest: DestinationConfig }) {
  const [password, setPassword] = useState('');
  const [stored, setStored] = useState(false);
  const save = useAction();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setStored(false);
    void save.run(async () => {
      await backupsApi.setResticPassword(dest.id, wireKind[dest.kind], password);
      setPassword('');
      setStored(true);
    });
  };
  return (
    <form className="settings-form backups-restic" aria-label={`Restic password for ${dest.display_name}`} onSubmit={submit}>
      <Field
        label="Restic repository password"
        hint="Kept in the system keyring, never shown again. Setting it again replaces the stored one; restic needs the password the repository was made with."
      >
        <input type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
      </Field>
      <div className="settings-row">
        <Button type="submit" small variant="primary" busy={save.busy} disabled={!password}>
          Store password
        </Button>
        {stored && !save.busy && (
          <span className="settings-muted" role="status">
            Restic password stored.
          </span>
        )}
      </div>
      <ErrorText error={save.error} />
    </form>
  );
}

/** What the kind list tells about a kind this form cannot add. */
function kindNote(k: DestinationKindInfo): string {
  if (formKinds.includes(k.id)) return '';
  if (k.support_level === 'unavailable') return ' (not available yet)';
  return ' (mount it and add the folder as a local folder)';
}

function AddDestination({ onAdded }: { onAdded: (c: SyncConfig) => void }) {
  const home = useHome();
  const kinds = useAsync(() => backupsApi.kinds(), []);
  const presets = useAsync(() => backupsApi.bucketPresets(), []);
  const [kind, setKind] = useState<AddKind>('local');
  const [presetId, setPresetId] = useState('');
  const [f, setF] = useState<AddFields>(emptyFields);
  const [hints, setHints] = useState<DestinationDefaults | null>(null);
  const [done, setDone] = useState<string | null>(null);
  const add = useAction();
  const set = (patch: Partial<AddFields>) => setF((x) => ({ ...x, ...patch }));
  const cloud = cloudKinds.includes(kind);
  const preset: CloudBucketPreset | undefined = (presets.data ?? []).find((p) => p.id === presetId);
  const offered = (presets.data ?? []).filter((p) => cloudKinds.includes(p.kind as AddKind));

  useEffect(() => {
    setHints(null);
    if (!cloud) return;
    let live = true;
    backupsApi.defaults(kind).then(
      (d) => live && setHints(d),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [kind, cloud]);

  const pickKind = (k: AddKind) => {
    setKind(k);
    if (preset && preset.kind !== k) setPresetId('');
  };
  // A preset names its kind, endpoint and region; the bucket and keys stay the user's.
  const pickPreset = (id: string) => {
    setPresetId(id);
    const p = (presets.data ?? []).find((x) => x.id === id);
    if (!p) return;
    setKind(p.kind as AddKind);
    set({ endpoint: p.endpoint, region: p.region });
  };

  // The destination is saved before its secret is filed, so after a refused secret it may be
  // there all the same: the list is read again to show it.
  const keepingSaved = async (work: () => Promise<SyncConfig>): Promise<SyncConfig> => {
    try {
      return await work();
    } catch (err) {
      try {
        onAdded(await backupsApi.config());
      } catch {
        // The add's own error is the one to show.
      }
      throw err;
    }
  };

  const submit = (e: FormEvent) => {
    e.preventDefault();
    setDone(null);
    void add.run(async () => {
      let saved: SyncConfig;
      if (kind === 'local') {
        saved = await backupsApi.addLocal(f.name.trim(), folderPath(f.path, home));
      } else if (kind === 'smb') {
        saved = await keepingSaved(() =>
          backupsApi.addSmb({
            display_name: f.name.trim(),
            // A mounted share is a folder like any other; a //server/share address stays as typed.
            unc_or_mount: f.path.trim().startsWith('~') ? folderPath(f.path, home) : f.path,
            username: orNull(f.user),
            password: f.secret === '' ? null : f.secret,
            group: null,
          }),
        );
      } else if (cloud) {
        saved = await keepingSaved(() =>
          backupsApi.addCloud({
            display_name: f.name.trim(),
            kind,
            bucket: f.bucket.trim(),
            region: orNull(f.region),
            endpoint: orNull(f.endpoint),
            prefix: orNull(f.prefix),
            access_key: f.user.trim(),
            secret_key: f.secret,
          }),
        );
      } else {
        const id = newDestinationId(kind);
        const address = f.path.trim();
        saved = await backupsApi.upsert({
          id,
          display_name: f.name.trim() || `${kindLabel(kind)} (${address})`,
          kind: storedKind[kind as 'webdav' | 'ftp' | 'sftp'],
          bucket_or_path: address,
          endpoint: kind === 'webdav' ? address : null,
          region: null,
          prefix: orNull(f.prefix),
          username: orNull(f.user),
          group: null,
          enabled: true,
        });
        if (kind !== 'sftp' && f.secret) {
          try {
            await backupsApi.setSecret(id, kind, orNull(f.user), f.secret);
          } catch (err) {
            onAdded(saved);
            throw `The destination was added, but its password was not stored: ${errorText(err)}`;
          }
        }
      }
      onAdded(saved);
      setF(emptyFields);
      setPresetId('');
      setDone('Destination added. Test it to see that it answers.');
    });
  };

  const pathLabel =
    kind === 'local' ? 'Folder' : kind === 'smb' ? 'Share' : kind === 'webdav' ? 'WebDAV address' : kind === 'ftp' ? 'FTP address' : 'SFTP address';
  const pathHint =
    kind === 'local'
      ? 'Made when it does not exist yet. ~ is your home folder; a mounted network share works too.'
      : kind === 'smb'
        ? '//server/share, or the folder where the share is mounted (/mnt/nas).'
        : kind === 'webdav'
          ? 'https://dav.example/backups (plain http only to this computer).'
          : kind === 'ftp'
            ? 'ftp://host[:port]/folder/ or ftps://…'
            : 'sftp://host[:port]/folder/ — SFTP signs in with your SSH key.';
  return (
    <form className="settings-form settings-card" aria-label="Add a destination" onSubmit={submit}>
      <div className="settings-row">
        <Field label="Kind">
          <select value={kind} onChange={(e) => pickKind(e.target.value as AddKind)} disabled={!kinds.data}>
            {!kinds.data && <option value="local">Local folder</option>}
            {(kinds.data ?? []).map((k) => (
              <option key={k.id} value={k.id} disabled={!formKinds.includes(k.id)}>
                {k.display}
                {kindNote(k)}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Name">
          <input value={f.name} onChange={(e) => set({ name: e.target.value })} placeholder="Nightly disk" />
        </Field>
      </div>
      <ErrorText error={kinds.error} />
      {cloud ? (
        <>
          {offered.length > 0 && (
            <Field label="Preset" hint={preset?.notes}>
              <select value={presetId} onChange={(e) => pickPreset(e.target.value)}>
                <option value="">None: enter the endpoint and region</option>
                {offered.map((p) => (
                  <option key={p.id} value={p.id}>
                    {p.display}
                  </option>
                ))}
              </select>
            </Field>
          )}
          <ErrorText error={presets.error} />
          <div className="settings-row">
            <Field label="Bucket">
              <input value={f.bucket} onChange={(e) => set({ bucket: e.target.value })} spellCheck={false} />
            </Field>
            <Field label="Region" hint={hints?.default_region ? `Default: ${hints.default_region}` : undefined}>
              <input value={f.region} onChange={(e) => set({ region: e.target.value })} spellCheck={false} />
            </Field>
          </div>
          <Field label="Endpoint" hint={hints?.default_endpoint_hint || undefined}>
            <input value={f.endpoint} onChange={(e) => set({ endpoint: e.target.value })} spellCheck={false} />
          </Field>
        </>
      ) : (
        <Field label={pathLabel} hint={pathHint}>
          <input value={f.path} onChange={(e) => set({ path: e.target.value })} spellCheck={false} />
        </Field>
      )}
      {kind !== 'local' && (
        <>
          {kind !== 'smb' && (
            <Field label="Folder prefix" hint="Objects go under this folder of the destination.">
              <input value={f.prefix} onChange={(e) => set({ prefix: e.target.value })} spellCheck={false} />
            </Field>
          )}
          <div className="settings-row">
            <Field label={cloud ? hints?.access_key_label || 'Access key' : 'User'}>
              <input value={f.user} autoComplete="off" onChange={(e) => set({ user: e.target.value })} spellCheck={false} />
            </Field>
            {kind !== 'sftp' && (
              <Field
                label={cloud ? hints?.secret_key_label || 'Secret key' : 'Password'}
                hint={
                  kind === 'smb'
                    ? 'Kept in the system keyring under the user, never shown again; without a user it is not kept.'
                    : 'Kept in the system keyring, never shown again.'
                }
              >
                <input type="password" autoComplete="off" value={f.secret} onChange={(e) => set({ secret: e.target.value })} />
              </Field>
            )}
          </div>
        </>
      )}
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={add.busy}>
          Add destination
        </Button>
        {done && !add.busy && (
          <span className="settings-muted" role="status">
            {done}
          </span>
        )}
      </div>
      <ErrorText error={add.error} />
    </form>
  );
}
