// Charts of the repository's recent history: commits per day on a calendar, commits per ISO week
// (in total and per author), the files changed most often and by whom, and how long ago each file
// last changed; then the tree, folder and branch charts and the Mermaid graph. Every chart is
// counted when shown (history charts from at most 5000 commits from HEAD); nothing is stored.
import { useState } from 'react';
import { chartsApi } from '../../api/commands';
import { EmptyState } from '../../components/ui';
import { fullDate, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { Chart } from './Chart';
import { MermaidChart } from './MermaidChart';
import { BranchGraphChart, LanguagesChart, PrAgesChart, SizesChart, SubmodulesChart, WordCloudChart } from './RepoCharts';
import './insights.css';

/** 0 for none, then 1 to 4 by the share of the largest value. */
export function level(count: number, max: number): number {
  if (count <= 0 || max <= 0) return 0;
  return Math.min(4, Math.max(1, Math.ceil((count / max) * 4)));
}

const weekdays = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];

function CalendarChart({ repoPath }: { repoPath: string }) {
  const [days, setDays] = useState(365);
  const state = useAsync(() => chartsApi.calendar(repoPath, days), [repoPath, days]);
  return (
    <Chart title="Calendar" state={state} empty={() => false}>
      {(cal) => {
        // Columns are weeks from Sunday; the first column is padded to the start date's weekday.
        const cells = [...Array(cal.days[0]?.weekday ?? 0).fill(null), ...cal.days];
        return (
          <>
            <p className="ins-summary">
              {plural(cal.total, 'commit')} from {cal.start_date} to {cal.end_date}
              <select aria-label="Calendar window" value={days} onChange={(e) => setDays(Number(e.target.value))}>
                <option value={30}>30 days</option>
                <option value={90}>90 days</option>
                <option value={180}>180 days</option>
                <option value={365}>365 days</option>
              </select>
            </p>
            <div className="ins-calendar" role="table" aria-label="Commits per day" tabIndex={0}>
              {weekdays.map((name, row) => (
                // A row per weekday; each cell keeps its place in the week's column.
                <div key={name} role="row" aria-label={name} className="ins-cal-row">
                  {cells.map((d, i) =>
                    d && i % 7 === row ? (
                      <span
                        key={d.date}
                        role="cell"
                        className={`ins-cal-day ins-l${level(d.count, cal.max_in_day)}`}
                        style={{ gridRow: row + 1, gridColumn: Math.floor(i / 7) + 1 }}
                        data-date={d.date}
                        data-count={d.count}
                        title={`${d.date}: ${plural(d.count, 'commit')}`}
                        aria-label={`${d.date}: ${plural(d.count, 'commit')}`}
                      />
                    ) : null,
                  )}
                </div>
              ))}
            </div>
          </>
        );
      }}
    </Chart>
  );
}

