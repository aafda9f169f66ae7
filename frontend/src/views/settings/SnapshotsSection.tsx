// Snapshots of a repository: its stored backups on a time line, exports as a bundle file, an
// archive, a shared-folder pair, a QR code or a hand-off to a removable drive, and a look into a
// bundle with chosen files restored from it.
import { useState, type FormEvent } from 'react';
import { backupApi as api } from '../../api/commands';
import type {
  BundleListResult,
  BundleRestoreResult,
  QrSnapshotResult,
  SnapshotExportResult,
  SnapshotFlavor,
  TimeMachineResult,
  UsbHandoffResult,
} from '../../api/types';
import { Button, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { localInputOf, msOfLocalInput } from './backupPolicyText';
import { folderPath, formatBytes } from './BackupsShared';
import { KnownRepoSelect } from '../repos/KnownRepoSelect';
import { useHome } from '../../state/repos';
import { plural } from '../../lib/format';
import { SnapshotQr } from './SnapshotQr';

export function SnapshotsSection() {
  const [repo, setRepo] = useState('');
  const path = repo.trim();
  return (
    <div className="settings-section">
      <h2 className="settings-h2">Snapshots</h2>
      <p className="settings-muted">Whole-repository snapshots: every branch and tag in one Git bundle.</p>
      <KnownRepoSelect value={repo} onChange={setRepo} hint="The repository to look at or export." />
      {path && (
        <>
          <TimeMachine repo={path} />
          <ExportForm repo={path} />
          <QrExport repo={path} />
          <UsbHandoff repo={path} />
        </>
      )}
      <BundleBrowser />
    </div>
  );
}

function TimeMachine({ repo }: { repo: string }) {
  const act = useAction();
  const [since, setSince] = useState('');
  const [until, setUntil] = useState('');
  const [result, setResult] = useState<TimeMachineResult | null>(null);
  const query = (e: FormEvent) => {
    e.preventDefault();
    void act.run(async () => setResult(await api.timeMachine(repo, msOfLocalInput(since), msOfLocalInput(until))));
  };
  return (
    <section aria-labelledby="snapshot-time-machine">
      <h3 id="snapshot-time-machine" className="settings-h3">
        Time machine
      </h3>
      <form className="settings-row" aria-label="Time machine" onSubmit={query}>
        <Field label="From">
          <input type="datetime-local" value={since} onChange={(e) => setSince(e.target.value)} />
        </Field>
        <Field label="To">
          <input type="datetime-local" value={until} onChange={(e) => setUntil(e.target.value)} />
        </Field>
        <Button type="submit" disabled={act.busy}>
          Show backups
        </Button>
        {act.busy && <Spinner small label="Reading the backups" />}
      </form>
      <ErrorText error={act.error} />
      {result && result.entries.length === 0 && <p role="status">No stored backup of this repository in that time.</p>}
      {result && result.entries.length > 0 && (
        <>
          <p role="status">
            {result.entries.length} backups from {localInputOf(result.min_ts).replace('T', ' ')} to{' '}
            {localInputOf(result.max_ts).replace('T', ' ')}.
          </p>
          <ol className="snapshot-timeline" aria-label="Backups over time">
            {result.entries.map((e, i) => (
              <li key={i}>
                <span>{e.label || String(e.ts)}</span>
                <span>{e.destination_id}</span>
                <span>{e.engine}</span>
                <span>{formatBytes(e.bytes)}</span>
                <span className="snapshot-mono">{e.key}</span>
              </li>
            ))}
          </ol>
        </>
      )}
    </section>
  );
}

const FLAVORS: { id: SnapshotFlavor; label: string; target: string }[] = [
  { id: 'bundle', label: 'Bundle file', target: 'Bundle file to write' },
  { id: 'tar_gz', label: 'Archive with manifest (.tar)', target: 'Archive file to write' },
  { id: 'airdrop', label: 'Bundle and manifest in a shared folder', target: 'Shared folder' },
];

function ExportForm({ repo }: { repo: string }) {
  const act = useAction();
  const [flavor, setFlavor] = useState<SnapshotFlavor>('bundle');
  const [target, setTarget] = useState('');
  const [result, setResult] = useState<SnapshotExportResult | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setResult(null);
    void act.run(async () => setResult(await api.snapshotExport(repo, target.trim(), flavor)));
  };
  const chosen = FLAVORS.find((f) => f.id === flavor)!;
  return (
    <section aria-labelledby="snapshot-export">
      <h3 id="snapshot-export" className="settings-h3">
        Export
      </h3>
      <form className="settings-form settings-card" aria-label="Export snapshot" onSubmit={submit}>
        <fieldset className="settings-row" aria-label="Export as">
          {FLAVORS.map((f) => (
            <label key={f.id}>
              <input type="radio" name="snapshot-flavor" checked={flavor === f.id} onChange={() => setFlavor(f.id)} /> {f.label}
            </label>
          ))}
        </fieldset>
        <Field label={chosen.target} hint={flavor === 'tar_gz' ? 'The archive is not compressed; a name ending .tar.gz or .tgz is written as .tar.' : undefined}>
          <input value={target} onChange={(e) => setTarget(e.target.value)} spellCheck={false} />
        </Field>
        <div className="settings-row">
          <Button type="submit" variant="primary" disabled={act.busy || !target.trim()}>
            Export
          </Button>
          {act.busy && <Spinner small label="Bundling the repository" />}
        </div>
        <ErrorText error={act.error} />
        {result && (
          <div role="status">
            <p>
              Wrote {formatBytes(result.bytes)} to <span className="snapshot-mono">{result.output_path}</span>
              {result.manifest_path && (
                <>
                  {' '}
                  with the manifest <span className="snapshot-mono">{result.manifest_path}</span>
                </>
              )}
              .
            </p>
            <p className="settings-muted">
              Bundle SHA-256 <span className="snapshot-mono">{result.sha256_hex}</span>
            </p>
          </div>
        )}
      </form>
    </section>
  );
}

