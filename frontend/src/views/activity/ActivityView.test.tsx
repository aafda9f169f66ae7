import { act, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ActivityEvent, AppConfig, DiscoveredRepo, StandupCommit, YearInGit } from '../../api/types';
import { AppProvider } from '../../state/app';
import { notifyRepoChanged } from '../../state/repoChanges';
import { ReposProvider } from '../../state/repos';
import { native } from '../../test/fakeNative';
import ActivityView, { type ActivityTab } from './ActivityView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const config = { roots: ['/code'], extra_paths: [], max_depth: 4, theme: 'dark', forge_hosts: [] } as unknown as AppConfig;
const repo = (name: string): DiscoveredRepo => ({ path: `/code/${name}`, name, parent: '/code' });
const now = Date.now();

function event(repo: string, summary: string, minutesAgo: number, extra: Partial<ActivityEvent> = {}): ActivityEvent {
  return { id: `git-${summary.length}abcdef0123`, ts: now - minutesAgo * 60_000, kind: 'commit', repo, repo_path: `/code/${repo}`, author: 'Ann', summary, ...extra };
}

function commit(repo: string, summary: string, author = 'Ann'): StandupCommit {
  return {
    repo,
    repo_path: `/code/${repo}`,
    oid: `${summary.length}`.padEnd(40, 'a'),
    short_oid: `${summary.length}`.padEnd(7, 'a'),
    summary,
    timestamp: Math.floor(now / 1000) - 600,
    author_name: author,
    author_email: `${author.toLowerCase()}@x.test`,
  };
}

const year: YearInGit = {
  year: new Date().getUTCFullYear(),
  generated_ts: now,
  commits: 42,
  repos: 2,
  top_repos: [['alpha', 30], ['beta', 12]],
  top_days: [['2026-03-04', 9]],
  longest_streak: 5,
  summary_md: '# A good year\n42 commits',
};

function mount(tab: ActivityTab = 'feed', repos: DiscoveredRepo[] = [repo('alpha'), repo('beta')]) {
  native.answer({
    load_config: config,
    discover_repos: repos,
    streak_get: { current_streak_days: 0, longest_streak_days: 0, last_commit_date: null },
    cross_repo_streak_get: { days: 3, last_day: '2026-12-18' },
    ...pending,
  });
  render(
    <AppProvider>
      <ReposProvider>
        <ActivityView initialTab={tab} />
      </ReposProvider>
    </AppProvider>,
  );
}

// Answers a test sets before mounting; mount() merges them after its defaults.
let pending: Record<string, unknown> = {};
const answer = (table: Record<string, unknown>) => (pending = { ...pending, ...table });

beforeEach(() => {
  native.reset();
  pending = {};
});

