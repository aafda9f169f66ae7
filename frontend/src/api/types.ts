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
  /** Present (true) only for a shallow clone: its history is cut where the clone or a fetch stopped. */
  shallow?: boolean;
  /** Present (true) only for a sparse checkout: files outside its patterns are not in the working tree. */
  sparse_checkout?: boolean;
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
  /** Present (true) only where a shallow clone's history is cut: the commit's parents were not fetched. */
  shallow?: boolean;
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

// ---- AI: providers, models, routing, spending limits and the audit of past requests --------

/** A provider as the commands and the provider list name it. */
export type AiProviderId =
  | 'zorvai_core'
  | 'openai'
  | 'codex_local'
  | 'claude_local'
  | 'grok_local'
  | 'anthropic'
  | 'grok'
  | 'ollama'
  | 'openrouter'
  | 'gemini'
  | 'mistral'
  | 'lmstudio'
  | 'custom'
  | 'azure_openai';

/** The same providers as the routing rules (routing.toml) spell them. */
export type AiProviderKind =
  | 'zorv_ai_core'
  | 'open_ai'
  | 'codex_local'
  | 'claude_local'
  | 'grok_local'
  | 'anthropic'
  | 'grok'
  | 'ollama'
  | 'open_router'
  | 'gemini'
  | 'mistral'
  | 'lm_studio'
  | 'custom'
  | 'azure_open_ai';

/** One row of `ai_providers_list`. `default_model` is the model in use (chosen or built in). */
export interface AiProviderDescriptor {
  id: AiProviderId;
  display: string;
  kind: string;
  has_global_key: boolean;
  is_first_class: boolean;
  default_model: string;
  auto_detected: boolean;
  authentication: 'qvx_account_device' | 'chat_gpt_session' | 'cli_session' | 'provider_api_key' | 'local_runtime';
  billing: 'pay_by_zorv_credits' | 'chat_gpt_subscription' | 'provider_subscription' | 'provider_account' | 'local_compute';
  accepts_vault_key: boolean;
  supports_reasoning_control: boolean;
  supports_speed_control: boolean;
  supports_temperature_control: boolean;
}

/** The provider a feature without one of its own uses, of those configured (a key, an agent signed in). */
export interface ActiveProviderChoice {
  provider: AiProviderId;
  model: string;
  /** The preferred provider was among them. */
  from_default: boolean;
  /** How many providers could have answered. */
  configured_count: number;
}

/** One provider in the model picker; `selected` is empty when the built-in default applies. */
export interface ProviderModelCatalogEntry {
  id: AiProviderId;
  display: string;
  options: string[];
  selected: string;
  provider_default: string;
  freeform: boolean;
}

export interface RoutingRule {
  feature: string;
  provider: AiProviderKind;
  model: string;
  note?: string | null;
}

export interface FallbackLink {
  provider: AiProviderKind;
  model: string;
  base_url?: string | null;
}

export interface RoutingConfig {
  rules: RoutingRule[];
  fallback_chain: FallbackLink[];
}

export interface AiRoutingResolveRequest {
  feature: string | null;
  default_provider: AiProviderId;
  default_model: string;
  default_base_url: string | null;
}

export interface AiRoutingResolution {
  provider: AiProviderId;
  model: string;
  base_url: string | null;
  rule_matched: string | null;
}

export interface BudgetLimits {
  daily_tokens_soft: number;
  daily_tokens_hard: number;
  daily_usd_soft: number;
  daily_usd_hard: number;
  session_tokens_hard: number;
  per_repo_daily_tokens_hard: Record<string, number>;
}

export interface DailyUsage {
  tokens: number;
  usd: number | null;
  calls: number;
  per_repo_tokens: Record<string, number>;
}

export interface BudgetStatus {
  limits: BudgetLimits;
  today: DailyUsage;
  session: { tokens: number; usd: number | null; calls: number };
  /** Today's UTC date, "%Y-%m-%d". */
  date: string;
  remaining_tokens_today: number;
  remaining_usd_today: number | null;
  soft_breached_tokens: boolean;
  soft_breached_usd: boolean;
}

/** The payload of the "ai::budget-warning" event: a request went ahead past a warning limit. */
export interface AiBudgetWarning {
  reason: string;
  estimated_tokens: number;
  estimated_usd: number | null;
  feature: string | null;
  repo: string | null;
}

export interface AiMessage {
  role: string;
  content: string;
}

export interface AiUsage {
  prompt_tokens: number;
  completion_tokens: number;
  total_tokens: number;
}

/** One past AI request as the audit log keeps it: prompt and answer already redacted. */
export interface AiAuditEntry {
  audit_id: string;
  provider: string;
  model: string;
  feature: string | null;
  repo: string | null;
  template_id: string | null;
  created_at: string;
  redaction: { total_matches: number; by_pattern: Record<string, number> };
  request: {
    model: string;
    messages: AiMessage[];
    max_tokens?: number | null;
    temperature?: number | null;
    stop?: string[] | null;
    repo?: string | null;
    feature?: string | null;
    template_id?: string | null;
  };
  response_text: string | null;
  usage: AiUsage | null;
  estimated_cost_usd: number;
  latency_ms: number | null;
  outcome: 'success' | 'error' | 'blocked';
  error: string | null;
}

/** What a local command-line agent reports about itself. */
export interface LocalCliStatus {
  installed: boolean;
  authenticated: boolean;
  version: string | null;
  auth_mode: string | null;
  message: string;
}

export interface LocalCliTestResult {
  message: string;
  model: string;
  reasoning_effort?: string;
  speed?: string;
  latency_ms: number;
}

export interface LocalCliConnectResult {
  provider: string;
  started: boolean;
  message: string;
}

/** The settings of a local agent; only Codex has the reasoning effort and the speed. */
export interface LocalAgentSettings {
  model: string;
  reasoning_effort?: string;
  speed?: string;
}

// ---- AI writing help: commit messages and merge-request texts ----

export type CommitStyle = 'conventional_commits' | 'gitmoji' | 'plain' | 'custom';

/** Which provider and model a feature asks; an absent model means the provider's default. */
export interface AiAsk {
  provider: AiProviderId;
  model?: string;
}

export interface CommitSuggestion {
  subject: string;
  body: string;
  /** Trailer lines ("Co-Authored-By: ..."), in order. */
  footers: string[];
  provider: string;
  model: string;
  audit_id: string;
}

export interface AiCommitVariant {
  tone: string;
  subject: string;
  body: string;
}

export interface CommitVariantSet {
  variants: AiCommitVariant[];
  provider: string;
  model: string;
  audit_id: string;
}

export interface AiCommitSplitProposal {
  subject: string;
  body: string;
  files: string[];
  rationale: string;
}

export interface CommitSplitPlan {
  proposals: AiCommitSplitProposal[];
  provider: string;
  model: string;
  audit_id: string;
}

export interface AiCommitLintIssue {
  severity: string;
  message: string;
}

export interface CommitLintScore {
  score: number;
  passes: boolean;
  issues: AiCommitLintIssue[];
  suggested_rewrite: string;
  provider: string;
  model: string;
  audit_id: string;
}

/** The refs a merge-request text is written for; absent ones are the current branch and its base. */
export interface PrRefs {
  base_ref?: string;
  source_ref?: string;
}

export interface PrDescription {
  title: string;
  description: string;
  test_plan: string[];
  screenshot_targets: string[];
  provider: string;
  model: string;
}

export interface PrTitle {
  title: string;
  provider: string;
  model: string;
}

export interface PrTestPlan {
  bullets: string[];
  provider: string;
  model: string;
}

export interface ReviewFinding {
  severity: string;
  file?: string | null;
  note: string;
}

export interface PrSelfReview {
  findings: ReviewFinding[];
  passed_checks: string[];
  provider: string;
  model: string;
}

export interface PrRiskScore {
  score: number;
  level: string;
  rationale: string;
  flagged_areas: string[];
  provider: string;
  model: string;
}

export interface ConflictExplainerOutput {
  file: string;
  ours_summary: string;
  theirs_summary: string;
  collision: string;
  provider: string;
  model: string;
}

export interface ConflictResolverOutput {
  file: string;
  merged_text: string;
  diff_preview: string;
  rationale: string;
  confidence: string;
  provider: string;
  model: string;
}

export interface AiReviewFinding {
  severity: string;
  file?: string | null;
  line?: number | null;
  message: string;
  suggestion?: string | null;
}

export interface AiReviewDiffResult {
  comments: AiReviewFinding[];
  summary: string;
  provider: string;
  model: string;
}

/** One scored source line of a repository found for a question. */
export interface AiSearchNlHit {
  repo: string;
  repo_name: string;
  file: string;
  line: number;
  preview: string;
  score: number;
}

export interface AiSearchNlResult {
  query: string;
  mode: string;
  literal_hits: AiSearchNlHit[];
  ai_explanation?: string | null;
  /** Hits the answer cites first; the literal order when the model gave no answer. */
  ranked: AiSearchNlHit[];
  note?: string | null;
}

/** The working tree's unstaged and untracked files sorted by topic, each group ready to stage. */
export interface AiCommitStageGroup {
  topic: string;
  label: string;
  files: string[];
  rationale: string;
}

export interface SmartStagePlan {
  groups: AiCommitStageGroup[];
  provider: string;
  model: string;
  audit_id: string;
}

/** One subject line proposed while the user types. */
export interface CommitInlineSuggestion {
  message: string;
  provider: string;
  model: string;
  audit_id: string;
}

export interface InlineCompletion {
  message: string;
  provider: string;
  model: string;
}

export interface InlineCompletions {
  suggestions: InlineCompletion[];
  partial: string;
}

/** A new message proposed for an existing commit; `oid` is the revision as it was asked for. */
export interface AiCommitRewordProposal {
  oid: string;
  original_subject: string;
  original_body: string;
  proposed_subject: string;
  proposed_body: string;
  provider: string;
  model: string;
  audit_id: string;
}

export interface BulkRewordProposals {
  proposals: AiCommitRewordProposal[];
  provider: string;
  model: string;
}

export interface ChangelogDraft {
  markdown: string;
  style: string;
  tag_from: string;
  tag_to: string;
  commit_count: number;
  used_provider?: string | null;
}

export interface ReleaseNoteItem {
  title: string;
  body?: string;
}

export interface PrReleaseNotes {
  markdown: string;
  provider: string;
  model: string;
}

export interface BranchNameSuggestions {
  candidates: string[];
  used_provider?: string | null;
}

/** A work-in-progress marker (TODO, FIXME, XXX, WIP, DO NOT MERGE) found in a source file. */
export interface ReleaseBlocker {
  file: string;
  line: number;
  kind: string;
  text: string;
}

