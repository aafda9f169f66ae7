// Several repositories side by side: the user picks them, and each shows a card with its health
// grade, commits of the window, hottest file, deployments a day and change failure rate, under
// the fleet's totals, mean health and best and worst repository.
import { useState } from 'react';
import { insightsApi } from '../../api/commands';
import { plural, splitPath } from '../../lib/format';
import { useAsync } from '../../lib/useAsync';
import { pct } from './BusFactorSection';
import { Chart } from './Chart';

function nameOf(path: string): string {
  return splitPath(path.replace(/\/+$/, '')).base || path;
}

export function FleetSection({ repoPath, repos }: { repoPath: string; repos: string[] }) {
  const [chosen, setChosen] = useState<string[]>([repoPath]);
  const [days, setDays] = useState(30);
  const state = useAsync(() => insightsApi.fleet(chosen, days), [chosen.join('\n'), days]);
  const toggle = (path: string) =>
    setChosen((c) => (c.includes(path) ? c.filter((p) => p !== path) : [...c, path].sort((a, b) => repos.indexOf(a) - repos.indexOf(b))));
  return (
    <Chart
      title="Fleet"
      state={state}
      empty={(g) => g.repos === 0}
      emptyText="Choose repositories to compare."
      controls={
        <div className="ins-summary">
          <select aria-label="Fleet window" value={days} onChange={(e) => setDays(Number(e.target.value))}>
            <option value={7}>7 days</option>
            <option value={30}>30 days</option>
            <option value={90}>90 days</option>
          </select>
          <fieldset className="ins-fleet-pick" aria-label="Repositories in the fleet">
            {repos.map((p) => (
              <label key={p} title={p}>
                <input type="checkbox" checked={chosen.includes(p)} onChange={() => toggle(p)} data-path={p} /> {nameOf(p)}
              </label>
            ))}
          </fieldset>
        </div>
      }
    >
      {(g) => (
        <>
          <p className="ins-summary">
            {plural(g.repos, 'repository', 'repositories')}, {plural(g.total_commits_window, 'commit')}; mean health{' '}
            {(g.mean_health_score ?? 0).toFixed(1)}
            {g.best_health_repo && <span>best {nameOf(g.best_health_repo)} ({g.best_health_score})</span>}
            {g.worst_health_repo && <span>worst {nameOf(g.worst_health_repo)} ({g.worst_health_score})</span>}
          </p>
          <div className="ins-cards">
            {g.per_repo.map((c) => (
              <article key={c.repo_path} className="ins-card" data-path={c.repo_path} aria-label={c.name}>
                <h4 title={c.repo_path}>{c.name}</h4>
                <p>
                  Health {c.health_score === null ? '–' : `${c.health_score} (${c.health_grade})`}
                </p>
                <p>{plural(c.commits_window, 'commit')}</p>
                <p className="ins-path" title={c.hot_top_file ?? ''}>
                  Hottest: {c.hot_top_file ?? '–'}
                </p>
                <p>
                  {c.deployment_frequency_per_day === null ? '–' : c.deployment_frequency_per_day.toFixed(2)} deployments a day,{' '}
                  {c.change_failure_rate === null ? '–' : pct(c.change_failure_rate * 100)} failures
                </p>
              </article>
            ))}
          </div>
        </>
      )}
    </Chart>
  );
}
