// One typed function per native command the front end uses. Argument keys are exactly the
// ones each command reads; results are the records of ./types.
import { invoke } from '../ipc';
import type { AutoCommitIdentity, AutoCommitPolicy, AutoCommitPolicyLoad, AutoCommitWatcherStatus } from './types';
import type {
  CronValidateResult,
  MacroStep,
  MaterializeResult,
  WorkflowDef,
  WorkflowRunResult,
  WorkflowSchedule,
  WorkflowTemplate,
  DestinationConfig,
  DestinationDefaults,
  DestinationKindInfo,
  DestinationTestResult,
  ManifestEntry,
  MirrorConfig,
  MirrorDashboard,
  MirrorRunAllResult,
  PauseResumeResult,
  RestoreBrowseGroup,
  RestoreResult,
  SyncConfig,
  SyncEngine,
  SyncHealthSummary,
  SyncJobsView,
  SyncJobWithMeta,
  SyncRunReport,
  SyncRunRequest,
} from './types';
import type {
  ActivityFeed,
  CrossRepoAchievement,
  CrossRepoStreak,
  DailyDigestResult,
  DetectedScript,
  EodReport,
  MultiCloneSummary,
  StandupView,
  StreakInfo,
  WeeklySummaryResult,
  YearInGit,
} from './types';
import type { DocLink, HotkeySlot, JournalEntry, NoteBookmark, NoteBookmarkKind, RepoLauncher, TodoItem } from './types';
import type {
  AutomergeState,
  BranchProtection,
  CoveragePoint,
  DevcontainerInfo,
  GraphQlRunResult,
  GraphQlSavedQuery,
  PipelineArtifact,
  ProjectBoard,
  ProxyConfig,
  RateLimitRow,
  TransferCheckItem,
  UnifiedMilestone,
  VpnStatus,
  Webhook,
  WebhookDelivery,
  WikiPage,
} from './types';
import type {
  AiReviewFileResult,
  CitedAnswer,
  DocCommentResult,
  DocCommentStyle,
  RenameResult,
  TestGenResult,
  WeeklySummary,
  WhatBrokeReport,
} from './types';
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

import type {
  AiCommitRewordProposal,
  BranchNameSuggestions,
  BulkRewordProposals,
  ChangelogDraft,
  CommitInlineSuggestion,
  InlineCompletion,
  InlineCompletions,
  PrReleaseNotes,
  ReleaseBlockersReport,
  ReleaseNoteItem,
  SmartStagePlan,
} from './types';