export interface ReleaseBlockersReport {
  repo: string;
  blockers: ReleaseBlocker[];
  summary_markdown: string;
}

// Forge accounts on many hosts, the inbox across them, CI pipelines, releases, origin URL
// schemes, file templates and a forge project's settings. Tokens never appear in these records.

export interface ForgeAccount {
  id: string;
  provider: ForgeKind;
  host: string;
  username: string;
  label: string;
  note: string | null;
  expires_at: string | null;
  oauth: boolean;
}

export interface RepoIdentity {
  repo_path: string;
  account_id: string;
}

/** Every stored account; the active one per "provider:host" key; repositories bound to accounts. */
export interface MultiForgeConfig {
  accounts: ForgeAccount[];
  active_per_host: Record<string, string>;
  repo_identities: RepoIdentity[];
}

export interface ForgeAccountHealth {
  account: ForgeAccount;
  token_present: boolean;
  is_active_for_host: boolean;
  /** Null when the token does not expire (or its expiry cannot be read). */
  days_until_expiry: number | null;
  repo_override_count: number;
}

export interface ExpiringAccount {
  account_id: string;
  label: string;
  host: string;
  provider: ForgeKind;
  expires_at: string;
  days_until_expiry: number;
}

export interface TokenRotateResult {
  account_id: string;
  host: string;
  provider: ForgeKind;
  stored: boolean;
  expires_at: string | null;
}

export interface ForgejoDetectAddResult {
  detected_kind: string;
  is_forgejo: boolean;
  version: string;
  config: MultiForgeConfig;
}

export interface RepoIdentityView {
  repo_path: string;
  account_id: string;
  account_label: string;
  provider: ForgeKind;
  host: string;
  username: string;
}

export interface OAuthBeginRequest {
  provider: ForgeKind;
  host: string;
  client_id: string;
  scopes?: string;
  preferred_port?: number;
}

export interface OAuthBeginResponse {
  state: string;
  authorize_url: string;
  redirect_uri: string;
  port: number;
  code_verifier: string;
}

export interface OAuthCompleteReq {
  provider: ForgeKind;
  host: string;
  client_id: string;
  client_secret?: string | null;
  redirect_uri: string;
  code_verifier: string;
  port: number;
  account_id: string;
  label: string;
  username?: string | null;
  timeout_secs?: number | null;
}

export interface ForgeAccountRef {
  account_id: string;
  host: string;
  provider: ForgeKind;
  username: string;
}

export interface OAuthCompleteResult {
  exchanged: boolean;
  timed_out: boolean;
  state_ok: boolean;
  account: ForgeAccountRef | null;
  message: string | null;
}

/** Options of the three inbox lists; a missing field lets the native side choose. */
export interface UnifiedListOptions {
  account_ids?: string[];
  state?: string | null;
  query?: string | null;
  limit_per_account?: number | null;
}

export interface UnifiedItem {
  provider: ForgeKind;
  host: string;
  account_id: string;
  repo: string;
  number: number;
  title: string;
  author: string;
  state: string;
  labels: string[];
  web_url: string;
  created_at: string;
  updated_at: string;
}

export interface UnifiedPullRequest {
  provider: ForgeKind;
  host: string;
  account_id: string;
  repo: string;
  number: number;
  title: string;
  author: string;
  state: string;
  draft: boolean;
  source_branch: string;
  target_branch: string;
  web_url: string;
  created_at: string;
  updated_at: string;
  review_decision: string | null;
}

export interface UnifiedRelease {
  provider: ForgeKind;
  host: string;
  account_id: string;
  repo: string;
  tag: string;
  name: string;
  author: string;
  published_at: string;
  draft: boolean;
  prerelease: boolean;
  web_url: string;
}

export interface PipelineJob {
  id: string;
  name: string;
  status: string;
  stage: string;
  web_url: string;
}

export interface PipelineRun {
  id: string;
  repo_path: string;
  repo_name: string;
  provider: string;
  ref_name: string;
  status: string;
  web_url: string;
  updated_at: string;
  jobs: PipelineJob[];
}

export interface PipelineSyncResult {
  pipelines: PipelineRun[];
  notified: number;
  watched: number;
}

export interface RepoReleaseItem {
  id: number;
  tag: string;
  name: string;
  draft: boolean;
  prerelease: boolean;
  html_url: string;
  created_at: string;
}

export interface UploadedAsset {
  id: number;
  name: string;
  size: number;
  url: string;
  browser_download_url: string;
  content_type: string;
}

export interface AssetUploadFailure {
  file_path: string;
  error: string;
}

export interface ReleaseUploadBatchResult {
  uploaded: UploadedAsset[];
  failures: AssetUploadFailure[];
}

export interface ReleaseCreateThenUploadResult {
  release_id: number;
  tag: string;
  html_url: string;
  uploaded: UploadedAsset[];
  failures: AssetUploadFailure[];
}

export interface ReleaseCreateWithAssetsReq {
  repo_path: string;
  tag: string;
  name?: string;
  body?: string;
  target_commitish?: string;
  draft?: boolean;
  prerelease?: boolean;
  file_paths?: string[];
}

export type UrlScheme = 'ssh' | 'https' | 'unknown';

export interface OriginUrlSchemeInfo {
  repo_path: string;
  current_url: string;
  current_scheme: UrlScheme;
  ssh_url: string | null;
  https_url: string | null;
}

export interface SchemeRecommendation {
  recommended: UrlScheme;
  current: UrlScheme;
  reason: string;
  suggested_url: string | null;
}

export interface OriginSchemeRecommendation extends SchemeRecommendation {
  alternatives: { ssh_url: string | null; https_url: string | null };
}

export interface RemoteUrlApplyResult {
  previous_url: string;
  new_url: string;
  scheme: UrlScheme;
}

export interface TemplateInfo {
  id: string;
  name: string;
  category: string;
}

export interface RenderedTemplate {
  id: string;
  name: string;
  content: string;
}

export interface ForgeRepoMetadata {
  description: string;
  homepage: string;
  topics: string[];
  default_branch: string;
  private: boolean;
  archived: boolean;
}

/** A field left out stays as it is on the forge; an empty topic list removes every topic. */
export interface RepoEditFullReq {
  repo_path: string;
  description?: string;
  homepage?: string;
  topics?: string[];
  default_branch?: string;
}

// ---- AI tools for one file, the week across repositories, cited answers and failure triage ----

/** A review of one working-tree file: the model's text and the findings read from it. */
export interface AiReviewFileResult {
  file: string;
  markdown: string;
  findings: AiReviewFinding[];
  provider: string;
  model: string;
}

/** Unit tests proposed for a file; nothing is written. */
export interface TestGenResult {
  target_file: string;
  /** Where the tests would go, relative to the repository. */
  suggested_test_path: string;
  framework_hint: string;
  test_code: string;
  note?: string | null;
}

export type DocCommentStyle = 'rustdoc' | 'jsdoc' | 'pydoc' | 'godoc';

export interface DocCommentResult {
  original_snippet: string;
  /** The model's text as it answered, fences and all. */
  annotated_snippet: string;
  /** As asked, "auto" when no style was named. */
  style: string;
}

export interface RenameResult {
  original: string;
  suggestions: string[];
  /** What renaming to the first suggestion changes in the snippet; empty without suggestions. */
  diff_preview: string;
}

/** The last seven days across the configured repositories. */
export interface WeeklySummary {
  markdown: string;
  commit_count: number;
  repos_touched: string[];
  /** Set when the model's text is the one shown. */
  used_provider?: string | null;
  /** Why the local summary stands where the model's text was asked for. */
  note?: string | null;
}

export interface AnswerCitation {
  repo: string;
  file: string;
  line: number;
}

/** An answer about one repository with the file lines it cites. */
export interface CitedAnswer {
  question: string;
  answer: string;
  citations: AnswerCitation[];
  used_provider?: string | null;
  note?: string | null;
}

export interface CodeCitation {
  repo: string;
  file: string;
  line: number;
  preview: string;
  score: number;
}

export interface SuspectCommit {
  short_oid: string;
  summary: string;
  author: string;
  timestamp: number;
  reason: string;
}

/** A pasted failure read against the repository's recent commits; the commands are never run. */
export interface WhatBrokeReport {
  repo: string;
  headline: string;
  explanation: string;
  likely_files: CodeCitation[];
  /** Newest first. */
  suspect_commits: SuspectCommit[];
  suggested_commands: string[];
  /** None for the local pass. */
  used_provider?: string | null;
  generated_at: number;
}

// Forge power tools: one signed-in account acting on one repository.
export interface ProxyConfig {
  http_proxy: string;
  https_proxy: string;
  no_proxy: string;
  pac_url: string;
}

export interface VpnStatus {
  tailscale_running: boolean;
  tailscale_ip: string | null;
  wireguard_interfaces: string[];
  generic_vpn_routes: string[];
}

export interface GraphQlSavedQuery {
  id: string;
  name: string;
  query: string;
  variables: string;
  provider: ForgeKind;
}

export interface GraphQlRunResult {
  status: number;
  data: unknown;
  errors: unknown;
}

export interface RateLimitRow {
  provider: ForgeKind;
  host: string;
  account_id: string;
  account_label: string;
  category: string;
  limit: number;
  remaining: number;
  used: number;
  reset_at: string | null;
}

export interface Webhook {
  id: string;
  url: string;
  events: string[];
  active: boolean;
  last_response_status: number | null;
  created_at: string;
}

export interface WebhookDelivery {
  id: string;
  event: string;
  status: string;
  status_code: number;
  delivered_at: string;
  duration_ms: number;
}

export interface BranchProtection {
  enforce_admins: boolean;
  require_pr_reviews: boolean;
  required_approving_review_count: number;
  require_code_owner_reviews: boolean;
  allow_force_push: boolean;
  allow_deletion: boolean;
  required_status_checks: string[];
  strict_status_checks: boolean;
  required_reviewers: string[];
  auto_merge_enabled: boolean;
}

export interface AutomergeState {
  enabled: boolean;
  allowed_merge_methods: string[];
}

export interface UnifiedMilestone {
  provider: ForgeKind;
  account_id: string;
  host: string;
  repo: string;
  number: number;
  title: string;
  state: string;
  due_on: string | null;
  open_issues: number;
  closed_issues: number;
  web_url: string;
}

export interface ProjectBoard {
  provider: ForgeKind;
  account_id: string;
  host: string;
  id: string;
  title: string;
  state: string;
  web_url: string;
  owner: string;
}

export interface WikiPage {
  title: string;
  slug: string;
  format: string;
  web_url: string;
}

export interface PipelineArtifact {
  id: string;
  name: string;
  size_bytes: number;
  download_url: string;
  web_url: string;
  created_at: string;
}

