// Who carries the repository: each author's share of the recent non-merge commits, how few of
// them together reach the cut-off share (the bus factor), and how unevenly the work is spread.
// The report comes from the history index through the insights cache, so a repeat is instant
// while HEAD stays where it was.
import { useState } from 'react';
import { insightsApi } from '../../api/commands';
import { fullDate, plural } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { Chart } from './Chart';

/** A percentage as the table shows it: one decimal, "–" where the report had no number. */
export function pct(v: number | null | undefined): string {
  return v === null || v === undefined ? '–' : `${v.toFixed(1)} %`;
}

export function BusFactorSection({ repoPath }: { repoPath: string }) {
  const [days, setDays] = useState(180);
  const [cutoff, setCutoff] = useState(50);
  const state = useAsync(() => insightsApi.busFactor(repoPath, days, cutoff), [repoPath, days, cutoff]);
  return (
    <Chart
      title="Bus factor"
      state={state}
      empty={(r) => r.total_commits === 0}
      controls={
        <p className="ins-summary">
          <select aria-label="Bus factor window" value={days} onChange={(e) => setDays(Number(e.target.value))}>
            <option value={30}>30 days</option>
            <option value={90}>90 days</option>
            <option value={180}>180 days</option>
            <option value={365}>365 days</option>
          </select>
          <label>
            Cut-off{' '}
            <select aria-label="Bus factor cut-off" value={cutoff} onChange={(e) => setCutoff(Number(e.target.value))}>
              {[50, 60, 75, 90].map((c) => (
                <option key={c} value={c}>
                  {c} %
                </option>
              ))}
            </select>
          </label>
        </p>
      }
    >
      {(r) => (
        <>
          <p className="ins-summary">
            <strong data-testid="bus-factor">{r.bus_factor}</strong>
            {r.bus_factor === 1 ? 'author carries' : 'authors carry'} {pct(r.bus_factor_cutoff_pct)} of{' '}
            {plural(r.total_commits, 'commit')}
          </p>
          <p className="ins-summary">
            <span>Top author {pct(r.top1_share_pct)}</span>
            <span>Top three {pct(r.top3_share_pct)}</span>
            <span title="0 when every author has as many commits, towards 1 when one has them all">
              Gini {r.gini === null ? '–' : r.gini.toFixed(2)}
            </span>
          </p>
          <div className="ins-scroll" role="region" aria-label="Contributors, scrolled" tabIndex={0}>
            <table className="ins-table" aria-label="Contributors">
              <thead>
                <tr>
                  <th scope="col">Author</th>
                  <th scope="col">Commits</th>
                  <th scope="col">Share</th>
                  <th scope="col">Lines</th>
                  <th scope="col">Last commit</th>
                </tr>
              </thead>
              <tbody>
                {r.contributors.map((c) => (
                  <tr key={c.email} data-email={c.email}>
                    <th scope="row" title={c.email}>
                      {c.author}
                    </th>
                    <td>{c.commits}</td>
                    <td className="ins-share">{pct(c.share_pct)}</td>
                    <td>
                      +{c.additions} −{c.deletions}
                    </td>
                    <td>{fullDate(c.last_ts)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        </>
      )}
    </Chart>
  );
}

