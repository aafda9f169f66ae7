// Team analytics: commits per author across every repository, one repository's churn, velocity,
// cycle times and merge estimate, the risk of merging one revision into another, the weekly goals
// and custom KPIs, and a report file. Everything is counted from each repository's history when
// asked; the history indexer's progress at start-up shows on top.
import { useMemo, useState, type FormEvent } from 'react';
import { analyticsApi } from '../../api/commands';
import type { AnalyticsSyncProgress } from '../../api/types';
import { Button, EmptyState, ErrorText, Field, Spinner, TabPanel, Tabs } from '../../components/ui';
import { useNativeEvent } from '../../lib/events';
import { plural, splitPath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { useRepos } from '../../state/repos';
import { GoalsTab, ReportTab, RiskTab } from './AnalyticsForms';
import { Figure, hours, RepoSelect, useChosenRepo, whole } from './shared';
import './analytics.css';

export type AnalyticsTab = 'team' | 'repo' | 'risk' | 'goals' | 'report';

const tabs: { id: AnalyticsTab; label: string }[] = [
  { id: 'team', label: 'Team' },
  { id: 'repo', label: 'Repository' },
  { id: 'risk', label: 'Merge risk' },
  { id: 'goals', label: 'Goals and KPIs' },
  { id: 'report', label: 'Report' },
];

export const noRepos = 'No repositories found yet. Add a folder with repositories under Settings › Folders, then come back.';

export default function AnalyticsView({ initialTab = 'team' }: { initialTab?: AnalyticsTab }) {
  const [tab, setTab] = useState<AnalyticsTab>(initialTab);
  const { repos } = useRepos();
  const paths = useMemo(() => (repos ?? []).map((r) => r.path), [repos]);
  const chosen = useChosenRepo(paths);
  return (
    <section className="analytics-view" aria-labelledby="analytics-title">
      <header className="analytics-header">
        <h1 id="analytics-title" className="view-title">
          Team analytics
        </h1>
        <IndexProgress />
      </header>
      <Tabs tabs={tabs} active={tab} onChange={(id) => setTab(id as AnalyticsTab)} label="Team analytics views" idPrefix="analytics" />
      <TabPanel idPrefix="analytics" id={tab}>
        <div className="analytics-body">
          {repos !== null && paths.length === 0 && <EmptyState title="No repositories">{noRepos}</EmptyState>}
          {repos === null && <Spinner label="Finding repositories" />}
          {paths.length > 0 && (
            <>
              {tab === 'team' && <TeamTab paths={paths} />}
              {tab === 'repo' && <RepoTab paths={paths} chosen={chosen} />}
              {tab === 'risk' && <RiskTab paths={paths} chosen={chosen} />}
              {tab === 'report' && <ReportTab paths={paths} chosen={chosen} />}
            </>
          )}
          {tab === 'goals' && <GoalsTab />}
        </div>
      </TabPanel>
    </section>
  );
}

// The start-up pass that adds each repository's new commits to the analytics store.
function IndexProgress() {
  const [batch, setBatch] = useState<{ completed: number; total: number } | null>(null);
  const [current, setCurrent] = useState<AnalyticsSyncProgress | null>(null);
  useNativeEvent<{ total?: number }>('analytics::sync::batch_start', (p) => setBatch({ completed: 0, total: Number(p?.total ?? 0) }));
  useNativeEvent<{ completed?: number; total?: number }>('analytics::sync::batch_progress', (p) =>
    setBatch({ completed: Number(p?.completed ?? 0), total: Number(p?.total ?? 0) }),
  );
  useNativeEvent('analytics::sync::batch_done', () => {
    setBatch(null);
    setCurrent(null);
  });
  useNativeEvent<AnalyticsSyncProgress>('analytics::sync::progress', (p) => setCurrent(p));
  if (!batch) return null;
  return (
    <div className="analytics-progress" role="status" aria-label="History indexing">
      <Spinner small label="Indexing history" />
      <span>
        Indexing history: {batch.completed} of {plural(batch.total, 'repository', 'repositories')}
        {current && ` · ${splitPath(current.repo_path).base}, ${plural(current.indexed, 'commit')}`}
      </span>
    </div>
  );
}

function TeamTab({ paths }: { paths: string[] }) {
  const rollup = useAsync(() => analyticsApi.teamRollup(paths), [paths.join('\n')]);
  const r = rollup.data;
  return (
    <>
      <div className="analytics-tools">
        <span className="analytics-muted">Commits of the last 30 days across {plural(paths.length, 'repository', 'repositories')}.</span>
        <Button small onClick={() => void rollup.reload()} busy={rollup.loading}>
          Refresh
        </Button>
      </div>
      {rollup.error && <ErrorText error={`${rollup.error} Check the folders under Settings › Folders, then refresh.`} />}
      {rollup.loading && !r && <Spinner label="Counting commits" />}
      {r && (
        <>
          <div className="analytics-figures" aria-label="Team totals">
            <Figure value={r.total_commits_30d} label="commits" />
            <Figure value={r.active_authors} label="active authors" />
            <Figure value={r.total_repos} label="repositories" />
          </div>
          {r.per_author.length === 0 ? (
            <EmptyState title="No commits in the last 30 days" />
          ) : (
            <table className="analytics-table" aria-label="Commits per author">
              <thead>
                <tr>
                  <th>Author</th>
                  <th className="analytics-num">Commits</th>
                  <th className="analytics-bar-cell" aria-hidden="true" />
                </tr>
              </thead>
              <tbody>
                {r.per_author.map((a) => (
                  <tr key={a.author}>
                    <td>{a.author}</td>
                    <td className="analytics-num">{a.commits}</td>
                    <td className="analytics-bar-cell" aria-hidden="true">
                      <Bar share={a.commits / Math.max(1, r.per_author[0].commits)} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </>
      )}
    </>
  );
}

function RepoTab({ paths, chosen }: { paths: string[]; chosen: ReturnType<typeof useChosenRepo> }) {
  const [days, setDays] = useState('30');
  const [weeks, setWeeks] = useState('12');
  const [asked, setAsked] = useState({ days: 30, weeks: 12 });
  const repo = chosen.repo;
  const churn = useAsync(() => analyticsApi.codeChurn(repo, asked.days), [repo, asked]);
  const velocity = useAsync(() => analyticsApi.velocity(repo, asked.weeks), [repo, asked]);
  const issues = useAsync(() => analyticsApi.issueCycleTime(repo, asked.days), [repo, asked]);
  const prs = useAsync(() => analyticsApi.prCycleTime(repo, asked.days), [repo, asked]);
  const estimate = useAsync(() => analyticsApi.branchEstimate(repo, 'HEAD'), [repo]);
  const show = (e: FormEvent) => {
    e.preventDefault();
    setAsked({ days: whole(days, asked.days), weeks: whole(weeks, asked.weeks) });
  };
  const maxWeek = Math.max(1, ...(velocity.data ?? []).map((w) => w.commits));
  return (
    <>
      <form className="analytics-tools" aria-label="Repository options" onSubmit={show}>
        <RepoSelect paths={paths} value={repo} onChange={chosen.setRepo} />
        <Field label="Days">
          <input type="number" min={1} max={3650} value={days} onChange={(e) => setDays(e.target.value)} />
        </Field>
        <Field label="Weeks">
          <input type="number" min={1} max={520} value={weeks} onChange={(e) => setWeeks(e.target.value)} />
        </Field>
        <Button type="submit" variant="primary" busy={churn.loading || velocity.loading}>
          Show
        </Button>
      </form>
      <div className="analytics-figures" aria-label="Cycle times">
        <CycleFigure title="Issue cycle time" stats={issues.data} error={issues.error} what="closed issues" days={asked.days} />
        <CycleFigure title="Merge cycle time" stats={prs.data} error={prs.error} what="merges" days={asked.days} />
        <div className="analytics-figure" aria-label="Branch estimate">
          <span className="analytics-figure-label">Time to merge</span>
          {estimate.error ? (
            <ErrorText error={estimate.error} />
          ) : estimate.data ? (
            <>
              <span className="analytics-figure-value">{estimate.data.sample_size > 0 ? `${days1(estimate.data.p50_days)} d` : '–'}</span>
              <span className="analytics-figure-label" title={estimate.data.note}>
                {estimate.data.sample_size > 0
                  ? `median of ${plural(estimate.data.sample_size, 'merge')} in the last 180 days, 90% within ${days1(estimate.data.p90_days)} d`
                  : estimate.data.note}
              </span>
            </>
          ) : (
            <Spinner small />
          )}
        </div>
      </div>
      <h2 className="analytics-subtitle">Velocity per week</h2>
      {velocity.error && <ErrorText error={velocity.error} />}
      {velocity.data && velocity.data.length === 0 && <p className="analytics-muted">No commits in the last {plural(asked.weeks, 'week')}.</p>}
      {velocity.data && velocity.data.length > 0 && (
        <table className="analytics-table" aria-label="Velocity per week">
          <thead>
            <tr>
              <th>Week</th>
              <th className="analytics-num">Commits</th>
              <th className="analytics-num">Added</th>
              <th className="analytics-num">Deleted</th>
              <th className="analytics-bar-cell" aria-hidden="true" />
            </tr>
          </thead>
          <tbody>
            {velocity.data.map((w) => (
              <tr key={w.week}>
                <td>{w.week}</td>
                <td className="analytics-num">{w.commits}</td>
                <td className="analytics-num analytics-add">+{w.additions}</td>
                <td className="analytics-num analytics-del">−{w.deletions}</td>
                <td className="analytics-bar-cell" aria-hidden="true">
                  <Bar share={w.commits / maxWeek} />
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <h2 className="analytics-subtitle">Most changed files</h2>
      {churn.error && <ErrorText error={churn.error} />}
      {churn.data && churn.data.length === 0 && <p className="analytics-muted">No file changed in the last {plural(asked.days, 'day')}.</p>}
      {churn.data && churn.data.length > 0 && (
        <table className="analytics-table" aria-label="Most changed files">
          <thead>
            <tr>
              <th>File</th>
              <th className="analytics-num">Commits</th>
              <th className="analytics-num">Added</th>
              <th className="analytics-num">Deleted</th>
            </tr>
          </thead>
          <tbody>
            {churn.data.map((f) => (
              <tr key={f.file}>
                <td className="analytics-path">{f.file}</td>
                <td className="analytics-num">{f.commits}</td>
                <td className="analytics-num analytics-add">+{f.additions}</td>
                <td className="analytics-num analytics-del">−{f.deletions}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </>
  );
}

function days1(v: number | null): string {
  return v === null ? '?' : v.toFixed(1);
}

function CycleFigure({
  title,
  stats,
  error,
  what,
  days,
}: {
  title: string;
  stats: { samples: number; p50_hours: number | null; p90_hours: number | null; avg_hours: number | null } | undefined;
  error: string | null;
  what: string;
  /** The window the figure counts, said beside it so it reads apart from the 180 days of the estimate. */
  days: number;
}) {
  const window = `in the last ${plural(days, 'day')}`;
  return (
    <div className="analytics-figure" aria-label={title}>
      <span className="analytics-figure-label">{title}</span>
      {error ? (
        <ErrorText error={error} />
      ) : !stats ? (
        <Spinner small />
      ) : stats.samples === 0 ? (
        <>
          <span className="analytics-figure-value">–</span>
          <span className="analytics-figure-label">
            no {what} {window}
          </span>
        </>
      ) : (
        <>
          <span className="analytics-figure-value">{hours(stats.p50_hours)}</span>
          <span className="analytics-figure-label">
            median of {plural(stats.samples, what === 'merges' ? 'merge' : 'issue')} {window}, mean {hours(stats.avg_hours)}, 90% within{' '}
            {hours(stats.p90_hours)}
          </span>
        </>
      )}
    </div>
  );
}

function Bar({ share }: { share: number }) {
  return (
    <span className="analytics-bar">
      <span className="analytics-bar-fill" style={{ width: `${Math.round(Math.min(1, Math.max(0, share)) * 100)}%` }} />
    </span>
  );
}
