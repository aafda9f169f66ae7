// The Git mirrors: per repository, each mirror's record and whether it is stale, a run of all of
// them, adding one and removing one.
import { useState, type FormEvent } from 'react';
import { backupsApi } from '../../api/commands';
import type { MirrorRunAllResult } from '../../api/types';
import { Badge, Button, ErrorText, Field, Spinner, useConfirm } from '../../components/ui';
import { tildePath } from '../../lib/format';
import { useAction } from '../../lib/useAction';
import { useRowFocus } from '../../lib/rowFocus';
import { useAsync } from '../../lib/useAsync';
import { useHome } from '../../state/repos';
import { KnownRepoSelect } from '../repos/KnownRepoSelect';
import { whenText } from './BackupsShared';

export function BackupsMirrors({ version }: { version: number }) {
  const dash = useAsync(() => backupsApi.mirrorDashboard(), [version]);
  const home = useHome();
  const act = useAction();
  // A removed mirror takes its row along (its repository's group too, with its last mirror): the
  // next mirror's Remove, else the first Remove of the group now in its place (or the one before),
  // else the add form's first field.
  const focus = useRowFocus('section[aria-labelledby="backups-mirrors"]', '.backups-group');
  const confirm = useConfirm();
  const [includeDisabled, setIncludeDisabled] = useState(false);
  const [ran, setRan] = useState<MirrorRunAllResult | null>(null);
  const d = dash.data;

  const runAll = () => {
    setRan(null);
    void act.run(async () => {
      setRan(await backupsApi.mirrorRunAll(null, includeDisabled));
      await dash.reload();
    });
  };
  const remove = async (id: string) => {
    const pressed = focus.note();
    if (!(await confirm({ title: `Remove mirror ${id}?`, message: 'The remote itself is not touched.', confirmLabel: 'Remove' }))) return;
    await act.run(async () => {
      await backupsApi.mirrorRemove(id);
      await dash.reload();
    });
    focus.settle(pressed);
  };

  return (
    <section aria-labelledby="backups-mirrors">
      <h3 id="backups-mirrors" className="settings-h3">
        Mirrors
      </h3>
      {dash.loading && !d && <Spinner label="Reading the mirrors" />}
      <ErrorText error={dash.error} />
      {d && (
        <>
          <p className="settings-muted">
            {d.totals.target_count} mirror{d.totals.target_count === 1 ? '' : 's'} of {d.totals.repo_count} repositor
            {d.totals.repo_count === 1 ? 'y' : 'ies'} · {d.totals.enabled_target_count} on · {d.totals.stale_target_count} stale ·{' '}
            {d.totals.global_success_rate_pct}% of runs ok
          </p>
          <div className="settings-row">
            <Button small busy={act.busy} disabled={d.totals.target_count === 0} onClick={runAll}>
              Run all mirrors
            </Button>
            <label className="backups-choice">
              <input type="checkbox" checked={includeDisabled} onChange={(e) => setIncludeDisabled(e.target.checked)} /> Include switched-off mirrors
            </label>
          </div>
          {act.busy && <span className="settings-muted" role="status">Running the mirrors one after another…</span>}
          {d.repos.map((r) => (
            <div key={r.repo_path} className="settings-card backups-group">
              <strong className="mono" title={r.repo_path}>
                {tildePath(r.repo_path, home)}
              </strong>{' '}
              <span className="settings-muted">
                last run {whenText(r.last_run_ms)} · {r.success_rate_pct}% ok
              </span>
              <ul className="settings-list" aria-label={`Mirrors of ${r.repo_path}`}>
                {r.targets.map((t) => (
                  <li key={t.mirror.id} className="settings-list-item">
                    <Badge tone={t.stale ? 'warn' : t.last_ok === false ? 'danger' : 'ok'}>{t.stale ? 'stale' : t.last_ok === false ? 'failed' : 'ok'}</Badge>
                    <span className="settings-grow">
                      <strong>{t.mirror.id}</strong> <span className="mono settings-muted">{t.mirror.remote_url || t.mirror.local_destination_id}</span> ·{' '}
                      {t.mirror.direction}
                      {!t.mirror.enabled && ' · off'} · {t.run_count} runs · last {whenText(t.last_run_ms)}
                      {t.last_error && <span className="qm-error"> {t.last_error}</span>}
                    </span>
                    <Button small variant="ghost" disabled={act.busy} onClick={() => void remove(t.mirror.id)} aria-label={`Remove mirror ${t.mirror.id}`}>
                      Remove
                    </Button>
                  </li>
                ))}
              </ul>
            </div>
          ))}
        </>
      )}
      {ran && (
        <ul className="settings-list" aria-label="Mirror run">
          {ran.outcomes.length === 0 && <li className="settings-muted settings-none">No mirror to run.</li>}
          {ran.outcomes.map((o) => (
            <li key={`${o.mirror_id}-${o.when}`} className="settings-list-item">
              <Badge tone={o.ok ? 'ok' : 'danger'}>{o.ok ? 'ok' : 'failed'}</Badge>
              <span className="settings-grow">
                <strong>{o.mirror_id}</strong> <span className="mono settings-muted">{o.remote_url}</span>
                {o.error && <span className="qm-error"> {o.error}</span>}
              </span>
            </li>
          ))}
        </ul>
      )}
      <ErrorText error={act.error} />
      <AddMirror onAdded={() => void dash.reload()} />
    </section>
  );
}

