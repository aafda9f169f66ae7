// The longer read-outs over every known repository: Year in Git, achievements and the weekly
// summary or daily digest. Each walks whole histories, so it runs when asked, and what was kept
// from an earlier run shows until then.
import { useState } from 'react';
import { api } from '../../api/commands';
import type { CountedName, DailyDigestResult, WeeklySummaryResult } from '../../api/types';
import { Button, EmptyState, ErrorText, Field, Spinner } from '../../components/ui';
import { errorText, fullDate, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { CopyButton, MarkdownBlock } from './shared';

interface PathsProps {
  paths: string[];
  /** False while the repositories are still being searched for. */
  known: boolean;
  noRepos: string;
}

/** Runs one command at a time and keeps its failure text with the next step appended. */
function useRun() {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (work: () => Promise<void>, next: string) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (e) {
      setError(`${errorText(e)} ${next}`);
    } finally {
      setBusy(false);
    }
  };
  return { busy, error, run };
}

function NoRepos({ known, count, text }: { known: boolean; count: number; text: string }) {
  if (!known) return <Spinner small label="Searching for repositories" />;
  return count === 0 ? <p className="activity-note">{text}</p> : null;
}

function CountedList({ items, label, unit }: { items: CountedName[]; label: string; unit: string }) {
  if (items.length === 0) return null;
  return (
    <div className="activity-counted">
      <h3 className="activity-subtitle">{label}</h3>
      <ol aria-label={label}>
        {items.map(([name, n]) => (
          <li key={name}>
            <span className="activity-counted-name">{name}</span> <span className="activity-muted">{plural(n, unit)}</span>
          </li>
        ))}
      </ol>
    </div>
  );
}

export function YearInGitTab({ paths, known, noRepos }: PathsProps) {
  const thisYear = new Date().getUTCFullYear();
  const [year, setYear] = useState(thisYear);
  const kept = useAsync(() => api.yearInGitGet(year), [year]);
  const { busy, error, run } = useRun();
  const compute = () =>
    run(async () => kept.set(await api.yearInGitCompute(year, paths)), 'Check that the repositories can be read, then count again.');
  const y = kept.data;
  return (
    <>
      <div className="activity-tools">
        <Field label="Year">
          <select value={year} onChange={(e) => setYear(Number(e.target.value))}>
            {Array.from({ length: 6 }, (_, i) => thisYear - i).map((n) => (
              <option key={n} value={n}>
                {n}
              </option>
            ))}
          </select>
        </Field>
        <Button variant="primary" onClick={() => void compute()} busy={busy} disabled={paths.length === 0}>
          {y ? 'Count again' : 'Count'}
        </Button>
      </div>
      <NoRepos known={known} count={paths.length} text={noRepos} />
      <ErrorText error={error ?? kept.error} />
      {kept.loading && kept.data === undefined && <Spinner label="Reading" />}
      {kept.data === null && !busy && (
        <EmptyState title={`${year} has not been counted yet`}>
          <p>Count reads the history of every repository once and keeps the result.</p>
        </EmptyState>
      )}
      {busy && <Spinner label={`Counting the commits of ${year}`} />}
      {y && (
        <div className="activity-year" aria-label={`Year in Git ${y.year}`}>
          <div className="activity-figures">
            <Figure value={y.commits} label={y.commits === 1 ? 'commit' : 'commits'} />
            <Figure value={y.repos} label={y.repos === 1 ? 'repository' : 'repositories'} />
            <Figure value={y.longest_streak} label="longest streak (days)" />
          </div>
          <div className="activity-columns">
            <CountedList items={y.top_repos} label="Top repositories" unit="commit" />
            <CountedList items={y.top_days} label="Busiest days" unit="commit" />
          </div>
          {y.summary_md && <MarkdownBlock text={y.summary_md} label={`Summary of ${y.year}`} />}
          <p className="activity-muted">Counted {fullDate(y.generated_ts / 1000)}</p>
        </div>
      )}
    </>
  );
}

function Figure({ value, label }: { value: number; label: string }) {
  return (
    <div className="activity-figure">
      <span className="activity-figure-value">{value}</span>
      <span className="activity-figure-label">{label}</span>
    </div>
  );
}

export function AchievementsTab({ paths, known, noRepos }: PathsProps) {
  const list = useAsync(() => api.achievementsList(), []);
  const { busy, error, run } = useRun();
  const evaluate = () =>
    run(async () => list.set(await api.achievementsEvaluate(paths)), 'Check that the repositories can be read, then check again.');
  const items = list.data ?? [];
  return (
    <>
      <div className="activity-tools">
        <Button variant="primary" onClick={() => void evaluate()} busy={busy} disabled={paths.length === 0}>
          Check for new achievements
        </Button>
      </div>
      <NoRepos known={known} count={paths.length} text={noRepos} />
      <ErrorText error={error ?? list.error} />
      {list.loading && !list.data && <Spinner label="Reading achievements" />}
      {list.data && items.length === 0 && (
        <EmptyState title="No achievements yet">
          <p>Check for new achievements to look through the history of every repository.</p>
        </EmptyState>
      )}
      {items.length > 0 && (
        <ul className="activity-list" aria-label="Achievements">
          {items.map((a) => (
            <li key={a.key} className="activity-item" aria-label={a.label}>
              <span className="activity-item-main">
                <span className="activity-summary">{a.label}</span>
                {a.detail && <span className="activity-meta">{a.detail}</span>}
              </span>
              <span className="activity-when">{fullDate(a.awarded_ts / 1000)}</span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

type Digest = { kind: 'weekly'; result: WeeklySummaryResult } | { kind: 'daily'; result: DailyDigestResult };

export function DigestTab({ paths, known, noRepos }: PathsProps) {
  const [digest, setDigest] = useState<Digest | null>(null);
  const { busy, error, run } = useRun();
  const next = 'Check that the repositories can be read, then try again.';
  const weekly = () => run(async () => setDigest({ kind: 'weekly', result: await api.weeklySummary(paths) }), next);
  const daily = () => run(async () => setDigest({ kind: 'daily', result: await api.dailyDigest(paths) }), next);
  const r = digest?.result;
  return (
    <>
      <div className="activity-tools">
        <Button variant="primary" onClick={() => void weekly()} busy={busy} disabled={paths.length === 0}>
          Last 7 days
        </Button>
        <Button onClick={() => void daily()} disabled={busy || paths.length === 0}>
          Last 24 hours
        </Button>
      </div>
      <NoRepos known={known} count={paths.length} text={noRepos} />
      <ErrorText error={error} />
      {busy && <Spinner label="Reading commits" />}
      {digest && r && (
        <div className="activity-report">
          <div className="activity-report-head">
            <span role="status">
              {digest.kind === 'weekly' ? 'Last 7 days' : 'Last 24 hours'}: {plural(r.commit_count, 'commit')} in{' '}
              {plural(r.repo_count, 'repository', 'repositories')}
            </span>
            <CopyButton text={r.markdown} what={digest.kind === 'weekly' ? 'summary' : 'digest'} />
          </div>
          {digest.kind === 'weekly' && <CountedList items={digest.result.authors} label="Authors" unit="commit" />}
          <MarkdownBlock text={r.markdown} label={digest.kind === 'weekly' ? 'Weekly summary text' : 'Daily digest text'} />
        </div>
      )}
    </>
  );
}
