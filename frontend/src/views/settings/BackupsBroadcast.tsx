// Backing a repository up to every destination at once, with the engine chosen here, whether or
// not the sync settings bind the repository anywhere.
import { useState, type FormEvent } from 'react';
import { backupsApi } from '../../api/commands';
import type { SyncConfig, SyncEngine, SyncRunReport } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { KnownRepoSelect } from '../repos/KnownRepoSelect';
import { EngineAndDryRun, RunProgress, RunReportView, useSyncProgress } from './BackupsShared';

export function BackupsBroadcast({ config, onRan }: { config: SyncConfig | undefined; onRan: () => void }) {
  const [repo, setRepo] = useState('');
  const [engine, setEngine] = useState<SyncEngine>('bundle');
  const [dryRun, setDryRun] = useState(false);
  const [report, setReport] = useState<SyncRunReport | null>(null);
  const run = useAction();
  const progress = useSyncProgress(repo.trim() || null, run.busy);
  const all = config?.destinations ?? [];

  const submit = (e: FormEvent) => {
    e.preventDefault();
    setReport(null);
    void run.run(async () => {
      setReport(await backupsApi.broadcast(repo.trim(), all.map((d) => d.id), engine, dryRun));
      if (!dryRun) onRan();
    });
  };

  return (
    <section aria-labelledby="backups-broadcast">
      <h3 id="backups-broadcast" className="settings-h3">
        Back up to every destination
      </h3>
      <form className="settings-form settings-card" aria-label="Back up to every destination" onSubmit={submit}>
        <KnownRepoSelect value={repo} onChange={setRepo} />
        <p className="settings-muted">
          {all.length === 0
            ? 'Add a destination first.'
            : `To ${all.map((d) => d.display_name).join(', ')}.`}
        </p>
        <EngineAndDryRun engine={engine} onEngine={setEngine} dryRun={dryRun} onDryRun={setDryRun} />
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={run.busy} disabled={!repo.trim() || all.length === 0}>
            Back up to every destination
          </Button>
        </div>
        {run.busy && <RunProgress progress={progress} label="Progress of the backup to every destination" />}
        <ErrorText error={run.error} />
      </form>
      {report && <RunReportView report={report} label="Report of the backup to every destination" />}
    </section>
  );
}
