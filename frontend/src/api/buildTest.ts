// Build and test in a repository and across repositories: the detected toolchain, lint and test
// runs with their findings and cases, the declared tasks and their streamed runs, the plain
// editor's file access, the terminal, and the search, builds, lints and smoke scripts over many
// repositories.
import { invoke } from '../ipc';
import type { IdeDiagnostic } from './ide';

export type ToolchainKind =
  | 'cargo' | 'npm' | 'pnpm' | 'yarn' | 'bun' | 'pytest' | 'pipenv' | 'poetry' | 'uv' | 'composer'
  | 'go' | 'ruby' | 'maven' | 'gradle' | 'make' | 'cmake' | 'mix' | 'docker' | 'unknown';

export interface Toolchain {
  kind: ToolchainKind;
  label: string;
  test_cmd: string[] | null;
  build_cmd: string[] | null;
  lint_cmd: string[] | null;
  format_cmd: string[] | null;
  matched_files: string[];
}

export type LintSeverity = 'error' | 'warning' | 'info';

export interface LintFinding {
  severity: LintSeverity;
  rule: string | null;
  message: string;
  file: string;
  line: number;
  column: number;
  fixable: boolean;
}

export interface LintRunResult {
  command: string;
  exit_code: number | null;
  error_count: number;
  warning_count: number;
  findings: LintFinding[];
  stderr_tail: string;
  auto_fix_applied: boolean;
}

export type TestStatus = 'passed' | 'failed' | 'skipped' | 'error';

export interface TestCaseResult {
  name: string;
  status: TestStatus;
  duration_ms: number | null;
  message: string | null;
  location: string | null;
}

export interface TestRunResult {
  command: string;
  exit_code: number | null;
  passed: number;
  failed: number;
  skipped: number;
  duration_ms: number;
  cases: TestCaseResult[];
  stdout_tail: string;
  stderr_tail: string;
  ok: boolean;
  /** Where the counts come from: the runner's own closing line, the cases read; null: unknown. */
  counted_from: 'summary' | 'cases' | null;
}

export interface LintRunReply {
  repo: string;
  toolchain: Toolchain | null;
  result: LintRunResult;
}

export interface TestRunReply {
  repo: string;
  toolchain: Toolchain | null;
  result: TestRunResult;
}

export type RepoTaskKind = 'make' | 'just' | 'npm' | 'cargo';

export interface RepoTask {
  kind: RepoTaskKind;
  name: string;
  display: string;
  hint: string | null;
  command: string;
}

export interface RepoTasksGrouped {
  repo: string;
  make: RepoTask[];
  just: RepoTask[];
  npm: RepoTask[];
  cargo: RepoTask[];
  notes: string[];
}

export interface TaskRunLine {
  run_id: string;
  stream: 'stdout' | 'stderr';
  text: string;
}

export interface TaskRunExit {
  run_id: string;
  exit_code: number | null;
  success: boolean;
  cancelled: boolean;
}

export interface TaskRunResult {
  run_id: string;
  command: string;
  exit_code: number | null;
  success: boolean;
  lines_emitted: number;
  cancelled: boolean;
  /** Its compiler-style errors and warnings, files relative to the repository. */
  problems: IdeDiagnostic[];
}

export interface TerminalLaunch {
  binary: string;
  cwd: string;
}

export type EolKind = 'lf' | 'crlf' | 'cr' | 'unknown';

export interface EditorFile {
  rel_path: string;
  content: string;
  eol: EolKind;
  has_bom: boolean;
  size: number;
  mode: number | null;
  readonly_hint: boolean;
}

export interface EditorSaveResult {
  rel_path: string;
  bytes_written: number;
}

export interface GrepHit {
  repo: string;
  path: string;
  line: number;
  text: string;
  before: string[];
  after: string[];
}

export interface GrepResult {
  query: string;
  case_insensitive: boolean;
  regex_mode: boolean;
  hits: GrepHit[];
  truncated: boolean;
  repos_scanned: number;
  files_scanned: number;
}

export interface GrepSummary {
  result: GrepResult;
  hits_per_repo: [string, number][];
}

