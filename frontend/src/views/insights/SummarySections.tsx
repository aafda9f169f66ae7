// The repository's summaries beside the bus factor: its health score with the six dimensions,
// the technical-debt findings, the delivery measures with their tiers, commit trends, this week
// against last week, the hottest and coldest files and the largest files of the working folder.
// Each comes through the insights cache, so a repeat is instant while HEAD stays put.
import { useState } from 'react';
import { insightsApi } from '../../api/commands';
import type { AnalyticsSyncProgress } from '../../api/types';
import { useNativeEvent } from '../../lib/events';
import { fullDate, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { pct } from './BusFactorSection';
import { Chart } from './Chart';
import { bytesText } from './RepoCharts';

/** Seconds as the largest whole unit: "3 h", "2 d"; "–" for none. */
export function duration(secs: number): string {
  if (secs <= 0) return '–';
  if (secs < 3600) return `${Math.floor(secs / 60)} min`;
  if (secs < 86400) return `${Math.floor(secs / 3600)} h`;
  return `${Math.floor(secs / 86400)} d`;
}

function signed(n: number): string {
  return n > 0 ? `+${n}` : String(n);
}

function WindowSelect({ label, value, onChange, options }: { label: string; value: number; onChange: (v: number) => void; options: number[] }) {
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(Number(e.target.value))}>
      {options.map((d) => (
        <option key={d} value={d}>
          {d} days
        </option>
      ))}
    </select>
  );
}

