// One typed function per native command the front end uses. Argument keys are exactly the
// ones each command reads; results are the records of ./types.
import { invoke } from '../ipc';
import type {
  AppConfig,
  BatchOp,
  StartupChecks,
  BlameLine,
  BranchList,
  CheckoutResult,
  CommitFileChange,
  CommitGraphPage,
  CommitInfo,
  ConflictFile,
  ConflictVersions,
  DiffPair,
  DiscoveredRepo,
  FileHistoryEntry,
  FileStatusGroups,
  ForgeHost,
  ForgeKind,
  GitOutput,
  HunkAction,
  IdeGitChangedLines,
  IdeGitDiffTarget,
  IdeGitHunkActionResult,
  IdeGitHunkSelection,
  LogSearchResult,
  MergeState,
  MetadataCache,
  NotificationEntry,
  OfflineState,
  PushCheckResult,
  RebaseStep,
  RecentAction,
  RefMap,
  RemoteForgeInfo,
  ReplayReport,
  RepoStatus,
  StashEntry,
  StashShow,
  TagInfo,
  Workspace,
} from './types';
import type {
  AiAuditEntry,
  AiProviderDescriptor,
  AiProviderId,
  AiRoutingResolution,
  AiRoutingResolveRequest,
  BudgetLimits,
  BudgetStatus,
  LocalAgentSettings,
  LocalCliConnectResult,
  LocalCliStatus,
  LocalCliTestResult,
  ProviderModelCatalogEntry,
  RoutingConfig,
} from './types';
import type {
  AiAsk,
  CommitLintScore,
  CommitSplitPlan,
  CommitStyle,
  CommitSuggestion,
  CommitVariantSet,
  PrDescription,
  PrRefs,
  PrRiskScore,
  PrSelfReview,
  PrTestPlan,
  PrTitle,
  AiReviewDiffResult,
  ConflictExplainerOutput,
  ConflictResolverOutput,
  AiSearchNlResult,
} from './types';

/** The local command-line agents, by the prefix of their commands. */
export type LocalAgent = 'codex' | 'claude' | 'grok';

