import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, CustomKpi, DiscoveredRepo } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import AnalyticsView, { type AnalyticsTab } from './AnalyticsView';
import { dropFocusOffDisabled } from '../../test/dropFocus';
import { removeLandsOn } from '../../test/pressRemove';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const repo = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });

function mount(tab: AnalyticsTab, repos: DiscoveredRepo[] = [repo('alpha'), repo('beta')]) {
  native.answer({ load_config: config, discover_repos: repos });
  render(
    <AppProvider>
      <ReposProvider>
        <AnalyticsView initialTab={tab} />
      </ReposProvider>
    </AppProvider>,
  );
}

beforeEach(() => native.reset());

describe('team', () => {
  it('counts the commits of every repository per author', async () => {
    native.answer({
      analytics_team_rollup: {
        total_repos: 2,
        total_commits_30d: 7,
        active_authors: 2,
        per_author: [
          { author: 'Ann', commits: 5 },
          { author: 'bo', commits: 2 },
        ],
      },
    });
    mount('team');
    const table = await screen.findByRole('table', { name: 'Commits per author' });
    expect(within(table).getAllByRole('row').map((r) => r.textContent)).toEqual(['AuthorCommits', 'Ann5', 'bo2']);
    expect(screen.getByLabelText('Team totals').textContent).toContain('7commits');
    expect(native.callsOf('analytics_team_rollup')).toEqual([{ repos: ['/code/alpha', '/code/beta'] }]);
  });

  it('shows why the roll-up failed and what to do', async () => {
    native.on('analytics_team_rollup', () => {
      throw 'io error: No such file or directory (os error 2)';
    });
    mount('team');
    expect(await screen.findByText(/io error: No such file or directory \(os error 2\) Check the folders/)).toBeTruthy();
  });

  it('says where to add repositories when there are none', async () => {
    mount('team', []);
    expect(await screen.findByText(/Add a folder with repositories under Settings › Folders/)).toBeTruthy();
    expect(native.callsOf('analytics_team_rollup')).toEqual([]);
  });
});

describe('repository', () => {
  it('reads churn, velocity, cycle times and the merge estimate of the chosen repository and window', async () => {
    native.answer({
      analytics_code_churn: [{ file: 'src/a.c', commits: 3, additions: 15, deletions: 2 }],
      analytics_velocity_burndown: [{ week: '2025-W07', commits: 4, additions: 20, deletions: 1 }],
      analytics_issue_cycle_time: { samples: 0, avg_hours: 0, p50_hours: 0, p90_hours: 0 },
      analytics_pr_cycle_time: { samples: 2, avg_hours: 30, p50_hours: 12, p90_hours: 60 },
      analytics_branch_estimate: { branch: 'HEAD', sample_size: 0, avg_days_to_merge: 0, p50_days: 0, p90_days: 0, note: 'no merge history in last 180 days' },
    });
    mount('repo');
    expect(await screen.findByRole('table', { name: 'Most changed files' })).toBeTruthy();
    expect(screen.getByRole('table', { name: 'Velocity per week' }).textContent).toContain('2025-W07');
    expect(screen.getByLabelText('Merge cycle time').textContent).toContain('12.0 h');
    expect(screen.getByLabelText('Merge cycle time').textContent).toContain('90% within 2.5 d');
    // Each figure names the window it counts, so the two merge figures read apart.
    expect(screen.getByLabelText('Merge cycle time').textContent).toContain('in the last 30 days');
    expect(screen.getByLabelText('Issue cycle time').textContent).toContain('no closed issues in the last 30 days');
    expect(screen.getByLabelText('Branch estimate').textContent).toContain('no merge history in last 180 days');

    const user = userEvent.setup();
    await user.selectOptions(screen.getByRole('combobox', { name: 'Repository' }), '/code/beta');
    const days = screen.getByLabelText('Days');
    await user.clear(days);
    await user.type(days, '7');
    await user.click(screen.getByRole('button', { name: 'Show' }));
    await waitFor(() => expect(native.callsOf('analytics_code_churn').at(-1)).toEqual({ repo: '/code/beta', days: 7 }));
    expect(native.callsOf('analytics_velocity_burndown').at(-1)).toEqual({ repo: '/code/beta', weeks: 12 });
  });

  it('shows each failing figure with its own text', async () => {
    const fail = (text: string) => () => {
      throw text;
    };
    native.answer({
      analytics_code_churn: fail('io error: Permission denied (os error 13)'),
      analytics_velocity_burndown: [],
      analytics_issue_cycle_time: fail('join error: task panicked'),
      analytics_pr_cycle_time: { samples: 0, avg_hours: 0, p50_hours: 0, p90_hours: 0 },
      analytics_branch_estimate: fail('The request could not be completed.'),
    });
    mount('repo');
    expect(await screen.findByText('io error: Permission denied (os error 13)')).toBeTruthy();
    expect(screen.getByText('join error: task panicked')).toBeTruthy();
    expect(screen.getByText('The request could not be completed.')).toBeTruthy();
    expect(screen.getByText('No commits in the last 12 weeks.')).toBeTruthy();
  });
});

