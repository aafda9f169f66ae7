// What happened across every repository lately: the feed of recent commits, the standup (the
// commits of a window by author), the end-of-day report, the commit streaks, Year in Git,
// achievements and the weekly summary or daily digest. Everything here only reads history; the
// feed reads again whenever work done elsewhere in the window changes a repository.
import { useEffect, useMemo, useState, type FormEvent } from 'react';
import { api } from '../../api/commands';
import type { EodReport } from '../../api/types';
import { Badge, Button, EmptyState, ErrorText, Field, Spinner, TabPanel, Tabs } from '../../components/ui';
import { errorText, fullDate, plural, relativeTime } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { onRepoChanged } from '../../state/repoChanges';
import { useRepos } from '../../state/repos';
import { AchievementsTab, DigestTab, YearInGitTab } from './ActivityStats';
import { CopyButton, MarkdownBlock } from './shared';
import './activity.css';

export type ActivityTab = 'feed' | 'standup' | 'eod' | 'year' | 'achievements' | 'digest';

const tabs: { id: ActivityTab; label: string }[] = [
  { id: 'feed', label: 'Feed' },
  { id: 'standup', label: 'Standup' },
  { id: 'eod', label: 'End of day' },
  { id: 'year', label: 'Year in Git' },
  { id: 'achievements', label: 'Achievements' },
  { id: 'digest', label: 'Weekly summary' },
];

/** The windows the feed and standup offer, in hours. */
export const windows: { hours: number; label: string }[] = [
  { hours: 24, label: 'Last 24 hours' },
  { hours: 72, label: 'Last 3 days' },
  { hours: 168, label: 'Last 7 days' },
  { hours: 336, label: 'Last 14 days' },
];

const noRepos = 'No repositories found yet. Add a folder with repositories under Settings › Folders, then come back.';

export default function ActivityView({ initialTab = 'feed' }: { initialTab?: ActivityTab }) {
  const [tab, setTab] = useState<ActivityTab>(initialTab);
  const { repos } = useRepos();
  const paths = useMemo(() => (repos ?? []).map((r) => r.path), [repos]);
  return (
    <section className="activity-view" aria-labelledby="activity-title">
      <header className="activity-header">
        <h1 id="activity-title" className="view-title">
          Activity
        </h1>
        <Streaks paths={paths} />
      </header>
      <Tabs tabs={tabs} active={tab} onChange={(id) => setTab(id as ActivityTab)} label="Activity views" idPrefix="activity" />
      <TabPanel idPrefix="activity" id={tab}>
        <div className="activity-body">
          {tab === 'feed' && <FeedTab />}
          {tab === 'standup' && <StandupTab />}
          {tab === 'eod' && <EodTab />}
          {tab === 'year' && <YearInGitTab paths={paths} known={repos !== null} noRepos={noRepos} />}
          {tab === 'achievements' && <AchievementsTab paths={paths} known={repos !== null} noRepos={noRepos} />}
          {tab === 'digest' && <DigestTab paths={paths} known={repos !== null} noRepos={noRepos} />}
        </div>
      </TabPanel>
    </section>
  );
}

// The recorded streak and the one counted across the repositories; the latter is counted again
// on demand since it walks every history.
function Streaks({ paths }: { paths: string[] }) {
  const recorded = useAsync(() => api.streakGet(), []);
  const across = useAsync(() => api.crossRepoStreakGet(), []);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const recount = async () => {
    setBusy(true);
    setError(null);
    try {
      across.set(await api.crossRepoStreakRecompute(paths));
    } catch (e) {
      setError(`${errorText(e)} Try again once the repositories have been read.`);
    } finally {
      setBusy(false);
    }
  };
  const days = across.data?.days ?? 0;
  return (
    <div className="activity-streaks" aria-label="Streaks" role="group">
      <span className="activity-streak" title={across.data?.last_day ? `Last day with commits: ${across.data.last_day}` : undefined}>
        Streak: {across.data ? plural(days, 'day') : '…'}
      </span>
      {recorded.data && recorded.data.longest_streak_days > 0 && (
        <Badge title={recorded.data.last_commit_date ? `Last commit counted: ${recorded.data.last_commit_date}` : undefined}>
          recorded {recorded.data.current_streak_days}, longest {plural(recorded.data.longest_streak_days, 'day')}
        </Badge>
      )}
      <Button small onClick={() => void recount()} busy={busy} disabled={paths.length === 0} title="Count the run of days with commits again">
        Recount
      </Button>
      <ErrorText error={error ?? across.error} />
    </div>
  );
}

function WindowSelect({ value, onChange, label = 'Window' }: { value: number; onChange: (h: number) => void; label?: string }) {
  return (
    <Field label={label}>
      <select value={value} onChange={(e) => onChange(Number(e.target.value))}>
        {windows.map((w) => (
          <option key={w.hours} value={w.hours}>
            {w.label}
          </option>
        ))}
      </select>
    </Field>
  );
}

/** Re-runs `reload` whenever work in the window changes some repository. */
function useReloadOnRepoChange(reload: () => Promise<void>) {
  useEffect(() => onRepoChanged(() => void reload()), [reload]);
}

/** The most repositories the feed reads (those with the latest commits). */
export const feedMaxRepos = 24;

/** A visible line while a view reads, first time or again, so a slow read never looks empty. */
function Reading({ first, again }: { first: string; again: boolean }) {
  return (
    <p className="activity-reading" role="status">
      <Spinner small label="" /> {again ? 'Reading again…' : first}
    </p>
  );
}