export const api = {
  // Configuration and discovery
  loadConfig: () => invoke<AppConfig>('load_config'),
  saveConfig: (cfg: AppConfig) => invoke<null>('save_config', { cfg: cfg as unknown as Record<string, unknown> }),
  configPath: () => invoke<string>('config_path'),
  addPath: (extra: string) => invoke<AppConfig>('add_path', { extra }),
  removePath: (extra: string) => invoke<AppConfig>('remove_path', { extra }),
  discoverRepos: (roots: string[], extras: string[], maxDepth: number) =>
    invoke<DiscoveredRepo[]>('discover_repos', { roots, extras, maxDepth }),

  // Status and working tree
  repoStatus: (path: string) => invoke<RepoStatus>('repo_status', { path }),
  repoFiles: (path: string) => invoke<FileStatusGroups>('repo_files', { path }),
  stage: (path: string, files: string[]) => invoke<null>('repo_stage', { path, files }),
  unstage: (path: string, files: string[]) => invoke<null>('repo_unstage', { path, files }),
  discard: (path: string, files: string[]) => invoke<null>('repo_discard', { path, files }),
  ignore: (path: string, file: string) => invoke<boolean>('repo_add_to_gitignore', { path, file }),
  commit: (path: string, message: string) => invoke<string>('repo_commit', { path, message }),
  amend: (path: string, message: string) => invoke<string>('repo_commit_amend', { path, message }),
  diffPair: (path: string, file: string, staged: boolean, oldFile?: string | null) =>
    invoke<DiffPair>('repo_diff_pair', { path, file, staged, oldFile: oldFile ?? null }),
  changedLines: (repoPath: string, relPath: string, target: IdeGitDiffTarget) =>
    invoke<IdeGitChangedLines>('ide_git_changed_lines', { repoPath, relPath, target: target as unknown as Record<string, unknown> }),
  applyHunkAction: (repoPath: string, relPath: string, action: HunkAction, hunk: IdeGitHunkSelection, target: IdeGitDiffTarget) =>
    invoke<IdeGitHunkActionResult>('ide_git_apply_hunk_action', {
      repoPath,
      relPath,
      action,
      hunk: hunk as unknown as Record<string, unknown>,
      target: target as unknown as Record<string, unknown>,
    }),
  /** A git command line of the allowed set; git's output comes back, failed or not. */
  runRaw: (path: string, args: string[]) => invoke<GitOutput>('repo_run_raw', { path, args }),

  // History
  log: (path: string, limit: number) => invoke<CommitInfo[]>('repo_log', { path, limit }),
  logSearch: (path: string, query: string, mode: string, limit: number) =>
    invoke<LogSearchResult>('repo_log_search', { path, query, mode, limit }),
  graphPage: (path: string, all: boolean, skip: number, limit: number, lanes: (string | null)[]) =>
    invoke<CommitGraphPage>('commit_graph_page', { path, all, skip, limit, lanes }),
  refs: (path: string) => invoke<RefMap>('repo_refs', { path }),
  commitChanges: (path: string, commit: string) => invoke<CommitFileChange[]>('commit_changes', { path, commit }),
  fileAtRevision: (path: string, file: string, revspec: string) =>
    invoke<string>('file_at_revision', { path, file, revspec }),
  fileDiffAtCommit: (path: string, file: string, commit: string) =>
    invoke<string>('file_diff_at_commit', { path, file, commit }),
  fileHistory: (path: string, file: string, limit?: number) =>
    invoke<FileHistoryEntry[]>('file_history', { path, file, limit: limit ?? null }),
  blame: (path: string, file: string, revspec?: string | null) =>
    invoke<BlameLine[]>('file_blame', { path, file, revspec: revspec ?? null }),

  // Remotes
  fetch: (path: string) => invoke<GitOutput>('repo_fetch', { path }),
  /** Runs one operation over many repositories; "batch::progress" per repository and step, then "batch::done". */
  batchRun: (op: BatchOp, paths: string[]) => invoke<null>('batch_run', { op: op as unknown as Record<string, unknown>, paths }),
  /** Skips the repositories of running batches whose turn has not come yet. */
  batchStop: () => invoke<null>('batch_stop'),
  pull: (path: string, opts: { ff_only: boolean; rebase: boolean }) => invoke<GitOutput>('repo_pull', { path, opts }),
  push: (path: string, force: boolean) => invoke<GitOutput>('repo_push', { path, force }),
  checkPush: (path: string, branch: string | null, force: boolean, confirmed: boolean) =>
    invoke<PushCheckResult>('sec_check_push', { path, branch, force, confirmed }),

  // Branches
  branches: (path: string) => invoke<BranchList>('repo_branches', { path }),
  checkout: (path: string, branch: string, createIfMissing: boolean) =>
    invoke<CheckoutResult>('repo_checkout', { path, branch, createIfMissing }),
  createBranch: (path: string, name: string) => invoke<null>('create_branch_at_head', { path, name }),
  resetToUpstream: (path: string, branch: string) => invoke<null>('reset_branch_to_upstream', { path, branch }),
  pushBranch: (path: string, branch: string, setUpstream: boolean) =>
    invoke<GitOutput>('push_branch', { path, branch, setUpstream }),

  // Stashes
  stashList: (path: string) => invoke<StashEntry[]>('repo_stash_list', { path }),
  stashShow: (path: string, index: number) => invoke<StashShow>('repo_stash_show', { path, index }),
  stashPush: (path: string, message: string | null, includeUntracked: boolean) =>
    invoke<null>('repo_stash_push', { path, message, includeUntracked }),
  stashApply: (path: string, index: number, restoreIndex: boolean) =>
    invoke<null>('repo_stash_apply', { path, index, restoreIndex }),
  stashPop: (path: string, index: number) => invoke<null>('repo_stash_pop', { path, index }),
  stashDrop: (path: string, index: number) => invoke<null>('repo_stash_drop', { path, index }),
  stashToBranch: (path: string, index: number, branch: string) =>
    invoke<null>('repo_stash_to_branch', { path, index, branch }),

  // Tags
  tags: (path: string) => invoke<TagInfo[]>('repo_tags_list', { path }),
  tagCreate: (path: string, name: string, oidOrRevspec: string | null, message: string | null, annotated: boolean) =>
    invoke<null>('repo_tag_create', { path, name, oidOrRevspec, message, annotated, force: false }),
  tagDelete: (path: string, name: string) => invoke<null>('repo_tag_delete', { path, name }),
  tagPush: (path: string, remote: string, name: string) => invoke<GitOutput>('repo_tag_push', { path, remote, name }),
  tagDeleteRemote: (path: string, remote: string, name: string) =>
    invoke<GitOutput>('repo_tag_delete_remote', { path, remote, name }),

  // Merges, conflicts and rebases
  mergeState: (path: string) => invoke<MergeState>('merge_state', { path }),
  conflictFiles: (path: string) => invoke<ConflictFile[]>('conflict_files', { path }),
  conflictVersions: (path: string, file: string) => invoke<ConflictVersions>('conflict_versions', { path, file }),
  resolveWith: (path: string, file: string, source: 'ours' | 'theirs' | 'base') =>
    invoke<null>('conflict_resolve_with', { path, file, source }),
  resolveWithContent: (path: string, file: string, content: string) =>
    invoke<null>('conflict_resolve_with_content', { path, file, content }),
  continueOp: (path: string, op: string) => invoke<GitOutput>('continue_op', { path, op }),
  abortOp: (path: string, op: string) => invoke<GitOutput>('abort_op', { path, op }),
  rebasePlan: (path: string, base: string) => invoke<RebaseStep[]>('interactive_rebase_plan', { path, base }),
  rebaseRun: (path: string, base: string, plan: RebaseStep[]) =>
    invoke<GitOutput>('interactive_rebase_run', { path, base, plan: plan as unknown as Record<string, unknown>[] }),

  // New repositories
  clone: (url: string, destination: string, branch: string | null, shallow: boolean) =>
    invoke<{ path: string }>('git_clone', { req: { url, destination, branch, shallow } }),
  init: (destination: string, initialBranch: string | null) =>
    invoke<{ path: string }>('git_init', { req: { destination, initial_branch: initialBranch } }),

  // The change index: cheap checks of which repositories changed since they were last read
  indexerRefresh: (repos: string[]) => invoke<number>('repo_indexer_refresh_now', { repos }),
  indexerSnapshot: () => invoke<MetadataCache>('repo_indexer_snapshot'),

  // Forges
  forgeHosts: () => invoke<ForgeHost[]>('forge_hosts_list'),
  forgeHostAdd: (host: string, kind: ForgeKind, token: string | null) =>
    invoke<AppConfig>('forge_hosts_add', { req: { host, kind, token } }),
  forgeHostRemove: (host: string) => invoke<AppConfig>('forge_hosts_remove', { host }),
  forgeKindDetect: (host: string) => invoke<ForgeKind>('forge_kind_detect', { host }),
  forgeForRepo: (path: string) => invoke<RemoteForgeInfo | null>('forge_for_repo', { path }),

  // Offline mode
  offlineState: () => invoke<OfflineState>('offline_queue_state'),
  offlineSetEnabled: (enabled: boolean) => invoke<boolean>('offline_queue_set_enabled', { enabled }),
  offlineDrop: (id: string) => invoke<OfflineState>('offline_queue_drop', { id }),
  offlineReplay: () => invoke<ReplayReport>('offline_queue_replay'),

  // Workspaces, notifications and recent actions
  workspaces: () => invoke<Workspace[]>('workspace_list'),
  workspaceStore: () => invoke<{ active_workspace_id: string | null; workspaces: Workspace[] }>('workspace_store_all'),
  workspaceSave: (ws: Omit<Workspace, 'created_ts'>) =>
    invoke<Workspace>('workspace_save', { req: ws as unknown as Record<string, unknown> }),
  workspaceDelete: (id: string) => invoke<null>('workspace_delete', { id }),
  workspaceSetActive: (id: string) => invoke<null>('workspace_set_active', { id }),
  notifications: (includeDismissed: boolean) => invoke<NotificationEntry[]>('notifications_list', { includeDismissed }),
  notificationDismiss: (id: string) => invoke<null>('notification_dismiss', { id }),
  recentActions: () => invoke<RecentAction[]>('recent_actions_get'),

  // Start-up checks, the global Git identity, autostart and the desktop around the program
  startupChecks: () => invoke<StartupChecks>('startup_checks'),
  gitGlobalIdentitySet: (name: string, email: string) => invoke<null>('git_global_identity_set', { name, email }),
  autostartStatus: () => invoke<boolean>('autostart_status'),
  autostartSet: (enabled: boolean) => invoke<null>('autostart_set', { enabled }),
  openInShell: (path: string) => invoke<null>('open_in_shell', { path }),
  revealRepoFile: (path: string, file: string) => invoke<null>('reveal_repo_file', { path, file }),

  // AI: providers and their keys, models, routing, spending limits and past requests
  aiProviders: () => invoke<AiProviderDescriptor[]>('ai_providers_list'),
  /** Stores a provider's key, for every repository (repo null) or for one. */
  aiProviderKeySet: (provider: AiProviderId, key: string, repo: string | null) =>
    invoke<null>('ai_provider_key_set', { provider, repo, key }),
  aiProviderKeyRemove: (provider: AiProviderId, repo: string | null) =>
    invoke<null>('ai_provider_key_remove', { provider, repo }),
  aiLmStudioDetect: () => invoke<boolean>('ai_lmstudio_detect'),
  /** The address stored for a provider without one of its own (custom, Azure OpenAI), or null. */
  aiProviderEndpoint: (provider: AiProviderId) => invoke<string | null>('ai_provider_endpoint_get', { provider }),
  /** Stores the address; null or a blank text removes it. */
  aiProviderEndpointSet: (provider: AiProviderId, endpoint: string | null) =>
    invoke<null>('ai_provider_endpoint_set', { provider, endpoint }),
  aiProviderModels: () => invoke<ProviderModelCatalogEntry[]>('ai_provider_models_list'),
  aiProviderModelGet: (provider: AiProviderId) => invoke<string>('ai_provider_model_get', { provider }),
  /** An empty model goes back to the provider's own default. */
  aiProviderModelSet: (provider: AiProviderId, model: string) =>
    invoke<ProviderModelCatalogEntry>('ai_provider_model_set', { req: { provider, model } }),
  aiDefaultProvider: () => invoke<AiProviderId | null>('ai_default_provider_get'),
  aiRoutingGet: () => invoke<RoutingConfig>('ai_routing_get'),
  aiRoutingSet: (cfg: RoutingConfig) => invoke<RoutingConfig>('ai_routing_set', { cfg: cfg as unknown as Record<string, unknown> }),
  aiRoutingResolve: (req: AiRoutingResolveRequest) =>
    invoke<AiRoutingResolution>('ai_routing_resolve', { req: req as unknown as Record<string, unknown> }),
  aiBudgetStatus: () => invoke<BudgetStatus>('ai_budget_status'),
  aiBudgetSetLimits: (limits: BudgetLimits) =>
    invoke<BudgetStatus>('ai_budget_set_limits', { limits: limits as unknown as Record<string, unknown> }),
  aiBudgetResetSession: () => invoke<BudgetStatus>('ai_budget_reset_session'),
  /** The newest audit entries first. */
  aiAuditRecent: (limit: number) => invoke<AiAuditEntry[]>('ai_audit_recent', { limit }),
  // AI writing help over the staged change and a branch's commits
  aiCommitGenerate: (repo: string, ask: AiAsk, style?: CommitStyle) =>
    invoke<CommitSuggestion>('ai_commit_generate', { req: { repo, ...ask, ...(style ? { style } : {}) } }),
  aiCommitVariants: (repo: string, ask: AiAsk, style?: CommitStyle) =>
    invoke<CommitVariantSet>('ai_commit_variants', { req: { repo, ...ask, ...(style ? { style } : {}) } }),
  aiCommitSplit: (repo: string, ask: AiAsk, style?: CommitStyle) =>
    invoke<CommitSplitPlan>('ai_commit_split', { req: { repo, ...ask, ...(style ? { style } : {}) } }),
  /** Lints a message; the repository (or null) only lends its conventions. */
  aiCommitLint: (repo: string | null, ask: AiAsk, message: string, style?: CommitStyle) =>
    invoke<CommitLintScore>('ai_commit_lint', { req: { repo, ...ask, message, ...(style ? { style } : {}) } }),
  aiPrTitle: (repo: string, ask: AiAsk, refs: PrRefs = {}) => invoke<PrTitle>('ai_pr_title', { input: { repo, ...refs, ...ask } }),
  aiPrDescription: (repo: string, ask: AiAsk, refs: PrRefs = {}) =>
    invoke<PrDescription>('ai_pr_description', { input: { repo, ...refs, ...ask } }),
  aiPrTestPlan: (repo: string, ask: AiAsk, refs: PrRefs = {}) => invoke<PrTestPlan>('ai_pr_test_plan', { input: { repo, ...refs, ...ask } }),
  aiPrSelfReview: (repo: string, ask: AiAsk, refs: PrRefs = {}) =>
    invoke<PrSelfReview>('ai_pr_self_review', { input: { repo, ...refs, ...ask } }),
  aiPrRiskScore: (repo: string, ask: AiAsk, refs: PrRefs = {}) => invoke<PrRiskScore>('ai_pr_risk_score', { input: { repo, ...refs, ...ask } }),
  /** Reviews the diff of the refs; a pass ("security", "performance") narrows what the reviewer looks for. */
  aiReviewDiff: (repo: string, ask: AiAsk, refs: PrRefs = {}, pass?: string) =>
    invoke<AiReviewDiffResult>('ai_review_diff', { input: { repo, ...refs, ...ask, ...(pass ? { pass } : {}) } }),
  aiConflictExplain: (repo: string, ask: AiAsk, file: string) =>
    invoke<ConflictExplainerOutput>('ai_conflict_explain', { input: { repo, file, ...ask } }),
  /** A question across the configured repositories (or the given ones): literal hits, ranked and explained when a provider is given. */
  aiSearchNl: (query: string, ask: Partial<AiAsk> = {}, repos?: string[]) =>
    invoke<AiSearchNlResult>('ai_search_nl', { req: { query, ...ask, ...(repos ? { repos } : {}) } }),
  /** A proposed merged text of the whole file; nothing is written. */
  aiConflictResolve: (repo: string, ask: AiAsk, file: string) =>
    invoke<ConflictResolverOutput>('ai_conflict_resolve', { input: { repo, file, ...ask } }),
  localAgentStatus: (agent: LocalAgent) => invoke<LocalCliStatus>(`${agent}_local_status`),
  /** Starts the agent's own sign-in; it goes on by itself after the answer. */
  localAgentConnect: (agent: LocalAgent) => invoke<LocalCliConnectResult>(`${agent}_local_connect`),
  /** Runs one short request through the agent. */
  localAgentTest: (agent: LocalAgent) => invoke<LocalCliTestResult>(`${agent}_local_test`),
  localAgentSettings: (agent: LocalAgent) => invoke<LocalAgentSettings>(`${agent}_local_settings_get`),
  localAgentSettingsSet: (agent: LocalAgent, settings: LocalAgentSettings) =>
    invoke<LocalAgentSettings>(`${agent}_local_settings_set`, { settings: settings as unknown as Record<string, unknown> }),

  // Window shell facilities
  homeDir: () => invoke<string>('plugin:path|resolve_directory', { directory: 'Home' }),
  pickFolder: (title: string, defaultPath?: string) =>
    invoke<string | null>('plugin:dialog|open', { options: { directory: true, title, defaultPath } }),
  copyText: (text: string) => invoke<null>('plugin:clipboard-manager|write_text', { text }),
  appVersion: () => invoke<string>('plugin:app|version'),
  openUrl: (url: string) => invoke<null>('plugin:shell|open', { path: url }),
};

export type Api = typeof api;

/** True when the reply says the command is not built into this program yet (or unknown). */
export function isUnavailable(error: unknown, name: string): boolean {
  const text = String(error);
  return text === `Command ${name} is not available in this build yet` || text === `Command ${name} not found`;
}

/** A GitOutput that ended well. */
export function gitOk(out: GitOutput): boolean {
  return out.exit_code === 0;
}