export interface RepoRunEntry<R> {
  repo: string;
  ok: boolean;
  result: R | null;
  error: string | null;
}

export interface LintRunSummary {
  entries: RepoRunEntry<LintRunResult>[];
  total_errors: number;
  total_warnings: number;
}

export interface SmokeScript {
  name: string;
  path: string;
  kind: 'sh' | 'ps1';
}

export interface RepoSmokeScripts {
  repo: string;
  scripts: SmokeScript[];
}

export interface SmokeRunResult {
  script: string;
  exit_code: number | null;
  stdout_tail: string;
  stderr_tail: string;
  duration_ms: number;
  ok: boolean;
}

export const buildTestApi = {
  toolchain: (repo: string) => invoke<Toolchain>('toolchain_detect', { repo }),
  lint: (repo: string, cmd: string[] | null, autoFix: boolean) => invoke<LintRunReply>('repo_lint_run', { repo, cmd, autoFix }),
  test: (repo: string, cmd: string[] | null) => invoke<TestRunReply>('repo_test_run', { repo, cmd }),
  tasks: (repo: string) => invoke<RepoTasksGrouped>('repo_tasks_grouped', { repo }),
  runTask: (runId: string, repo: string, command: string, confirmed = false) =>
    invoke<TaskRunResult>('task_run_stream', { runId, repo, command, extraEnv: null, confirmed }),
  /** True when a run with this identifier was told to end. */
  cancelTask: (runId: string) => invoke<boolean>('task_run_cancel', { runId }),
  openTerminal: (repo: string) => invoke<TerminalLaunch>('repo_terminal_open', { repo }),
  open: (repoPath: string, relPath: string) => invoke<EditorFile>('editor_open', { repoPath, relPath }),
  save: (repoPath: string, relPath: string, content: string, eol: EolKind, hasBom: boolean, mode: number | null) =>
    invoke<EditorSaveResult>('editor_save', { repoPath, relPath, content, eol, hasBom, mode }),
  grepSummary: (query: string, repos: string[], caseInsensitive: boolean, regexMode: boolean) =>
    invoke<GrepSummary>('multi_repo_grep_summary', { query, repos, caseInsensitive, regexMode }),
  build: (repos: string[], cmd: string[]) => invoke<RepoRunEntry<TestRunResult>[]>('multi_repo_build', { repos, cmd }),
  lintAll: (repos: string[], cmd: string[], autoFix: boolean) => invoke<LintRunSummary>('multi_repo_lint', { repos, cmd, autoFix }),
  smokeList: (repos: string[]) => invoke<RepoSmokeScripts[]>('multi_repo_smoke_list', { repos }),
  smokeRun: (repos: string[], scriptName: string) =>
    invoke<RepoRunEntry<SmokeRunResult>[]>('multi_repo_smoke_run', { repos, scriptName }),
};

/** A finding's or case's place: "file:line:column" (the parts there are). */
export function placeText(file: string, line: number, column = 0): string {
  return `${file}${line > 0 ? `:${line}` : ''}${line > 0 && column > 0 ? `:${column}` : ''}`;
}

/** A test case's "file:line" location as a file and a line; null when it reads as neither. */
export function parseLocation(location: string | null): { file: string; line: number } | null {
  if (!location) return null;
  const m = /^(.*):(\d+)$/.exec(location);
  if (!m || !m[1]) return null;
  return { file: m[1], line: Number(m[2]) };
}

/**
 * A command line typed by the user as an argument list: split at blanks, with single or double
 * quotes keeping blanks inside an argument. No other shell syntax is read.
 */
export function splitCommand(text: string): string[] {
  const out: string[] = [];
  let cur = '';
  let quote: '"' | "'" | null = null;
  let started = false;
  for (const ch of text) {
    if (quote) {
      if (ch === quote) quote = null;
      else cur += ch;
    } else if (ch === '"' || ch === "'") {
      quote = ch;
      started = true;
    } else if (/\s/.test(ch)) {
      if (started) out.push(cur);
      cur = '';
      started = false;
    } else {
      cur += ch;
      started = true;
    }
  }
  if (started) out.push(cur);
  return out;
}
