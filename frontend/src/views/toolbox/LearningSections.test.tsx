import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Assessment, DriftBaseline, MentorStore, TutorialStep } from '../../api/toolboxLearning';
import { ConfirmProvider } from '../../components/ui';
import { native } from '../../test/fakeNative';
import { gradeAnswers } from './LearningSection';
import { countOf } from './LearningPeople';
import { numberOf } from './TrackersSection';
import ToolboxView from './ToolboxView';

vi.mock('../../ipc', async () => (await import('../../test/fakeNative')).ipcModule);

const rebase: Assessment = {
  id: 'as-rebase',
  title: 'Rebase basics',
  topic: 'rebase',
  questions: [
    { id: 'q1', prompt: 'What does git rebase do?', answers: ['Re-applies your commits.', 'Merges.', 'Deletes commits.'], correct_index: 0 },
    { id: 'q2', prompt: 'Which is safest on a shared branch?', answers: ['merge', 'rebase', 'force-push'], correct_index: 0 },
  ],
};
const steps: TutorialStep[] = ['t1', 't2'].map((id) => ({ id, title: `Step ${id}`, body: 'Use `git switch`.', action_hint: 'click Next', category: 'intro' }));

let xp: number;
let progress: string[];
let mentor: MentorStore;
let baselines: DriftBaseline[];

beforeEach(() => {
  native.reset();
  xp = 0;
  progress = [];
  mentor = { enabled: false, hints: [{ id: 'hint_1', sender_handle: 'ann', message: 'Try switch', created_ts: 1_700_000_000_000, acknowledged: false }] };
  baselines = [];
  native.answer({
    xp_get: () => xp,
    xp_level: () => Math.floor(xp / 100) + 1,
    xp_grant: (a: Record<string, unknown>) => (xp += Number(a.amount)),
    tip_of_the_day_today: { id: 'tip-w9-5', title: 'Tag releases with `v` prefix', body: 'Tags like `v1.2.3`.', category: 'releases' },
    daily_challenge_today: { id: 'dc-amend', title: 'Amend without losing', objective: 'Amend it.', hint: "git commit --amend -m 'new message'", xp_reward: 25 },
    learning_path_list: [{ id: 'lp-beginner', title: 'Beginner: from zero to commit', level: 'beginner', steps: [{ id: 's3', title: 'Rebase assessment', kind: 'assessment', ref_id: 'as-rebase' }] }],
    learning_path_mark: (a: Record<string, unknown>) => [a.stepId],
    assessment_list: [rebase],
    assessment_submit: (a: Record<string, unknown>) => a.correctCount,
    education_tutorial_steps: steps,
    education_tutorial_progress: () => progress,
    education_tutorial_mark_done: (a: Record<string, unknown>) => (progress = progress.includes(String(a.stepId)) ? progress : [...progress, String(a.stepId)]),
    puzzle_list: [],
    puzzle_mark_done: null,
    rebase_scenarios: [],
    concept_guides: [{ id: 'guide-rebase', title: 'Rebase, demystified', category: 'history', body_markdown: 'Prefer `git pull --rebase`.' }],
    education_sandbox_topics: [],
    education_achievements: [{ id: 'ach-w9-bugbash', title: 'Bug hunter', description: 'Found bugs.', xp: 200, icon: 'bug' }],
    community_challenges: [{ id: 'cc-bisect-speed', title: 'Bisect a 100-commit history', leaderboard: [], deadline_ts: 1_800_000_000_000 }],
    mentor_status: () => mentor,
    mentor_ack: (a: Record<string, unknown>) => {
      mentor = { ...mentor, hints: mentor.hints.map((h) => (h.id === a.id ? { ...h, acknowledged: true } : h)) };
      return null;
    },
    mentor_set_enabled: (a: Record<string, unknown>) => {
      mentor = { ...mentor, enabled: Boolean(a.enabled) };
      return null;
    },
    mentor_send_hint: null,
    bug_bash_state: { configured_repo: null, bugs_found: 0, bugs_fixed: 0 },
    bug_bash_record: (a: Record<string, unknown>) => ({ configured_repo: null, bugs_found: a.found, bugs_fixed: a.fixed }),
    bug_bash_set_repo: null,
    drift_baselines: () => baselines,
    drift_capture: (a: Record<string, unknown>) => {
      const b = { id: 'drift_1', name: String(a.name), path: String(a.path), baseline_hash: 'a'.repeat(64), last_check_ts: 1, last_drift: null };
      baselines = [b];
      return b;
    },
    drift_check: () => ({ ...baselines[0], last_drift: 'hash aaaaaaaa -> bbbbbbbb' }),
    drift_reconcile: () => {
      throw 'io error: No such file or directory (os error 2)';
    },
    flaky_test_top: [],
  });
});

