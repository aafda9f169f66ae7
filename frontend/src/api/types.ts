// Records exchanged with the native side, as the commands write them.

export interface CommitInfo {
  oid: string;
  short_oid: string;
  summary: string;
  author_name: string;
  author_email: string;
  timestamp: number;
  parents: string[];
}

export interface RemoteInfo {
  name: string;
  url: string;
  host: string;
}

export interface DirtyCounts {
  staged: number;
  unstaged: number;
  untracked: number;
  conflicted: number;
}

export interface RepoStatus {
  path: string;
  name: string;
  branch: string | null;
  detached: boolean;
  ahead: number;
  behind: number;
  upstream: string | null;
  dirty: DirtyCounts;
  last_commit: CommitInfo | null;
  remotes: RemoteInfo[];
  stashes: number;
  last_fetched: number | null;
}

export interface DiscoveredRepo {
  path: string;
  name: string;
  parent: string;
}

export interface FileEntry {
  path: string;
  status_code: string;
  staged: boolean;
  unstaged: boolean;
  is_new: boolean;
  is_deleted: boolean;
  is_renamed: boolean;
  is_conflicted: boolean;
  old_path: string | null;
}

export interface FileStatusGroups {
  staged: FileEntry[];
  unstaged: FileEntry[];
  untracked: FileEntry[];
  conflicted: FileEntry[];
}

export interface DiffPair {
  original: string;
  modified: string;
  original_missing: boolean;
  modified_missing: boolean;
  binary: boolean;
  too_large: boolean;
}

export interface GitOutput {
  stdout: string;
  stderr: string;
  exit_code: number | null;
  command: string;
}

export interface LogSearchResult {
  mode: string;
  query: string;
  limit: number;
  scanned: number;
  matched: number;
  truncated: boolean;
  commits: CommitInfo[];
}

export interface FileHistoryEntry {
  commit: CommitInfo;
  change_kind: string;
  old_path: string | null;
}

export interface CommitFileChange {
  path: string;
  old_path: string | null;
  status: string;
  additions: number;
  deletions: number;
  binary: boolean;
}

export interface BlameLine {
  line_number: number;
  commit_oid: string;
  commit_short_oid: string;
  author_name: string;
  author_email: string;
  timestamp: number;
  summary: string;
  content: string;
}

export interface GraphRow extends CommitInfo {
  lane: number;
  incoming: boolean;
  joins: number[];
  pass_through: number[];
  edges: number[];
  unpushed: boolean;
}

export interface CommitGraphPage {
  rows: GraphRow[];
  lanes: (string | null)[];
  has_more: boolean;
  head_oid: string | null;
  has_remote: boolean;
}

export interface RefInfo {
  name: string;
  kind: 'head' | 'branch' | 'tag' | 'remote' | string;
  is_head: boolean;
}

export type RefMap = Record<string, RefInfo[]>;

export interface BranchInfo {
  name: string;
  is_head: boolean;
  is_remote: boolean;
  upstream: string | null;
  ahead: number;
  behind: number;
  last_commit_summary: string | null;
  last_commit_timestamp: number | null;
}

export interface BranchList {
  local: BranchInfo[];
  remote: BranchInfo[];
}

export interface CheckoutResult {
  branch: string;
  tracking: string | null;
  stashed: string | null;
}

export interface StashEntry {
  index: number;
  message: string;
  oid: string;
  branch: string | null;
  branch_exists: boolean;
  timestamp: number;
  files: number;
  additions: number;
  deletions: number;
  parent_oid: string;
  stale: boolean;
}

export interface StashShow {
  entry: StashEntry;
  files: FileEntry[];
  diff: string;
}

export interface TagInfo {
  name: string;
  oid: string;
  target_oid: string;
  is_annotated: boolean;
  message: string | null;
  tagger_name: string | null;
  tagger_email: string | null;
  tagger_timestamp: number | null;
  last_commit_summary: string | null;
}

export interface MergeState {
  merging: boolean;
  rebasing: boolean;
  cherry_picking: boolean;
  reverting: boolean;
  bisecting: boolean;
  remaining_conflicts: number;
}

/** What the change index compares to tell that a repository may have changed. */
export interface GitFingerprint {
  head_secs: number;
  index_secs: number;
  refs_secs: number;
  stat_digest: number;
}

export interface RepoMetadata {
  path: string;
  name: string;
  branch?: string | null;
  ahead: number;
  behind: number;
  dirty: number;
  last_commit_oid?: string | null;
  last_commit_summary?: string | null;
  last_commit_ts?: number | null;
  indexed_at: number;
  fingerprint: GitFingerprint;
}

export interface MetadataCache {
  schema_version: number;
  repos: Record<string, RepoMetadata>;
  last_full_pass_ts: number;
}

export interface ConflictFile {
  path: string;
  stages: { base_oid: string | null; ours_oid: string | null; theirs_oid: string | null };
  merge_kind: string;
}

export interface ConflictVersions {
  base: string | null;
  ours: string | null;
  theirs: string | null;
  working: string | null;
  binary: boolean;
}

export type RebaseAction = 'pick' | 'reword' | 'edit' | 'squash' | 'fixup' | 'drop';

export interface RebaseStep {
  oid: string;
  short_oid: string;
  action: RebaseAction | string;
  summary: string;
  body: string;
}

export type ForgeKind = 'gitlab' | 'github' | 'gitea' | 'bitbucket' | 'custom';

