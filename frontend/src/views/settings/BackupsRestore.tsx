// The restore browser: the stored backups per repository, newest first, and bringing one back into
// a folder, a Git bundle cloned into a working repository beside it when asked.
import { useState, type FormEvent } from 'react';
import { backupsApi } from '../../api/commands';
import type { RestoreCandidate, RestoreResult } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner } from '../../components/ui';
import { tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useAsync } from '../../lib/useAsync';
import { useHome } from '../../state/repos';
import { folderPath, formatBytes, kindLabel, whenText } from './BackupsShared';

export function BackupsRestore({ version }: { version: number }) {
  const [filter, setFilter] = useState('');
  const [applied, setApplied] = useState('');
  const groups = useAsync(() => backupsApi.browse(applied.trim() || null, 10), [applied, version]);
  const [picked, setPicked] = useState<RestoreCandidate | null>(null);
  const home = useHome();

  return (
    <section aria-labelledby="backups-restore">
      <h3 id="backups-restore" className="settings-h3">
        Restore
      </h3>
      <form
        className="settings-row"
        aria-label="Filter backups"
        onSubmit={(e) => {
          e.preventDefault();
          setApplied(filter);
        }}
      >
        <Field label="Repository contains">
          <input value={filter} onChange={(e) => setFilter(e.target.value)} spellCheck={false} />
        </Field>
        <Button type="submit" small busy={groups.loading}>
          Show
        </Button>
      </form>
      {groups.loading && !groups.data && <Spinner label="Reading the stored backups" />}
      <ErrorText error={groups.error} />
      {groups.data && groups.data.length === 0 && <p className="settings-muted">No stored backups to restore yet.</p>}
      {(groups.data ?? []).map((g) => (
        <div key={g.repo_path} className="settings-card backups-group">
          <strong className="mono" title={g.repo_path}>
            {tildePath(g.repo_path, home)}
          </strong>{' '}
          <span className="settings-muted">
            {g.snapshot_count} backup{g.snapshot_count === 1 ? '' : 's'}
          </span>
          <ul className="settings-list" aria-label={`Backups of ${g.repo_path}`}>
            {g.candidates.map((c, i) => (
              <li key={`${c.destination_id}/${c.key}/${i}`} className="settings-list-item">
                <span className="settings-grow">
                  {whenText(c.ts)} · <strong>{c.destination_display}</strong>{' '}
                  {c.destination_reachable ? (
                    <span className="settings-muted">({kindLabel(c.destination_kind)})</span>
                  ) : (
                    <Badge tone="warn">destination removed</Badge>
                  )}{' '}
                  · {c.engine} · {formatBytes(c.bytes)}
                  <br />
                  <span className="mono settings-muted">{c.key}</span>
                </span>
                <Button small disabled={!c.destination_reachable} onClick={() => setPicked(c)} aria-label={`Restore ${c.key} from ${c.destination_display}`}>
                  Restore…
                </Button>
                {picked === c && <RestoreForm candidate={c} onClose={() => setPicked(null)} />}
              </li>
            ))}
          </ul>
        </div>
      ))}
    </section>
  );
}

function RestoreForm({ candidate, onClose }: { candidate: RestoreCandidate; onClose: () => void }) {
  const [target, setTarget] = useState('');
  const bundle = candidate.key.includes('/bundle/');
  const [clone, setClone] = useState(bundle);
  const [result, setResult] = useState<RestoreResult | null>(null);
  const restore = useAction();
  const home = useHome();
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setResult(null);
    void restore.run(async () => setResult(await backupsApi.restore(candidate.destination_id, candidate.key, folderPath(target, home), clone && bundle)));
  };
  return (
    <form className="settings-form settings-card backups-restore-form" aria-label="Restore a backup" onSubmit={submit}>
      <Field label="Restore into folder" hint="Made when it does not exist yet. ~ is your home folder.">
        <input value={target} onChange={(e) => setTarget(e.target.value)} spellCheck={false} />
      </Field>
      {bundle && (
        <label className="backups-choice">
          <input type="checkbox" checked={clone} onChange={(e) => setClone(e.target.checked)} /> Clone a working repository from the bundle
        </label>
      )}
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={restore.busy} disabled={!target.trim()}>
          Restore
        </Button>
        <Button variant="ghost" onClick={onClose}>
          Close
        </Button>
      </div>
      {restore.busy && <span className="settings-muted" role="status">Fetching the backup from {candidate.destination_display}…</span>}
      <ErrorText error={restore.error} />
      {result && (
        <dl className="settings-facts" aria-label="Restored">
          <dt>File</dt>
          <dd className="mono">{tildePath(result.target_path, home)}</dd>
          <dt>Size</dt>
          <dd>{formatBytes(result.bytes_written)}</dd>
          <dt>SHA-256</dt>
          <dd className="mono">
            {result.sha256_hex}{' '}
            {result.sha256_hex === candidate.sha256_hex ? <Badge tone="ok">matches the backup</Badge> : <Badge tone="danger">differs from the backup</Badge>}
          </dd>
          {result.cloned_path && (
            <>
              <dt>Repository</dt>
              <dd className="mono">{tildePath(result.cloned_path, home)}</dd>
            </>
          )}
        </dl>
      )}
    </form>
  );
}