export interface CoveragePoint {
  ref_name: string;
  commit: string;
  /** Null when the forge's value was not a finite number. */
  coverage: number | null;
  created_at: string;
  web_url: string;
}

export interface DevcontainerInfo {
  present: boolean;
  path: string | null;
  image: string | null;
  name: string | null;
}

export interface TransferCheckItem {
  id: string;
  label: string;
  state: 'ok' | 'warn' | 'fail' | string;
  detail: string;
}

// Per-repository notes, kept outside the repository.
export interface TodoItem {
  id: number;
  text: string;
  done: boolean;
  /** Unix seconds as decimal text. */
  created: string;
}

export interface JournalEntry {
  id: number;
  /** The day it is filed under, as sent (the window sends YYYY-MM-DD). */
  date: string;
  text: string;
  created: string;
}

export interface DocLink {
  id: number;
  label: string;
  url: string;
  created: string;
}

export type NoteBookmarkKind = 'file' | 'hunk' | 'commit';

export interface NoteBookmark {
  id: number;
  kind: NoteBookmarkKind | string;
  target: string;
  line: number | null;
  note: string;
  created: string;
}

export interface RepoLauncher {
  id: number;
  label: string;
  /** May hold {repo}, {branch} and {commit}, filled in when opened. */
  url: string;
}

export interface HotkeySlot {
  slot: number;
  repo_path: string;
}

// Recent work across repositories: the activity feed, standup, end-of-day report and streaks,
// Year in Git, achievements, the weekly summary and daily digest. Times named *_ts are Unix
// milliseconds except a standup commit's `timestamp` (seconds).
export type ActivityKind =
  | 'commit'
  | 'push'
  | 'pull'
  | 'fetch'
  | 'branch'
  | 'tag'
  | 'stash'
  | 'merge'
  | 'rebase'
  | 'conflict'
  | 'note'
  | 'todo'
  | 'custom';

export interface ActivityEvent {
  id: string;
  ts: number;
  kind: ActivityKind;
  repo: string;
  repo_path?: string | null;
  author?: string | null;
  summary: string;
  detail?: string | null;
}

export interface ActivityFeed {
  since_ts: number;
  events: ActivityEvent[];
}

export interface StandupCommit {
  repo: string;
  repo_path: string;
  oid: string;
  short_oid: string;
  summary: string;
  timestamp: number;
  author_name: string;
  author_email: string;
}

export interface StandupView {
  since_ts: number;
  /** "name <email>" to that author's commits. */
  buckets: Record<string, StandupCommit[]>;
}

export interface EodReport {
  generated_ts: number;
  since_ts: number;
  markdown: string;
  commit_count: number;
  repo_count: number;
}

export interface StreakInfo {
  current_streak_days: number;
  longest_streak_days: number;
  last_commit_date?: string | null;
}

export interface CrossRepoStreak {
  days: number;
  last_day?: string | null;
}

/** A repository or a day with its commit count. */
export type CountedName = [string, number];

export interface YearInGit {
  year: number;
  generated_ts: number;
  commits: number;
  repos: number;
  top_repos: CountedName[];
  top_days: CountedName[];
  longest_streak: number;
  summary_md: string;
}

export interface CrossRepoAchievement {
  key: string;
  label: string;
  awarded_ts: number;
  detail?: string | null;
}

export interface WeeklySummaryResult {
  markdown: string;
  commit_count: number;
  repo_count: number;
  authors: CountedName[];
  generated_ts: number;
}

export interface DailyDigestResult {
  markdown: string;
  commit_count: number;
  repo_count: number;
  generated_ts: number;
}

export interface MultiCloneOutcome {
  url: string;
  ok: boolean;
  destination: string;
  error?: string | null;
}

export interface MultiCloneSummary {
  ok_count: number;
  error_count: number;
  outcomes: MultiCloneOutcome[];
}

export interface DetectedScript {
  label: string;
  command: string;
  source: string;
}

// ---- Workflows and schedules ---------------------------------------------------------------

export interface WorkflowDef {
  id: string;
  name: string;
  yaml: string;
  created_ts: number;
  updated_ts: number;
  tags: string[];
}

export interface WorkflowSchedule {
  id: string;
  workflow_id: string;
  cron: string;
  enabled: boolean;
  last_fired_ts: number | null;
  next_fire_ts: number | null;
  last_error: string | null;
}

export interface CronValidateResult {
  valid: boolean;
  error: string | null;
  next_fires_ms: number[];
  next_fires_human: string[];
}

export interface TemplateParam {
  key: string;
  label: string;
  default: string;
  help: string;
}

export interface WorkflowTemplate {
  id: string;
  name: string;
  category: string;
  description: string;
  params: TemplateParam[];
  yaml: string;
  default_cron: string | null;
}

export interface MaterializeResult {
  workflow: WorkflowDef;
  schedule: WorkflowSchedule | null;
}

export interface MacroStep {
  kind: string;
  label: string;
  body: string;
  cwd: string | null;
}

export interface StepLogEntry {
  idx: number;
  name: string;
  kind: string;
  success: boolean;
  output: string;
  error: string | null;
}

export interface WorkflowRunResult {
  run_id: string;
  workflow_name: string;
  started_ts: number;
  finished_ts: number;
  success: boolean;
  steps_ok: number;
  steps_failed: number;
  log: StepLogEntry[];
  vars: Record<string, unknown>;
  error: string | null;
}
// ---- Sync and backups: destinations, runs, jobs, health, restore and mirrors ----

/** A destination kind as sync.toml and destination records name it. */
export type DestinationStoredKind =
  | 'local_folder'
  | 'smb_share'
  | 'sshfs'
  | 'web_dav'
  | 'ftp'
  | 'sftp'
  | 'aws_s3'
  | 'backblaze_b2'
  | 'cloudflare_r2'
  | 'wasabi'
  | 'azure_blob'
  | 'gcp_storage'
  | 'dropbox'
  | 'google_drive'
  | 'one_drive'
  | 'icloud'
  | 'mega'
  | 'p_cloud'
  | 'storj';

export type SyncEngine = 'bundle' | 'bare_mirror' | 'restic' | 'borg' | 'rsync' | 'tarball';
export type SyncJobStateName = 'active' | 'paused' | 'cancelled';

export interface DestinationConfig {
  id: string;
  display_name: string;
  kind: DestinationStoredKind;
  bucket_or_path: string;
  endpoint: string | null;
  region: string | null;
  prefix: string | null;
  username: string | null;
  group: string | null;
  enabled: boolean;
}

export interface DestinationGroup {
  id: string;
  display_name: string;
  destination_ids: string[];
}

export interface RepoBinding {
  repo_path: string;
  destination_ids: string[];
  engine: SyncEngine | null;
  include_branches: string[];
  exclude_branches: string[];
  enabled: boolean;
}

export interface SyncConfig {
  destinations: DestinationConfig[];
  groups: DestinationGroup[];
  repo_bindings: RepoBinding[];
}

/** One of the 19 kinds, by its short (wire) name. */
export interface DestinationKindInfo {
  id: string;
  display: string;
  requires_credential: boolean;
  support_level: 'first_class' | 'limited' | 'unavailable' | string;
}

export interface DestinationDefaults {
  kind: string;
  display: string;
  default_endpoint_hint: string;
  default_region: string;
  access_key_label: string;
  secret_key_label: string;
  docs_url: string;
}

export interface DestinationTestResult {
  destination_id: string;
  ok: boolean;
  message: string;
}

export interface ManifestEntry {
  ts: number;
  repo_path: string;
  destination_id: string;
  engine: SyncEngine;
  key: string;
  bytes: number;
  sha256_hex: string;
  ok: boolean;
  error: string | null;
}

export interface DestinationOutcome {
  destination_id: string;
  destination_kind: string;
  destination_display: string;
  ok: boolean;
  bytes: number;
  key: string;
  sha256_hex: string;
  when: number;
  error: string | null;
}

export interface SyncRunReport {
  repo_path: string;
  engine: SyncEngine;
  outcomes: DestinationOutcome[];
  ok_count: number;
  error_count: number;
}

/** A "sync::progress" event: "engine" once the archive is made, "destination" after each one. */
export interface SyncRunProgress {
  repo_path: string;
  stage: 'engine' | 'destination' | string;
  destination_id: string | null;
  ok: boolean | null;
  done: number;
  total: number;
}

export interface SyncRunRequest {
  repo_path: string;
  destination_ids: string[] | null;
  engine: SyncEngine | null;
  dry_run: boolean;
}

export interface JobStats {
  last_run_ms: number | null;
  last_ok: boolean | null;
  last_error: string | null;
  run_count: number;
  failure_count: number;
  bytes_last_run: number;
}

export interface SyncJob {
  id: string;
  repo_path: string;
  destination_ids: string[];
  engine: SyncEngine;
  state: SyncJobStateName;
  notify: boolean;
  stats: JobStats;
  display_name: string | null;
  [key: string]: unknown;
}

export interface SyncResumeCrumb {
  job_id: string;
  snapshot_key: string;
  [key: string]: unknown;
}

export interface SyncJobWithMeta {
  job: SyncJob;
  crumb: SyncResumeCrumb | null;
  last_manifest: ManifestEntry | null;
  destinations_resolved: number;
}

export interface JobStateChange {
  id: string;
  previous: SyncJobStateName;
  current: SyncJobStateName;
}

export interface PauseResumeResult {
  changed: JobStateChange[];
  unchanged: string[];
}

export interface SyncHealthTotals {
  destination_count: number;
  job_count: number;
  mirror_count: number;
  active_job_count: number;
  paused_job_count: number;
  manifest_entry_count: number;
  manifest_ok_count: number;
  manifest_error_count: number;
  bytes_last_30d: number;
  success_rate_pct: number;
}

export interface JobHealthRow {
  job_id: string;
  display_name: string;
  repo_path: string;
  engine: SyncEngine;
  state: SyncJobStateName;
  last_run_ms: number | null;
  last_ok: boolean | null;
  last_error: string | null;
  run_count: number;
  failure_count: number;
  success_rate_pct: number;
  lag_ms: number | null;
  bytes_last_run: number;
  paused: boolean;
}

export interface DestinationHealthRow {
  destination_id: string;
  display_name: string;
  kind: string;
  last_ok_ts: number | null;
  last_attempt_ts: number | null;
  stale: boolean;
}

export interface SyncHealthSummary {
  totals: SyncHealthTotals;
  jobs: JobHealthRow[];
  destinations: DestinationHealthRow[];
}

export interface RestoreCandidate {
  ts: number;
  repo_path: string;
  destination_id: string;
  destination_kind: string;
  destination_display: string;
  engine: SyncEngine;
  key: string;
  bytes: number;
  sha256_hex: string;
  destination_reachable: boolean;
}

