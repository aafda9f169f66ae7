// Settings → Backups: where backups go, backing a repository up now, the stored jobs, how it is
// all doing, the backup log, restoring, and the Git mirrors. A run refreshes the parts that report on runs.
import { useState } from 'react';
import { backupsApi } from '../../api/commands';
import { useAsync } from '../../lib/useAsync';
import { ErrorText } from '../../components/ui';
import { BackupsBroadcast } from './BackupsBroadcast';
import { BackupsDestinations } from './BackupsDestinations';
import { BackupsHealth } from './BackupsHealth';
import { BackupsJobs } from './BackupsJobs';
import { BackupsLog } from './BackupsLog';
import { BackupsMirrors } from './BackupsMirrors';
import { BackupsRestore } from './BackupsRestore';
import { BackupsRun } from './BackupsRun';
import './backups.css';

export function BackupsSection() {
  const config = useAsync(() => backupsApi.config(), []);
  const [version, setVersion] = useState(0);
  const ran = () => setVersion((v) => v + 1);
  return (
    <div className="settings-section backups-section">
      <h2 className="settings-h2">Backups</h2>
      <p className="settings-muted">
        Back repositories up as Git bundles, mirrors, archives or restic snapshots to a folder, a network share, S3-compatible storage, WebDAV, FTP or SFTP, and
        bring them back.
      </p>
      <ErrorText error={config.error} />
      <BackupsDestinations
        config={config.data}
        onChange={(c) => {
          config.set(c);
          ran();
        }}
      />
      <BackupsRun config={config.data} onRan={ran} />
      <BackupsBroadcast config={config.data} onRan={ran} />
      <BackupsJobs version={version} onRan={ran} />
      <BackupsHealth version={version} />
      <BackupsLog config={config.data} version={version} />
      <BackupsRestore version={version} />
      <BackupsMirrors version={version} />
    </div>
  );
}