function QrExport({ repo }: { repo: string }) {
  const act = useAction();
  const [budget, setBudget] = useState('2048');
  const [result, setResult] = useState<QrSnapshotResult | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setResult(null);
    const max = Math.max(0, Math.floor(Number(budget) || 0));
    void act.run(async () => setResult(await api.snapshotQr(repo, max)));
  };
  return (
    <section aria-labelledby="snapshot-qr">
      <h3 id="snapshot-qr" className="settings-h3">
        QR code
      </h3>
      <form className="settings-row" aria-label="QR snapshot" onSubmit={submit}>
        <Field label="Largest bundle (bytes)" hint="A QR code holds about 2,900 bytes of base64 text.">
          <input inputMode="numeric" value={budget} onChange={(e) => setBudget(e.target.value)} />
        </Field>
        <Button type="submit" disabled={act.busy}>
          Make QR code
        </Button>
        {act.busy && <Spinner small label="Bundling the repository" />}
      </form>
      <ErrorText error={act.error} />
      {result && <p role="status">{result.message}</p>}
      {result?.base64 && (
        <>
          <SnapshotQr text={result.base64} label="Snapshot QR code" />
          <p className="settings-muted">
            {formatBytes(result.bundle_bytes)}, SHA-256 <span className="snapshot-mono">{result.bundle_sha256_hex}</span>
          </p>
        </>
      )}
    </section>
  );
}

function UsbHandoff({ repo }: { repo: string }) {
  const profiles = useAsync(() => api.usbProfiles(), []);
  const act = useAction();
  const home = useHome();
  const [mount, setMount] = useState('');
  const [encrypt, setEncrypt] = useState(false);
  const [result, setResult] = useState<UsbHandoffResult | null>(null);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setResult(null);
    void act.run(async () => {
      setResult(await api.usbHandoff(repo, folderPath(mount, home), encrypt));
      await profiles.reload();
    });
  };
  return (
    <section aria-labelledby="snapshot-usb">
      <h3 id="snapshot-usb" className="settings-h3">
        Hand off on a drive
      </h3>
      <form className="settings-form settings-card" aria-label="USB hand-off" onSubmit={submit}>
        <Field label="Drive folder" hint="Where the drive is mounted; the bundle and its manifest are written straight into it.">
          <input value={mount} onChange={(e) => setMount(e.target.value)} spellCheck={false} placeholder="/media/you/KEY" />
        </Field>
        {profiles.data && profiles.data.length > 0 && (
          <div className="settings-row" aria-label="Drives used before">
            {profiles.data.map((p) => (
              <Button
                key={p.id}
                variant="ghost"
                type="button"
                onClick={() => {
                  setMount(p.mount_path);
                  setEncrypt(p.encrypt);
                }}
              >
                {p.mount_path}
              </Button>
            ))}
          </div>
        )}
        <ErrorText error={profiles.error} />
        <div className="settings-row">
          <Toggle label="I will encrypt this drive" checked={encrypt} onChange={setEncrypt} />
          <span>The bundle is written as it is; encrypt the drive yourself before you unplug it.</span>
        </div>
        <div className="settings-row">
          <Button type="submit" variant="primary" disabled={act.busy || !mount.trim()}>
            Write to drive
          </Button>
          {act.busy && <Spinner small label="Writing the bundle" />}
        </div>
        <ErrorText error={act.error} />
        {result && (
          <div role="status">
            <p>{result.message}</p>
            <p className="settings-muted snapshot-mono">{result.bundle_path}</p>
          </div>
        )}
      </form>
    </section>
  );
}