export interface RestoreBrowseGroup {
  repo_path: string;
  snapshot_count: number;
  candidates: RestoreCandidate[];
}

export interface RestoreResult {
  bytes_written: number;
  target_path: string;
  cloned_path: string | null;
  sha256_hex: string;
}

export interface MirrorConfig {
  id: string;
  repo_path: string;
  remote_url: string;
  local_destination_id: string | null;
  direction: 'push' | 'fetch' | 'two_way' | string;
  include_branches: string[];
  exclude_branches: string[];
  role: string;
  enabled: boolean;
  stats: JobStats;
}

export interface MirrorTargetRow {
  mirror: MirrorConfig;
  last_run_ms: number | null;
  last_ok: boolean | null;
  last_error: string | null;
  run_count: number;
  failure_count: number;
  success_rate_pct: number;
  stale: boolean;
}

export interface MirrorRepoRow {
  repo_path: string;
  target_count: number;
  enabled_count: number;
  last_run_ms: number | null;
  last_ok: boolean | null;
  success_rate_pct: number;
  targets: MirrorTargetRow[];
}

export interface MirrorDashboard {
  totals: {
    repo_count: number;
    target_count: number;
    enabled_target_count: number;
    stale_target_count: number;
    global_success_rate_pct: number;
  };
  repos: MirrorRepoRow[];
}

export interface MirrorRunOutcome {
  mirror_id: string;
  remote_url: string;
  ok: boolean;
  bytes: number;
  error: string | null;
  when: number;
}

export interface MirrorRunAllResult {
  outcomes: MirrorRunOutcome[];
  ok_count: number;
  error_count: number;
}

export interface SyncJobsView {
  jobs: SyncJob[];
  mirrors: MirrorConfig[];
  templates: unknown[];
  bulk_clone_accounts: unknown[];
}

// ---- auto-commit --------------------------------------------------------------------------

export interface AutoStageRules {
  always: string[];
  never: string[];
}

/** A repository's `.qvx-auto.toml`, all 27 keys. Times are milliseconds. */
export interface AutoCommitPolicy {
  commit_on_save: boolean;
  debounce_ms: number;
  commit_message_provider: string;
  commit_message_static: string;
  commit_style: string;
  ai_provider: string | null;
  ai_model: string | null;
  auto_stage: AutoStageRules;
  auto_stash_on_pull: boolean;
  auto_fetch_on_focus: boolean;
  auto_push: boolean;
  push_delay_ms: number;
  auto_open_pr: boolean;
  pr_base_branch: string | null;
  auto_release_on_tag: boolean;
  auto_changelog_on_tag: boolean;
  auto_rebase_on_pull: boolean;
  rebase_branches: string[];
  ticket_pattern: string;
  ticket_tracker_url: string | null;
  format_on_commit: boolean;
  format_command: string | null;
  identity_email: string | null;
  identity_name: string | null;
  sign_commits: boolean;
  sign_kind: string;
  sign_key: string | null;
}

export interface AutoCommitPolicyLoad {
  policy: AutoCommitPolicy;
  /** Why the file could not be read (the policy is then the defaults). */
  error: string | null;
}

export interface AutoCommitWatcherStatus {
  repo: string;
  running: boolean;
  policy: AutoCommitPolicy;
  policy_error: string | null;
  /** False while push, pull-request, identity, signing or AI settings were not saved here. */
  settings_approved: boolean;
}

export interface AutoCommitIdentity {
  name: string | null;
  email: string | null;
}

// ---------------------------------------------------------------------------------------------
// Security: policies, scans, identity and keys, audit, tamper check, backup check, release cut,
// commit timeline.

export interface RepoPolicy {
  read_only: boolean;
  confirm_before_push: boolean;
  block_push_to_main: boolean;
  force_push_requires_confirm: boolean;
  block_force_push_to_protected: boolean;
  require_signed_commits: boolean;
  locked: boolean;
  two_fa_destructive: boolean;
  scan_on_pre_commit: boolean;
  protected_branches: string[];
}

export interface PolicySet {
  protected_branches: string[];
  idle_lock_minutes: number;
  global_block_force_push: boolean;
  repo_policies: Record<string, RepoPolicy>;
}

export interface PushProtectionView {
  repo: string;
  confirm_before_push: boolean;
  block_push_to_main: boolean;
  force_push_requires_confirm: boolean;
  block_force_push_to_protected: boolean;
  scan_on_pre_commit: boolean;
  read_only: boolean;
  require_signed_commits: boolean;
  effective_protected_branches: string[];
  global_block_force_push: boolean;
}

/** One secret-scan match; the snippet never holds the whole secret. */
export interface SecretMatch {
  file: string;
  line: number;
  column: number;
  pattern: string;
  snippet: string;
  severity: 'high' | 'medium' | 'low' | string;
}

export interface SecretScanSummary {
  findings: SecretMatch[];
  files_scanned: number;
  files_skipped: number;
  bytes_scanned: number;
  elapsed_ms: number;
  truncated: boolean;
}

export type ComplianceCategoryName = 'pii' | 'pci' | 'hipaa' | 'gdpr';

export interface ComplianceFinding {
  file: string;
  line: number;
  kind: string;
  category: string;
  snippet: string;
}

export interface ComplianceFindings {
  category: string;
  findings: ComplianceFinding[];
  files_scanned: number;
  elapsed_ms: number;
}

export interface SbomEntry {
  name: string;
  version: string;
  ecosystem: string;
  source: string;
}

export interface LicenseEntry {
  source_path: string;
  package: string | null;
  guessed_spdx: string;
  confidence: 'high' | 'medium' | 'low' | 'declared' | string;
}

export interface LicenseReport {
  primary: string | null;
  counts: Record<string, number>;
  entries: LicenseEntry[];
}

export interface VulnFinding {
  package: string;
  version: string;
  ecosystem: string;
  vuln_id: string;
  summary: string;
  severity: string;
}

export interface VulnScanReport {
  findings: VulnFinding[];
  queried: number;
  degraded: boolean;
  degraded_reason: string | null;
  elapsed_ms: number;
}

export interface VaultState {
  locked: boolean;
  idle_minutes: number;
  last_activity_ms: number;
}

export interface TamperStatus {
  installed: boolean;
  matches: boolean | null;
  last_checked_ms: number;
  files: string[];
}

export interface SecurityDashboard {
  vault: VaultState;
  tamper: TamperStatus | null;
  idle_lock_minutes: number;
}

export interface GitIdentity {
  name: string | null;
  email: string | null;
  source: 'local' | 'global' | string;
}

export interface GpgKeyInfo {
  key_id: string;
  fingerprint: string;
  uid: string;
  kind: 'secret' | 'public' | string;
  created: string | null;
  expires: string | null;
}

export interface SigningState {
  gpgsign_enabled: boolean;
  signing_key: string | null;
  recent_signed: number;
  recent_unsigned: number;
  format: string | null;
}

export interface SshKeyInfo {
  path: string;
  kind: string;
  bits: number | null;
  fingerprint: string | null;
  comment: string | null;
  in_agent: boolean;
  has_passphrase: boolean;
}

export type SshKeyKind = 'ed25519' | 'ecdsa' | 'rsa';

export interface SecurityAuditEntry {
  ts: number;
  day: string;
  kind: string;
  repo: string | null;
  actor: string;
  action: string;
  outcome: string;
  detail: unknown;
}

export interface SecurityAuditDay {
  day: string;
  entries: SecurityAuditEntry[];
  kind_counts: Record<string, number>;
  outcome_counts: Record<string, number>;
}

export interface BackupVerifyReport {
  source: string;
  destination: string;
  sampled: number;
  matched: number;
  mismatched: number;
  missing_at_dest: number;
  errors: number;
  mismatches: string[];
}

export interface ReleaseCutResult {
  repo: string;
  tag: string;
  pushed: boolean;
  changelog_path: string | null;
  release_url: string | null;
  release_error: string | null;
}

export type TimelineGranularity = 'day' | 'week' | 'month';

export interface TimelineBucket {
  key: string;
  start_ts: number;
  end_ts: number;
  count: number;
  authors: string[];
  top_author: string | null;
}

export interface CommitTimeline {
  granularity: string;
  buckets: TimelineBucket[];
  total_commits: number;
  earliest_ts: number;
  latest_ts: number;
}

// ---- Team analytics and the interface helpers ----

/** Durations summarised in hours: mean, and median and 90th percentile by nearest rank. */
export interface CycleStats {
  samples: number;
  avg_hours: number | null;
  p50_hours: number | null;
  p90_hours: number | null;
}

export interface FileChurn {
  file: string;
  commits: number;
  additions: number;
  deletions: number;
}

/** One ISO week ("2025-W07"). */
export interface VelocityWeek {
  week: string;
  commits: number;
  additions: number;
  deletions: number;
}

export interface AuthorCommits {
  author: string;
  commits: number;
}

export interface TeamRollup {
  total_repos: number;
  total_commits_30d: number;
  active_authors: number;
  per_author: AuthorCommits[];
}

export interface RiskSummary {
  files_changed: number;
  lines_added: number;
  lines_removed: number;
  score: number;
  level: 'low' | 'medium' | 'high';
  explanation: string;
}

export interface BranchEstimate {
  branch: string;
  sample_size: number;
  avg_days_to_merge: number | null;
  p50_days: number | null;
  p90_days: number | null;
  note: string;
}

export interface WeeklyGoals {
  commits: number;
  reviews: number;
  focus_minutes: number;
}

export interface CustomKpi {
  id: string;
  label: string;
  source: string;
  target: number;
}

export interface ReportRequest {
  repo: string;
  format: 'csv' | 'json';
  out_path: string;
  include_velocity: boolean;
  include_churn: boolean;
  include_cycle: boolean;
  weeks: number;
  churn_days: number;
}

export interface ReportExportResult {
  path: string;
  bytes: number;
}

/** A repository view that was closed: its repository and the tab it showed. */
export interface ClosedTab {
  repo: string;
  tab: string;
  closed_at: number;
}

export interface UxQuickSwitchItem {
  kind: 'branch' | 'tag' | 'commit';
  label: string;
  detail: string;
}

export interface UxRenamePair {
  from: string;
  to: string;
  similarity: number;
}

/** The payload of "analytics::sync::progress" while the history of a repository is indexed. */
export interface AnalyticsSyncProgress {
  repo_path: string;
  indexed: number;
  total_seen: number;
  head_oid: string;
  is_initial: boolean;
}

// ---------------------------------------------------------------------------------------------
// Backup policies and snapshots (sync_policies.toml and the snapshot commands)

