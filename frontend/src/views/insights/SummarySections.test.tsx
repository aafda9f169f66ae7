// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GlobalAnalytics, RepoCard } from '../../api/types';
import { native } from '../../test/fakeNative';
import { FleetSection } from './FleetSection';
import { DebtSection, DoraSection, duration, HealthSection, HotColdSection, TrendsSection, WeekSection } from './SummarySections';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const window = (label: string, commits: number) => ({ label, start_ts: 1, commits, additions: commits * 3, deletions: 1, authors_unique: 1 });

beforeEach(() => native.reset());
afterEach(cleanup);

describe('summary sections', () => {
  it('shows the grade with each dimension, the findings and the delivery tiers', async () => {
    native.answer({
      repo_insights_health_score: {
        repo_path: REPO,
        total: 59,
        grade: 'F',
        dimensions: [{ id: 'build', label: 'Build status', score: 10, max: 20, note: 'no CI data' }],
      },
      repo_insights_tech_debt: {
        repo_path: REPO,
        overall_severity: 'high',
        signals: [{ kind: 'high_change_failure', severity: 'high', label: 'Change failure rate is elevated', evidence: '2 reverts/hotfixes over 10 commits (20.0%)' }],
        generated_by: 'heuristic',
      },
      repo_insights_dora_metrics: {
        repo_path: REPO, window_days: 90, deployment_frequency_per_day: 0.14, deployment_count: 7, lead_time_median_secs: 7200,
        mttr_median_secs: 0, change_failure_rate: 0.2, change_failure_count: 2, total_commits: 10,
        tier_deployment_frequency: 'High', tier_lead_time: 'Elite', tier_mttr: 'unknown', tier_change_failure: 'Low',
      },
    });
    render(
      <>
        <HealthSection repoPath={REPO} />
        <DebtSection repoPath={REPO} />
        <DoraSection repoPath={REPO} />
      </>,
    );
    expect((await screen.findByTestId('health-grade')).textContent).toBe('F');
    expect(screen.getByRole('list', { name: 'Health inputs' }).textContent).toContain('10/20no CI data');
    expect((await screen.findByRole('list', { name: 'Findings' })).textContent).toContain('2 reverts/hotfixes over 10 commits (20.0%)');
    const table = await screen.findByRole('table', { name: 'Delivery measures' });
    const rows = within(table).getAllByRole('row');
    expect(rows[0].textContent).toBe('Deployments7 (0.14 a day)High');
    expect(rows[1].textContent).toBe('Lead time2 hElite');
    expect(rows[3].textContent).toContain('2 of 10 (20.0 %)');
    fireEvent.change(screen.getByLabelText('Debt window'), { target: { value: '30' } });
    await waitFor(() => expect(native.callsOf('repo_insights_tech_debt').at(-1)).toEqual({ path: REPO, windowDays: 30 }));
  });

  it('asks for trends by bucket and author, and compares the weeks', async () => {
    native.answer({
      repo_insights_trends: (args: Record<string, unknown>) => ({
        repo_path: REPO, bucket: args.bucket, total_commits: 3, total_additions: 9, total_deletions: 2,
        points: [{ bucket_start_ts: 1, commits: 1, additions: 1, deletions: 0, authors_unique: 1 }, { bucket_start_ts: 2, commits: 2, additions: 8, deletions: 2, authors_unique: 1 }],
        authors: [{ author: 'Ann', email: 'ann@x', commits: 3, additions: 9, deletions: 2, first_ts: 1, last_ts: 2 }],
      }),
      repo_insights_compare_last_week: { repo_path: REPO, this_week: window('this_week', 4), last_week: window('last_week', 6), delta_commits: -2, delta_additions: -6, delta_deletions: 0 },
    });
    render(
      <>
        <TrendsSection repoPath={REPO} />
        <WeekSection repoPath={REPO} />
      </>,
    );
    expect(await screen.findByText(/3 commits, \+9 −2 in 90 days/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Trend bucket'), { target: { value: 'month' } });
    fireEvent.change(screen.getByLabelText('Trend author'), { target: { value: 'ann@x' } });
    await waitFor(() => expect(native.callsOf('repo_insights_trends').at(-1)).toEqual({ path: REPO, bucket: 'month', windowDays: 90, authorEmail: 'ann@x' }));
    const week = await screen.findByRole('table', { name: 'This week against last week' });
    expect(within(week).getAllByRole('row')[1].textContent).toBe('Commits46-2');
  });

  it('lists hot files and cold ones, a file never changed in the read history as over the window', async () => {
    native.answer({
      repo_insights_hot_cold: {
        repo_path: REPO, window_days: 30, scanned_commits: 5, tracked_files: 3,
        hot: [{ path: 'src/a.ts', touches: 3, additions: 1, deletions: 1, last_touched_ts: 1, authors: ['a', 'b'] }],
        cold: [{ path: 'old.txt', last_touched_ts: 1, days_cold: 40 }, { path: 'never', last_touched_ts: null, days_cold: 31 }],
      },
    });
    render(<HotColdSection repoPath={REPO} />);
    expect((await screen.findByRole('list', { name: 'Hot files' })).textContent).toBe('src/a.ts3 changes2 authors');
    expect(screen.getByRole('list', { name: 'Cold files' }).textContent).toBe('old.txt40 daysneverover 30 days');
    expect(duration(0)).toBe('–');
    expect(duration(90_000)).toBe('1 d');
  });
});

describe('hot and cold files while the history is read', () => {
  it('shows how far the index of this repository has come, then the report', async () => {
    let finish: (v: unknown) => void = () => undefined;
    native.answer({ repo_insights_hot_cold: () => new Promise((resolve) => (finish = resolve)) });
    render(<HotColdSection repoPath={REPO} />);
    await waitFor(() => expect(native.listening('analytics::sync::progress')).toBe(true));
    const progress = (repo: string, indexed: number) =>
      act(() => native.emit('analytics::sync::progress', { repo_path: repo, indexed, total_seen: indexed, head_oid: 'h', is_initial: true }));
    progress('/code/other', 9000);
    expect(screen.queryByRole('status', { name: 'Reading the history' })).toBeNull();
    progress(REPO, 500);
    expect(screen.getByRole('status', { name: 'Reading the history' }).textContent).toBe('Reading the history: 500 commits so far');
    progress(REPO, 1000);
    expect(screen.getByRole('status', { name: 'Reading the history' }).textContent).toBe('Reading the history: 1000 commits so far');
    finish({ repo_path: REPO, window_days: 30, scanned_commits: 0, tracked_files: 1, hot: [], cold: [{ path: 'a', last_touched_ts: null, days_cold: 31 }] });
    expect(await screen.findByRole('list', { name: 'Cold files' })).toBeTruthy();
    expect(screen.queryByRole('status', { name: 'Reading the history' })).toBeNull();
  });
});

const card = (path: string, health: number | null): RepoCard => ({
  repo_path: path, name: path.split('/').pop() ?? path, health_score: health, health_grade: health === null ? null : 'C',
  commits_window: 2, additions_window: 1, deletions_window: 0, hot_top_file: health === null ? null : 'a.txt',
  deployment_frequency_per_day: health === null ? null : 0.5, change_failure_rate: health === null ? null : 0.25, large_files_over_threshold: null,
});

describe('fleet section', () => {
  it('starts with the open repository and shows one card per chosen one', async () => {
    native.answer({
      repo_insights_global: (args: Record<string, unknown>): GlobalAnalytics => {
        const repos = args.repos as string[];
        const cards = repos.map((p, i) => card(p, i === 0 ? 70 : null));
        return {
          repos: repos.length, total_commits_window: 2 * repos.length, total_additions_window: 0, total_deletions_window: 0,
          mean_health_score: 70, best_health_repo: repos[0], best_health_score: 70, worst_health_repo: repos[0], worst_health_score: 70,
          repos_with_lfs_suggestions: 0, per_repo: cards,
        };
      },
    });
    render(<FleetSection repoPath={REPO} repos={[REPO, '/code/beta']} />);
    expect(await screen.findByRole('article', { name: 'alpha' })).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: /beta/ }));
    const beta = await screen.findByRole('article', { name: 'beta' });
    expect(beta.textContent).toContain('Health –');
    expect(screen.getByRole('article', { name: 'alpha' }).textContent).toContain('0.50 deployments a day, 25.0 % failures');
    expect(native.callsOf('repo_insights_global').at(-1)).toEqual({ repos: [REPO, '/code/beta'], windowDays: 30 });
    expect(screen.getByRole('region', { name: 'Fleet' }).textContent).toContain('2 repositories, 4 commits; mean health 70.0');
  });
});