const directions = [
  { id: 'push', label: 'Push the branches to the remote' },
  { id: 'fetch', label: 'Fetch the remote’s branches' },
  { id: 'two_way', label: 'Fetch, then push' },
];

/** Branch names typed with commas or spaces between them. */
export function branchList(text: string): string[] {
  return text.split(/[\s,]+/).filter((b) => b !== '');
}

const emptyMirror = { repo: '', url: '', direction: 'push', include: '', exclude: '' };

function AddMirror({ onAdded }: { onAdded: () => void }) {
  const [f, setF] = useState(emptyMirror);
  const [done, setDone] = useState(false);
  const add = useAction();
  const set = (patch: Partial<typeof emptyMirror>) => setF((x) => ({ ...x, ...patch }));
  const submit = (e: FormEvent) => {
    e.preventDefault();
    setDone(false);
    void add.run(async () => {
      await backupsApi.mirrorUpsert({
        id: `mirror-${crypto.randomUUID()}`,
        repo_path: f.repo.trim(),
        remote_url: f.url.trim(),
        local_destination_id: null,
        direction: f.direction,
        include_branches: branchList(f.include),
        exclude_branches: branchList(f.exclude),
        role: 'private',
        enabled: true,
        stats: { last_run_ms: null, last_ok: null, last_error: null, run_count: 0, failure_count: 0, bytes_last_run: 0 },
      });
      setF(emptyMirror);
      setDone(true);
      onAdded();
    });
  };
  return (
    <form className="settings-form settings-card" aria-label="Add a mirror" onSubmit={submit}>
      <div className="settings-row">
        <KnownRepoSelect value={f.repo} onChange={(repo) => set({ repo })} />
        <Field label="Remote address">
          <input value={f.url} onChange={(e) => set({ url: e.target.value })} placeholder="git@git.example:me/shop.git" spellCheck={false} />
        </Field>
      </div>
      <div className="settings-row">
        <Field label="Direction">
          <select value={f.direction} onChange={(e) => set({ direction: e.target.value })}>
            {directions.map((d) => (
              <option key={d.id} value={d.id}>
                {d.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Only these branches" hint="Empty: every branch.">
          <input value={f.include} onChange={(e) => set({ include: e.target.value })} placeholder="main, release" spellCheck={false} />
        </Field>
        <Field label="Leave out">
          <input value={f.exclude} onChange={(e) => set({ exclude: e.target.value })} placeholder="wip" spellCheck={false} />
        </Field>
      </div>
      <div className="settings-row">
        <Button type="submit" variant="primary" busy={add.busy}>
          Add mirror
        </Button>
        {done && !add.busy && (
          <span className="settings-muted" role="status">
            Mirror added. Run the mirrors to bring it up to date.
          </span>
        )}
      </div>
      <ErrorText error={add.error} />
    </form>
  );
}