export interface ThrottleRule {
  id: string;
  /** Empty: every sync job. */
  job_id: string;
  /** 0 Sunday .. 6 Saturday; empty: every day. */
  days: number[];
  start_min: number;
  /** 1440 is midnight at the end of the day; a start after the end runs past midnight. */
  end_min: number;
  /** 0 pauses the sync while the rule is in force. */
  max_kbps: number;
  enabled: boolean;
}

export interface ThrottleEvaluation {
  rule_id: string | null;
  max_kbps: number | null;
  paused: boolean;
  now_min: number;
  now_dow: number;
}

export interface NetworkPolicy {
  defer_on_metered: boolean;
  metered_ssids: string[];
  override_active: boolean;
  override_until_ms: number | null;
}

export interface BatteryPolicy {
  defer_on_battery: boolean;
  min_battery_pct: number;
  override_active: boolean;
  override_until_ms: number | null;
}

export interface PowerHints {
  is_metered: boolean;
  on_battery: boolean;
  battery_pct: number;
  ssid: string;
}

export interface PowerEvaluation {
  network: NetworkPolicy;
  battery: BatteryPolicy;
  sync_allowed: boolean;
  reason: string;
}

export type BranchScope = 'all' | 'default_only' | 'active_only' | 'tagged_only';

export interface BranchPolicy {
  repo_path: string;
  scope: BranchScope;
  active_days: number;
  include_globs: string[];
  exclude_globs: string[];
}

export interface BranchDecision {
  branch: string;
  included: boolean;
  reason: string;
}

export interface BranchPolicyPreview {
  repo_path: string;
  scope: BranchScope;
  decisions: BranchDecision[];
}

export interface RetentionPolicy {
  repo_path: string;
  keep_last_n: number;
  keep_days: number;
  keep_daily: number;
  keep_weekly: number;
  keep_monthly: number;
  keep_yearly: number;
}

export type SyncEngineKind = 'bundle' | 'bare_mirror' | 'restic' | 'borg' | 'rsync' | 'tarball';

export interface SyncManifestEntry {
  ts: number;
  repo_path: string;
  destination_id: string;
  engine: SyncEngineKind;
  key: string;
  bytes: number;
  sha256_hex: string;
  ok: boolean;
  error: string | null;
}

export interface RetentionDecision {
  entry: SyncManifestEntry;
  keep: boolean;
  bucket: 'last_n' | 'recent_days' | 'daily' | 'weekly' | 'monthly' | 'yearly' | 'drop';
}

export interface RetentionPreview {
  repo_path: string;
  kept: number;
  dropped: number;
  decisions: RetentionDecision[];
}

export type StorageTier = 'hot' | 'warm' | 'cold';

export interface TierPolicy {
  repo_path: string;
  hot: string[];
  warm: string[];
  cold: string[];
  demote_to_warm_days: number;
  demote_to_cold_days: number;
}

export interface TierMove {
  entry: SyncManifestEntry;
  from_destination: string;
  to_tier: StorageTier;
  age_days: number;
}

export interface TierPlan {
  repo_path: string;
  moves: TierMove[];
}

export interface TimeMachineEntry {
  ts: number;
  key: string;
  destination_id: string;
  engine: SyncEngineKind;
  bytes: number;
  sha256_hex: string;
  ok: boolean;
  label: string;
}

export interface TimeMachineResult {
  repo_path: string;
  min_ts: number;
  max_ts: number;
  entries: TimeMachineEntry[];
}

export type SnapshotFlavor = 'bundle' | 'tar_gz' | 'airdrop';

export interface SnapshotExportResult {
  flavor: SnapshotFlavor;
  output_path: string;
  manifest_path: string | null;
  bytes: number;
  sha256_hex: string;
}

export interface QrSnapshotResult {
  fits: boolean;
  bundle_bytes: number;
  bundle_sha256_hex: string;
  base64: string | null;
  message: string;
}

export interface BundleEntry {
  path: string;
  mode: string;
  bytes: number;
}

export interface BundleListResult {
  bundle_path: string;
  head_commit: string | null;
  entries: BundleEntry[];
}

export interface BundleRestoreResult {
  restored: string[];
  skipped: string[];
  target_dir: string;
}

export interface UsbProfile {
  id: string;
  mount_label: string;
  mount_path: string;
  encrypt: boolean;
  last_used_ms: number;
}

export interface UsbHandoffResult {
  ok: boolean;
  bundle_path: string;
  manifest_path: string;
  bytes: number;
  sha256_hex: string;
  message: string;
}

export type MirrorDirection = 'one_way' | 'two_way';
export type MirrorRole = 'standard' | 'public_read_only' | 'disaster_recovery' | 'cross_account';

export interface MirrorFlavor {
  id: string;
  repo_path: string;
  target_url: string;
  direction: MirrorDirection;
  role: MirrorRole;
  include_lfs: boolean;
  include_hooks: boolean;
  include_tags: boolean;
  branch_globs: string[];
  tags_only: boolean;
  exclude_pr_refs: boolean;
  cross_account_label: string;
  last_change_ms: number;
}

export interface MirrorPlanStep {
  kind: string;
  args: string[];
  explain: string;
}

export interface MirrorFlavorPlan {
  id: string;
  steps: MirrorPlanStep[];
  warnings: string[];
}

export type MigrationForge = 'git_hub' | 'git_lab' | 'gitea' | 'bitbucket' | 'forgejo' | 'codeberg' | 'other';

export interface ForgeMigrationRequest {
  repo_path: string;
  source: MigrationForge;
  source_url: string;
  target: MigrationForge;
  target_url: string;
  include_issues: boolean;
  include_labels: boolean;
  include_releases: boolean;
}

export interface ForgeMigrationPlan {
  steps: MirrorPlanStep[];
  warnings: string[];
  mirror_flavor_id: string;
}

// ---- application services ----------------------------------------------------------------

/** How the delivery of security events to the maker's service stands (`security_event_spool_status`). */
export interface SecurityEventSpoolStatus {
  pending: number;
  capacity: number;
  /** Stored events that failed at least one delivery attempt. */
  retrying: number;
  /** Older events discarded because the spool was full. */
  overflow_dropped_total: number;
  /** Events removed without delivery: too old to send, or refused by the service. */
  undelivered_dropped_total: number;
  next_retry_at: string | null;
  last_delivery_at: string | null;
  last_error: string | null;
  /** False when the spool cannot be read. */
  available: boolean;
  /** The sentence to show. */
  summary: string;
}

// ---- Smart rules: scheduled pushes, push after N commits, milestone tags, pruning, pull on
// focus, stale archive, workflow triggers, flow composer, rules text, commit lint and advice ----

export interface CronPushJob {
  id: string;
  repo: string;
  cron: string;
  enabled: boolean;
  last_fire_epoch: number;
  last_outcome: string | null;
}

export interface CronPushValidation {
  valid: boolean;
  error: string | null;
  next_fires_ms: number[];
}

export interface CronPushFireResult {
  id: string;
  fired: boolean;
  reason: string;
  stdout: string;
  stderr: string;
}

export interface CountPushStatus {
  enabled: boolean;
  threshold: number;
  anchor_commit: string | null;
  since_anchor: number;
}

export interface CountPushRunResult {
  pushed: boolean;
  reason: string;
  since_anchor: number;
  new_anchor: string | null;
}

export interface MilestoneStatus {
  commits_every: number;
  friday_every_nth: number;
  last_tag_epoch: number;
  head_commit_count: number;
  tag_suggested: boolean;
  suggested_tag: string | null;
  reason: string;
}

export interface MilestoneTagResult {
  tagged: boolean;
  tag: string;
  stdout: string;
  stderr: string;
}

export interface PruneCandidate {
  branch: string;
  upstream: string;
  gone: boolean;
}

export interface PruneApplyResult {
  deleted: string[];
  failed: string[];
}

export interface SwitchSetting {
  enabled: boolean;
}

export interface FocusPullSetting {
  enabled: boolean;
  last_run_epoch: number;
}

export interface FocusPullResult {
  ran: boolean;
  reason: string;
  stdout: string;
  stderr: string;
  fast_forward: boolean;
}

export interface StaleArchiveStatus {
  stale_days: number;
  archived: boolean;
  last_commit_epoch: number;
  days_since_last_commit: number;
}

export interface StaleRepo {
  repo: string;
  days_since_last_commit: number;
  stale_days: number;
}

export type TriggerKind = 'post_ci' | 'file_change' | 'focus_loss' | 'time_of_day' | 'network_online';

export interface TriggerRule {
  id: string;
  kind: TriggerKind | string;
  params: Record<string, string>;
  workflow_id: string;
  enabled: boolean;
  last_fired_epoch: number;
}

export interface TriggerFireResult {
  fired: boolean;
  workflow_id: string;
  reason: string;
}

export interface FlowNode {
  id: string;
  kind: string;
  label: string;
  params: Record<string, string>;
  x: number;
  y: number;
}

export interface FlowEdge {
  from: string;
  to: string;
}

export interface FlowDoc {
  name: string;
  nodes: FlowNode[];
  edges: FlowEdge[];
}

export interface FlowValidation {
  valid: boolean;
  errors: string[];
  trigger_count: number;
  action_count: number;
  condition_count: number;
}

export interface RulesYamlReport {
  yaml: string;
  parse_error: string | null;
  rule_count: number;
}

export interface CommitLintSettings {
  enabled: boolean;
  command: string | null;
  quickfix_command: string | null;
  detected_command: string | null;
  detected_quickfix: string | null;
}

export interface CommitLintRunResult {
  ran: boolean;
  passed: boolean;
  stdout: string;
  stderr: string;
  command: string;
  quickfix_offered: boolean;
  quickfix_command: string | null;
}

export interface TicketStashSuggestion {
  suggested_label: string | null;
  detected_ticket: string | null;
  branch: string;
}

export interface TicketStashResult {
  stashed: boolean;
  label: string;
  stdout: string;
  stderr: string;
}

export interface StalePrPolicy {
  stale_pr_days: number;
  stale_review_days: number;
}

export interface StalePr {
  provider: string;
  host: string;
  repo: string;
  number: number;
  title: string;
  author: string;
  web_url: string;
  updated_at: string;
  days_stale: number;
  review_decision: string | null;
  dismissed: boolean;
}

export interface PrUpdatePreview {
  branch: string;
  diff_summary: string;
  proposed_description: string;
  file_count: number;
  line_count_added: number;
  line_count_removed: number;
}

export interface StrategyAdvice {
  strategy: 'merge' | 'squash' | 'rebase' | string;
  rationale: string;
  commit_count_ahead: number;
  commit_count_behind: number;
  has_merge_commits: boolean;
  touches_shared_history: boolean;
}

