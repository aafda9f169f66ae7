// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BusFactorReport } from '../../api/types';
import { native } from '../../test/fakeNative';
import { BusFactorSection, pct } from './BusFactorSection';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const REPO = '/code/alpha';
const row = (author: string, commits: number, share: number | null) => ({
  author,
  email: `${author}@example.com`,
  commits,
  additions: commits * 2,
  deletions: 1,
  first_ts: 1_700_000_000,
  last_ts: 1_700_000_000,
  share_pct: share,
});
const report: BusFactorReport = {
  repo_path: REPO,
  window_days: 180,
  total_commits: 10,
  contributors: [row('ann', 6, 60.000004), row('bob', 3, 30.000002), row('cy', 1, 10)],
  bus_factor: 1,
  bus_factor_cutoff_pct: 50,
  gini: 0.33333334,
  top1_share_pct: 60.000004,
  top3_share_pct: 100.00001,
};

beforeEach(() => native.reset());
afterEach(cleanup);

describe('bus factor section', () => {
  it('shows the factor, the top shares and one row per contributor', async () => {
    native.answer({ repo_insights_bus_factor: report });
    render(<BusFactorSection repoPath={REPO} />);
    expect(await screen.findByTestId('bus-factor')).toHaveProperty('textContent', '1');
    const section = screen.getByRole('region', { name: 'Bus factor' });
    expect(section.textContent).toContain('author carries 50.0 % of 10 commits');
    expect(section.textContent).toContain('Top three 100.0 %');
    expect(section.textContent).toContain('Gini 0.33');
    const rows = within(screen.getByRole('table', { name: 'Contributors' })).getAllByRole('row').slice(1);
    expect(rows.map((r) => r.querySelector('.ins-share')?.textContent)).toEqual(['60.0 %', '30.0 %', '10.0 %']);
    expect(native.callsOf('repo_insights_bus_factor')).toEqual([{ path: REPO, windowDays: 180, cutoffPct: 50 }]);
  });

  it('asks again for another window or cut-off, and shows the command error text', async () => {
    native.answer({ repo_insights_bus_factor: report });
    render(<BusFactorSection repoPath={REPO} />);
    await screen.findByTestId('bus-factor');
    native.on('repo_insights_bus_factor', () => {
      throw 'repository not found: /code/alpha';
    });
    fireEvent.change(screen.getByLabelText('Bus factor cut-off'), { target: { value: '90' } });
    expect(await screen.findByText(/repository not found: \/code\/alpha/)).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Bus factor window'), { target: { value: '30' } });
    await waitFor(() => expect(native.callsOf('repo_insights_bus_factor')).toHaveLength(3));
    expect(native.callsOf('repo_insights_bus_factor')[2]).toEqual({ path: REPO, windowDays: 30, cutoffPct: 90 });
  });

  it('says so when the window holds no commits', async () => {
    native.answer({ repo_insights_bus_factor: { ...report, total_commits: 0, contributors: [], bus_factor: 0 } });
    render(<BusFactorSection repoPath={REPO} />);
    expect(await screen.findByText('No commits in this window.')).toBeTruthy();
    expect(pct(null)).toBe('–');
  });
});
