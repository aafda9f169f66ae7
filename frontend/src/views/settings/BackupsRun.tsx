// Backing a repository up now: to destinations chosen here with an engine, or, with none chosen,
// as the repository's binding in sync.toml says. A dry run shows where it would go.
import { useState, type FormEvent } from 'react';
import { backupsApi } from '../../api/commands';
import type { SyncConfig, SyncEngine, SyncRunReport } from '../../api/types';
import { Button, ErrorText } from '../../components/ui';
import { useAction } from '../../lib/useAction';
import { KnownRepoSelect } from '../repos/KnownRepoSelect';
import { EngineAndDryRun, RunProgress, RunReportView, useSyncProgress } from './BackupsShared';

export function BackupsRun({ config, onRan }: { config: SyncConfig | undefined; onRan: () => void }) {
  const [repo, setRepo] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const [engine, setEngine] = useState<SyncEngine>('bundle');
  const [dryRun, setDryRun] = useState(false);
  const [report, setReport] = useState<SyncRunReport | null>(null);
  const run = useAction();
  const progress = useSyncProgress(repo.trim() || null, run.busy);

  const toggle = (id: string) => setChosen((c) => (c.includes(id) ? c.filter((x) => x !== id) : [...c, id]));
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setReport(null);
    void run.run(async () => {
      const picked = chosen.length > 0;
      setReport(
        await backupsApi.runNow({
          repo_path: repo.trim(),
          destination_ids: picked ? chosen : null,
          engine: picked ? engine : null,
          dry_run: dryRun,
        }),
      );
      if (!dryRun) onRan();
    });
  };
  const ids = [...(config?.groups ?? []).map((g) => ({ id: g.id, label: `${g.display_name} (group)` })),
    ...(config?.destinations ?? []).map((d) => ({ id: d.id, label: d.display_name }))];

  return (
    <section aria-labelledby="backups-run">
      <h3 id="backups-run" className="settings-h3">
        Back up now
      </h3>
      <form className="settings-form settings-card" aria-label="Back up a repository now" onSubmit={submit}>
        <KnownRepoSelect value={repo} onChange={setRepo} />
        <fieldset className="backups-choices">
          <legend>Destinations</legend>
          {ids.length === 0 && <p className="settings-muted">Add a destination first.</p>}
          {ids.map((d) => (
            <label key={d.id} className="backups-choice">
              <input type="checkbox" checked={chosen.includes(d.id)} onChange={() => toggle(d.id)} /> {d.label}
            </label>
          ))}
          <p className="settings-muted">With none ticked, the repository's binding in the sync settings decides where and how.</p>
        </fieldset>
        <EngineAndDryRun engine={engine} onEngine={setEngine} engineOff={chosen.length === 0} dryRun={dryRun} onDryRun={setDryRun} />
        <div className="settings-row">
          <Button type="submit" variant="primary" busy={run.busy} disabled={!repo.trim()}>
            Back up now
          </Button>
        </div>
        {run.busy && <RunProgress progress={progress} label="Backup progress" />}
        <ErrorText error={run.error} />
      </form>
      {report && <RunReportView report={report} label="Backup report" />}
    </section>
  );
}