describe('activity feed', () => {
  it('asks for the last day, lists commits newest first with repository and author, and widens the window on request', async () => {
    answer({
      activity_feed: ({ req }: Record<string, unknown>) =>
        (req as { hours: number }).hours === 24
          ? { since_ts: now - 86_400_000, events: [event('beta', 'Fix the parser', 5), event('alpha', 'Add README', 90, { author: null })] }
          : { since_ts: 0, events: [] },
    });
    mount();
    const list = await screen.findByRole('list', { name: 'Recent commits' });
    const items = within(list).getAllByRole('listitem');
    expect(items.map((i) => i.getAttribute('aria-label'))).toEqual(['beta: Fix the parser', 'alpha: Add README']);
    expect(items[0].textContent).toContain('Ann');
    expect(items[1].textContent).not.toContain('Ann');
    expect(native.callsOf('activity_feed')).toEqual([{ req: { hours: 24, limit: 200 } }]);

    await userEvent.selectOptions(screen.getByLabelText('Window'), '168');
    expect(await screen.findByText('No commits in the last 7 days')).toBeTruthy();
    expect(native.callsOf('activity_feed').at(-1)).toEqual({ req: { hours: 168, limit: 200 } });
  });

  it('reads the feed again when work in the window changes a repository', async () => {
    let round = 0;
    answer({ activity_feed: () => ({ since_ts: 0, events: round++ === 0 ? [] : [event('alpha', 'Commit made in the window', 0)] }) });
    mount();
    await screen.findByText('No commits in the last 24 hours');
    act(() => notifyRepoChanged('/code/alpha'));
    expect(await screen.findByText('Commit made in the window')).toBeTruthy();
  });

  it('says it is reading while the feed loads, and that repositories past its bound were left out', async () => {
    let answerFeed: (v: unknown) => void = () => undefined;
    answer({ activity_feed: () => new Promise((resolve) => (answerFeed = resolve)) });
    mount('feed', Array.from({ length: 30 }, (_, i) => repo(`r${String(i).padStart(2, '0')}`)));
    expect((await screen.findByText(/Reading recent commits from your repositories/)).getAttribute('role')).toBe('status');
    await act(async () => answerFeed({ since_ts: 0, events: [event('r07', 'Late work', 1)] }));
    expect(await screen.findByText('Late work')).toBeTruthy();
    expect(screen.queryByText(/Reading/)).toBeNull();
    expect(screen.getByRole('note').textContent).toBe('The feed reads the 24 repositories with the latest commits; 6 other repositories were left out.');
  });

  it('shows why the feed failed and what to do next', async () => {
    answer({ activity_feed: () => Promise.reject('The settings file could not be read') });
    mount();
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The settings file could not be read Check the folders under Settings › Folders, then refresh.',
    );
  });
});

describe('streaks', () => {
  it('shows the streak across repositories and counts it again over the discovered repositories', async () => {
    answer({ activity_feed: { since_ts: 0, events: [] }, cross_repo_streak_recompute: { days: 4, last_day: '2026-12-18' } });
    mount();
    const group = screen.getByRole('group', { name: 'Streaks' });
    expect(await within(group).findByText('Streak: 3 days')).toBeTruthy();
    const recount = within(group).getByRole('button', { name: 'Recount' });
    await waitFor(() => expect((recount as HTMLButtonElement).disabled).toBe(false));
    await userEvent.click(recount);
    expect(await within(group).findByText('Streak: 4 days')).toBeTruthy();
    expect(native.callsOf('cross_repo_streak_recompute')).toEqual([{ repoPaths: ['/code/alpha', '/code/beta'] }]);
  });
});

describe('standup', () => {
  it('groups commits by author and sends the author filter only when Show is pressed', async () => {
    answer({
      standup_view: ({ req }: Record<string, unknown>) => {
        const r = req as { author?: string };
        if (r.author === 'nobody') return { since_ts: 0, buckets: {} };
        return {
          since_ts: 0,
          buckets: {
            'Ann <ann@x.test>': [commit('alpha', 'Fix login'), commit('beta', 'Bump deps')],
            'Bob <bob@x.test>': [commit('gamma', 'Write docs', 'Bob')],
          },
        };
      },
    });
    mount('standup');
    const ann = await screen.findByRole('region', { name: 'Ann <ann@x.test>' });
    expect(within(ann).getByText('2 commits')).toBeTruthy();
    expect(within(ann).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      expect.stringContaining('alphaFix login'),
      expect.stringContaining('betaBump deps'),
    ]);
    expect(screen.getByRole('region', { name: 'Bob <bob@x.test>' }).textContent).toContain('Write docs');
    expect(native.callsOf('standup_view')).toEqual([{ req: { hours: 24 } }]);

    const form = screen.getByRole('form', { name: 'Standup options' });
    await userEvent.type(within(form).getByLabelText('Author'), '  nobody ');
    await userEvent.selectOptions(within(form).getByLabelText('Window'), '72');
    expect(native.callsOf('standup_view')).toHaveLength(1);
    await userEvent.click(within(form).getByRole('button', { name: 'Show' }));
    expect(await screen.findByText('No commits by "nobody" in this window.')).toBeTruthy();
    expect(native.callsOf('standup_view').at(-1)).toEqual({ req: { hours: 72, author: 'nobody' } });
  });
});

