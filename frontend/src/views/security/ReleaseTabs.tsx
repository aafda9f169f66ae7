// The backup check, the release cut and the commit timeline.
import { useState } from 'react';
import { securityApi } from '../../api/commands';
import type { BackupVerifyReport, ReleaseCutResult, TimelineGranularity } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, Toggle } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { fullDate, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { notifyRepoChanged } from '../../state/repoChanges';
import { Figures, noRepo, useAction } from './shared';
import { useOnChange } from '../../lib/useOnChange';

export function BackupTab({ repo }: { repo: string }) {
  const [source, setSource] = useState(repo);
  const [destination, setDestination] = useState('');
  const [sample, setSample] = useState(25);
  const check = useAction<BackupVerifyReport>();
  useOnChange(repo, () => setSource(repo));
  const r = check.result;
  return (
    <div className="security-section" aria-label="Backup check">
      <h2>Backup check</h2>
      <p className="security-muted">Compares a spread sample of the files with their copies in the backup, by SHA-256.</p>
      <form
        className="security-tools"
        onSubmit={(e) => {
          e.preventDefault();
          void check.run(() => securityApi.backupVerify(source, destination, sample));
        }}
      >
        <Field label="Folder">
          <input value={source} onChange={(e) => setSource(e.target.value)} />
        </Field>
        <Field label="Backup folder">
          <input value={destination} onChange={(e) => setDestination(e.target.value)} placeholder="/media/backup/project" />
        </Field>
        <Field label="Files to compare">
          <input type="number" min={1} max={100000} value={sample} onChange={(e) => setSample(Math.max(0, Number(e.target.value) || 0))} />
        </Field>
        <Button small type="submit" variant="primary" busy={check.busy} disabled={!source.trim() || !destination.trim()}>
          Check backup
        </Button>
        {check.busy && <Spinner small label="Comparing files" />}
      </form>
      <ErrorText error={check.error} />
      {r && (
        <>
          <p>
            {r.mismatched === 0 && r.missing_at_dest === 0 && r.errors === 0 ? (
              <Badge tone="ok">backup matches</Badge>
            ) : (
              <Badge tone="danger">backup differs</Badge>
            )}
          </p>
          <Figures
            label="Backup check"
            items={[
              ['compared', r.sampled],
              ['matched', r.matched],
              ['differ', r.mismatched],
              ['missing', r.missing_at_dest],
              ['unreadable', r.errors],
            ]}
          />
          {r.mismatches.length > 0 && (
            <ul className="security-list" aria-label="Differences">
              {r.mismatches.map((m) => (
                <li key={m} className="security-mono">
                  {m}
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

export function ReleaseTab({ repo }: { repo: string }) {
  const [version, setVersion] = useState('');
  const [notes, setNotes] = useState('');
  const [push, setPush] = useState(false);
  const cut = useAction<ReleaseCutResult>();
  // Whether the shown result was asked to push, so flipping the switch afterwards does not reword it.
  const [askedPush, setAskedPush] = useState(false);
  const [announced, setAnnounced] = useState<string | null>(null);
  useNativeEvent<{ repo: string; tag: string; pushed: boolean }>('autocommit::release_cut', (p) =>
    setAnnounced(`${p.tag} ${p.pushed ? 'was cut and pushed' : 'was cut'}`),
  );
  if (!repo) return <EmptyState title="No repository">{noRepo}</EmptyState>;
  const submit = async () => {
    const r = await cut.run(() => securityApi.releaseCut(repo, version.trim(), notes.trim() ? notes : null, push));
    if (r) {
      setAskedPush(push);
      notifyRepoChanged(repo);
    }
  };
  const r = cut.result;
  return (
    <div className="security-section" aria-label="Release cut">
      <h2>Release cut</h2>
      <p className="security-muted">Writes a dated CHANGELOG.md entry, commits it and makes an annotated tag; can push the tag through the push checks.</p>
      <form
        className="security-tools"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <Field label="Version">
          <input value={version} onChange={(e) => setVersion(e.target.value)} placeholder="1.4.0" />
        </Field>
        <Field label="Release notes">
          <textarea value={notes} onChange={(e) => setNotes(e.target.value)} rows={2} />
        </Field>
        <Toggle checked={push} onChange={setPush} label="Push the tag to origin" />
        <span>Push the tag to origin</span>
        <Button small type="submit" variant="primary" busy={cut.busy} disabled={!version.trim()}>
          Cut release
        </Button>
      </form>
      <ErrorText error={cut.error} />
      {r && (
        <div role="status" aria-label="Release result">
          <p>
            Tag <strong>{r.tag}</strong> made{r.pushed ? ' and pushed to origin' : askedPush ? ', but the push was refused by the remote' : ''}.
          </p>
          {r.changelog_path && <p className="security-muted">Changelog entry in {r.changelog_path}</p>}
          {r.release_url && (
            <p>
              Release: <span className="security-mono">{r.release_url}</span>
            </p>
          )}
          <ErrorText error={r.release_error} />
        </div>
      )}
      {announced && <p className="security-muted">{announced}</p>}
    </div>
  );
}

const granularities: { id: TimelineGranularity; label: string }[] = [
  { id: 'day', label: 'Days' },
  { id: 'week', label: 'Weeks' },
  { id: 'month', label: 'Months' },
];

export function TimelineTab({ repo }: { repo: string }) {
  const [granularity, setGranularity] = useState<TimelineGranularity>('week');
  const [limit, setLimit] = useState(5000);
  const t = useAsync(() => securityApi.commitTimeline(repo, granularity, limit), [repo, granularity, limit], repo !== '');
  if (!repo) return <EmptyState title="No repository">{noRepo}</EmptyState>;
  const most = Math.max(1, ...(t.data?.buckets ?? []).map((b) => b.count));
  return (
    <div className="security-section" aria-label="Commit timeline">
      <h2>Commit timeline</h2>
      <div className="security-tools">
        <Field label="Group by">
          <select value={granularity} onChange={(e) => setGranularity(e.target.value as TimelineGranularity)}>
            {granularities.map((g) => (
              <option key={g.id} value={g.id}>
                {g.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Most recent commits">
          <select value={limit} onChange={(e) => setLimit(Number(e.target.value))}>
            {[500, 5000, 20000, 100000].map((n) => (
              <option key={n} value={n}>
                {n.toLocaleString()}
              </option>
            ))}
          </select>
        </Field>
      </div>
      <ErrorText error={t.error} />
      {t.loading && <Spinner label="Reading the history" />}
      {t.data && t.data.total_commits === 0 && <p>No commits yet.</p>}
      {t.data && t.data.total_commits > 0 && (
        <>
          <p className="security-muted">
            {plural(t.data.total_commits, 'commit')} from {fullDate(t.data.earliest_ts)} to {fullDate(t.data.latest_ts)}
          </p>
          <table className="security-table" aria-label="Timeline">
            <thead>
              <tr>
                <th>Period</th>
                <th>Commits</th>
                <th>Most active</th>
                <th>Authors</th>
              </tr>
            </thead>
            <tbody>
              {t.data.buckets.map((b) => (
                <tr key={b.key}>
                  <td>{b.key}</td>
                  <td>
                    <span className="security-bar" style={{ width: `${Math.max(4, (b.count / most) * 120)}px` }} /> {b.count}
                  </td>
                  <td>{b.top_author ?? '—'}</td>
                  <td>{b.authors.join(', ')}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </div>
  );
}