export function HealthSection({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => insightsApi.health(repoPath), [repoPath]);
  return (
    <Chart title="Health" state={state} empty={() => false}>
      {(h) => (
        <>
          <p className="ins-summary">
            <strong className="ins-grade" data-testid="health-grade">
              {h.grade}
            </strong>
            {h.total} of 100
          </p>
          <ul className="ins-list" tabIndex={0} aria-label="Health inputs">
            {h.dimensions.map((d) => (
              <li key={d.id} data-id={d.id}>
                <span className="ins-path">{d.label}</span>
                <span className="ins-meter" title={`${d.score} of ${d.max}`}>
                  <span style={{ width: `${d.max ? (d.score / d.max) * 100 : 0}%` }} />
                </span>
                <span className="ins-num">
                  {d.score}/{d.max}
                </span>
                <span className="ins-num">{d.note}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </Chart>
  );
}

export function DebtSection({ repoPath }: { repoPath: string }) {
  const [days, setDays] = useState(90);
  const state = useAsync(() => insightsApi.techDebt(repoPath, days), [repoPath, days]);
  return (
    <Chart
      title="Technical debt"
      state={state}
      empty={(r) => r.signals.length === 0}
      emptyText="No findings."
      controls={
        <p className="ins-summary">
          <WindowSelect label="Debt window" value={days} onChange={setDays} options={[30, 90, 180]} />
        </p>
      }
    >
      {(r) => (
        <>
          <p className="ins-summary">Overall: {r.overall_severity}</p>
          <ul className="ins-list" tabIndex={0} aria-label="Findings">
            {r.signals.map((s, i) => (
              <li key={`${s.kind}${i}`} data-kind={s.kind}>
                <span className={`ins-sev ins-sev-${s.severity}`}>{s.severity}</span>
                <span className="ins-path">{s.label}</span>
                <span className="ins-num">{s.evidence}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </Chart>
  );
}

export function DoraSection({ repoPath }: { repoPath: string }) {
  const [days, setDays] = useState(90);
  const state = useAsync(() => insightsApi.dora(repoPath, days), [repoPath, days]);
  return (
    <Chart
      title="Delivery"
      state={state}
      empty={() => false}
      controls={
        <p className="ins-summary">
          <WindowSelect label="Delivery window" value={days} onChange={setDays} options={[30, 90, 180, 365]} />
        </p>
      }
    >
      {(m) => (
        <table className="ins-table" aria-label="Delivery measures">
          <tbody>
            <tr data-measure="frequency">
              <th scope="row">Deployments</th>
              <td>
                {m.deployment_count} ({(m.deployment_frequency_per_day ?? 0).toFixed(2)} a day)
              </td>
              <td className="ins-tier">{m.tier_deployment_frequency}</td>
            </tr>
            <tr data-measure="lead">
              <th scope="row">Lead time</th>
              <td>{duration(m.lead_time_median_secs)}</td>
              <td className="ins-tier">{m.tier_lead_time}</td>
            </tr>
            <tr data-measure="restore">
              <th scope="row">Time to restore</th>
              <td>{duration(m.mttr_median_secs)}</td>
              <td className="ins-tier">{m.tier_mttr}</td>
            </tr>
            <tr data-measure="failure">
              <th scope="row">Change failures</th>
              <td>
                {m.change_failure_count} of {m.total_commits} ({pct((m.change_failure_rate ?? 0) * 100)})
              </td>
              <td className="ins-tier">{m.tier_change_failure}</td>
            </tr>
          </tbody>
        </table>
      )}
    </Chart>
  );
}

export function TrendsSection({ repoPath }: { repoPath: string }) {
  const [bucket, setBucket] = useState('week');
  const [author, setAuthor] = useState('');
  const state = useAsync(() => insightsApi.trends(repoPath, bucket, 90, author || undefined), [repoPath, bucket, author]);
  const max = Math.max(1, ...(state.data?.points ?? []).map((p) => p.commits));
  return (
    <Chart
      title="Trends"
      state={state}
      empty={(t) => t.points.length === 0}
      controls={
        <p className="ins-summary">
          <select aria-label="Trend bucket" value={bucket} onChange={(e) => setBucket(e.target.value)}>
            <option value="day">Days</option>
            <option value="week">Weeks</option>
            <option value="month">Months</option>
          </select>
          <select aria-label="Trend author" value={author} onChange={(e) => setAuthor(e.target.value)}>
            <option value="">Everyone</option>
            {(state.data?.authors ?? []).map((a) => (
              <option key={a.email} value={a.email}>
                {a.author}
              </option>
            ))}
            {author && !(state.data?.authors ?? []).some((a) => a.email === author) && <option value={author}>{author}</option>}
          </select>
        </p>
      }
    >
      {(t) => (
        <>
          <p className="ins-summary">
            {plural(t.total_commits, 'commit')}, +{t.total_additions} −{t.total_deletions} in 90 days
          </p>
          <div className="ins-bars" role="img" aria-label={`Commits per bucket: ${t.points.map((p) => p.commits).join(', ')}`}>
            {t.points.map((p) => (
              <span key={p.bucket_start_ts} className="ins-bar" title={`${fullDate(p.bucket_start_ts)}: ${plural(p.commits, 'commit')}`}>
                <span className="ins-bar-fill" style={{ height: `${(p.commits / max) * 100}%` }} />
              </span>
            ))}
          </div>
        </>
      )}
    </Chart>
  );
}

export function WeekSection({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => insightsApi.compareLastWeek(repoPath), [repoPath]);
  return (
    <Chart title="This week" state={state} empty={() => false}>
      {(c) => (
        <table className="ins-table" aria-label="This week against last week">
          <thead>
            <tr>
              <th scope="col">
                <span className="visually-hidden">Measure</span>
              </th>
              <th scope="col">This week</th>
              <th scope="col">Last week</th>
              <th scope="col">Change</th>
            </tr>
          </thead>
          <tbody>
            {(
              [
                ['Commits', c.this_week.commits, c.last_week.commits, c.delta_commits],
                ['Lines added', c.this_week.additions, c.last_week.additions, c.delta_additions],
                ['Lines deleted', c.this_week.deletions, c.last_week.deletions, c.delta_deletions],
                ['Authors', c.this_week.authors_unique, c.last_week.authors_unique, c.this_week.authors_unique - c.last_week.authors_unique],
              ] as const
            ).map(([label, now, before, delta]) => (
              <tr key={label}>
                <th scope="row">{label}</th>
                <td>{now}</td>
                <td>{before}</td>
                <td>{signed(delta)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </Chart>
  );
}

/** While the history index of `repoPath` grows (a first index of a long history), how far it is. */
function useIndexProgress(repoPath: string, loading: boolean): AnalyticsSyncProgress | null {
  const [progress, setProgress] = useState<AnalyticsSyncProgress | null>(null);
  useNativeEvent<AnalyticsSyncProgress>(
    'analytics::sync::progress',
    (p) => {
      if (p.repo_path === repoPath) setProgress(p);
    },
    loading,
  );
  return loading && progress?.repo_path === repoPath ? progress : null;
}

export function HotColdSection({ repoPath }: { repoPath: string }) {
  const [days, setDays] = useState(30);
  const state = useAsync(() => insightsApi.hotCold(repoPath, days, 30), [repoPath, days]);
  const indexing = useIndexProgress(repoPath, state.loading);
  return (
    <Chart
      title="Hot and cold files"
      state={state}
      progress={
        indexing && (
          <p className="ins-summary" role="status" aria-label="Reading the history">
            Reading the history: {plural(indexing.indexed, 'commit')} so far
          </p>
        )
      }
      empty={(r) => r.hot.length === 0 && r.cold.length === 0}
      emptyText="No files."
      controls={
        <p className="ins-summary">
          <WindowSelect label="Hot files window" value={days} onChange={setDays} options={[7, 30, 90]} />
        </p>
      }
    >
      {(r) => (
        <>
          <p className="ins-summary">
            {plural(r.scanned_commits, 'commit')} in the window, {plural(r.tracked_files, 'tracked file')}
          </p>
          <ul className="ins-list" tabIndex={0} aria-label="Hot files">
            {r.hot.map((f) => (
              <li key={f.path} data-path={f.path}>
                <span className="ins-path" title={f.path}>
                  {f.path}
                </span>
                <span className="ins-num">{plural(f.touches, 'change')}</span>
                <span className="ins-num">{plural(f.authors.length, 'author')}</span>
              </li>
            ))}
          </ul>
          <ul className="ins-list" tabIndex={0} aria-label="Cold files">
            {r.cold.map((f) => (
              <li key={f.path} data-path={f.path}>
                <span className="ins-path" title={f.path}>
                  {f.path}
                </span>
                <span className="ins-num">{f.last_touched_ts === null ? `over ${f.days_cold - 1} days` : `${f.days_cold} days`}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </Chart>
  );
}

export function LargeFilesSection({ repoPath }: { repoPath: string }) {
  const state = useAsync(() => insightsApi.largeFiles(repoPath, undefined, 20), [repoPath]);
  return (
    <Chart title="Large files" state={state} empty={(r) => r.entries.length === 0} emptyText="No files.">
      {(r) => (
        <>
          <p className="ins-summary">
            {plural(r.scanned_files, 'file')}, {bytesText(r.total_size_bytes)}; {r.over_threshold_count} over {bytesText(r.threshold_bytes)}
          </p>
          <ul className="ins-list" tabIndex={0} aria-label="Largest files">
            {r.entries.map((f) => (
              <li key={f.rel_path} data-path={f.rel_path}>
                <span className="ins-path" title={f.rel_path}>
                  {f.rel_path}
                </span>
                <span className="ins-num">{bytesText(f.size_bytes)}</span>
                {f.is_binary && <span className="ins-num">binary</span>}
                {f.suggest_lfs && <span className="ins-num">large-file storage: {f.suggested_lfs_pattern}</span>}
              </li>
            ))}
          </ul>
        </>
      )}
    </Chart>
  );
}