export interface ForgeHost {
  host: string;
  kind: ForgeKind;
  has_token: boolean;
}

export interface ThemesConfig {
  theme: string;
  density: string;
  font_scale: number;
  reduced_motion: string;
  dyslexia_font: boolean;
  color_blind_palette: string;
  layout_preset: string;
  locale: string;
  timezone: string;
  custom_shortcuts: Record<string, string>;
}

export interface AppConfig {
  roots: string[];
  extra_paths: string[];
  max_depth: number;
  refresh_interval_secs: number;
  auto_fetch: boolean;
  auto_fetch_interval_secs: number;
  theme: string;
  gitlab_hosts: string[];
  first_run_dismissed: boolean;
  forge_hosts: ForgeHost[];
  themes: ThemesConfig | null;
  telemetry_enabled: boolean;
  telemetry_installation_id: string | null;
}

export interface RemoteForgeInfo {
  kind: 'git_lab' | 'git_hub' | 'unknown';
  host: string;
  base_url: string;
  project_path: string;
  web_url: string;
}

export type PushBlockKind = 'ReadOnly' | 'Locked' | 'BlockMain' | 'ForceToProtected' | 'SecretsFound';

export interface SecretFinding {
  [key: string]: unknown;
}

export interface PushDecision {
  kind: PushBlockKind | null;
  reasons: string[];
  require_confirm: boolean;
  require_2fa: boolean;
  secret_findings: SecretFinding[];
  branch: string | null;
  force: boolean;
}

export interface PushCheckResult {
  allow: boolean;
  error: PushDecision | null;
}

export interface QueuedOp {
  id: string;
  created_ts: number;
  repo_path: string;
  repo_name: string;
  op: 'pull' | 'push' | 'fetch' | string;
  args: string[];
  replayed_ts: number | null;
  last_error: string | null;
}

export interface OfflineState {
  enabled: boolean;
  queue: QueuedOp[];
}

export interface ReplayOutput {
  id: string;
  repo_path: string;
  op: string;
  ok: boolean;
  stdout: string;
  stderr: string;
  exit_code: number | null;
}

export interface ReplayReport {
  total: number;
  ok: number;
  failed: number;
  outputs: ReplayOutput[];
}

export interface Workspace {
  id: string;
  name: string;
  color: string | null;
  icon: string | null;
  included_repos: string[];
  tags_filter: string[];
  sort_key: string;
  custom_order: string[];
  default_status_filter: string | null;
  /** Milliseconds since the epoch. */
  created_ts: number;
}

export interface NotificationEntry {
  id: string;
  kind: string;
  repo: string | null;
  title: string;
  body: string;
  /** Milliseconds since the epoch, like dismissed_ts. */
  created_ts: number;
  dismissed_ts: number | null;
  link: string | null;
}

export interface RecentAction {
  /** Milliseconds since the epoch. */
  ts: number;
  op: string;
  repo: string | null;
  detail: string | null;
}

/** What an editor diff compares: "worktree" (working tree against the index) or "index" (index against HEAD). */
export interface IdeGitDiffTarget {
  kind: string;
  name?: string | null;
  revspec?: string | null;
}

/** One hunk of a file's diff, as git wrote it. */
export interface IdeGitDiffHunk {
  /** "<rel_path>:<new start>:<old start>" */
  id: string;
  header: string;
  old_start_line: number;
  old_line_count: number;
  new_start_line: number;
  new_line_count: number;
  start_line: number;
  end_line: number;
  additions: number;
  deletions: number;
  /** The header and body lines, each ending in "\n". */
  patch: string;
}

export interface IdeGitChangedLines {
  repo_path: string;
  rel_path: string;
  target: IdeGitDiffTarget;
  lines: { kind: string; start_line: number; end_line: number; old_start_line: number | null; old_end_line: number | null; hunk_id: string | null }[];
  hunks: IdeGitDiffHunk[];
  additions: number;
  deletions: number;
  binary: boolean;
  truncated: boolean;
}

/** The hunk an action points at: by id, with the line range it must enclose. */
export interface IdeGitHunkSelection {
  hunk_id?: string | null;
  start_line: number;
  end_line: number;
  patch?: string | null;
}

export type HunkAction = 'stage' | 'unstage' | 'discard';

export interface IdeGitHunkActionResult {
  repo_path: string;
  rel_path: string;
  action: string;
  hunk: IdeGitHunkSelection;
  status: unknown;
  patch: string | null;
  changed: boolean;
}

/** What Git the program finds at start-up; every member null when Git cannot be run. */
export interface StartupChecks {
  git_version: string | null;
  identity_name: string | null;
  identity_email: string | null;
  credential_helper: string | null;
}

/** One operation of a batch over many repositories (`batch_run`); `kind` names it. */
export type BatchOp =
  | { kind: 'fetch' }
  | { kind: 'pull'; rebase: boolean; ff_only: boolean }
  | { kind: 'push'; force: boolean; only_ahead: boolean }
  | { kind: 'commit_push'; message: string }
  | { kind: 'stash_push'; include_untracked: boolean }
  | { kind: 'stash_pop' }
  | { kind: 'switch_branch'; branch: string; create_if_missing: boolean }
  | { kind: 'custom'; args: string[] };

/** The payload of one "batch::progress" event. */
export interface BatchProgress {
  op: string;
  path: string;
  name: string;
  stage: 'start' | 'done' | 'error' | 'skipped';
  stdout: string;
  stderr: string;
  exit_code: number | null;
  error: string | null;
}