export interface VersionBumpAdvice {
  current: string | null;
  suggested: string;
  bump: 'major' | 'minor' | 'patch' | string;
  rationale: string;
  signals: string[];
}

export interface AutoConflictEntry {
  path: string;
  kind: string;
  resolved: boolean;
  preview: string;
}

export interface AutoConflictApplyResult {
  path: string;
  applied: boolean;
  kind: string;
}

// ---- desk, snippet library and shared workspace -------------------------------------------

/** A stored deck button: what it shows and the command it names. */
export interface StreamDeckButton {
  /** Empty asks the native side for a new one. */
  id: string;
  label: string;
  command_id: string;
  icon: string | null;
}

/** A snippet of the library; time stamps are Unix milliseconds. */
export interface LibrarySnippet {
  /** Empty asks the native side for a new one. */
  id: string;
  title: string;
  language: string;
  body: string;
  tags: string[];
  created_ts: number;
  updated_ts: number;
}

/** The window-mode flags and the repositories the widget shows. */
export interface ModeFlags {
  mini_mode_on: boolean;
  pip_status_on: boolean;
  widget_mode_on: boolean;
  widget_repos: string[];
}

/** One widget repository as it is now. */
export interface WidgetRepoRow {
  repo_path: string;
  /** "HEAD" when detached; null when HEAD cannot be read. */
  branch: string | null;
  dirty: number;
  ahead: number;
  behind: number;
  /** Why the repository's changes could not be listed; absent when they were. */
  error?: string;
}

/** What a hand-off push wrote. */
export interface WorkspaceCloudReceipt {
  /** The destination folder as given. */
  destination_id: string;
  /** The file name written there. */
  key: string;
  bytes: number;
  /** Unix milliseconds. */
  when: number;
}

// ---- files of a repository: stickies, line notes, outlines, recent and smart files, reading
// layout, diagram sources ----------------------------------------------------------------------

/** A sticky note; `repo_path` ties it to a repository, none leaves it free. */
export interface Sticky {
  /** Empty when new: the native side gives it one. */
  id: string;
  body: string;
  /** "#rrggbb"; empty gets the default colour. */
  color: string;
  x: number;
  y: number;
  w: number;
  h: number;
  /** Unix milliseconds. */
  created_ts: number;
  updated_ts: number;
  repo_path?: string | null;
  anchor?: string | null;
}

/** A note on one line of one file of a repository. */
export interface FileAnnotation {
  id: string;
  repo_path: string;
  file: string;
  line: number;
  body: string;
  /** Unix milliseconds. */
  created_ts: number;
}

export interface OutlineEntry {
  kind: 'fn' | 'struct' | 'impl' | 'class' | 'const' | string;
  name: string;
  /** From 1. */
  line: number;
}

export interface RecentFile {
  repo_path: string;
  rel_path: string;
  /** Modification time, Unix milliseconds; 0 when unknown. */
  ts: number;
}

export interface SmartFileSuggestion {
  repo_path: string;
  rel_path: string;
  /** Null when not finite. */
  score: number | null;
  touches: number;
  last_ts: number;
}

export interface ReadingPrefs {
  /** 0.5 … 4.0 (the native side clamps). */
  scale: number;
  two_column: boolean;
}

export interface DiagramSource {
  file: string;
  kind: 'plantuml' | 'graphviz' | string;
  source: string;
}

/** One file of the working tree as the viewer reads it. */
export type RepoFileView =
  | { kind: 'text'; rel_path: string; size: number; language_hint: string; content: string; truncated: boolean }
  | { kind: 'binary'; rel_path: string; size: number; reason: string }
  | { kind: 'too_large'; rel_path: string; size: number }
  | { kind: 'image'; rel_path: string; size: number; mime: string; data_base64: string };

// ---- forge organisations, account releases, server detection ------------------------------

/** One organisation (a group on GitLab) an account belongs to; `login` names it for its repositories. */
export interface ForgeOrg {
  provider: ForgeKind;
  host: string;
  account_id: string;
  login: string;
  display_name: string;
  kind: 'org' | 'group' | string;
  repo_count: number | null;
  avatar_url: string | null;
  web_url: string | null;
}

/** One repository of an organisation. */
export interface ForgeOrgRepo {
  full_name: string;
  description: string | null;
  private: boolean;
  fork: boolean;
  archived: boolean;
  default_branch: string | null;
  stars: number;
  forks: number;
  web_url: string;
  clone_url: string;
  ssh_url: string | null;
  updated_at: string;
}

/** What a Gitea or Forgejo server says it runs. */
export interface ForgejoDetection {
  kind: 'forgejo' | 'gitea' | string;
  version: string;
  is_forgejo: boolean;
}

/** A release as an account's forge reports it (GitHub, GitLab, Gitea and Forgejo). */
export interface ForgeRelease {
  id: number;
  tag: string;
  name: string;
  body: string;
  author: string;
  draft: boolean;
  prerelease: boolean;
  published_at: string;
  web_url: string;
}

export interface ForgeReleaseCreateReq {
  account_id: string;
  repo: string;
  tag: string;
  name?: string | null;
  body?: string | null;
  draft?: boolean;
  prerelease?: boolean;
  target?: string | null;
}

// ---- Line blame, pasted stack traces and dropped payloads ---------------------------------

/** Who last changed one line of a file as it stands in the working tree. */
export interface UxBlameLine {
  /** The full commit id; all zeros for a line not committed yet. */
  commit: string;
  author: string;
  /** The author date as YYYY-MM-DD (UTC); empty when unknown. */
  date: string;
  summary: string;
  line_no: number;
  content: string;
}

/** The same blame as a light-hearted line, with a prompt that asks about a regression. */
export interface UxBlameEaster {
  culprit: string;
  commit: string;
  joke: string;
  seed_prompt: string;
}

/** A file and line picked out of a pasted stack trace. */
export interface UxStackFrame {
  file: string;
  line: number;
  /** The whole trimmed line the location came from. */
  frame: string;
}

export type UxDropActionName =
  | 'noop'
  | 'clone'
  | 'open_url'
  | 'checkout_commit'
  | 'cherry_pick'
  | 'reveal_commit'
  | 'stage'
  | 'open_file'
  | 'checkout'
  | 'search';

/** What a dropped or pasted text maps to on the surface it landed on. */
export interface UxDropAction {
  action: UxDropActionName;
  note: string;
}

/** The surfaces a drop is classified for; the names are the classifier's own. */
export type UxDropSurface = 'history' | 'branches' | 'changes';

// ---- repository list tools: archive, branch rename across repositories, fork plan, order,
// drops, recall and the header's status numbers ----------------------------------------------

export interface ArchiveOutcome {
  archived: string[];
  already_archived: string[];
}

export interface BranchRenameRow {
  repo_path: string;
  from: string;
  to: string;
  ok: boolean;
  /** Empty on success, else the reason. */
  message: string;
}

export interface ForkPlanRow {
  upstream: string;
  provider: 'github' | 'gitlab' | 'gitea' | 'bitbucket' | 'custom' | string;
  fork_url: string;
}

export interface ParsedRemote {
  raw: string;
  host: string | null;
  owner: string | null;
  repo: string | null;
  suggested_folder: string | null;
  kind: 'ssh' | 'https' | 'git' | 'unknown' | string;
}

export interface DropClassification {
  kind: 'unknown' | 'url' | 'folder' | 'multi' | string;
  urls: string[];
  folders: string[];
  parsed: ParsedRemote[];
}

export interface RecallEntry {
  /** Milliseconds since the epoch. */
  ts: number;
  source: 'workspace' | 'productivity' | string;
  kind: string;
  summary: string;
  repo: string | null;
  detail: string | null;
}

export interface TimeSession {
  repo_path: string;
  started_ts: number;
  ended_ts: number;
  seconds: number;
}

export interface TimeTrackerSnapshot {
  /** [repository path, seconds], in byte order of the path. */
  totals: [string, number][];
  sessions: TimeSession[];
}

export interface TrayBadgeSnapshot {
  dirty_repos: number;
  ahead_repos: number;
  behind_repos: number;
  conflicted_repos: number;
  total_repos: number;
  unseen_notifications: number;
  update_available: boolean;
}

// ---- backups: presets, SMB shares, the manifest ------------------------------------------

/** A ready-made S3-compatible bucket setting; picking one fills a cloud destination's endpoint and region. */
export interface CloudBucketPreset {
  id: string;
  display: string;
  /** The short name of the destination kind it is for ("wasabi"). */
  kind: string;
  endpoint: string;
  region: string;
  notes: string;
}

export interface AddSmbBackupRequest {
  display_name: string;
  unc_or_mount: string;
  username: string | null;
  /** Goes to the credential store only, and only with a user name. */
  password: string | null;
  group: string | null;
}

// ---- team rules ----------------------------------------------------------------------------

/** One team rule: it applies to every repository whose path contains `repo_pattern` (any case; blank or "*": all). */
export interface EnforcePolicy {
  repo_pattern: string;
  require_scan: boolean;
  require_pr_review: boolean;
  /** Named in the refusal of `require_pr_review`. */
  required_reviewers: string[];
  forbid_force_push: boolean;
  /** Shown instead of `repo_pattern` when not empty. */
  label: string;
}

export interface EnforceSet {
  rules: EnforcePolicy[];
}

// ---- loopback bridge for AI tools ------------------------------------------------------------

/** One body member or query parameter of a waiting request, made safe to show. */
export interface McpActionDetail {
  /** "path", "op.kind", "paths[0]", ... */
  name: string;
  /** Repository paths canonical, secrets masked, at most 200 characters. */
  value: string;
}

/** The destructive bridge request that waits for the user's approval. */
export interface McpPendingAction {
  id: string;
  summary: string;
  /** What exactly it would do. */
  details: McpActionDetail[];
}

/** Payload of "mcp::approval-required". */
export interface McpApprovalRequired {
  path: string;
  summary: string;
  details: McpActionDetail[];
}

export interface McpSecurityStatus {
  /** Capability tokens have been issued: the bridge listens. */
  authenticated: boolean;
  /** Always false: browser pages are refused. */
  browser_access: boolean;
  generation: number;
  /** RFC 3339, while an approval is live. */
  approval_expires_at: string | null;
  /** While a request waits (up to five minutes). */
  pending_action: McpPendingAction | null;
  /** Tokens and a standing approval go to QVX_SMOKE_CAP_DIR: local clients change things without asking. */
  smoke_mode: boolean;
  /** "127.0.0.1:PORT" while the bridge listens. */
  address?: string | null;
  /** The read, write and approval tokens: the header each goes in and where it is kept; never a token. */
  tokens?: McpTokenPlace[];
}

