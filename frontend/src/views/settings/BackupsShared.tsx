// What the parts of Settings → Backups share: sizes and times as people read them, the names of
// destination kinds and engines, the progress of a running backup, and a run's report.
import { useEffect, useState } from 'react';
import type { DestinationStoredKind, SyncEngine, SyncRunProgress, SyncRunReport } from '../../api/types';
import { listen } from '../../ipc';
import { Badge, Field } from '../../components/ui';
import { relativeTime } from '../../lib/format';
import { expandHome } from '../../lib/repoList';

export const engines: { id: SyncEngine; label: string }[] = [
  { id: 'bundle', label: 'Git bundle (all refs)' },
  { id: 'bare_mirror', label: 'Bare mirror (tar)' },
  { id: 'tarball', label: 'Working folder (tar)' },
  { id: 'restic', label: 'restic snapshot' },
];

/** The short name commands take for a kind that sync.toml stores under its long name. */
export const wireKind: Record<DestinationStoredKind, string> = {
  local_folder: 'local',
  smb_share: 'smb',
  sshfs: 'sshfs',
  web_dav: 'webdav',
  ftp: 'ftp',
  sftp: 'sftp',
  aws_s3: 's3',
  backblaze_b2: 'b2',
  cloudflare_r2: 'r2',
  wasabi: 'wasabi',
  azure_blob: 'azure_blob',
  gcp_storage: 'gcs',
  dropbox: 'dropbox',
  google_drive: 'gdrive',
  one_drive: 'onedrive',
  icloud: 'icloud',
  mega: 'mega',
  p_cloud: 'pcloud',
  storj: 'storj',
};

const kindNames: Record<string, string> = {
  local: 'Local folder',
  smb: 'Network share',
  sshfs: 'SSHFS mount',
  webdav: 'WebDAV',
  ftp: 'FTP',
  sftp: 'SFTP',
  s3: 'Amazon S3',
  b2: 'Backblaze B2',
  r2: 'Cloudflare R2',
  wasabi: 'Wasabi',
};

/** The kinds restic can keep a repository on (an R2 bucket only with its endpoint set). */
export const resticKinds: DestinationStoredKind[] = ['local_folder', 'smb_share', 'sshfs', 'aws_s3', 'backblaze_b2', 'cloudflare_r2', 'wasabi'];

/** A kind by its short or stored name, as people name it. */
/**
 * A folder as the user typed it, made absolute: "~" is the home folder. Anything else that is not
 * a full path is refused with a text that says how to give it, never left for the native side to
 * read against a folder the user does not see.
 */
export function folderPath(text: string, home: string | null): string {
  const t = text.trim();
  const full = expandHome(t, home);
  if (full) return full;
  if (t === '~' || t.startsWith('~/')) throw 'The home folder is not known yet: give the folder as a full path, such as /media/usb/backups.';
  throw `"${t}" is not a full path. Give the folder from the top, such as /media/usb/backups, or from your home folder, such as ~/backups.`;
}

export function kindLabel(kind: string): string {
  const wire = (wireKind as Record<string, string>)[kind] ?? kind;
  return kindNames[wire] ?? wire;
}

/** "512 B", "1.5 KiB", "20.0 MiB". */
export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let v = n / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v.toFixed(1)} ${units[i]}`;
}

/** A time in Unix milliseconds as "5 minutes ago"; "never" when there is none. */
export function whenText(ms: number | null | undefined): string {
  return ms === null || ms === undefined ? 'never' : relativeTime(ms / 1000);
}

/** A new destination's id: its kind's short name, a hyphen and the time in nanoseconds. */
export function newDestinationId(wire: string, nowMs: number = Date.now()): string {
  return `${wire}-${(BigInt(nowMs) * 1000000n).toString()}`;
}

/** The latest "sync::progress" event of a run of `repoPath` while `active`. */
export function useSyncProgress(repoPath: string | null, active: boolean): SyncRunProgress | null {
  const [progress, setProgress] = useState<SyncRunProgress | null>(null);
  useEffect(() => {
    setProgress(null);
    if (!active) return;
    let stop: (() => Promise<void>) | null = null;
    let gone = false;
    void listen<SyncRunProgress>('sync::progress', (p) => {
      if (repoPath === null || p.repo_path === repoPath) setProgress(p);
    }).then((s) => {
      if (gone) void s();
      else stop = s;
    });
    return () => {
      gone = true;
      if (stop) void stop();
    };
  }, [repoPath, active]);
  return progress;
}

export function progressText(p: SyncRunProgress | null): string {
  if (!p) return 'Making the backup…';
  if (p.stage === 'engine') return `Backup made; storing it on ${p.total} destination${p.total === 1 ? '' : 's'}…`;
  return `Done with ${p.done} of ${p.total} destination${p.total === 1 ? '' : 's'}…`;
}

/** A running backup: a bar that fills as destinations finish. */
export function RunProgress({ progress, label }: { progress: SyncRunProgress | null; label: string }) {
  const value = progress && progress.total > 0 ? progress.done : 0;
  return (
    <div className="backups-progress">
      <progress aria-label={label} max={progress?.total || 1} value={value} />
      <span className="settings-muted" role="status">
        {progressText(progress)}
      </span>
    </div>
  );
}

/** The engine a run uses (switched off where something else decides it) and whether it only plans. */
export function EngineAndDryRun(props: {
  engine: SyncEngine;
  onEngine: (e: SyncEngine) => void;
  engineOff?: boolean;
  dryRun: boolean;
  onDryRun: (on: boolean) => void;
}) {
  return (
    <div className="settings-row">
      <Field label="Engine">
        <select value={props.engine} onChange={(e) => props.onEngine(e.target.value as SyncEngine)} disabled={props.engineOff}>
          {engines.map((x) => (
            <option key={x.id} value={x.id}>
              {x.label}
            </option>
          ))}
        </select>
      </Field>
      <label className="backups-choice">
        <input type="checkbox" checked={props.dryRun} onChange={(e) => props.onDryRun(e.target.checked)} /> Dry run (store nothing)
      </label>
    </div>
  );
}

/** What one run did at each destination. */
export function RunReportView({ report, label }: { report: SyncRunReport; label: string }) {
  return (
    <div className="backups-report" aria-label={label} role="region">
      <p className="settings-muted">
        {report.error_count === 0 ? (
          <Badge tone="ok">all stored</Badge>
        ) : (
          <Badge tone="danger">{report.error_count} failed</Badge>
        )}{' '}
        {report.ok_count} of {report.outcomes.length} destination{report.outcomes.length === 1 ? '' : 's'} with the {report.engine} engine.
      </p>
      <ul className="settings-list">
        {report.outcomes.map((o, i) => (
          <li key={`${o.destination_id}-${i}`} className="settings-list-item backups-outcome">
            <Badge tone={o.ok ? 'ok' : 'danger'}>{o.ok ? 'ok' : 'failed'}</Badge>
            <span className="settings-grow">
              <strong>{o.destination_display}</strong> <span className="settings-muted">({kindLabel(o.destination_kind)})</span>
              <br />
              <span className="mono">{o.key}</span>
              {o.ok ? <span className="settings-muted"> · {formatBytes(o.bytes)}</span> : null}
              {o.error !== null && <span className="qm-error"> {o.error}</span>}
            </span>
          </li>
        ))}
      </ul>
    </div>
  );
}