function WeeklyCharts({ repoPath }: { repoPath: string }) {
  const velocity = useAsync(() => chartsApi.velocity(repoPath, 26), [repoPath]);
  const waterfall = useAsync(() => chartsApi.waterfall(repoPath, 26), [repoPath]);
  return (
    <>
      <Chart title="Velocity" state={velocity} empty={(v) => v.max === 0}>
        {(v) => (
          <>
            <p className="ins-summary">
              {(v.mean ?? 0).toFixed(1)} commits a week on average, {v.max} at most
            </p>
            <div className="ins-bars" role="img" aria-label={`Commits per week over ${plural(v.weeks.length, 'week')}: ${v.commit_counts.join(', ')}`}>
              {v.weeks.map((w, i) => (
                <span key={w} className="ins-bar" title={`${w}: ${plural(v.commit_counts[i], 'commit')}`}>
                  <span className="ins-bar-fill" style={{ height: `${v.max ? (v.commit_counts[i] / v.max) * 100 : 0}%` }} />
                </span>
              ))}
            </div>
          </>
        )}
      </Chart>
      <Chart title="Contributions per week" state={waterfall} empty={(w) => w.series.length === 0}>
        {(w) => (
          <div className="ins-scroll" role="region" aria-label="Contributions per week, by author" tabIndex={0}>
            <table className="ins-table">
              <thead>
                <tr>
                  <th scope="col">Author</th>
                  {w.weeks.map((wk) => (
                    <th key={wk} scope="col" title={wk}>
                      {wk.slice(5)}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {w.series.map((s) => (
                  <tr key={s.author}>
                    <th scope="row">{s.author}</th>
                    {s.counts.map((n, i) => (
                      <td key={w.weeks[i]}>{n || ''}</td>
                    ))}
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </Chart>
    </>
  );
}

function FileCharts({ repoPath }: { repoPath: string }) {
  const heat = useAsync(() => chartsApi.fileHeat(repoPath, 90), [repoPath]);
  const authors = useAsync(() => chartsApi.authorHeat(repoPath, 90, 12), [repoPath]);
  const fresh = useAsync(() => chartsApi.freshness(repoPath), [repoPath]);
  return (
    <>
      <Chart title="File heat" state={heat} empty={(h) => h.files.length === 0}>
        {(h) => (
          <ol className="ins-list" tabIndex={0}>
            {h.files.slice(0, 25).map((f) => (
              <li key={f.path} title={`last changed ${fullDate(f.last_touched_ts)}`}>
                <span className={`ins-swatch ins-l${level(f.touches, h.max_touches)}`} />
                <span className="ins-path">{f.path}</span>
                <span className="ins-num">{plural(f.touches, 'commit')}</span>
              </li>
            ))}
          </ol>
        )}
      </Chart>
      <Chart title="Authors by file" state={authors} empty={(a) => a.cells.length === 0}>
        {(a) => {
          const at = new Map(a.cells.map((c) => [`${c.author_index}:${c.file_index}`, c.count]));
          return (
            <div className="ins-scroll" role="region" aria-label="Commits by author and file" tabIndex={0}>
              <table className="ins-table ins-matrix">
                <thead>
                  <tr>
                    <th scope="col">File</th>
                    {a.authors.map((name) => (
                      <th key={name} scope="col">
                        {name}
                      </th>
                    ))}
                  </tr>
                </thead>
                <tbody>
                  {a.files.map((f, fi) => (
                    <tr key={f}>
                      <th scope="row" className="ins-path">
                        {f}
                      </th>
                      {a.authors.map((name, ai) => {
                        const n = at.get(`${ai}:${fi}`) ?? 0;
                        return (
                          <td key={name} className={`ins-l${level(n, a.max_count)}`} title={`${name}, ${f}: ${plural(n, 'commit')}`}>
                            {n || ''}
                          </td>
                        );
                      })}
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          );
        }}
      </Chart>
      <Chart title="Freshness" state={fresh} empty={(m) => m.files.length === 0}>
        {(m) => (
          <ol className="ins-list" tabIndex={0}>
            {m.files.slice(0, 25).map((f) => (
              <li key={f.path} title={fullDate(f.last_touched_ts)}>
                <span className="ins-path">{f.path}</span>
                <span className="ins-num">{f.age_days === 0 ? 'today' : `${plural(f.age_days, 'day')} ago`}</span>
              </li>
            ))}
          </ol>
        )}
      </Chart>
    </>
  );
}

export function ChartsSection({ repoPath }: { repoPath: string | null }) {
  if (!repoPath) return <EmptyState title="No repository">Open a repository to see its charts.</EmptyState>;
  return (
    <div className="ins-charts" aria-label="Charts">
      <CalendarChart repoPath={repoPath} />
      <WeeklyCharts repoPath={repoPath} />
      <FileCharts repoPath={repoPath} />
      <LanguagesChart repoPath={repoPath} />
      <WordCloudChart repoPath={repoPath} />
      <SizesChart repoPath={repoPath} />
      <SubmodulesChart repoPath={repoPath} />
      <BranchGraphChart repoPath={repoPath} />
      <PrAgesChart repoPath={repoPath} />
      <MermaidChart repoPath={repoPath} />
    </div>
  );
}