export interface McpTokenPlace {
  access: 'read' | 'write' | 'approval';
  /** The header line up to the token: "Authorization: Bearer", "x-qvx-capability:". */
  header: string;
  vault_item: string;
  /** The keyring item's attributes, as `secret-tool lookup` takes them. */
  keyring_attributes: { name: string; value: string }[];
}

// ---- account service -----------------------------------------------------------------------

/** The device's link to the account service; every sign-in command answers it. Never holds a token or secret. */
export interface WebsiteAccountStatus {
  /** An active device credential is stored here. */
  configured: boolean;
  /** The service confirmed the account during this call. */
  connected: boolean;
  origin: string;
  device: { id: string; name: string; expires_at: string } | null;
  identity: { display_name: string; email: string | null } | null;
  account_state: string | null;
  developer_capability: boolean;
  /** A sign-in waiting for approval in the browser. */
  authorization: {
    /** "pending", or "slow_down" when the service asked to poll less often. */
    state: string;
    verification_uri: string;
    user_code: string;
    expires_at: string;
    poll_interval_seconds: number;
  } | null;
  /** Why the device is not connected, or why the last poll did not advance. */
  error: string | null;
}

// Charts of a repository's history (the Insights tab's Charts section).
export interface CalendarDay { date: string; count: number; weekday: number }
export interface CalendarHeatmap { days: CalendarDay[]; total: number; max_in_day: number; start_date: string; end_date: string }
export interface FileHeat { path: string; touches: number; last_touched_ts: number }
export interface FileTreeHeatmap { files: FileHeat[]; max_touches: number }
export interface HeatmapCell { author_index: number; file_index: number; count: number }
export interface AuthorHeatmap { authors: string[]; files: string[]; cells: HeatmapCell[]; max_count: number }
export interface AuthorSeries { author: string; counts: number[] }
export interface ContributionWaterfall { weeks: string[]; authors: string[]; series: AuthorSeries[] }
export interface VelocityChart { weeks: string[]; commit_counts: number[]; mean: number | null; max: number }
export interface FreshnessFile { path: string; last_touched_ts: number; age_days: number }
export interface FreshnessMap { files: FreshnessFile[]; newest_ts: number; oldest_ts: number }
export interface PrAgingBucket { label: string; min_days: number; max_days: number; count: number }
export interface LanguageStat { language: string; bytes: number; files: number; color: string }
export interface LanguageBreakdown { languages: LanguageStat[]; total_bytes: number; file_count: number }
export interface WordCount { word: string; count: number }
export interface WordCloud { words: WordCount[]; total_messages: number }
export interface SizeEntry { name: string; bytes: number; is_dir: boolean }
export interface SizeBreakdown { entries: SizeEntry[]; total_bytes: number }
export interface MermaidGraph { source: string; commits_included: number; branches_seen: number }
export interface SubmoduleTreeEntry { name: string; path: string; url: string; head_oid: string | null; initialized: boolean }
export interface SubmoduleTree { modules: SubmoduleTreeEntry[] }
export interface BranchDepNode { name: string; head_oid: string; is_head: boolean; ahead: number; behind: number }
export interface BranchDepEdge { from: string; to: string; merge_base: string; commits_ahead: number }
export interface BranchDepGraph { nodes: BranchDepNode[]; edges: BranchDepEdge[] }
export interface BinaryPair {
  original_base64: string | null;
  modified_base64: string | null;
  original_size: number;
  modified_size: number;
  identical: boolean;
  differs: boolean;
  original_width: number | null;
  original_height: number | null;
  modified_width: number | null;
  modified_height: number | null;
  mime: string;
}
export interface NotebookCellDiff { kind: 'unchanged' | 'modified' | 'added' | 'removed'; cell_type: string; source_a: string; source_b: string; identical: boolean }
export interface NotebookDiff { cells: NotebookCellDiff[]; identical: boolean }

/** The account's profile as the service holds it. */
export interface WebsiteAccountProfileProjection {
  display_name: string;
  email: string;
  status: string;
  role: string;
  email_verified: boolean;
  email_verified_at: string | null;
  last_login_at: string | null;
  created_at: string;
  updated_at: string;
}

/** Who the user is, the role, and where the account's views live. */
export interface WebsiteAccountCenterProjection {
  id: string;
  display_name: string;
  email: string;
  status: string;
  role: string;
  email_verified: boolean;
  can_open_admin: boolean;
  sections: { profile: string; security: string; developer: string; privacy: string; extensions: string };
}

export interface WebsiteAccountResponsibleHuman {
  name: string | null;
  email: string | null;
  phone: string | null;
}

/** The developer application (none before the user applies) and API access. */
export interface WebsiteAccountDeveloperProjection {
  application: {
    display_name: string;
    company_name: string | null;
    identity_type: string;
    responsible_human: WebsiteAccountResponsibleHuman | null;
    responsible_people: { full_name: string; email: string; phone: string }[] | null;
    model: { provider: string | null; name: string | null } | null;
    intended_use: string | null;
    website_url: string | null;
    bio: string | null;
    status: string;
    terms_accepted_at: string | null;
    submitted_at: string;
    updated_at: string;
  } | null;
  api_access: { eligible: boolean; scope: string; active_token_count: number; active_device_count: number };
}

/** The extension program and the user's extension interests. */
export interface WebsiteAccountExtensionsProjection {
  program: { intake_enabled: boolean; runtime_ready: boolean; submissions_open: boolean; submission_reason: string };
  interests: {
    id: string;
    name: string;
    company_name: string | null;
    repository_url: string | null;
    extension_type: string;
    identity_type: string;
    idea: string;
    status: string;
    source_review_acknowledged: boolean;
    submitted_at: string;
    updated_at: string;
  }[];
}

/** One desktop device or trusted browser of the account. */
export interface WebsiteAccountDeviceEntry {
  id: string;
  name: string;
  /** "active", "expired" or "revoked". */
  status: string;
  expires_at: string;
  last_used_at: string | null;
  revoked_at: string | null;
}

/** MFA, e-mail, and the devices and browsers signed in to the account. */
export interface WebsiteAccountSecurityProjection {
  mfa: { enabled: boolean };
  email: { verified: boolean; verified_at: string | null };
  current_device_id: string | null;
  desktop_devices: (WebsiteAccountDeviceEntry & { current: boolean })[];
  trusted_browsers: WebsiteAccountDeviceEntry[];
}

/** A staff console enrolment waiting for approvals. */
export interface NativeAdminEnrollmentView {
  challenge_id: string;
  user_code: string;
  verification_uri: string;
  expires_at: string;
  interval_seconds: number;
  approvals_required: number;
  approvals_received: number;
}

export interface NativeAdminActor {
  id: string;
  display_name: string;
  email: string;
  permissions: string[];
}

export interface NativeAdminDevice {
  id: string;
  name: string;
  platform: string;
  status: string;
  last_used_at: string;
}

export interface NativeAdminSessionProjection {
  id: string;
  actor_id: string;
  device_id: string;
  permissions: string[];
  issued_at: string;
  expires_at: string;
  last_activity_at: string;
}

/** Where this desktop stands as a staff device; never carries a token or secret. */
export interface NativeAdminStatus {
  state: string;
  enrollment: NativeAdminEnrollmentView | null;
  session: NativeAdminSessionProjection | null;
  actor: NativeAdminActor | null;
  device: NativeAdminDevice | null;
  request_id: string | null;
  reason: string | null;
}

/** Whether sign-up asks for the bot challenge, and its public site key. */
export interface WebsiteAccountBotCheck {
  enabled: boolean;
  site_key: string;
}

export interface WebsiteAccountResponsiblePerson {
  full_name: string;
  email: string;
  phone: string;
}

/** The sign-up form as the native side checks it and posts it on. */
export interface WebsiteAccountRegistrationRequest {
  name: string;
  email: string;
  password: string;
  password_confirmation: string;
  accept_terms: boolean;
  accept_privacy: boolean;
  identity_type: 'human' | 'ai_agent';
  responsible_people: WebsiteAccountResponsiblePerson[];
  'cf-turnstile-response'?: string;
}

/** A created account, waiting for its e-mail address to be verified. */
export interface WebsiteAccountRegistrationResult {
  status: string;
  email: string;
  message: string;
  account_url: string;
  terms_url: string;
  privacy_url: string;
}

/** A task on the account's web site, its address checked by the native side. */
export interface WebsiteAccountHandoff {
  action: string;
  url: string;
  path: string;
  open_in: string;
  requires_authentication: boolean;
  requires_mfa: boolean;
  requires_trusted_browser: boolean;
  refresh_sections: string[];
}

/** The account's privacy links and telemetry preference. */
export interface WebsiteAccountPrivacyProjection {
  policy_url: string;
  terms_url: string;
  telemetry: {
    account_enabled: boolean;
    server_intake_enabled: boolean;
    /** Telemetry is sent: the account wants it and the service takes it. */
    effective_enabled: boolean;
    identity_linkage: string;
    desktop_opt_out_supported: boolean;
  };
}