// A path with a part that names Git's folder (".git" in any letter case): restoring it would put a
// configuration or a hook Git runs into the target repository, so the restore refuses it and the
// list shows it as refused, never as a file to pick.
function inGitFolder(path: string): boolean {
  return path.split('/').some((part) => part.toLowerCase() === '.git');
}

function BundleBrowser() {
  const act = useAction();
  const [bundle, setBundle] = useState('');
  const [listing, setListing] = useState<BundleListResult | null>(null);
  const [chosen, setChosen] = useState<string[]>([]);
  const [target, setTarget] = useState('');
  const [restored, setRestored] = useState<BundleRestoreResult | null>(null);
  const list = (e: FormEvent) => {
    e.preventDefault();
    setListing(null);
    setRestored(null);
    setChosen([]);
    void act.run(async () => setListing(await api.snapshotBundleList(bundle.trim())));
  };
  const restore = () => {
    setRestored(null);
    void act.run(async () => setRestored(await api.snapshotBundleRestore(bundle.trim(), target.trim(), chosen)));
  };
  const files = listing?.entries.filter((e) => e.mode !== '40000' && e.mode !== '160000') ?? [];
  return (
    <section aria-labelledby="snapshot-bundle">
      <h3 id="snapshot-bundle" className="settings-h3">
        Look into a bundle
      </h3>
      <form className="settings-row" aria-label="Open bundle" onSubmit={list}>
        <Field label="Bundle file">
          <input value={bundle} onChange={(e) => setBundle(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" disabled={act.busy || !bundle.trim()}>
          List files
        </Button>
        {act.busy && <Spinner small label="Opening the bundle" />}
      </form>
      <ErrorText error={act.error} />
      {listing && !listing.head_commit && <p role="status">The bundle names no commit to look into.</p>}
      {listing?.head_commit && (
        <>
          <p role="status">
            {plural(files.length, 'file')} at commit <span className="snapshot-mono">{listing.head_commit.slice(0, 12)}</span>.
          </p>
          <ul className="settings-list" aria-label="Bundle files" style={{ maxHeight: 280, overflow: 'auto' }}>
            {files.map((f) =>
              inGitFolder(f.path) ? (
                <li key={f.path} className="settings-list-item" aria-disabled="true">
                  <span className="snapshot-mono">{f.path}</span>
                  <span style={{ flex: 1 }} />
                  <span className="settings-muted">Refused: inside the Git folder, never restored</span>
                </li>
              ) : (
                <li key={f.path} className="settings-list-item">
                  <label>
                    <input
                      type="checkbox"
                      checked={chosen.includes(f.path)}
                      onChange={(e) => setChosen(e.target.checked ? [...chosen, f.path] : chosen.filter((p) => p !== f.path))}
                    />{' '}
                    <span className="snapshot-mono">{f.path}</span>
                  </label>
                  <span style={{ flex: 1 }} />
                  <span className="settings-muted">{formatBytes(f.bytes)}</span>
                </li>
              ),
            )}
          </ul>
          <div className="settings-row">
            <Field label="Restore into folder">
              <input value={target} onChange={(e) => setTarget(e.target.value)} spellCheck={false} />
            </Field>
            <Button type="button" variant="primary" disabled={act.busy || chosen.length === 0 || !target.trim()} onClick={restore}>
              Restore {chosen.length === 1 ? '1 file' : `${chosen.length} files`}
            </Button>
          </div>
        </>
      )}
      {restored && (
        <p role="status">
          Restored {restored.restored.length} into <span className="snapshot-mono">{restored.target_dir}</span>
          {restored.skipped.length > 0 && `; skipped ${restored.skipped.join(', ')}`}.
        </p>
      )}
    </section>
  );
}