describe('merge risk', () => {
  it('scores base against head and lists the renames between them', async () => {
    native.answer({
      analytics_risk_summary: { files_changed: 10, lines_added: 100, lines_removed: 50, score: 55, level: 'medium', explanation: 'files*2 + adds*0.2 + dels*0.3 (capped at 100) = 55' },
      ux_rename_pairs: [{ from: 'old.c', to: 'new.c', similarity: 92 }],
    });
    mount('risk');
    const user = userEvent.setup();
    const base = await screen.findByLabelText('Base');
    await user.clear(base);
    await user.type(base, 'release');
    await user.click(screen.getByRole('button', { name: 'Score' }));
    expect(await screen.findByText('medium')).toBeTruthy();
    expect(screen.getByText(/= 55$/)).toBeTruthy();
    expect(screen.getByRole('table', { name: 'Renamed files' }).textContent).toContain('92%');
    expect(native.callsOf('analytics_risk_summary')).toEqual([{ repo: '/code/alpha', base: 'release', head: 'HEAD' }]);
  });

  it('shows the refusal of an option-like revision', async () => {
    native.answer({
      analytics_risk_summary: () => {
        throw 'invalid argument: base must be a revision, not an option: --output=x';
      },
      ux_rename_pairs: [],
    });
    mount('risk');
    const user = userEvent.setup();
    const base = await screen.findByLabelText('Base');
    await user.clear(base);
    await user.type(base, '--output=x');
    await user.click(screen.getByRole('button', { name: 'Score' }));
    expect(await screen.findByText('invalid argument: base must be a revision, not an option: --output=x')).toBeTruthy();
  });
});

describe('goals and KPIs', () => {
  it('saves the goals and adds, edits and removes KPIs', async () => {
    let kpis: CustomKpi[] = [{ id: 'prs', label: 'Merged', source: 'forge', target: 5 }];
    native.answer({
      analytics_goals_get: { commits: 3, reviews: 0, focus_minutes: 90 },
      analytics_goals_set: ({ goals }: Record<string, unknown>) => goals,
      analytics_kpi_list: () => kpis,
      analytics_kpi_upsert: ({ kpi }: Record<string, unknown>) => {
        const k = kpi as CustomKpi;
        kpis = kpis.some((x) => x.id === k.id) ? kpis.map((x) => (x.id === k.id ? k : x)) : [...kpis, k];
        return kpis;
      },
      analytics_kpi_remove: ({ id }: Record<string, unknown>) => (kpis = kpis.filter((k) => k.id !== id)),
    });
    mount('goals');
    const user = userEvent.setup();
    const reviews = await screen.findByLabelText('Reviews a week');
    await user.clear(reviews);
    await user.type(reviews, '4');
    await user.click(screen.getByRole('button', { name: 'Save goals' }));
    expect(await screen.findByText('Goals saved.')).toBeTruthy();
    expect(native.callsOf('analytics_goals_set')).toEqual([{ goals: { commits: 3, reviews: 4, focus_minutes: 90 } }]);

    const form = screen.getByRole('form', { name: 'KPI' });
    await user.type(within(form).getByLabelText('Id'), 'deploys');
    await user.type(within(form).getByLabelText('Label'), 'Deploys');
    await user.click(within(form).getByRole('button', { name: 'Add KPI' }));
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(3));
    expect(native.callsOf('analytics_kpi_upsert')).toEqual([{ kpi: { id: 'deploys', label: 'Deploys', source: '', target: 0 } }]);

    await user.click(screen.getAllByRole('button', { name: 'Edit' })[0]);
    expect(within(form).getByRole('button', { name: 'Update KPI' })).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Remove Deploys' }));
    await waitFor(() => expect(screen.getAllByRole('row')).toHaveLength(2));
  });

  it('says nothing changed when a save fails', async () => {
    native.answer({
      analytics_goals_get: { commits: 0, reviews: 0, focus_minutes: 0 },
      analytics_goals_set: () => {
        throw 'io error: Read-only file system (os error 30)';
      },
      analytics_kpi_list: [],
    });
    mount('goals');
    const user = userEvent.setup();
    await user.click(await screen.findByRole('button', { name: 'Save goals' }));
    expect(await screen.findByText('io error: Read-only file system (os error 30) Nothing was changed.')).toBeTruthy();
    expect(screen.getByText('No KPIs yet. Add one below.')).toBeTruthy();
  });
});

