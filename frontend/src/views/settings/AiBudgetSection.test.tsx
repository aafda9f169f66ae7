import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AppConfig, BudgetLimits } from '../../api/types';
import { AppProvider } from '../../state/app';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import { AiBudgetSection, DEFAULT_LIMITS, limitsFromDraft } from './AiBudgetSection';
import { budgetStatus } from './aiTestRecords';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

function mount() {
  render(
    <AppProvider>
      <ReposProvider>
        <AiBudgetSection />
      </ReposProvider>
    </AppProvider>,
  );
}

const sent = () => native.callsOf('ai_budget_set_limits').map((c) => c.limits as BudgetLimits);

beforeEach(() => {
  native.reset();
  native.answer({
    load_config: { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig,
    discover_repos: [
      { path: '/code/alpha', name: 'alpha', parent: '/code' },
      { path: '/code/beta', name: 'beta', parent: '/code' },
    ],
    repo_status: null,
    ai_budget_status: budgetStatus(),
  });
  native.on('ai_budget_set_limits', (a) => budgetStatus({ limits: a.limits as BudgetLimits }));
});

const draft = (over: Record<string, unknown> = {}) => ({
  daily_tokens_soft: '500000',
  daily_tokens_hard: '2000000',
  daily_usd_soft: '5',
  daily_usd_hard: '20',
  session_tokens_hard: '500000',
  repos: [] as { repo: string; tokens: string }[],
  ...over,
});

describe('spending limits', () => {
  it.each<[string, ReturnType<typeof draft>, ReturnType<typeof limitsFromDraft>]>([
    ['reads the defaults back', draft(), { limits: DEFAULT_LIMITS }],
    ['takes cents and blanks around numbers', draft({ daily_usd_soft: ' 2.50 ', daily_tokens_hard: ' 1000 ' }), { limits: { ...DEFAULT_LIMITS, daily_usd_soft: 2.5, daily_tokens_hard: 1000 } }],
    ['keeps repository limits, zero included', draft({ repos: [{ repo: '/code/a', tokens: '0' }] }), { limits: { ...DEFAULT_LIMITS, per_repo_daily_tokens_hard: { '/code/a': 0 } } }],
    ['refuses a fraction of a token', draft({ daily_tokens_soft: '1.5' }), { problem: '"Warn from this many tokens a day" needs a whole number of 0 or more.' }],
    ['refuses a negative count', draft({ session_tokens_hard: '-1' }), { problem: '"Stop at this many tokens since the program started" needs a whole number of 0 or more.' }],
    ['refuses a count past what is exact', draft({ daily_tokens_hard: '99999999999999999999' }), { problem: '"Stop at this many tokens a day" needs a whole number of 0 or more.' }],
    ['refuses an empty amount', draft({ daily_usd_hard: '' }), { problem: '"Stop at this much spent a day (US$)" needs an amount of 0 or more, such as 5 or 2.50.' }],
    ['refuses a negative amount', draft({ daily_usd_soft: '-3' }), { problem: '"Warn from this much spent a day (US$)" needs an amount of 0 or more, such as 5 or 2.50.' }],
    ['refuses a bad repository limit', draft({ repos: [{ repo: '/code/a', tokens: 'many' }] }), { problem: 'The limit for /code/a needs a whole number of tokens, 0 or more.' }],
  ])('limitsFromDraft %s', (_name, d, expected) => {
    expect(limitsFromDraft(d)).toEqual(expected);
  });

  it("shows today's use, what is left, the use since start and the warnings passed", async () => {
    native.answer({
      ai_budget_status: budgetStatus({
        today: { tokens: 600000, usd: 5.5, calls: 12, per_repo_tokens: { '/code/alpha': 400000 } },
        limits: { ...DEFAULT_LIMITS, per_repo_daily_tokens_hard: { '/code/alpha': 450000 } },
        session: { tokens: 1500, usd: 0.004, calls: 3 },
        remaining_tokens_today: 1400000,
        remaining_usd_today: 14.5,
        soft_breached_tokens: true,
        soft_breached_usd: true,
      }),
    });
    mount();
    expect(await screen.findByText('Today (2026-12-18, UTC)')).toBeTruthy();
    const todayList = within(screen.getByLabelText('AI use today'));
    expect(todayList.getByText('600,000 of 2,000,000 · 1,400,000 left')).toBeTruthy();
    expect(todayList.getByText('$5.50 of $20.00 · $14.50 left')).toBeTruthy();
    expect(todayList.getByText('400,000 tokens of 450,000')).toBeTruthy();
    const since = within(screen.getByLabelText('AI use since start'));
    expect(since.getByText('1,500 of 500,000')).toBeTruthy();
    expect(since.getByText('$0.0040')).toBeTruthy();
    expect(screen.getByText("Today's use has reached the warning limit of 500,000 tokens. Requests go on until 2,000,000.")).toBeTruthy();
    expect(screen.getByText("Today's spending has reached the warning limit of $5.00. Requests go on until $20.00.")).toBeTruthy();
  });

  it('saves all six limits with a repository limit, and refuses a bad value without sending it', async () => {
    mount();
    const hard = await screen.findByLabelText('Stop at this many tokens a day');
    await userEvent.clear(hard);
    await userEvent.type(hard, '1.5');
    await userEvent.click(screen.getByRole('button', { name: 'Save limits' }));
    expect((await screen.findByRole('alert')).textContent).toBe('"Stop at this many tokens a day" needs a whole number of 0 or more.');
    expect(sent()).toHaveLength(0);

    await userEvent.clear(hard);
    await userEvent.type(hard, '1000');
    const add = await screen.findByLabelText('Add a limit for a repository');
    await within(add).findByRole('option', { name: 'beta' });
    await userEvent.selectOptions(add, 'beta');
    const repoLimit = screen.getByLabelText('Daily tokens for beta');
    await userEvent.clear(repoLimit);
    await userEvent.type(repoLimit, '300');
    const usdHard = screen.getByLabelText('Stop at this much spent a day (US$)');
    await userEvent.clear(usdHard);
    await userEvent.type(usdHard, '7.25');
    await userEvent.click(screen.getByRole('button', { name: 'Save limits' }));
    await waitFor(() =>
      expect(sent()).toEqual([
        { ...DEFAULT_LIMITS, daily_tokens_hard: 1000, daily_usd_hard: 7.25, per_repo_daily_tokens_hard: { '/code/beta': 300 } },
      ]),
    );
    expect(await screen.findByText('Limits saved.')).toBeTruthy();
    expect(within(screen.getByLabelText('AI use today')).getByText('0 of 1,000 · 2,000,000 left')).toBeTruthy();

    await userEvent.click(screen.getByRole('button', { name: 'Remove limit for beta' }));
    await userEvent.click(screen.getByRole('button', { name: 'Save limits' }));
    await waitFor(() => expect(sent()[1].per_repo_daily_tokens_hard).toEqual({}));
  });

  it('shows a refused save and keeps what was typed', async () => {
    native.on('ai_budget_set_limits', () => {
      throw 'io error: Permission denied';
    });
    mount();
    const soft = await screen.findByLabelText('Warn from this many tokens a day');
    await userEvent.clear(soft);
    await userEvent.type(soft, '42');
    await userEvent.click(screen.getByRole('button', { name: 'Save limits' }));
    expect((await screen.findByRole('alert')).textContent).toBe('io error: Permission denied The limits were not saved.');
    expect((soft as HTMLInputElement).value).toBe('42');
  });

  it('starts the count since start again', async () => {
    native.answer({
      ai_budget_status: budgetStatus({ session: { tokens: 900, usd: 0.5, calls: 2 } }),
      ai_budget_reset_session: budgetStatus({ session: { tokens: 0, usd: 0, calls: 0 } }),
    });
    mount();
    expect(await screen.findByText('900 of 500,000')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Start counting again' }));
    expect(await screen.findByText('0 of 500,000')).toBeTruthy();
    expect(native.callsOf('ai_budget_reset_session')).toHaveLength(1);
  });

  it('offers the limits from the defaults when the budget cannot be read', async () => {
    native.on('ai_budget_status', () => {
      throw 'The AI budget file could not be read; set the limits again.';
    });
    mount();
    expect((await screen.findByRole('alert')).textContent).toBe('The AI budget file could not be read; set the limits again.');
    expect(screen.getByText('Saving the limits below writes a new budget file.')).toBeTruthy();
    expect((screen.getByLabelText('Stop at this many tokens a day') as HTMLInputElement).value).toBe('2000000');
    await userEvent.click(screen.getByRole('button', { name: 'Save limits' }));
    await waitFor(() => expect(sent()).toEqual([DEFAULT_LIMITS]));
    expect(await screen.findByText('Limits saved.')).toBeTruthy();
  });

  it('shows a warning that arrives and reads the use again, keeping limits being typed', async () => {
    let used = 0;
    native.on('ai_budget_status', () =>
      budgetStatus({ today: { tokens: used, usd: 0, calls: 1, per_repo_tokens: {} }, remaining_tokens_today: 2000000 - used }),
    );
    mount();
    const soft = await screen.findByLabelText('Warn from this many tokens a day');
    await userEvent.clear(soft);
    await userEvent.type(soft, '77');
    await waitFor(() => expect(native.listening('ai::budget-warning')).toBe(true));
    used = 510000;
    act(() =>
      native.emit('ai::budget-warning', {
        reason: "today's warning limit of 500000 AI tokens is reached",
        estimated_tokens: 900,
        estimated_usd: 0.01,
        feature: 'commit',
        repo: null,
      }),
    );
    expect(await screen.findByText("today's warning limit of 500000 AI tokens is reached (commit)")).toBeTruthy();
    expect(await screen.findByText('510,000 of 2,000,000 · 1,490,000 left')).toBeTruthy();
    expect((soft as HTMLInputElement).value).toBe('77');
  });
});