import type {
  ExpiringAccount,
  ForgeAccount,
  ForgeAccountHealth,
  ForgejoDetectAddResult,
  ForgeRepoMetadata,
  MultiForgeConfig,
  OAuthBeginRequest,
  OAuthBeginResponse,
  OAuthCompleteReq,
  OAuthCompleteResult,
  OriginSchemeRecommendation,
  OriginUrlSchemeInfo,
  PipelineJob,
  PipelineSyncResult,
  ReleaseCreateThenUploadResult,
  ReleaseCreateWithAssetsReq,
  ReleaseUploadBatchResult,
  RemoteUrlApplyResult,
  RenderedTemplate,
  RepoEditFullReq,
  RepoIdentityView,
  RepoReleaseItem,
  TemplateInfo,
  TokenRotateResult,
  UnifiedItem,
  UnifiedListOptions,
  UnifiedPullRequest,
  UnifiedRelease,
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
  /** Opens the repository in a window of its own (or brings that window forward); answers its label. */
  prodWindowOpenForRepo: (repoPath: string) => invoke<string>('prod_window_open_for_repo', { repoPath }),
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
  /** Sorts the unstaged and untracked files into topics to stage one at a time; nothing is staged. */
  aiCommitSmartStage: (repo: string, ask: AiAsk) => invoke<SmartStagePlan>('ai_commit_smart_stage', { req: { repo, ...ask } }),
  /** One subject line in the commit style, continuing what was typed. */
  aiCommitInline: (repo: string, ask: AiAsk, partial: string | null, style?: CommitStyle) =>
    invoke<CommitInlineSuggestion>('ai_commit_inline', { req: { repo, ...ask, partial, ...(style ? { style } : {}) } }),
  /** A quick completion of what was typed, from the staged diff. */
  aiCommitInlineComplete: (repo: string, ask: AiAsk, partial: string | null) =>
    invoke<InlineCompletion>('ai_commit_inline_complete', { req: { repo, ...ask, partial } }),
  /** Up to `count` (at most 5) distinct subject lines. */
  aiCommitInlineCompletions: (repo: string, ask: AiAsk, partial: string | null, count: number) =>
    invoke<InlineCompletions>('ai_commit_inline_completions', { req: { repo, ...ask, partial, count } }),
  /** A new message proposed for one existing commit; nothing is changed. */
  aiCommitReword: (repo: string, ask: AiAsk, oid: string, style?: CommitStyle) =>
    invoke<AiCommitRewordProposal>('ai_commit_reword', { req: { repo, ...ask, oid, ...(style ? { style } : {}) } }),
  /** New messages for up to 50 commits, in the order given; nothing is changed. */
  aiCommitBulkReword: (repo: string, ask: AiAsk, oids: string[], style?: CommitStyle) =>
    invoke<BulkRewordProposals>('ai_commit_bulk_reword', { req: { repo, ...ask, oids, ...(style ? { style } : {}) } }),
  /** A changelog entry for the commits of from..to ("keep-a-changelog", "conventional" or "release-notes"). */
  aiChangelog: (repo: string, ask: AiAsk, tagFrom: string, tagTo: string, style?: string) =>
    invoke<ChangelogDraft>('ai_changelog', { req: { repo, tag_from: tagFrom, tag_to: tagTo, ...(style ? { style } : {}), ...ask } }),
  /** Release notes written from the given items ("user-facing", "developer" or "marketing"). */
  aiPrReleaseNotes: (repo: string, ask: AiAsk, items: ReleaseNoteItem[], style?: string) =>
    invoke<PrReleaseNotes>('ai_pr_release_notes', { input: { repo, ...ask, ...(style ? { style } : {}), items } }),
  /** Branch names for a described piece of work. */
  aiBranchName: (seed: string, ask: AiAsk) => invoke<BranchNameSuggestions>('ai_branch_name', { req: { seed, ...ask } }),
  /** The work-in-progress markers in the repository's source files. */
  aiReleaseBlockers: (repo: string) => invoke<ReleaseBlockersReport>('ai_release_blockers', { repo }),
  // AI tools for one file (nothing is written), the week across repositories, cited answers
  // about one repository, and a pasted failure read against recent commits
  /** Reviews the working-tree file; the style guide, when asked for, is the repository's own. */
  aiReviewFile: (repo: string, ask: AiAsk, file: string, useStyleGuide = false) =>
    invoke<AiReviewFileResult>('ai_review_file', { input: { repo, file, ...ask, use_style_guide: useStyleGuide } }),
  /** A blank framework lets the file's extension choose it. */
  aiTestGenerate: (repo: string, ask: AiAsk, fileRel: string, frameworkHint?: string) =>
    invoke<TestGenResult>('ai_test_generate', {
      req: { repo, file_rel: fileRel, ...(frameworkHint?.trim() ? { framework_hint: frameworkHint } : {}), ...ask },
    }),
  /** No style lets the snippet's language choose it. */
  aiDocCommentGenerate: (repo: string | null, ask: AiAsk, snippet: string, style?: DocCommentStyle) =>
    invoke<DocCommentResult>('ai_doc_comment_generate', { req: { ...(repo ? { repo } : {}), snippet, ...(style ? { style } : {}), ...ask } }),
  aiRenameSuggest: (repo: string | null, ask: AiAsk, snippet: string, symbol: string) =>
    invoke<RenameResult>('ai_rename_suggest', { req: { ...(repo ? { repo } : {}), snippet, symbol, ...ask } }),
  /** Without a provider only the local summary comes back. */
  aiWeeklySummary: (ask: Partial<AiAsk> = {}) => invoke<WeeklySummary>('ai_weekly_summary', { req: { ...ask } }),
  aiQna: (repo: string, question: string, ask: AiAsk) => invoke<CitedAnswer>('ai_qna', { req: { repo, question, ...ask } }),
  aiWhatBrokePaste: (repo: string, failureText: string) => invoke<WhatBrokeReport>('ai_what_broke_paste', { repo, failureText }),
  aiWhatBrokePasteAi: (repo: string, failureText: string, ask: AiAsk) =>
    invoke<WhatBrokeReport>('ai_what_broke_paste_ai', { repo, failureText, ...ask }),
  localAgentStatus: (agent: LocalAgent) => invoke<LocalCliStatus>(`${agent}_local_status`),
  /** Starts the agent's own sign-in; it goes on by itself after the answer. */
  localAgentConnect: (agent: LocalAgent) => invoke<LocalCliConnectResult>(`${agent}_local_connect`),
  /** Runs one short request through the agent. */
  localAgentTest: (agent: LocalAgent) => invoke<LocalCliTestResult>(`${agent}_local_test`),
  localAgentSettings: (agent: LocalAgent) => invoke<LocalAgentSettings>(`${agent}_local_settings_get`),
  localAgentSettingsSet: (agent: LocalAgent, settings: LocalAgentSettings) =>
    invoke<LocalAgentSettings>(`${agent}_local_settings_set`, { settings: settings as unknown as Record<string, unknown> }),

  // Forge accounts on many hosts (tokens go in, never come back)
  forgeAccounts: () => invoke<MultiForgeConfig>('multiforge_accounts_list'),
  forgeAccountsHealth: () => invoke<ForgeAccountHealth[]>('forge_account_list_with_health'),
  forgeAccountUpsert: (account: ForgeAccount, token: string | null) =>
    invoke<MultiForgeConfig>('multiforge_account_upsert', { req: { account: account as unknown as Record<string, unknown>, token } }),
  forgeAccountRemove: (accountId: string) => invoke<MultiForgeConfig>('multiforge_account_remove', { accountId }),
  forgeAccountSetActive: (provider: string, host: string, accountId: string) =>
    invoke<MultiForgeConfig>('multiforge_account_set_active', { req: { provider, host, account_id: accountId } }),
  forgeAccountsExpiring: (windowDays?: number) =>
    invoke<ExpiringAccount[]>('multiforge_account_expiring', windowDays === undefined ? {} : { windowDays }),
  forgeTokenRotate: (accountId: string, newToken: string, expiresAt: string | null) =>
    invoke<TokenRotateResult>('forge_token_rotate', { req: { account_id: accountId, new_token: newToken, expires_at: expiresAt } }),
  /** Asks a Gitea or Forgejo server what it runs, then stores the account with its token. */
  forgejoDetectAndAdd: (req: { host: string; account_id: string; label: string; username: string; token: string }) =>
    invoke<ForgejoDetectAddResult>('forgejo_detect_and_add_account', { req }),
  forgeAccountClone: (req: {
    source_account_id: string;
    new_account_id: string;
    new_label: string;
    new_username?: string | null;
    new_note?: string | null;
    new_token: string;
  }) => invoke<MultiForgeConfig>('forge_account_clone', { req }),
  forgeRepoIdentities: () => invoke<RepoIdentityView[]>('forge_repo_identity_list'),
  forgeRepoIdentitySet: (repoPath: string, accountId: string) =>
    invoke<MultiForgeConfig>('forge_repo_identity_set', { req: { repo_path: repoPath, account_id: accountId } }),
  forgeRepoIdentityClear: (repoPath: string) => invoke<MultiForgeConfig>('forge_repo_identity_clear', { req: { repo_path: repoPath } }),
  /** Starts a browser sign-in; the caller opens authorize_url and keeps the rest for the second step. */
  forgeOAuthBegin: (req: OAuthBeginRequest) =>
    invoke<OAuthBeginResponse>('forge_oauth_flow_begin', { req: req as unknown as Record<string, unknown> }),
  /** Waits for the browser's answer, exchanges the code and stores the account. */
  forgeOAuthComplete: (req: OAuthCompleteReq) =>
    invoke<OAuthCompleteResult>('forge_oauth_flow_complete', { req: req as unknown as Record<string, unknown> }),

  // The inbox across every account (no options: open items, 50 per account)
  inboxIssues: (opts?: UnifiedListOptions) =>
    invoke<UnifiedItem[]>('multiforge_unified_issues', opts ? { opts: opts as unknown as Record<string, unknown> } : {}),
  inboxPullRequests: (opts?: UnifiedListOptions) =>
    invoke<UnifiedPullRequest[]>('multiforge_unified_prs', opts ? { opts: opts as unknown as Record<string, unknown> } : {}),
  inboxReleases: (opts?: UnifiedListOptions) =>
    invoke<UnifiedRelease[]>('multiforge_unified_releases', opts ? { opts: opts as unknown as Record<string, unknown> } : {}),

  // CI pipelines of a repository's forge project
  /** Polls the repositories' latest runs; the native side notifies about builds that broke or recovered. */
  pipelinesSync: (paths: string[], includeJobs: boolean) =>
    invoke<PipelineSyncResult>('forge_pipelines_sync', { req: { paths, include_jobs: includeJobs } }),
  pipelineJobs: (repoPath: string, pipelineId: string) =>
    invoke<PipelineJob[]>('forge_pipeline_jobs', { req: { repo_path: repoPath, pipeline_id: pipelineId } }),
  /** Runs a job again; answers the new job's page where the forge gives one, else "". */
  pipelineRetry: (repoPath: string, jobId: number) =>
    invoke<string>('multiforge_pipeline_retry', { req: { repo_path: repoPath, job_id: jobId } }),

  // Releases of a repository's forge project
  releasesForRepo: (repoPath: string) => invoke<RepoReleaseItem[]>('forge_releases_list_for_repo', { repoPath }),
  releaseCreateWithAssets: (req: ReleaseCreateWithAssetsReq) =>
    invoke<ReleaseCreateThenUploadResult>('forge_release_create_with_assets', { req: req as unknown as Record<string, unknown> }),
  releaseAssetsUpload: (repoPath: string, tag: string, releaseId: number, filePaths: string[]) =>
    invoke<ReleaseUploadBatchResult>('forge_release_assets_upload', {
      req: { repo_path: repoPath, tag, release_id: releaseId, file_paths: filePaths },
    }),
  /** Deletes a release through an account: GitHub and Gitea by id, GitLab by tag. */
  releaseDelete: (accountId: string, repo: string, tag: string, releaseId: number) =>
    invoke<null>('forge_release_delete', { req: { account_id: accountId, repo, tag, release_id: releaseId } }),

  // The origin remote's URL scheme, file templates and the forge project's settings
  originScheme: (repoPath: string) => invoke<OriginUrlSchemeInfo>('origin_url_scheme_get', { repoPath }),
  originSchemeRecommend: (repoPath: string) => invoke<OriginSchemeRecommendation>('origin_url_scheme_recommend', { repoPath }),
  originSchemeApply: (repoPath: string, newUrl: string) =>
    invoke<RemoteUrlApplyResult>('origin_url_scheme_apply', { req: { repo_path: repoPath, new_url: newUrl } }),
  templateList: (kind: 'readme' | 'license' | 'gitignore') => invoke<TemplateInfo[]>(`multiforge_template_${kind}_list`),
  templateReadme: (id: string, project: string | null, holder: string | null) =>
    invoke<RenderedTemplate>('multiforge_template_readme_get', { req: { id, project, holder } }),
  templateLicense: (id: string, holder: string | null, year: number | null) =>
    invoke<RenderedTemplate>('multiforge_template_license_get', { req: { id, holder, year } }),
  templateGitignore: (id: string) => invoke<RenderedTemplate>('multiforge_template_gitignore_get', { id }),
  /** Writes a file into the project folder; answers the written path. */
  templateWrite: (repoPath: string, filename: string, body: string, overwrite: boolean) =>
    invoke<string>('multiforge_template_write', { req: { repo_path: repoPath, filename, body, overwrite } }),
  forgeRepoMetadata: (repoPath: string) => invoke<ForgeRepoMetadata>('multiforge_repo_metadata_get', { repoPath }),
  /** Saves the given fields and answers the settings read back from the forge. */
  forgeRepoSettingsSave: (req: RepoEditFullReq) =>
    invoke<ForgeRepoMetadata>('forge_repo_settings_save', { req: req as unknown as Record<string, unknown> }),

  // Forge power tools: network settings, the GraphQL console and per-repository tools. `repo` is
  // the project's path on its forge ("owner/name", "group/sub/project").
  forgeProxyGet: () => invoke<ProxyConfig>('forge_proxy_get'),
  forgeProxySet: (cfg: ProxyConfig) => invoke<ProxyConfig>('forge_proxy_set', { cfg: { ...cfg } }),
  forgeTrustedHosts: () => invoke<string[]>('forge_cert_trust_get'),
  forgeTrustedHostSet: (host: string, trusted: boolean) => invoke<string[]>('forge_cert_trust_set', { req: { host, trusted } }),
  forgeVpnStatus: () => invoke<VpnStatus>('forge_vpn_status'),
  graphqlSavedList: () => invoke<GraphQlSavedQuery[]>('forge_graphql_saved_list'),
  graphqlSave: (name: string, query: string, variables: string | null, provider: string) =>
    invoke<GraphQlSavedQuery>('forge_graphql_save', { req: { name, query, variables, provider } }),
  graphqlDelete: (id: string) => invoke<null>('forge_graphql_delete', { id }),
  /** `variables` is the parsed JSON value (null for none). */
  graphqlRun: (accountId: string, query: string, variables: unknown) =>
    invoke<GraphQlRunResult>('forge_graphql_run', { req: { account_id: accountId, query, variables: variables ?? null } }),
  forgeRateLimits: () => invoke<RateLimitRow[]>('forge_rate_limits'),
  forgeWebhooks: (accountId: string, repo: string) => invoke<Webhook[]>('forge_webhooks_list', { req: { account_id: accountId, repo } }),
  forgeWebhookDeliveries: (accountId: string, repo: string, hookId: string) =>
    invoke<WebhookDelivery[]>('forge_webhook_deliveries', { req: { account_id: accountId, repo, hook_id: hookId } }),
  /** "subscribed", "ignored", or anything else (e.g. "none") to stop watching. */
  forgeWatchSet: (accountId: string, repo: string, state: string) =>
    invoke<string>('forge_watch_set', { req: { account_id: accountId, repo, state } }),
  forgeStarSet: (accountId: string, repo: string, starred: boolean) =>
    invoke<boolean>('forge_star_set', { req: { account_id: accountId, repo, starred } }),
  forgeBranchProtection: (accountId: string, repo: string, branch: string) =>
    invoke<BranchProtection>('forge_branch_protection_get', { req: { account_id: accountId, repo, branch } }),
  forgeBranchProtectionSet: (accountId: string, repo: string, branch: string, protection: BranchProtection) =>
    invoke<BranchProtection>('forge_branch_protection_set', {
      req: { account_id: accountId, repo, branch, protection: protection as unknown as Record<string, unknown> },
    }),
  forgeAutomerge: (accountId: string, repo: string) => invoke<AutomergeState>('forge_automerge_get', { accountId, repo }),
  forgeAutomergeSet: (accountId: string, repo: string, enabled: boolean) =>
    invoke<AutomergeState>('forge_automerge_set', { req: { account_id: accountId, repo, enabled } }),
  forgeMilestones: (accountId: string, repo: string, state: string | null) =>
    invoke<UnifiedMilestone[]>('unified_forge_milestones', { req: { account_id: accountId, repo, state } }),
  forgeProjectBoards: (accountId: string, req: { owner?: string | null; scope?: string | null; repo?: string | null }) =>
    invoke<ProjectBoard[]>('forge_project_boards_list', { req: { account_id: accountId, owner: null, scope: null, repo: null, ...req } }),
  forgeWikiPages: (accountId: string, repo: string) => invoke<WikiPage[]>('forge_wiki_pages', { req: { account_id: accountId, repo } }),
  forgeWikiCloneUrl: (accountId: string, repo: string) => invoke<string>('forge_wiki_clone_url', { req: { account_id: accountId, repo } }),
  forgePipelineArtifacts: (accountId: string, repo: string, runId: string) =>
    invoke<PipelineArtifact[]>('forge_pipeline_artifacts', { req: { account_id: accountId, repo, run_id: runId } }),
  forgeCoverageTrend: (accountId: string, repo: string, refFilter: string | null) =>
    invoke<CoveragePoint[]>('forge_coverage_trend', { req: { account_id: accountId, repo, ref_filter: refFilter } }),
  gitpodUrl: (accountId: string, repo: string, branch: string | null) =>
    invoke<string>('gitpod_url', { req: { account_id: accountId, repo, branch } }),
  codespacesUrl: (accountId: string, repo: string, branch: string | null) =>
    invoke<string>('codespaces_url', { req: { account_id: accountId, repo, branch } }),
  devcontainerDetect: (repoPath: string) => invoke<DevcontainerInfo>('devcontainer_detect', { req: { repo_path: repoPath } }),
  repoTransferChecklist: (accountId: string, repo: string, newOwner: string) =>
    invoke<TransferCheckItem[]>('repo_transfer_checklist', { req: { account_id: accountId, repo, new_owner: newOwner } }),
  /** Answers the repository's new full name. */
  repoTransferExecute: (accountId: string, repo: string, newOwner: string, confirm: boolean) =>
    invoke<string>('repo_transfer_execute', { req: { account_id: accountId, repo, new_owner: newOwner, confirm } }),
  forgeHomepageSet: (accountId: string, repo: string, homepage: string) =>
    invoke<string>('forge_repo_homepage_set', { req: { account_id: accountId, repo, homepage } }),

  // Recent work across repositories. The feed, standup and end-of-day report read the configured
  // repositories themselves; the others read the paths they are given.
  activityFeed: (hours = 0, limit = 0) => invoke<ActivityFeed>('activity_feed', { req: { hours, limit } }),
  standupView: (hours = 0, author?: string) =>
    invoke<StandupView>('standup_view', { req: { hours, ...(author ? { author } : {}) } }),
  eodReport: (hours = 0, author?: string) => invoke<EodReport>('eod_report', { req: { hours, ...(author ? { author } : {}) } }),
  streakGet: () => invoke<StreakInfo>('streak_get'),
  yearInGitCompute: (year: number, repoPaths: string[]) => invoke<YearInGit>('year_in_git_compute', { year, repoPaths }),
  /** The kept summary of the year; null when none was computed yet. */
  yearInGitGet: (year: number) => invoke<YearInGit | null>('year_in_git_get', { year }),
  achievementsEvaluate: (repoPaths: string[]) =>
    invoke<CrossRepoAchievement[]>('cross_repo_achievements_evaluate', { repoPaths }),
  achievementsList: () => invoke<CrossRepoAchievement[]>('cross_repo_achievements_list'),
  crossRepoStreakRecompute: (repoPaths: string[]) => invoke<CrossRepoStreak>('cross_repo_streak_recompute', { repoPaths }),
  crossRepoStreakGet: () => invoke<CrossRepoStreak>('cross_repo_streak_get'),
  weeklySummary: (repoPaths: string[]) => invoke<WeeklySummaryResult>('weekly_summary', { repoPaths }),
  dailyDigest: (repoPaths: string[]) => invoke<DailyDigestResult>('daily_digest', { repoPaths }),
  multiClone: (urls: string[], root: string, parallelism = 3) =>
    invoke<MultiCloneSummary>('multi_clone', { req: { urls, root, parallelism } }),
  runScriptsDetect: (repo: string) => invoke<DetectedScript[]>('run_scripts_detect', { repo }),

  // Window shell facilities
  homeDir: () => invoke<string>('plugin:path|resolve_directory', { directory: 'Home' }),
  pickFolder: (title: string, defaultPath?: string) =>
    invoke<string | null>('plugin:dialog|open', { options: { directory: true, title, defaultPath } }),
  copyText: (text: string) => invoke<null>('plugin:clipboard-manager|write_text', { text }),
  appVersion: () => invoke<string>('plugin:app|version'),
  openUrl: (url: string) => invoke<null>('plugin:shell|open', { path: url }),
  pickFiles: (title: string) => invoke<string[] | null>('plugin:dialog|open', { options: { multiple: true, title } }),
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

/** Notes kept per repository (todos, journal, links, bookmarks, launchers, pinned files) and the hotkey slots 1–9. */
export const notesApi = {
  todoList: (repo: string) => invoke<TodoItem[]>('todo_list', { repo }),
  todoAdd: (repo: string, text: string) => invoke<TodoItem>('todo_add', { repo, text }),
  /** Answers whether the todo is done after the call. */
  todoToggle: (repo: string, id: number) => invoke<boolean>('todo_toggle', { repo, id }),
  todoRemove: (repo: string, id: number) => invoke<null>('todo_remove', { repo, id }),
  /** Newest day first. */
  journalList: (repo: string) => invoke<JournalEntry[]>('journal_list', { repo }),
  journalAdd: (repo: string, date: string, text: string) => invoke<JournalEntry>('journal_add', { repo, date, text }),
  journalRemove: (repo: string, id: number) => invoke<null>('journal_remove', { repo, id }),
  docLinkList: (repo: string) => invoke<DocLink[]>('doc_link_list', { repo }),
  docLinkAdd: (repo: string, label: string, url: string) => invoke<DocLink>('doc_link_add', { repo, label, url }),
  docLinkRemove: (repo: string, id: number) => invoke<null>('doc_link_remove', { repo, id }),
  bookmarkList: (repo: string) => invoke<NoteBookmark[]>('productivity_bookmark_list', { repo }),
  bookmarkAdd: (repo: string, kind: NoteBookmarkKind, target: string, line: number | null, note: string) =>
    invoke<NoteBookmark>('productivity_bookmark_add', { repo, kind, target, line, note }),
  bookmarkRemove: (repo: string, id: number) => invoke<null>('productivity_bookmark_remove', { repo, id }),
  launcherList: (repo: string) => invoke<RepoLauncher[]>('launcher_list', { repo }),
  launcherAdd: (repo: string, label: string, url: string) => invoke<RepoLauncher>('launcher_add', { repo, label, url }),
  launcherRemove: (repo: string, id: number) => invoke<null>('launcher_remove', { repo, id }),
  /** The launcher's address with {repo}, {branch} and {commit} filled in for the repository. */
  launcherUrlResolve: (urlTemplate: string, repoPath: string) => invoke<string>('launcher_url_resolve', { urlTemplate, repoPath }),
  pinList: (repo: string) => invoke<string[]>('productivity_pin_list', { repo }),
  /** Answers whether the file is pinned after the call. */
  pinToggle: (repo: string, file: string) => invoke<boolean>('productivity_pin_toggle', { repo, file }),
  hotkeySlots: () => invoke<HotkeySlot[]>('prod_hotkey_slots_list'),
  hotkeySlotSet: (slot: number, repoPath: string) =>
    invoke<HotkeySlot[]>('prod_hotkey_slot_set', { req: { slot, repo_path: repoPath } }),
  hotkeySlotClear: (slot: number) => invoke<HotkeySlot[]>('prod_hotkey_slot_clear', { slot }),
  /** The repository on the slot, or null when the slot is free. */
  hotkeyResolve: (slot: number) => invoke<string | null>('prod_hotkey_resolve', { slot }),
};

// Stored workflows, macros, templates and their schedules.
export const workflowsApi = {
  list: () => invoke<WorkflowDef[]>('workflow_list'),
  macros: () => invoke<WorkflowDef[]>('workflow_macro_list'),
  templates: () => invoke<WorkflowTemplate[]>('workflow_template_list'),
  materialize: (templateId: string, params: Record<string, string>, alsoSchedule: boolean) =>
    invoke<MaterializeResult>('workflow_template_materialize', {
      req: { template_id: templateId, params, also_schedule: alsoSchedule },
    }),
  saveMacro: (name: string, description: string | null, steps: MacroStep[]) =>
    invoke<WorkflowDef>('workflow_macro_save', { req: { name, description, steps } }),
  /** One run of any stored workflow; a failed run is a result with success false. */
  play: (workflowId: string) => invoke<WorkflowRunResult>('workflow_macro_play', { workflowId }),
  schedules: () => invoke<WorkflowSchedule[]>('automation_schedule_list'),
  createSchedule: (workflowId: string, cron: string, enabled: boolean) =>
    invoke<WorkflowSchedule>('automation_schedule_create', { req: { workflow_id: workflowId, cron, enabled } }),
  updateSchedule: (id: string, change: { cron?: string; enabled?: boolean; workflow_id?: string }) =>
    invoke<WorkflowSchedule>('automation_schedule_update', { req: { id, ...change } }),
  deleteSchedule: (id: string) => invoke<boolean>('automation_schedule_delete', { id }),
  /** Stores a secret for "${secret:NAME}" placeholders; an empty value removes it. */
  secretSet: (key: string, value: string) => invoke<null>('automation_secret_set', { key, value }),
  secretExists: (key: string) => invoke<boolean>('automation_secret_exists', { key }),
  validateCron: (cron: string, count?: number) =>
    invoke<CronValidateResult>('automation_cron_validate', count === undefined ? { cron } : { cron, count }),
};

/** Backups: destinations and their secrets, runs now and of stored jobs, health, restores and mirrors. */
export const backupsApi = {
  config: () => invoke<SyncConfig>('backup_destination_list'),
  kinds: () => invoke<DestinationKindInfo[]>('sync_list_destination_kinds'),
  /** The form hints of a kind, by its short name ("s3", "r2", ...). */
  defaults: (kind: string) => invoke<DestinationDefaults>('backup_destination_defaults', { kind }),
  addLocal: (displayName: string, path: string) =>
    invoke<SyncConfig>('backup_destination_add_local', { req: { display_name: displayName, path, group: null } }),
  addCloud: (req: {
    display_name: string;
    kind: string;
    bucket: string;
    region: string | null;
    endpoint: string | null;
    prefix: string | null;
    access_key: string;
    secret_key: string;
  }) => invoke<SyncConfig>('backup_destination_add_cloud', { req: { ...req, group: null } }),
  /** Adds or replaces a destination as given (WebDAV, FTP, SFTP). */
  upsert: (dest: DestinationConfig) => invoke<SyncConfig>('sync_destination_upsert', { dest }),
  /** Files a destination's password in the credential store; `kind` is its short name. */
  setSecret: (destinationId: string, kind: string, username: string | null, secret: string) =>
    invoke<null>('sync_secret_set', { req: { destinationId, kind, username, secret } }),
  /** Files (or replaces) the password of the restic repository kept on a destination. */
  setResticPassword: (destinationId: string, kind: string, password: string) =>
    invoke<null>('sync_secret_set', { req: { destinationId, kind, username: null, secret: password, resticPassword: true } }),
  /** New access key and secret key of an S3-compatible destination. */
  setCloudCredentials: (destinationId: string, accessKey: string, secretKey: string) =>
    invoke<SyncConfig>('backup_destination_set_cloud_credentials', {
      req: { destination_id: destinationId, access_key: accessKey, secret_key: secretKey },
    }),
  test: (id: string) => invoke<DestinationTestResult>('backup_destination_test', { id }),
  remove: (id: string) => invoke<SyncConfig>('backup_destination_remove', { id }),
  recent: (destinationId: string, limit: number) => invoke<ManifestEntry[]>('backup_destination_recent', { destinationId, limit }),
  runNow: (req: SyncRunRequest) => invoke<SyncRunReport>('sync_run_now', { req }),
  broadcast: (repoPath: string, destinationIds: string[], engine: SyncEngine | null, dryRun: boolean) =>
    invoke<SyncRunReport>('backup_broadcast_run', {
      req: { repo_path: repoPath, destination_ids: destinationIds, engine, dry_run: dryRun },
    }),
  jobs: () => invoke<SyncJobWithMeta[]>('sync_jobs_list_with_meta'),
  runJob: (jobId: string) => invoke<SyncRunReport>('sync_run_with_notify', { req: { job_id: jobId } }),
  notifyTest: () => invoke<boolean>('sync_notify_test'),
  pause: (ids: string[]) => invoke<PauseResumeResult>('sync_pause', { ids }),
  resume: (ids: string[]) => invoke<PauseResumeResult>('sync_resume', { ids }),
  pauseAll: () => invoke<PauseResumeResult>('sync_pause_all'),
  resumeAll: () => invoke<PauseResumeResult>('sync_resume_all'),
  clearCrumb: (jobId: string) => invoke<boolean>('sync_resume_crumb_clear', { jobId }),
  health: () => invoke<SyncHealthSummary>('sync_health_summary'),
  browse: (repoFilter: string | null, perRepoLimit: number | null) =>
    invoke<RestoreBrowseGroup[]>('sync_restore_browse', {
      req: { repo_filter: repoFilter, per_repo_limit: perRepoLimit, scan_limit: null },
    }),
  restore: (destinationId: string, key: string, targetDir: string, cloneAfterRestore: boolean) =>
    invoke<RestoreResult>('sync_restore', {
      req: { destination_id: destinationId, key, target_dir: targetDir, clone_after_restore: cloneAfterRestore },
    }),
  mirrorDashboard: () => invoke<MirrorDashboard>('sync_mirror_dashboard'),
  mirrorRunAll: (repoPath: string | null, includeDisabled: boolean) =>
    invoke<MirrorRunAllResult>('sync_mirror_run_all', { req: { repo_path: repoPath, include_disabled: includeDisabled } }),
  mirrorUpsert: (m: MirrorConfig) => invoke<SyncJobsView>('sync_mirror_upsert', { m }),
  mirrorRemove: (id: string) => invoke<SyncJobsView>('sync_mirror_remove', { id }),
};

// ---- auto-commit --------------------------------------------------------------------------
export const autoCommitApi = {
  policyLoad: (repo: string) => invoke<AutoCommitPolicyLoad>('autocommit_policy_load', { repo }),
  policySave: (repo: string, policy: AutoCommitPolicy) => invoke<null>('autocommit_policy_save', { repo, policy }),
  matchRule: (relPath: string, pattern: string) => invoke<boolean>('autocommit_match_rule', { relPath, pattern }),
  watcherStart: (repo: string) => invoke<null>('autocommit_watcher_start', { repo }),
  watcherStop: (repo: string) => invoke<null>('autocommit_watcher_stop', { repo }),
  watcherStatus: (repo: string) => invoke<AutoCommitWatcherStatus>('autocommit_watcher_status', { repo }),
  /** True when a push that still waited was cancelled. */
  pushCancel: (repo: string) => invoke<boolean>('autocommit_push_cancel', { repo }),
  identityApply: (repo: string) => invoke<AutoCommitIdentity>('autocommit_identity_apply', { repo }),
  /** True when commit signing is now configured in the repository. */
  signingApply: (repo: string) => invoke<boolean>('autocommit_signing_apply', { repo }),
};