function mount(section: string) {
  render(
    <ConfirmProvider>
      <ToolboxView initialSection={section} />
    </ConfirmProvider>,
  );
}

describe('the learning section', () => {
  it('grades an assessment here, submits the count and shows the experience it earned', async () => {
    mount('learning');
    await userEvent.click(within(await screen.findByRole('list', { name: 'Assessments' })).getByRole('button', { name: 'Take' }));
    const quiz = screen.getByRole('form', { name: 'Rebase basics quiz' });
    const submit = within(quiz).getByRole('button', { name: 'Submit answers' });
    expect((submit as HTMLButtonElement).disabled).toBe(true);
    await userEvent.click(within(quiz).getByLabelText('Re-applies your commits.'));
    await userEvent.click(within(quiz).getByLabelText('rebase'));
    await userEvent.click(submit);
    expect(await within(quiz).findByRole('status', { name: 'Assessment result' })).toHaveProperty('textContent', '1 of 2 right · +10 XP');
    expect(native.callsOf('assessment_submit')).toEqual([{ assessmentId: 'as-rebase', correctCount: 1 }]);
    expect(native.callsOf('xp_grant')).toEqual([{ amount: 10, reason: 'assessment as-rebase' }]);
    await waitFor(() => expect(screen.getByRole('status', { name: 'Experience' }).textContent).toBe('10 XP · Level 1'));

    const path = screen.getByRole('list', { name: 'Steps of Beginner: from zero to commit' });
    await userEvent.click(within(path).getByRole('button', { name: 'Mark done' }));
    expect(await within(path).findByText('Done')).toBeTruthy();
    expect(native.callsOf('learning_path_mark')).toEqual([{ pathId: 'lp-beginner', stepId: 's3' }]);
  });

  it('counts right answers against each question’s key', () => {
    expect(gradeAnswers(rebase, {})).toBe(0);
    expect(gradeAnswers(rebase, { q1: 0, q2: 0 })).toBe(2);
    expect(gradeAnswers(rebase, { q1: 2, q2: 0 })).toBe(1);
  });

  it('marks tour steps and grants the tour once, when its last step is first done', async () => {
    progress = ['t1'];
    mount('learning');
    expect(await screen.findByRole('status', { name: 'Tour progress' })).toHaveProperty('textContent', '1 of 2 steps done');
    const tour = screen.getByRole('list', { name: 'Tour steps' });
    expect(within(tour).getAllByText('git switch')[0].tagName).toBe('CODE');
    await userEvent.click(within(tour).getByRole('button', { name: 'Done' }));
    await waitFor(() => expect(screen.getByRole('status', { name: 'Tour progress' }).textContent).toBe('2 of 2 steps done'));
    expect(native.callsOf('xp_grant')).toEqual([{ amount: 100, reason: 'tour completed' }]);
    await waitFor(() => expect(screen.getByRole('status', { name: 'Experience' }).textContent).toBe('100 XP · Level 2'));
  });

  it('acknowledges a mentor hint, switches the mentor on and records bugs', async () => {
    mount('learning');
    const hints = await screen.findByRole('list', { name: 'Mentor hints' });
    await userEvent.click(within(hints).getByRole('button', { name: 'Acknowledge' }));
    expect(await within(hints).findByText('Acknowledged')).toBeTruthy();
    await userEvent.click(screen.getByRole('switch', { name: 'Mentor hints' }));
    await waitFor(() => expect(screen.getByRole('switch', { name: 'Mentor hints' }).getAttribute('aria-checked')).toBe('true'));
    const record = screen.getByRole('form', { name: 'Record bugs' });
    await userEvent.clear(within(record).getByLabelText('Found'));
    await userEvent.type(within(record).getByLabelText('Found'), '3');
    await userEvent.click(within(record).getByRole('button', { name: 'Record' }));
    await waitFor(() => expect(screen.getByRole('status', { name: 'Bug bash counts' }).textContent).toBe('3 found · 0 fixed'));
    expect(native.callsOf('bug_bash_record')).toEqual([{ found: 3, fixed: 0 }]);
    await userEvent.type(within(record).getByLabelText('Fixed'), 'x');
    expect((within(record).getByRole('button', { name: 'Record' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('the trackers section', () => {
  it('captures a baseline, shows the drift a check found and the error a reconcile met', async () => {
    mount('trackers');
    await screen.findByText('No baselines yet');
    const form = screen.getByRole('form', { name: 'Capture a baseline' });
    await userEvent.type(within(form).getByLabelText('Name'), 'config');
    await userEvent.type(within(form).getByLabelText('File'), '/srv/app.toml');
    await userEvent.click(within(form).getByRole('button', { name: 'Capture' }));
    const list = await screen.findByRole('list', { name: 'Drift baselines' });
    expect(within(list).getByRole('status', { name: 'Drift of config' }).textContent).toBe('No drift');
    await userEvent.click(within(list).getByRole('button', { name: 'Check' }));
    await waitFor(() => expect(within(list).getByRole('status', { name: 'Drift of config' }).textContent).toBe('hash aaaaaaaa -> bbbbbbbb'));
    await userEvent.click(within(list).getByRole('button', { name: 'Reconcile' }));
    expect((await within(list).findByRole('alert')).textContent).toBe('io error: No such file or directory (os error 2)');
    expect(within(list).getByRole('status', { name: 'Drift of config' }).textContent).toBe('hash aaaaaaaa -> bbbbbbbb');
  });

  it('records a timing and shows its report against the budget', async () => {
    native.answer({
      bench_perf_record: (a: Record<string, unknown>) => ({
        bench_id: a.benchId,
        points: [{ ts: 1, duration_ms: 10, label: null }, { ts: 2, duration_ms: Number(a.durationMs), label: a.label }],
        baseline_ms: 10,
        latest_ms: Number(a.durationMs),
        regression_pct: 51,
        budget_ms: 15,
        budget_breached: true,
      }),
    });
    mount('trackers');
    const form = await screen.findByRole('form', { name: 'Record a timing' });
    await userEvent.type(within(form).getByLabelText('Benchmark'), 'parse');
    await userEvent.type(within(form).getByLabelText('Duration (ms)'), '15.1');
    await userEvent.click(within(form).getByRole('button', { name: 'Record' }));
    const report = await screen.findByRole('status', { name: 'Benchmark report' });
    expect(native.callsOf('bench_perf_record')).toEqual([{ benchId: 'parse', durationMs: 15.1, label: null }]);
    expect(report.textContent).toContain('Over budget');
    expect(report.textContent).toContain('Latest15.1 ms');
    expect(report.textContent).toContain('Change+51 %');
  });

  it('reads numbers and counts only as typed in full', () => {
    expect(numberOf('15.1')).toBe(15.1);
    expect(numberOf('-2')).toBe(-2);
    expect(numberOf('1e3')).toBe(1000);
    expect(numberOf('12ms')).toBeNull();
    expect(numberOf('')).toBeNull();
    expect(countOf('4294967295')).toBe(4294967295);
    expect(countOf('4294967296')).toBeNull();
    expect(countOf('-1')).toBeNull();
  });
});