// Insight reports (the Insights tab's summaries), answered through the insights cache.
export interface ContributorRow {
  author: string;
  email: string;
  commits: number;
  additions: number;
  deletions: number;
  first_ts: number;
  last_ts: number;
  share_pct: number | null;
}
export interface BusFactorReport {
  repo_path: string;
  window_days: number;
  total_commits: number;
  contributors: ContributorRow[];
  bus_factor: number;
  bus_factor_cutoff_pct: number | null;
  gini: number | null;
  top1_share_pct: number | null;
  top3_share_pct: number | null;
}
export interface HealthDimension { id: string; label: string; score: number; max: number; note: string }
export interface HealthScore { repo_path: string; total: number; grade: string; dimensions: HealthDimension[] }
export interface HealthInputs2 {
  build_status: string | null;
  coverage_percent: number | null;
  open_pr_count: number | null;
  oldest_open_pr_age_days: number | null;
  security_findings_high: number | null;
  security_findings_medium: number | null;
  doc_freshness_days: number | null;
}
export interface TechDebtSignal { kind: string; severity: string; label: string; evidence: string }
export interface TechDebtReport { repo_path: string; overall_severity: string; signals: TechDebtSignal[]; generated_by: string }
export interface DoraMetrics {
  repo_path: string;
  window_days: number;
  deployment_frequency_per_day: number | null;
  deployment_count: number;
  lead_time_median_secs: number;
  mttr_median_secs: number;
  change_failure_rate: number | null;
  change_failure_count: number;
  total_commits: number;
  tier_deployment_frequency: string;
  tier_lead_time: string;
  tier_mttr: string;
  tier_change_failure: string;
}
export interface TrendPoint { bucket_start_ts: number; commits: number; additions: number; deletions: number; authors_unique: number }
export interface AuthorRow { author: string; email: string; commits: number; additions: number; deletions: number; first_ts: number; last_ts: number }
export interface TrendSeries {
  repo_path: string;
  bucket: string;
  points: TrendPoint[];
  authors: AuthorRow[];
  total_commits: number;
  total_additions: number;
  total_deletions: number;
}
export interface CompareWindow { label: string; start_ts: number; commits: number; additions: number; deletions: number; authors_unique: number }
export interface CompareLastWeek {
  repo_path: string;
  this_week: CompareWindow;
  last_week: CompareWindow;
  delta_commits: number;
  delta_additions: number;
  delta_deletions: number;
}
export interface HotFile { path: string; touches: number; additions: number; deletions: number; last_touched_ts: number; authors: string[] }
export interface ColdFile { path: string; last_touched_ts: number | null; days_cold: number }
export interface HotColdReport { repo_path: string; window_days: number; hot: HotFile[]; cold: ColdFile[]; scanned_commits: number; tracked_files: number }
export interface LargeFileEntry {
  rel_path: string;
  size_bytes: number;
  extension: string | null;
  is_binary: boolean;
  suggest_lfs: boolean;
  suggested_lfs_pattern: string | null;
  modified_ts: number;
}
export interface LargeFilesReport {
  repo_path: string;
  threshold_bytes: number;
  scanned_files: number;
  binary_count: number;
  over_threshold_count: number;
  total_size_bytes: number;
  entries: LargeFileEntry[];
}
export interface RepoCard {
  repo_path: string;
  name: string;
  health_score: number | null;
  health_grade: string | null;
  commits_window: number;
  additions_window: number;
  deletions_window: number;
  hot_top_file: string | null;
  deployment_frequency_per_day: number | null;
  change_failure_rate: number | null;
  large_files_over_threshold: number | null;
}
export interface GlobalAnalytics {
  repos: number;
  total_commits_window: number;
  total_additions_window: number;
  total_deletions_window: number;
  mean_health_score: number | null;
  worst_health_repo: string | null;
  worst_health_score: number;
  best_health_repo: string | null;
  best_health_score: number;
  repos_with_lfs_suggestions: number;
  per_repo: RepoCard[];
}

// The visual Git workbench.
/** What a rebase, tag, cherry-pick or merge did; `ok` false when git failed (its texts tell why). */
export interface GitOpResult {
  ok: boolean;
  stdout: string;
  stderr: string;
  command: string;
}
export interface RebaseTodoEntry {
  action: RebaseAction;
  oid: string;
  short_oid: string;
  message: string;
  author: string;
}
export interface RebaseTodo {
  base: string;
  entries: RebaseTodoEntry[];
}
export interface RepoDepNode {
  repo_path: string;
  repo_name: string;
  language: string;
  manifest: string;
  depends_on: string[];
}
export interface RepoDepEdge {
  from_repo: string;
  to_repo: string;
  dep_name: string;
}
export interface CrossRepoGraph {
  repos: RepoDepNode[];
  edges: RepoDepEdge[];
}
export interface CsvRowDiff {
  kind: 'same' | 'added' | 'removed' | 'modified';
  left_index: number | null;
  right_index: number | null;
  cells_a: string[];
  cells_b: string[];
  cell_changes: boolean[];
}
export interface CsvDiffResult {
  headers_a: string[];
  headers_b: string[];
  rows: CsvRowDiff[];
  added: number;
  removed: number;
  modified: number;
  unchanged: number;
}
export interface PdfPageSpan {
  index: number;
  byte_start: number;
  byte_end: number;
  hash: string;
}
export interface PdfPagesResult {
  a_pages: PdfPageSpan[];
  b_pages: PdfPageSpan[];
  pages_added: number;
  pages_removed: number;
  pages_changed: number;
  size_a: number;
  size_b: number;
}
export interface TimeLapseFrame {
  ts: number;
  date: string;
  commits_to_date: number;
  authors_seen: number;
  files_in_tree: number;
}
export interface TimeLapse {
  frames: TimeLapseFrame[];
  first_commit_ts: number;
  last_commit_ts: number;
}
export interface GraphNode3d {
  oid: string;
  short_oid: string;
  message: string;
  author: string;
  when: number;
  x: number;
  y: number;
  z: number;
  lane: number;
}
export interface GraphEdge3d {
  from: string;
  to: string;
  is_merge: boolean;
}
export interface CommitGraph3d {
  nodes: GraphNode3d[];
  edges: GraphEdge3d[];
  lane_count: number;
  author_lanes: string[];
}

/** A page of one of the staff console's lists; `next_cursor` is null on the last page. */
export interface NativeAdminPageResponse<T> {
  request_id: string;
  page: { items: T[]; next_cursor: string | null };
}
export interface NativeAdminAuditEvent {
  event_id: string;
  occurred_at: string;
  actor_id: string | null;
  device_id: string | null;
  admin_session_id: string | null;
  permission: string | null;
  action: string;
  resource_type: string | null;
  resource_id: string | null;
  reason: string | null;
  request_id: string;
  idempotency_key_digest: string | null;
  before_digest: string | null;
  after_digest: string | null;
  result: string;
}
export interface NativeAdminSecurityIncident {
  id: string;
  event: string;
  severity: string;
  endpoint_family: string;
  reason_code: string;
  status: string;
  containment_state: string;
  occurrence_count: number;
  first_observed_at: string;
  last_observed_at: string;
  resource_version: number;
}
export interface NativeAdminExtensionSubmission {
  id: string;
  extension_id: string;
  listing_id: string;
  publisher_id: string;
  publisher: string;
  name: string;
  version: string;
  attempt: number;
  status: string;
  source_url: string | null;
  source_path: string | null;
  source_revision: string;
  pipeline_status: string | null;
  submitted_at: string;
  resource_version: number;
  listing_resource_version: number;
  version_resource_version: number;
}
export interface NativeAdminExtensionSubmissionDetail {
  request_id: string;
  generated_at: string;
  submission: NativeAdminExtensionSubmission;
  source: { url: string; path: string; revision: string; minimum_qvx_version: string; maximum_qvx_version: string | null };
  capabilities: { name: string; configuration: unknown }[];
  pipeline_runs: {
    id: string;
    status: string;
    source_path: string;
    source_revision: string;
    required_gates: string[];
    dispatched_at: string | null;
    completed_at: string | null;
    resource_version: number;
    evidence: {
      gate: string;
      status: string;
      evidence_type: string;
      artifact_sha256: string | null;
      summary: string | null;
      verified_at: string;
    }[];
  }[];
  review: { decision: string; notes: string; reviewer: string | null; reviewed_at: string } | null;
  exceptions: {
    id: string;
    code: string;
    justification: string;
    grantor: string | null;
    expires_at: string | null;
    revoked_at: string | null;
    resource_version: number;
  }[];
  allowed_actions: string[];
}
export interface NativeAdminCatalogSnapshot {
  sequence: number;
  published_at: string | null;
  signing_key_id: string;
  payload_sha256: string;
  signature_valid: boolean;
  resource_version: number;
}
export interface NativeAdminCatalogHealth {
  request_id: string;
  generated_at: string;
  status: string;
  audiences_in_sync: boolean;
  active_revocations: number;
  public: NativeAdminCatalogSnapshot | null;
  private: NativeAdminCatalogSnapshot | null;
}
export interface NativeAdminManagedUser {
  id: string;
  name: string;
  email: string;
  role: string;
  status: string;
  email_verified: boolean;
  last_login_at: string | null;
  resource_version: number;
  containment: { id: string; status: string; public_reason: string; activated_at: string | null } | null;
  devices: {
    id: string;
    name: string;
    scopes: string[];
    active: boolean;
    last_used_at: string | null;
    expires_at: string | null;
    revoked_at: string | null;
    resource_version: number;
  }[];
  admin_sessions: {
    id: string;
    device_id: string | null;
    permissions: string[];
    issued_at: string | null;
    last_activity_at: string | null;
    access_expires_at: string | null;
    revoked_at: string | null;
    resource_version: number;
  }[];
}
export interface NativeAdminPermissionRequest {
  id: string;
  subject_user_id: string;
  subject_name: string | null;
  subject_session_id: string | null;
  permission: string;
  scope_type: string;
  scope_id: string;
  permanent: boolean;
  status: string;
  reason: string;
  effective_at: string | null;
  expires_at: string | null;
}
/** An administrative permission someone holds, perhaps only for one of their admin sessions. */
export interface NativeAdminPermissionGrant {
  id: string;
  user_id: string;
  user_name: string | null;
  session_id: string | null;
  permission: string;
  scope_type: string;
  scope_id: string;
  effective_at: string | null;
  expires_at: string | null;
  revoked_at: string | null;
  revoked_by: string | null;
  resource_version: number;
}
export interface NativeAdminOverview {
  capabilities: {
    request_id: string;
    capabilities: { id: string; label: string; permission: string | null; available: boolean }[];
  };
  identity: {
    request_id: string;
    generated_at: string;
    users: NativeAdminManagedUser[];
    permission_requests: NativeAdminPermissionRequest[];
    permission_grants: NativeAdminPermissionGrant[];
  } | null;
  system_health: {
    request_id: string;
    generated_at: string;
    status: string;
    checks: { id: string; label: string; status: string; detail: string }[];
  } | null;
  audit: NativeAdminPageResponse<NativeAdminAuditEvent> | null;
  security: NativeAdminPageResponse<NativeAdminSecurityIncident> | null;
  firewall: {
    stats: {
      active_bans: number;
      monitored_offenders: number;
      events_24h: number;
      enabled_rules: number;
      allowlist_entries: number;
    };
  } | null;
  extensions: NativeAdminPageResponse<NativeAdminExtensionSubmission> | null;
  catalog: NativeAdminCatalogHealth | null;
  commerce: {
    status: string;
    orders: { status: string; count: number; amount: { amount_minor: number; currency: string } }[];
    refunds: { status: string; count: number; amount: { amount_minor: number; currency: string } }[];
  } | null;
}
/** One staff action: its kind and that kind's own fields, always with a reason. */
export type NativeAdminActionInput = { kind: string; reason: string } & Record<string, string | number | boolean | null>;
export interface NativeAdminActionStatusInput {
  grant_id: string;
  action: string;
  resource_type: string;
  resource_id: string;
  resource_version: number;
  payload_digest: string;
}
/** The service's grant for a staff action; the code and link only while it is pending. */
export interface NativeAdminActionGrant {
  request_id: string;
  id: string;
  action: string;
  resource_type: string;
  resource_id: string;
  resource_version: number;
  payload_digest: string;
  state: string;
  reason: string;
  approvals_required: number;
  approvals_received: number;
  user_code: string | null;
  verification_uri: string | null;
  expires_at: string;
  result: unknown;
}