describe('end-of-day report', () => {
  it('writes the report on request, shows its counts and text, and copies it', async () => {
    answer({
      eod_report: { generated_ts: now, since_ts: now - 86_400_000, markdown: '# Today\n- alpha: Fix login', commit_count: 3, repo_count: 2 },
      'plugin:clipboard-manager|write_text': null,
    });
    mount('eod');
    const form = screen.getByRole('form', { name: 'Report options' });
    await userEvent.type(within(form).getByLabelText('Author'), 'Ann');
    await userEvent.click(within(form).getByRole('button', { name: 'Write report' }));
    expect((await screen.findByLabelText('End-of-day report')).textContent).toBe('# Today\n- alpha: Fix login');
    expect(screen.getByText('3 commits in 2 repositories')).toBeTruthy();
    expect(native.callsOf('eod_report')).toEqual([{ req: { hours: 24, author: 'Ann' } }]);
    await userEvent.click(screen.getByRole('button', { name: 'Copy report' }));
    expect(await screen.findByText('Copied')).toBeTruthy();
    expect(native.callsOf('plugin:clipboard-manager|write_text')).toEqual([{ text: '# Today\n- alpha: Fix login' }]);
  });

  it('keeps the failure text with a next step, and a copy that fails says how to copy by hand', async () => {
    let fail = true;
    answer({
      eod_report: () => (fail ? Promise.reject('reading the settings failed') : { generated_ts: now, since_ts: 0, markdown: 'x', commit_count: 0, repo_count: 0 }),
      'plugin:clipboard-manager|write_text': () => Promise.reject('No clipboard'),
    });
    mount('eod');
    await userEvent.click(screen.getByRole('button', { name: 'Write report' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'reading the settings failed Check the folders under Settings › Folders, then write the report again.',
    );
    fail = false;
    await userEvent.click(screen.getByRole('button', { name: 'Write report' }));
    await screen.findByText('0 commits in 0 repositories');
    expect(screen.queryByText(/reading the settings failed/)).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Copy report' }));
    expect((await screen.findByRole('alert')).textContent).toBe('No clipboard Select the text and copy it by hand.');
  });
});

describe('Year in Git', () => {
  it('says a year not counted yet, counts it over every repository and shows the figures', async () => {
    answer({ year_in_git_get: null, year_in_git_compute: year });
    mount('year');
    const thisYear = new Date().getUTCFullYear();
    expect(await screen.findByText(`${thisYear} has not been counted yet`)).toBeTruthy();
    const count = screen.getByRole('button', { name: 'Count' });
    await waitFor(() => expect((count as HTMLButtonElement).disabled).toBe(false));
    await userEvent.click(count);
    const shown = await screen.findByLabelText(`Year in Git ${thisYear}`);
    expect(within(shown).getByText('42')).toBeTruthy();
    expect(within(shown).getByRole('list', { name: 'Top repositories' }).textContent).toBe('alpha 30 commitsbeta 12 commits');
    expect(within(shown).getByRole('list', { name: 'Busiest days' }).textContent).toBe('2026-03-04 9 commits');
    expect(within(shown).getByLabelText(`Summary of ${thisYear}`).textContent).toBe('# A good year\n42 commits');
    expect(native.callsOf('year_in_git_compute')).toEqual([{ year: thisYear, repoPaths: ['/code/alpha', '/code/beta'] }]);
    expect(screen.getByRole('button', { name: 'Count again' })).toBeTruthy();
  });

  it('reads the kept summary of the year picked, and reports a failed count with a next step', async () => {
    const last = new Date().getUTCFullYear() - 1;
    answer({
      year_in_git_get: ({ year: y }: Record<string, unknown>) => (y === last ? { ...year, year: last, commits: 7 } : null),
      year_in_git_compute: () => Promise.reject('saving productivity.json failed'),
    });
    mount('year');
    await screen.findByText(/has not been counted yet/);
    await userEvent.selectOptions(screen.getByLabelText('Year'), String(last));
    expect(within(await screen.findByLabelText(`Year in Git ${last}`)).getByText('7')).toBeTruthy();
    expect(native.callsOf('year_in_git_get').map((c) => c.year)).toEqual([last + 1, last]);
    await userEvent.click(screen.getByRole('button', { name: 'Count again' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'saving productivity.json failed Check that the repositories can be read, then count again.',
    );
  });
});

describe('achievements', () => {
  it('lists the kept achievements and checks for new ones over every repository', async () => {
    answer({
      cross_repo_achievements_list: [{ key: 'first_commit', label: 'First commit', awarded_ts: now, detail: null }],
      cross_repo_achievements_evaluate: [
        { key: 'first_commit', label: 'First commit', awarded_ts: now, detail: null },
        { key: 'signed', label: 'Signed a commit', awarded_ts: now, detail: 'in alpha' },
      ],
    });
    mount('achievements');
    const list = await screen.findByRole('list', { name: 'Achievements' });
    expect(within(list).getAllByRole('listitem')).toHaveLength(1);
    const check = screen.getByRole('button', { name: 'Check for new achievements' });
    await waitFor(() => expect((check as HTMLButtonElement).disabled).toBe(false));
    await userEvent.click(check);
    await screen.findByText('in alpha');
    expect(within(screen.getByRole('list', { name: 'Achievements' })).getAllByRole('listitem').map((li) => li.getAttribute('aria-label'))).toEqual([
      'First commit',
      'Signed a commit',
    ]);
    expect(native.callsOf('cross_repo_achievements_evaluate')).toEqual([{ repoPaths: ['/code/alpha', '/code/beta'] }]);
  });
});

describe('weekly summary and daily digest', () => {
  it('writes either read-out over every repository and shows its counts, authors and text', async () => {
    answer({
      weekly_summary: { markdown: '## Week\n- 5 commits', commit_count: 5, repo_count: 2, authors: [['Ann', 4], ['Bob', 1]], generated_ts: now },
      daily_digest: { markdown: '## Today\n- 1 commit', commit_count: 1, repo_count: 1, generated_ts: now },
    });
    mount('digest');
    const weekly = screen.getByRole('button', { name: 'Last 7 days' });
    await waitFor(() => expect((weekly as HTMLButtonElement).disabled).toBe(false));
    await userEvent.click(weekly);
    expect((await screen.findByLabelText('Weekly summary text')).textContent).toBe('## Week\n- 5 commits');
    expect(screen.getByText('Last 7 days: 5 commits in 2 repositories')).toBeTruthy();
    expect(screen.getByRole('list', { name: 'Authors' }).textContent).toBe('Ann 4 commitsBob 1 commit');
    await userEvent.click(screen.getByRole('button', { name: 'Last 24 hours' }));
    expect((await screen.findByLabelText('Daily digest text')).textContent).toBe('## Today\n- 1 commit');
    expect(screen.getByText('Last 24 hours: 1 commit in 1 repository')).toBeTruthy();
    expect(screen.queryByRole('list', { name: 'Authors' })).toBeNull();
    expect(native.callsOf('weekly_summary')).toEqual([{ repoPaths: ['/code/alpha', '/code/beta'] }]);
    expect(native.callsOf('daily_digest')).toEqual([{ repoPaths: ['/code/alpha', '/code/beta'] }]);
  });

  it('with no repositories found, offers nothing to run and says where to add them', async () => {
    mount('digest', []);
    expect(await screen.findByText(/No repositories found yet. Add a folder with repositories under Settings › Folders/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Last 7 days' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Last 24 hours' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
