import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { StalePr } from '../../api/types';
import { native } from '../../test/fakeNative';
import { AdviceTab } from './AdviceTab';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const policy = { stale_pr_days: 7, stale_review_days: 3 };

function mount(extra: Record<string, unknown> = {}) {
  native.answer({ stale_pr_policy_get: policy, ...extra });
  render(<AdviceTab repoPath="/code/app" branch="feature/x" />);
}

const advice = (strategy: string, rationale: string, ahead = 3, behind = 5) => ({
  strategy,
  rationale,
  commit_count_ahead: ahead,
  commit_count_behind: behind,
  has_merge_commits: false,
  touches_shared_history: true,
});

beforeEach(() => native.reset());

describe('merge or rebase', () => {
  it('asks both advisers for the branch against its base and shows their words', async () => {
    mount({
      merge_strategy_advise: advice('merge', 'Standard merge: a merge commit clearly records the integration point.'),
      rebase_strategy_advise: advice('rebase', 'Linear shared base - rebase keeps the line clean.'),
    });
    const card = screen.getByRole('region', { name: 'Merge or rebase' });
    expect((within(card).getByRole('textbox', { name: 'Branch to integrate' }) as HTMLInputElement).value).toBe('feature/x');
    await userEvent.click(within(card).getByRole('button', { name: 'Advise' }));
    const shown = await within(card).findByRole('status', { name: 'Strategy advice' });
    expect(shown.textContent).toContain('3 commits ahead, 5 behind');
    expect(shown.textContent).toContain('Linear shared base - rebase keeps the line clean.');
    expect(native.callsOf('merge_strategy_advise')).toEqual([{ repo: '/code/app', base: 'main', head: 'feature/x' }]);
  });

  it('refuses a base that git would read as an option', async () => {
    mount();
    const card = screen.getByRole('region', { name: 'Merge or rebase' });
    const base = within(card).getByRole('textbox', { name: 'Base branch' });
    await userEvent.clear(base);
    await userEvent.type(base, '--output=x');
    expect(within(card).getByText('A base must not begin with a dash.')).toBeTruthy();
    expect((within(card).getByRole('button', { name: 'Advise' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('version bump and preview', () => {
  it('shows the suggested version with its signals, and the drafted description', async () => {
    mount({
      version_bump_advise: { current: '1.4.2', suggested: '1.5.0', bump: 'minor', rationale: 'feat: commits present -> minor bump.', signals: ['feat: lines present'] },
      pr_update_preview: {
        branch: 'feature/x',
        diff_summary: '3 files changed, 10 insertions(+), 2 deletions(-)',
        proposed_description: '## Summary\n\nUpdated 3 file(s) (+10 / -2).\n\n## Changes\n- Add it\n',
        file_count: 3,
        line_count_added: 10,
        line_count_removed: 2,
      },
    });
    const version = screen.getByRole('region', { name: 'Version bump' });
    await userEvent.click(within(version).getByRole('button', { name: 'Advise' }));
    expect((await within(version).findByRole('status')).textContent).toContain('1.4.2 → 1.5.0');
    expect(native.callsOf('version_bump_advise')).toEqual([{ repo: '/code/app', baseRef: null }]);

    const preview = screen.getByRole('region', { name: 'Pull-request preview' });
    await userEvent.click(within(preview).getByRole('button', { name: 'Preview' }));
    expect((await within(preview).findByLabelText('Proposed description')).textContent).toContain('Updated 3 file(s) (+10 / -2).');
  });
});

describe('conflicts', () => {
  it('settles a conflict whose sides agree and leaves a real one to the user', async () => {
    mount({
      conflict_auto_scan: [
        { path: 'a.txt', kind: 'whitespace', resolved: true, preview: 'x' },
        { path: 'b.txt', kind: 'complex', resolved: false, preview: '(complex conflict; manual resolution needed)' },
      ],
      conflict_auto_apply: ({ path }: Record<string, unknown>) => ({ path, applied: true, kind: 'whitespace' }),
    });
    const card = screen.getByRole('region', { name: 'Conflict auto-resolution' });
    await userEvent.click(within(card).getByRole('button', { name: 'Look for settled conflicts' }));
    const rows = await within(card).findAllByRole('listitem');
    expect(within(rows[1]).getByText('needs you')).toBeTruthy();
    expect(within(rows[1]).queryByRole('button')).toBeNull();
    await userEvent.click(within(rows[0]).getByRole('button', { name: 'Settle and stage' }));
    expect(await within(rows[0]).findByText('settled')).toBeTruthy();
    expect(native.callsOf('conflict_auto_apply')).toEqual([{ repo: '/code/app', path: 'a.txt' }]);
  });
});

describe('stale pull requests', () => {
  it('lists idle requests, dismisses one for a week and stores the policy', async () => {
    let dismissed = false;
    const pr = (): StalePr => ({
      provider: 'gitlab',
      host: 'gitlab.test',
      repo: 'octo/app',
      number: 42,
      title: 'Add login',
      author: 'ann',
      web_url: 'https://gitlab.test/octo/app/-/merge_requests/42',
      updated_at: '2026-12-01T10:00:00Z',
      days_stale: 18,
      review_decision: null,
      dismissed,
    });
    mount({
      stale_pr_scan: () => [pr()],
      stale_pr_dismiss: () => {
        dismissed = true;
        return true;
      },
      stale_pr_policy_set: ({ stalePrDays, staleReviewDays }: Record<string, unknown>) => ({ stale_pr_days: stalePrDays, stale_review_days: staleReviewDays }),
    });
    const card = screen.getByRole('region', { name: 'Stale pull requests' });
    await waitFor(() => expect((within(card).getByRole('spinbutton', { name: 'Idle days' }) as HTMLInputElement).value).toBe('7'));
    await userEvent.click(within(card).getByRole('button', { name: 'Find stale pull requests' }));
    const row = await within(card).findByRole('listitem');
    expect(row.textContent).toContain('octo/app#42 Add login');
    expect(row.textContent).toContain('18 days idle');
    await userEvent.click(within(row).getByRole('button', { name: 'Dismiss for a week' }));
    expect(await within(card).findByText('dismissed')).toBeTruthy();
    expect(native.callsOf('stale_pr_dismiss')).toEqual([{ repo: 'octo/app', number: 42 }]);

    const days = within(card).getByRole('spinbutton', { name: 'Idle days' });
    await userEvent.clear(days);
    await userEvent.type(days, '14');
    await userEvent.click(within(card).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(native.callsOf('stale_pr_policy_set')).toEqual([{ stalePrDays: 14, staleReviewDays: 3 }]));
  });

  it('shows the forge failure text', async () => {
    mount({
      stale_pr_scan: () => {
        throw 'io error: connection refused';
      },
    });
    const card = screen.getByRole('region', { name: 'Stale pull requests' });
    await userEvent.click(within(card).getByRole('button', { name: 'Find stale pull requests' }));
    expect(await within(card).findByText(/connection refused/)).toBeTruthy();
  });
});
