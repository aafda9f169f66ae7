// The toolbox's Git course (catalogs, experience points, progress, mentor hints, bug bash) and
// its trackers (benchmark timings, test outcomes, drift baselines of single files).
import { invoke } from '../ipc';

export interface DailyTip {
  id: string;
  title: string;
  body: string;
  category: string;
}

export interface DailyChallenge {
  id: string;
  title: string;
  objective: string;
  hint: string;
  xp_reward: number;
}

export interface Puzzle {
  id: string;
  title: string;
  description: string;
  target_log_summary: string;
  starting_state: string;
}

export interface RebaseScenario {
  id: string;
  title: string;
  difficulty: string;
  setup_steps: string[];
  expected_outcome: string;
}

export interface LearningStep {
  id: string;
  title: string;
  kind: string;
  ref_id: string;
}

export interface LearningPath {
  id: string;
  title: string;
  level: string;
  steps: LearningStep[];
}

export interface AssessmentQuestion {
  id: string;
  prompt: string;
  answers: string[];
  correct_index: number;
}

export interface Assessment {
  id: string;
  title: string;
  topic: string;
  questions: AssessmentQuestion[];
}

export interface ConceptGuide {
  id: string;
  title: string;
  category: string;
  body_markdown: string;
}

export interface LeaderboardEntry {
  handle: string;
  score_seconds: number;
}

export interface CommunityChallenge {
  id: string;
  title: string;
  leaderboard: LeaderboardEntry[];
  deadline_ts: number;
}

export interface EducationAchievement {
  id: string;
  title: string;
  description: string;
  xp: number;
  icon: string;
}

export interface SandboxTopic {
  id: string;
  title: string;
  description: string;
  steps: string[];
}

export interface TutorialStep {
  id: string;
  title: string;
  body: string;
  action_hint: string;
  category: string;
}

export interface MentorHint {
  id: string;
  sender_handle: string;
  message: string;
  created_ts: number;
  acknowledged: boolean;
}

export interface MentorStore {
  enabled: boolean;
  hints: MentorHint[];
}

export interface BugBashState {
  configured_repo: string | null;
  bugs_found: number;
  bugs_fixed: number;
}

export interface BenchPerfPoint {
  ts: number;
  duration_ms: number;
  label: string | null;
}

export interface BenchPerfReport {
  bench_id: string;
  points: BenchPerfPoint[];
  baseline_ms: number | null;
  latest_ms: number | null;
  regression_pct: number | null;
  budget_ms: number | null;
  budget_breached: boolean;
}

export interface FlakyTestReport {
  test_id: string;
  runs: number;
  fails: number;
  flake_rate: number;
}

export interface DriftBaseline {
  id: string;
  name: string;
  path: string;
  baseline_hash: string;
  last_check_ts: number | null;
  last_drift: string | null;
}

export const learningApi = {
  paths: () => invoke<LearningPath[]>('learning_path_list'),
  pathMark: (pathId: string, stepId: string) => invoke<string[]>('learning_path_mark', { pathId, stepId }),
  assessments: () => invoke<Assessment[]>('assessment_list'),
  assessmentSubmit: (assessmentId: string, correctCount: number) =>
    invoke<number>('assessment_submit', { assessmentId, correctCount }),
  xp: () => invoke<number>('xp_get'),
  level: () => invoke<number>('xp_level'),
  xpGrant: (amount: number, reason: string) => invoke<number>('xp_grant', { amount, reason }),
  tipToday: () => invoke<DailyTip>('tip_of_the_day_today'),
  challengeToday: () => invoke<DailyChallenge>('daily_challenge_today'),
  guides: () => invoke<ConceptGuide[]>('concept_guides'),
  sandboxTopics: () => invoke<SandboxTopic[]>('education_sandbox_topics'),
  tutorialSteps: () => invoke<TutorialStep[]>('education_tutorial_steps'),
  tutorialProgress: () => invoke<string[]>('education_tutorial_progress'),
  tutorialMarkDone: (stepId: string) => invoke<string[]>('education_tutorial_mark_done', { stepId }),
  puzzles: () => invoke<Puzzle[]>('puzzle_list'),
  puzzleMarkDone: (id: string) => invoke<null>('puzzle_mark_done', { id }),
  rebaseScenarios: () => invoke<RebaseScenario[]>('rebase_scenarios'),
  achievements: () => invoke<EducationAchievement[]>('education_achievements'),
  communityChallenges: () => invoke<CommunityChallenge[]>('community_challenges'),
  mentor: () => invoke<MentorStore>('mentor_status'),
  mentorSendHint: (senderHandle: string, message: string) =>
    invoke<MentorHint>('mentor_send_hint', { senderHandle, message }),
  mentorAck: (id: string) => invoke<null>('mentor_ack', { id }),
  mentorSetEnabled: (enabled: boolean) => invoke<null>('mentor_set_enabled', { enabled }),
  bugBash: () => invoke<BugBashState>('bug_bash_state'),
  bugBashRecord: (found: number, fixed: number) => invoke<BugBashState>('bug_bash_record', { found, fixed }),
  bugBashSetRepo: (repo: string) => invoke<null>('bug_bash_set_repo', { repo }),
};

export const trackersApi = {
  benchRecord: (benchId: string, durationMs: number, label: string | null) =>
    invoke<BenchPerfReport>('bench_perf_record', { benchId, durationMs, label }),
  benchSetBudget: (benchId: string, budgetMs: number) => invoke<null>('bench_perf_set_budget', { benchId, budgetMs }),
  benchReport: (benchId: string) => invoke<BenchPerfReport>('bench_perf_report', { benchId }),
  flakyRecord: (testId: string, passed: boolean) => invoke<FlakyTestReport>('flaky_test_record', { testId, passed }),
  flakyTop: (limit: number) => invoke<FlakyTestReport[]>('flaky_test_top', { limit }),
  driftCapture: (name: string, path: string) => invoke<DriftBaseline>('drift_capture', { name, path }),
  driftBaselines: () => invoke<DriftBaseline[]>('drift_baselines'),
  driftCheck: (id: string) => invoke<DriftBaseline>('drift_check', { id }),
  driftReconcile: (id: string) => invoke<DriftBaseline>('drift_reconcile', { id }),
};
