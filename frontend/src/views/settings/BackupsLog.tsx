// The backup log: the newest lines of the sync manifest over every destination (what was stored
// or tried, where, with which engine and digest), and the folder that holds the sync state.
import { useState } from 'react';
import { backupsApi } from '../../api/commands';
import type { ManifestEntry, SyncConfig } from '../../api/types';
import { Badge, Button, ErrorText, Spinner } from '../../components/ui';
import { tildePath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { useHome } from '../../state/repos';
import { engines, formatBytes, whenText } from './BackupsShared';

const page = 20;
const engineName = (e: string) => engines.find((x) => x.id === e)?.label ?? e;

export function BackupsLog({ config, version }: { config: SyncConfig | undefined; version: number }) {
  const [limit, setLimit] = useState(page);
  const log = useAsync<ManifestEntry[]>(() => backupsApi.manifestRecent(limit), [limit, version]);
  const dir = useAsync(() => backupsApi.stateDirPath(), []);
  const home = useHome();
  const names = new Map((config?.destinations ?? []).map((d) => [d.id, d.display_name]));
  // The manifest answers oldest first; the newest line leads here.
  const lines = [...(log.data ?? [])].reverse();

  return (
    <section aria-labelledby="backups-log">
      <h3 id="backups-log" className="settings-h3">
        Backup log
      </h3>
      <p className="settings-muted" aria-label="Sync state folder">
        {dir.data !== undefined ? (
          <>
            Jobs and this log are kept in{' '}
            <span className="mono" title={dir.data}>
              {tildePath(dir.data, home)}
            </span>
          </>
        ) : (
          !dir.error && 'Finding the sync state folder…'
        )}
      </p>
      <ErrorText error={dir.error} />
      {log.loading && !log.data && <Spinner label="Reading the backup log" />}
      <ErrorText error={log.error} />
      {log.data && lines.length === 0 && <p className="settings-muted">Nothing backed up yet.</p>}
      <ul className="settings-list" aria-label="Backup log">
        {lines.map((e, i) => (
          <li key={`${e.ts}-${e.destination_id}-${i}`} className="settings-list-item">
            <Badge tone={e.ok ? 'ok' : 'danger'}>{e.ok ? 'ok' : 'failed'}</Badge>
            <span className="settings-grow">
              <span className="mono" title={e.repo_path}>{tildePath(e.repo_path, home)}</span> → <strong>{names.get(e.destination_id) ?? `${e.destination_id} (removed)`}</strong>{' '}
              <span className="settings-muted">
                {whenText(e.ts)} · {engineName(e.engine)}
              </span>
              <br />
              <span className="mono">{e.key}</span>
              {e.ok && (
                <span className="settings-muted">
                  {' '}
                  · {formatBytes(e.bytes)}
                  {e.sha256_hex && <> · sha256 <span className="mono" title={e.sha256_hex}>{e.sha256_hex.slice(0, 12)}</span></>}
                </span>
              )}
              {e.error !== null && <span className="qm-error"> {e.error}</span>}
            </span>
          </li>
        ))}
      </ul>
      {log.data && log.data.length >= limit && (
        <Button small variant="ghost" busy={log.loading} onClick={() => setLimit((n) => n + page)}>
          Show older lines
        </Button>
      )}
    </section>
  );
}