export function FeedTab() {
  const [hours, setHours] = useState(24);
  const feed = useAsync(() => api.activityFeed(hours, 200), [hours]);
  const known = useRepos().repos?.length ?? 0;
  useReloadOnRepoChange(feed.reload);
  const events = feed.data?.events ?? [];
  const windowLabel = windows.find((w) => w.hours === hours)?.label.toLowerCase() ?? `last ${hours} hours`;
  return (
    <>
      <div className="activity-tools">
        <WindowSelect value={hours} onChange={setHours} />
        <Button small onClick={() => void feed.reload()} busy={feed.loading}>
          Refresh
        </Button>
      </div>
      {feed.error && <ErrorText error={`${feed.error} Check the folders under Settings › Folders, then refresh.`} />}
      {feed.loading && <Reading first="Reading recent commits from your repositories…" again={!!feed.data} />}
      {feed.data && known > feedMaxRepos && (
        <p className="activity-note" role="note">
          The feed reads the {feedMaxRepos} repositories with the latest commits; {plural(known - feedMaxRepos, 'other repository', 'other repositories')}{' '}
          {known - feedMaxRepos === 1 ? 'was' : 'were'} left out.
        </p>
      )}
      {feed.data && events.length === 0 && (
        <EmptyState title={`No commits in the ${windowLabel}`}>
          <p>Commits in any of your repositories show up here, newest first.</p>
        </EmptyState>
      )}
      {events.length > 0 && (
        <ul className="activity-list" aria-label="Recent commits">
          {events.map((ev) => (
            <li key={`${ev.repo_path ?? ev.repo}:${ev.id}`} className="activity-item" aria-label={`${ev.repo}: ${ev.summary}`}>
              <span className="activity-when" title={fullDate(ev.ts / 1000)}>
                {relativeTime(ev.ts / 1000)}
              </span>
              <span className="activity-item-main">
                <span className="activity-summary">{ev.summary}</span>
                <span className="activity-meta">
                  <span className="activity-repo" title={ev.repo_path ?? undefined}>
                    {ev.repo}
                  </span>
                  {ev.author && <span> · {ev.author}</span>}
                  {ev.detail && <span> · {ev.detail}</span>}
                </span>
              </span>
              {ev.kind !== 'commit' && <Badge>{ev.kind}</Badge>}
              <code className="activity-oid">{ev.id.replace(/^git-/, '').slice(0, 7)}</code>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

export function StandupTab() {
  const [draft, setDraft] = useState({ hours: 24, author: '' });
  const [asked, setAsked] = useState(draft);
  const view = useAsync(() => api.standupView(asked.hours, asked.author.trim() || undefined), [asked]);
  useReloadOnRepoChange(view.reload);
  const buckets = Object.entries(view.data?.buckets ?? {});
  const show = (e: FormEvent) => {
    e.preventDefault();
    setAsked({ ...draft });
  };
  return (
    <>
      <form className="activity-tools" aria-label="Standup options" onSubmit={show}>
        <WindowSelect value={draft.hours} onChange={(hours) => setDraft({ ...draft, hours })} />
        <Field label="Author">
          <input value={draft.author} placeholder="Everyone" onChange={(e) => setDraft({ ...draft, author: e.target.value })} />
        </Field>
        <Button type="submit" variant="primary" busy={view.loading}>
          Show
        </Button>
      </form>
      {view.error && <ErrorText error={`${view.error} Check the folders under Settings › Folders, then show again.`} />}
      {view.loading && <Reading first="Reading the commits of every repository…" again={!!view.data} />}
      {view.data && buckets.length === 0 && (
        <EmptyState title="Nothing to report">
          <p>{asked.author.trim() ? `No commits by "${asked.author.trim()}" in this window.` : 'No commits in this window.'}</p>
        </EmptyState>
      )}
      {buckets.map(([author, commits]) => (
        <section key={author} className="activity-bucket" aria-label={author}>
          <h2 className="activity-bucket-title">
            {author} <Badge>{plural(commits.length, 'commit')}</Badge>
          </h2>
          <ul className="activity-list">
            {commits.map((c) => (
              <li key={`${c.repo_path}:${c.oid}`} className="activity-item">
                <span className="activity-repo" title={c.repo_path}>
                  {c.repo}
                </span>
                <span className="activity-item-main activity-summary">{c.summary}</span>
                <span className="activity-when" title={fullDate(c.timestamp)}>
                  {relativeTime(c.timestamp)}
                </span>
                <code className="activity-oid">{c.short_oid}</code>
              </li>
            ))}
          </ul>
        </section>
      ))}
    </>
  );
}

export function EodTab() {
  const [hours, setHours] = useState(24);
  const [author, setAuthor] = useState('');
  const [report, setReport] = useState<EodReport | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const make = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    setError(null);
    try {
      setReport(await api.eodReport(hours, author.trim() || undefined));
    } catch (err) {
      setError(`${errorText(err)} Check the folders under Settings › Folders, then write the report again.`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <>
      <form className="activity-tools" aria-label="Report options" onSubmit={make}>
        <WindowSelect value={hours} onChange={setHours} label="Covering" />
        <Field label="Author">
          <input value={author} placeholder="Everyone" onChange={(e) => setAuthor(e.target.value)} />
        </Field>
        <Button type="submit" variant="primary" busy={busy}>
          Write report
        </Button>
      </form>
      <ErrorText error={error} />
      {report && (
        <div className="activity-report">
          <div className="activity-report-head">
            <span role="status">
              {plural(report.commit_count, 'commit')} in {plural(report.repo_count, 'repository', 'repositories')}
            </span>
            <CopyButton text={report.markdown} what="report" />
          </div>
          <MarkdownBlock text={report.markdown} label="End-of-day report" />
        </div>
      )}
    </>
  );
}