describe('report', () => {
  it('writes the chosen sections in the chosen format and tells the size', async () => {
    native.answer({ analytics_report_export: { path: '/tmp/r.json', bytes: 1234 } });
    mount('report');
    const user = userEvent.setup();
    await user.selectOptions(await screen.findByLabelText('Format'), 'json');
    await user.click(screen.getByLabelText('Churn'));
    await user.type(screen.getByLabelText(/Write to/), '/tmp/r.json');
    await user.click(screen.getByRole('button', { name: 'Write report' }));
    expect((await screen.findByRole('status')).textContent).toBe('Wrote 1234 bytes to /tmp/r.json.');
    expect(native.callsOf('analytics_report_export')).toEqual([
      {
        req: {
          repo: '/code/alpha',
          format: 'json',
          out_path: '/tmp/r.json',
          include_velocity: true,
          include_churn: false,
          include_cycle: true,
          weeks: 12,
          churn_days: 30,
        },
      },
    ]);
  });

  it('shows why the file could not be written', async () => {
    native.answer({
      analytics_report_export: () => {
        throw 'io error: No such file or directory (os error 2)';
      },
    });
    mount('report');
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText(/Write to/), '/nowhere/r.csv');
    await user.click(screen.getByRole('button', { name: 'Write report' }));
    expect(await screen.findByText(/os error 2\) Check that the folder exists/)).toBeTruthy();
  });
});

it('shows the history indexing while it runs', async () => {
  native.answer({ analytics_kpi_list: [], analytics_goals_get: { commits: 0, reviews: 0, focus_minutes: 0 } });
  mount('goals');
  await waitFor(() => expect(native.listening('analytics::sync::batch_start')).toBe(true));
  act(() => native.emit('analytics::sync::batch_start', { total: 3 }));
  act(() => native.emit('analytics::sync::progress', { repo_path: '/code/alpha', indexed: 500, total_seen: 500, head_oid: 'a', is_initial: true }));
  expect(screen.getByLabelText('History indexing').textContent).toContain('0 of 3 repositories · alpha, 500 commits');
  act(() => native.emit('analytics::sync::batch_progress', { completed: 1, total: 3 }));
  expect(screen.getByLabelText('History indexing').textContent).toContain('1 of 3');
  act(() => native.emit('analytics::sync::batch_done', { total: 3 }));
  expect(screen.queryByLabelText('History indexing')).toBeNull();
});

describe('removing a KPI from the keyboard', () => {
  dropFocusOffDisabled();
  const kpi = (id: string): CustomKpi => ({ id, label: `Label ${id}`, source: 'forge', target: 5 });
  it.each([
    { what: 'the first of two', ids: ['prs', 'deploys'], gone: 'prs', lands: () => screen.getByRole('button', { name: 'Remove Label deploys' }) },
    { what: 'the last of two', ids: ['prs', 'deploys'], gone: 'deploys', lands: () => screen.getByRole('button', { name: 'Remove Label prs' }) },
    { what: 'the only one', ids: ['prs'], gone: 'prs', lands: () => within(screen.getByRole('form', { name: 'KPI' })).getByLabelText('Id') },
  ])('removing $what lands on the next Remove or the KPI form, not on the page', async ({ ids, gone, lands }) => {
    let kpis = ids.map(kpi);
    native.answer({
      analytics_goals_get: { commits: 0, reviews: 0, focus_minutes: 0 },
      analytics_kpi_list: () => kpis,
      analytics_kpi_remove: ({ id }: Record<string, unknown>) => (kpis = kpis.filter((k) => k.id !== id)),
    });
    mount('goals');
    await removeLandsOn(await screen.findByRole('button', { name: `Remove Label ${gone}` }), lands);
  });
});
