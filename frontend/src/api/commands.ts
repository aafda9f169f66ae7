// One typed function per native command the front end uses. Argument keys are exactly the
// ones each command reads; results are the records of ./types.
import { invoke } from '../ipc';
import type {
  BinaryPair,
  BusFactorReport,
  CommitGraph3d,
  CrossRepoGraph,
  CsvDiffResult,
  GitOpResult,
  PdfPagesResult,
  RebaseAction,
  RebaseTodo,
  TimeLapse,
  CompareLastWeek,
  DoraMetrics,
  GlobalAnalytics,
  HealthInputs2,
  HealthScore,
  HotColdReport,
  LargeFilesReport,
  TechDebtReport,
  TrendSeries,
  BranchDepGraph,
  LanguageBreakdown,
  MermaidGraph,
  NotebookDiff,
  SizeBreakdown,
  SubmoduleTree,
  WordCloud,
  AuthorHeatmap,
  CalendarHeatmap,
  ContributionWaterfall,
  FileTreeHeatmap,
  FreshnessMap,
  PrAgingBucket,
  VelocityChart,
  ActivityFeed,
  McpSecurityStatus,
  AddSmbBackupRequest,
  ActiveProviderChoice,
  AiAsk,
  AiAuditEntry,
  AiCommitRewordProposal,
  AiProviderDescriptor,
  AiProviderId,
  AiReviewDiffResult,
  AiReviewFileResult,
  AiRoutingResolution,
  AiRoutingResolveRequest,
  AiSearchNlResult,
  AppConfig,
  ArchiveOutcome,
  AutoCommitIdentity,
  AutoCommitPolicy,
  AutoCommitPolicyLoad,
  AutoCommitWatcherStatus,
  AutoConflictApplyResult,
  AutoConflictEntry,
  AutomergeState,
  BackupVerifyReport,
  BatchOp,
  BatteryPolicy,
  BlameLine,
  BranchEstimate,
  BranchList,
  BranchNameSuggestions,
  BranchPolicy,
  BranchPolicyPreview,
  BranchProtection,
  BranchRenameRow,
  BudgetLimits,
  BudgetStatus,
  BulkRewordProposals,
  BundleListResult,
  BundleRestoreResult,
  ChangelogDraft,
  CheckoutResult,
  CitedAnswer,
  ClosedTab,
  CloudBucketPreset,
  CommitFileChange,
  CommitGraphPage,
  CommitInfo,
  CommitInlineSuggestion,
  CommitLintRunResult,
  CommitLintScore,
  CommitLintSettings,
  CommitSplitPlan,
  CommitStyle,
  CommitSuggestion,
  CommitTimeline,
  CommitVariantSet,
  ComplianceCategoryName,
  ComplianceFindings,
  ConflictExplainerOutput,
  ConflictFile,
  ConflictResolverOutput,
  ConflictVersions,
  CountPushRunResult,
  CountPushStatus,
  CoveragePoint,
  CronPushFireResult,
  CronPushJob,
  CronPushValidation,
  CronValidateResult,
  CrossRepoAchievement,
  CrossRepoStreak,
  CustomKpi,
  CycleStats,
  DailyDigestResult,
  DestinationConfig,
  DestinationDefaults,
  DestinationKindInfo,
  DestinationTestResult,
  DetectedScript,
  DevcontainerInfo,
  DiagramSource,
  DiffPair,
  DiscoveredRepo,
  DocCommentResult,
  DocCommentStyle,
  DocLink,
  DropClassification,
  EodReport,
  ExpiringAccount,
  FileAnnotation,
  FileChurn,
  FileHistoryEntry,
  FileStatusGroups,
  FlowDoc,
  FlowValidation,
  FocusPullResult,
  FocusPullSetting,
  ForgeAccount,
  ForgeAccountHealth,
  ForgeHost,
  ForgejoDetectAddResult,
  ForgejoDetection,
  ForgeKind,
  ForgeMigrationPlan,
  ForgeMigrationRequest,
  ForgeOrg,
  ForgeOrgRepo,
  ForgeRelease,
  ForgeReleaseCreateReq,
  ForgeRepoMetadata,
  ForkPlanRow,
  GitIdentity,
  GitOutput,
  GpgKeyInfo,
  GraphQlRunResult,
  GraphQlSavedQuery,
  HotkeySlot,
  HunkAction,
  IdeGitChangedLines,
  IdeGitDiffTarget,
  IdeGitHunkActionResult,
  IdeGitHunkSelection,
  InlineCompletion,
  InlineCompletions,
  JournalEntry,
  LibrarySnippet,
  LicenseReport,
  LocalAgentSettings,
  LocalCliConnectResult,
  LocalCliStatus,
  LocalCliTestResult,
  LogSearchResult,
  MacroStep,
  ManifestEntry,
  MaterializeResult,
  MergeState,
  MetadataCache,
  MilestoneStatus,
  MilestoneTagResult,
  MirrorConfig,
  MirrorDashboard,
  MirrorFlavor,
  MirrorFlavorPlan,
  MirrorRunAllResult,
  ModeFlags,
  MultiCloneSummary,
  MultiForgeConfig,
  NetworkPolicy,
  NoteBookmark,
  NoteBookmarkKind,
  NotificationEntry,
  OAuthBeginRequest,
  OAuthBeginResponse,
  OAuthCompleteReq,
  OAuthCompleteResult,
  OfflineState,
  OriginSchemeRecommendation,
  OriginUrlSchemeInfo,
  OutlineEntry,
  PauseResumeResult,
  PipelineArtifact,
  PipelineJob,
  PipelineSyncResult,
  PolicySet,
  PowerEvaluation,
  PowerHints,
  PrDescription,
  ProjectBoard,
  ProviderModelCatalogEntry,
  ProxyConfig,
  PrRefs,
  PrReleaseNotes,
  PrRiskScore,
  PrSelfReview,
  PrTestPlan,
  PrTitle,
  PruneApplyResult,
  PruneCandidate,
  PrUpdatePreview,
  PushCheckResult,
  PushProtectionView,
  QrSnapshotResult,
  RateLimitRow,
  ReadingPrefs,
  RebaseStep,
  RecallEntry,
  RecentAction,
  RecentFile,
  RefMap,
  ReleaseBlockersReport,
  ReleaseCreateThenUploadResult,
  ReleaseCreateWithAssetsReq,
  ReleaseCutResult,
  ReleaseNoteItem,
  ReleaseUploadBatchResult,
  RemoteForgeInfo,
  RemoteUrlApplyResult,
  RenameResult,
  RenderedTemplate,
  ReplayReport,
  RepoEditFullReq,
  RepoFileView,
  RepoIdentityView,
  RepoLauncher,
  RepoPolicy,
  RepoReleaseItem,
  ReportExportResult,
  ReportRequest,
  RepoStatus,
  RestoreBrowseGroup,
  RestoreResult,
  RetentionPolicy,
  RetentionPreview,
  RiskSummary,
  RoutingConfig,
  RulesYamlReport,
  SbomEntry,
  SchemeRecommendation,
  SecretScanSummary,
  SecurityAuditDay,
  SecurityDashboard,
  SecurityEventSpoolStatus,
  SigningState,
  SmartFileSuggestion,
  SmartStagePlan,
  SnapshotExportResult,
  SnapshotFlavor,
  SshKeyInfo,
  SshKeyKind,
  StaleArchiveStatus,
  StalePr,
  StalePrPolicy,
  StaleRepo,
  StandupView,
  StartupChecks,
  StashEntry,
  StashShow,
  Sticky,
  StrategyAdvice,
  StreakInfo,
  StreamDeckButton,
  SwitchSetting,
  SyncConfig,
  SyncEngine,
  SyncHealthSummary,
  SyncJobsView,
  SyncJobWithMeta,
  SyncRunReport,
  SyncRunRequest,
  TagInfo,
  TamperStatus,
  TeamRollup,
  TemplateInfo,
  TestGenResult,
  ThrottleEvaluation,
  ThrottleRule,
  TicketStashResult,
  TicketStashSuggestion,
  TierPlan,
  TierPolicy,
  TimelineGranularity,
  TimeMachineResult,
  TimeTrackerSnapshot,
  TodoItem,
  TokenRotateResult,
  TransferCheckItem,
  TrayBadgeSnapshot,
  TriggerFireResult,
  TriggerRule,
  UnifiedItem,
  UnifiedListOptions,
  UnifiedMilestone,
  UnifiedPullRequest,
  UnifiedRelease,
  UsbHandoffResult,
  UsbProfile,
  UxBlameEaster,
  UxBlameLine,
  UxDropAction,
  UxDropSurface,
  UxQuickSwitchItem,
  UxRenamePair,
  UxStackFrame,
  VelocityWeek,
  VersionBumpAdvice,
  VpnStatus,
  VulnScanReport,
  Webhook,
  WebhookDelivery,
  WeeklyGoals,
  WeeklySummary,
  WeeklySummaryResult,
  WhatBrokeReport,
  WidgetRepoRow,
  WikiPage,
  WorkflowDef,
  WorkflowRunResult,
  WorkflowSchedule,
  WorkflowTemplate,
  Workspace,
  WorkspaceCloudReceipt,
  YearInGit,
  EnforceSet,
  SecurityAuditEntry,
  WebsiteAccountCenterProjection,
  WebsiteAccountDeveloperProjection,
  WebsiteAccountExtensionsProjection,
  WebsiteAccountHandoff,
  WebsiteAccountBotCheck,
  NativeAdminActionGrant,
  NativeAdminActionInput,
  NativeAdminActionStatusInput,
  NativeAdminAuditEvent,
  NativeAdminCatalogHealth,
  NativeAdminExtensionSubmission,
  NativeAdminExtensionSubmissionDetail,
  NativeAdminOverview,
  NativeAdminPageResponse,
  NativeAdminSecurityIncident,
  NativeAdminStatus,
  WebsiteAccountRegistrationRequest,
  WebsiteAccountRegistrationResult,
  WebsiteAccountPrivacyProjection,
  WebsiteAccountSecurityProjection,
  WebsiteAccountProfileProjection,
  WebsiteAccountStatus,
} from './types';
/** The local command-line agents, by the prefix of their commands. */
export type LocalAgent = 'codex' | 'claude' | 'grok';

export const api = {
  // Configuration and discovery
  loadConfig: () => invoke<AppConfig>('load_config'),
  /** Saves `cfg`; with `base` (the settings as they were read) only the keys changed since. */
  saveConfig: (cfg: AppConfig, base?: AppConfig | null) =>
    invoke<null>('save_config', {
      cfg: cfg as unknown as Record<string, unknown>,
      ...(base ? { base: base as unknown as Record<string, unknown> } : {}),
    }),
  configPath: () => invoke<string>('config_path'),
  /** Ends the first run; answers the settings as written. */
  dismissFirstRun: () => invoke<AppConfig>('dismiss_first_run'),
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
  /**
   * With `all` the search covers every branch, not HEAD alone. A search given an id reports its
   * progress as "log_search::progress" and is stopped by the same id asked with an empty query.
   */
  logSearch: (path: string, query: string, mode: string, limit: number, opts: { all?: boolean; searchId?: string } = {}) =>
    invoke<LogSearchResult>('repo_log_search', {
      path,
      query,
      mode,
      limit,
      ...(opts.all ? { all: true } : {}),
      ...(opts.searchId ? { search_id: opts.searchId } : {}),
    }),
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
  /**
   * Stores the address; null or a blank text removes it. True when the key saved for every
   * repository was for another server and was removed with it (a key goes only where it was saved for).
   */
  aiProviderEndpointSet: (provider: AiProviderId, endpoint: string | null) =>
    invoke<boolean>('ai_provider_endpoint_set', { provider, endpoint }),
  aiProviderModels: () => invoke<ProviderModelCatalogEntry[]>('ai_provider_models_list'),
  aiProviderModelGet: (provider: AiProviderId) => invoke<string>('ai_provider_model_get', { provider }),
  /** An empty model goes back to the provider's own default. */
  aiProviderModelSet: (provider: AiProviderId, model: string) =>
    invoke<ProviderModelCatalogEntry>('ai_provider_model_set', { req: { provider, model } }),
  aiDefaultProvider: () => invoke<AiProviderId | null>('ai_default_provider_get'),
  /** The provider to use when a feature names none: among those configured, the preferred one first. */
  aiActiveProvider: () => invoke<ActiveProviderChoice | null>('ai_active_provider_resolve'),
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
  // ---- Smart rules (the Rules panel and the repository's advice) ----
  cronPushList: () => invoke<CronPushJob[]>('cron_push_list'),
  cronPushUpsert: (job: CronPushJob) => invoke<CronPushJob>('cron_push_upsert', { job: job as unknown as Record<string, unknown> }),
  cronPushDelete: (id: string) => invoke<boolean>('cron_push_delete', { id }),
  cronPushValidate: (cron: string) => invoke<CronPushValidation>('cron_push_validate', { cron }),
  cronPushFireNow: (id: string) => invoke<CronPushFireResult>('cron_push_fire_now', { id }),
  countPushGet: (repo: string) => invoke<CountPushStatus>('count_push_get', { repo }),
  countPushSet: (repo: string, enabled: boolean, threshold: number) =>
    invoke<CountPushStatus>('count_push_set', { repo, enabled, threshold }),
  countPushCheck: (repo: string) => invoke<CountPushRunResult>('count_push_check', { repo }),
  milestoneTagGet: (repo: string) => invoke<MilestoneStatus>('milestone_tag_get', { repo }),
  milestoneTagSet: (repo: string, commitsEvery: number, fridayEveryNth: number) =>
    invoke<MilestoneStatus>('milestone_tag_set', { repo, commitsEvery, fridayEveryNth }),
  milestoneTagApply: (repo: string, tag: string, message: string | null) =>
    invoke<MilestoneTagResult>('milestone_tag_apply', { repo, tag, message }),
  branchPruneScan: (repo: string) => invoke<PruneCandidate[]>('branch_prune_scan', { repo }),
  branchPruneApply: (repo: string, branches: string[]) => invoke<PruneApplyResult>('branch_prune_apply', { repo, branches }),
  branchPruneGet: (repo: string) => invoke<SwitchSetting>('branch_prune_get', { repo }),
  branchPruneSet: (repo: string, enabled: boolean) => invoke<SwitchSetting>('branch_prune_set', { repo, enabled }),
  focusPullGet: (repo: string) => invoke<FocusPullSetting>('focus_pull_get', { repo }),
  focusPullSet: (repo: string, enabled: boolean) => invoke<FocusPullSetting>('focus_pull_set', { repo, enabled }),
  focusPullRun: (repo: string) => invoke<FocusPullResult>('focus_pull_run', { repo }),
  staleArchiveGet: (repo: string) => invoke<StaleArchiveStatus>('stale_archive_get', { repo }),
  staleArchiveSet: (repo: string, staleDays: number, archived: boolean) =>
    invoke<StaleArchiveStatus>('stale_archive_set', { repo, staleDays, archived }),
  staleArchiveScan: (repos: string[]) => invoke<StaleRepo[]>('stale_archive_scan', { repos }),
  workflowTriggersList: (repo: string) => invoke<TriggerRule[]>('workflow_triggers_list', { repo }),
  workflowTriggersUpsert: (repo: string, rule: TriggerRule) =>
    invoke<TriggerRule>('workflow_triggers_upsert', { repo, rule: rule as unknown as Record<string, unknown> }),
  workflowTriggersDelete: (repo: string, id: string) => invoke<boolean>('workflow_triggers_delete', { repo, id }),
  workflowTriggersFire: (repo: string, id: string, payload: Record<string, string>) =>
    invoke<TriggerFireResult>('workflow_triggers_fire', { repo, id, payload }),
  flowComposerGet: (repo: string) => invoke<FlowDoc | null>('flow_composer_get', { repo }),
  flowComposerSet: (repo: string, doc: FlowDoc) =>
    invoke<FlowValidation>('flow_composer_set', { repo, doc: doc as unknown as Record<string, unknown> }),
  flowComposerValidate: (doc: FlowDoc) => invoke<FlowValidation>('flow_composer_validate', { doc: doc as unknown as Record<string, unknown> }),
  flowComposerClear: (repo: string) => invoke<boolean>('flow_composer_clear', { repo }),
  rulesYamlGet: (repo: string) => invoke<RulesYamlReport>('rules_yaml_get', { repo }),
  rulesYamlSet: (repo: string, yaml: string) => invoke<RulesYamlReport>('rules_yaml_set', { repo, yaml }),
  rulesYamlValidate: (yaml: string) => invoke<RulesYamlReport>('rules_yaml_validate', { yaml }),
  commitLintGet: (repo: string) => invoke<CommitLintSettings>('commit_lint_get', { repo }),
  commitLintSet: (repo: string, enabled: boolean, command: string | null, quickfixCommand: string | null, confirmed = false) =>
    invoke<CommitLintSettings>('commit_lint_set', { repo, enabled, command, quickfixCommand, confirmed }),
  commitLintRun: (repo: string, confirmed = false) => invoke<CommitLintRunResult>('commit_lint_run', { repo, confirmed }),
  commitLintQuickfix: (repo: string, confirmed = false) => invoke<CommitLintRunResult>('commit_lint_quickfix', { repo, confirmed }),
  ticketStashGet: (repo: string) => invoke<TicketStashSuggestion>('ticket_stash_get', { repo }),
  ticketStashApply: (repo: string, labelOverride: string | null) => invoke<TicketStashResult>('ticket_stash_apply', { repo, labelOverride }),
  stalePrScan: () => invoke<StalePr[]>('stale_pr_scan'),
  stalePrDismiss: (repo: string, number: number) => invoke<boolean>('stale_pr_dismiss', { repo, number }),
  stalePrPolicyGet: () => invoke<StalePrPolicy>('stale_pr_policy_get'),
  stalePrPolicySet: (stalePrDays: number, staleReviewDays: number) =>
    invoke<StalePrPolicy>('stale_pr_policy_set', { stalePrDays, staleReviewDays }),
  prUpdatePreview: (repo: string, base: string | null) => invoke<PrUpdatePreview>('pr_update_preview', { repo, base }),
  mergeStrategyAdvise: (repo: string, base: string, head: string) => invoke<StrategyAdvice>('merge_strategy_advise', { repo, base, head }),
  rebaseStrategyAdvise: (repo: string, base: string, head: string) => invoke<StrategyAdvice>('rebase_strategy_advise', { repo, base, head }),
  versionBumpAdvise: (repo: string, baseRef: string | null) => invoke<VersionBumpAdvice>('version_bump_advise', { repo, baseRef }),
  conflictAutoScan: (repo: string) => invoke<AutoConflictEntry[]>('conflict_auto_scan', { repo }),
  conflictAutoApply: (repo: string, path: string) => invoke<AutoConflictApplyResult>('conflict_auto_apply', { repo, path }),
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

/** Backups: destinations and their secrets, runs now and of stored jobs, the manifest, health, restores and mirrors. */
export const backupsApi = {
  config: () => invoke<SyncConfig>('backup_destination_list'),
  kinds: () => invoke<DestinationKindInfo[]>('sync_list_destination_kinds'),
  /** The form hints of a kind, by its short name ("s3", "r2", ...). */
  defaults: (kind: string) => invoke<DestinationDefaults>('backup_destination_defaults', { kind }),
  bucketPresets: () => invoke<CloudBucketPreset[]>('cloud_bucket_presets'),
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
  addSmb: (req: AddSmbBackupRequest) => invoke<SyncConfig>('backup_destination_add_smb', { req }),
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
  /** The newest `limit` lines of the sync manifest over every destination, oldest first. */
  manifestRecent: (limit: number) => invoke<ManifestEntry[]>('sync_manifest_recent', { limit }),
  /** The folder that holds the sync state (jobs, manifest); made when missing. */
  stateDirPath: () => invoke<string>('sync_state_dir_path'),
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

/** The Security panel: policies, scans, identity and keys, audit, tamper and backup checks, release cut, timeline. */
export const securityApi = {
  policyLoad: () => invoke<PolicySet>('sec_policy_load'),
  /** The repository's stored policy, or the standard one when it has none of its own. */
  policyGetRepo: (repo: string) => invoke<RepoPolicy>('sec_policy_get_repo', { repo }),
  policySetRepo: (repo: string, policy: RepoPolicy) => invoke<PolicySet>('sec_policy_set_repo', { repo, policy }),
  pushProtectionGet: (repo: string) => invoke<PushProtectionView>('sec_push_protection_get', { repo }),
  pushProtectionSet: (repo: string, view: PushProtectionView) =>
    invoke<PushProtectionView>('sec_push_protection_set', { repo, view }),
  /** `maxFiles` 0 reads up to 10,000 files. */
  secretsScan: (path: string, maxFiles = 0) => invoke<SecretScanSummary>('sec_secrets_scan_repo', { path, maxFiles }),
  complianceScan: (repo: string, category: ComplianceCategoryName) =>
    invoke<ComplianceFindings>('sec_compliance_scan_repo', { repo, category }),
  sbomCollect: (repo: string) => invoke<SbomEntry[]>('sec_sbom_collect', { repo }),
  licenseAudit: (repo: string) => invoke<LicenseReport>('sec_license_audit', { repo }),
  vulnScan: (repo: string) => invoke<VulnScanReport>('sec_vuln_scan_repo', { repo }),
  tamperCheck: () => invoke<TamperStatus>('sec_tamper_check'),
  dashboard: () => invoke<SecurityDashboard>('sec_dashboard_snapshot'),
  identityGet: (repo: string) => invoke<GitIdentity>('sec_identity_get', { repo }),
  identitySet: (repo: string, name: string, email: string) => invoke<GitIdentity>('sec_identity_set', { repo, name, email }),
  identityClear: (repo: string) => invoke<null>('sec_identity_clear', { repo }),
  gpgList: () => invoke<GpgKeyInfo[]>('sec_gpg_list'),
  gpgSetSigning: (repo: string, keyId: string, signCommits: boolean) =>
    invoke<null>('sec_gpg_set_signing', { repo, keyId, signCommits }),
  signedState: (path: string) => invoke<SigningState>('sec_signed_state', { path }),
  signedEnforce: (path: string, on: boolean) => invoke<null>('sec_signed_enforce', { path, on }),
  sshList: () => invoke<SshKeyInfo[]>('sec_ssh_list'),
  sshAgentAdd: (path: string) => invoke<null>('sec_ssh_agent_add', { path }),
  sshAgentRemove: (path: string) => invoke<null>('sec_ssh_agent_remove', { path }),
  sshGenerate: (kind: SshKeyKind, filename: string, comment: string | null) =>
    invoke<SshKeyInfo>('sec_ssh_generate', { req: { kind, filename, comment } }),
  auditDates: () => invoke<string[]>('sec_audit_list_dates'),
  auditDay: (day: string, limit?: number) => invoke<SecurityAuditDay>('sec_audit_day', { day, limit }),
  /** Answers the bytes written. */
  auditExport: (day: string | null, dest: string, replace: boolean) =>
    invoke<number>('sec_audit_export', { day, dest, replace }),
  backupVerify: (source: string, destination: string, sampleSize: number) =>
    invoke<BackupVerifyReport>('sec_backup_verify', { source, destination, sampleSize }),
  releaseCut: (repo: string, version: string, notes: string | null, push: boolean) =>
    invoke<ReleaseCutResult>('autocommit_release_cut', { req: { repo, version, notes, push } }),
  commitTimeline: (path: string, granularity: TimelineGranularity, limit: number) =>
    invoke<CommitTimeline>('viz_commit_timeline', { path, granularity, limit }),
};

/** Team analytics (counted from each repository's history) and the window's interface helpers. */
export const analyticsApi = {
  goalsGet: () => invoke<WeeklyGoals>('analytics_goals_get'),
  goalsSet: (goals: WeeklyGoals) => invoke<WeeklyGoals>('analytics_goals_set', { goals }),
  kpiList: () => invoke<CustomKpi[]>('analytics_kpi_list'),
  /** Replaces the KPI with the same id in place, else appends it; answers the whole list. */
  kpiUpsert: (kpi: CustomKpi) => invoke<CustomKpi[]>('analytics_kpi_upsert', { kpi }),
  kpiRemove: (id: string) => invoke<CustomKpi[]>('analytics_kpi_remove', { id }),
  reportExport: (req: ReportRequest) => invoke<ReportExportResult>('analytics_report_export', { req }),
  issueCycleTime: (repo: string, days: number) => invoke<CycleStats>('analytics_issue_cycle_time', { repo, days }),
  prCycleTime: (repo: string, days: number) => invoke<CycleStats>('analytics_pr_cycle_time', { repo, days }),
  codeChurn: (repo: string, days: number) => invoke<FileChurn[]>('analytics_code_churn', { repo, days }),
  velocity: (repo: string, weeks: number) => invoke<VelocityWeek[]>('analytics_velocity_burndown', { repo, weeks }),
  teamRollup: (repos: string[]) => invoke<TeamRollup>('analytics_team_rollup', { repos }),
  riskSummary: (repo: string, base: string, head: string) => invoke<RiskSummary>('analytics_risk_summary', { repo, base, head }),
  branchEstimate: (repo: string, branch: string) => invoke<BranchEstimate>('analytics_branch_estimate', { repo, branch }),
  renamePairs: (repo: string, base: string, head: string) => invoke<UxRenamePair[]>('ux_rename_pairs', { repo, base, head }),
  closedTabPush: (repo: string, tab: string) => invoke<null>('ux_closed_tabs_push', { repo, tab }),
  /** The most recently closed tab, taken off the list; null when there is none. */
  closedTabPop: () => invoke<ClosedTab | null>('ux_closed_tabs_pop'),
  closedTabList: () => invoke<ClosedTab[]>('ux_closed_tabs_list'),
  quickSwitchIndex: (repo: string) => invoke<UxQuickSwitchItem[]>('ux_quick_switch_index', { repo }),
};

// Backup policies and snapshots.
export const backupApi = {
  throttleRules: () => invoke<ThrottleRule[]>('sync_throttle_rule_list'),
  throttleRuleUpsert: (rule: ThrottleRule) => invoke<ThrottleRule[]>('sync_throttle_rule_upsert', { rule }),
  throttleRuleRemove: (id: string) => invoke<ThrottleRule[]>('sync_throttle_rule_remove', { id }),
  /** The rule in force for the job at this local minute. */
  throttleEval: (jobId: string) => invoke<ThrottleEvaluation>('sync_throttle_eval', { jobId }),
  /** [network, battery]. */
  powerPolicies: () => invoke<[NetworkPolicy, BatteryPolicy]>('sync_power_policy_get'),
  networkPolicySet: (policy: NetworkPolicy) => invoke<NetworkPolicy>('sync_network_policy_set', { policy }),
  batteryPolicySet: (policy: BatteryPolicy) => invoke<BatteryPolicy>('sync_battery_policy_set', { policy }),
  powerEval: (hints: PowerHints) => invoke<PowerEvaluation>('sync_power_eval', { hints }),
  branchPolicies: () => invoke<BranchPolicy[]>('sync_branch_policy_list'),
  branchPolicySet: (policy: BranchPolicy) => invoke<BranchPolicy[]>('sync_branch_policy_set', { policy }),
  branchPolicyPreview: (repoPath: string) => invoke<BranchPolicyPreview>('sync_branch_policy_preview', { repoPath }),
  retentionPolicies: () => invoke<RetentionPolicy[]>('snapshot_retention_list'),
  retentionPolicySet: (policy: RetentionPolicy) => invoke<RetentionPolicy[]>('snapshot_retention_set', { policy }),
  retentionPreview: (repoPath: string) => invoke<RetentionPreview>('snapshot_retention_preview', { repoPath }),
  tierPolicies: () => invoke<TierPolicy[]>('storage_tier_list'),
  tierPolicySet: (policy: TierPolicy) => invoke<TierPolicy[]>('storage_tier_set', { policy }),
  tierPlan: (repoPath: string) => invoke<TierPlan>('storage_tier_plan', { repoPath }),
  timeMachine: (repoPath: string, sinceMs: number | null, untilMs: number | null, limit = 256) =>
    invoke<TimeMachineResult>('snapshot_time_machine_query', {
      req: { repo_path: repoPath, since_ms: sinceMs, until_ms: untilMs, limit },
    }),
  snapshotExport: (repoPath: string, targetPath: string, flavor: SnapshotFlavor) =>
    invoke<SnapshotExportResult>('snapshot_archive_export', { req: { repo_path: repoPath, target_path: targetPath, flavor } }),
  snapshotQr: (repoPath: string, maxBytes: number) =>
    invoke<QrSnapshotResult>('snapshot_qr_export', { req: { repo_path: repoPath, max_bytes: maxBytes } }),
  snapshotBundleList: (bundlePath: string) => invoke<BundleListResult>('snapshot_bundle_list', { req: { bundle_path: bundlePath } }),
  snapshotBundleRestore: (bundlePath: string, targetDir: string, paths: string[]) =>
    invoke<BundleRestoreResult>('snapshot_bundle_restore', { req: { bundle_path: bundlePath, target_dir: targetDir, paths } }),
  usbProfiles: () => invoke<UsbProfile[]>('usb_handoff_profiles'),
  usbHandoff: (repoPath: string, mountPath: string, encrypt: boolean) =>
    invoke<UsbHandoffResult>('usb_handoff_start', { req: { repo_path: repoPath, mount_path: mountPath, encrypt } }),
  mirrorFlavors: () => invoke<MirrorFlavor[]>('mirror_flavor_list'),
  mirrorFlavorUpsert: (flavor: MirrorFlavor) => invoke<MirrorFlavor[]>('mirror_flavor_upsert', { flavor }),
  mirrorFlavorRemove: (id: string) => invoke<MirrorFlavor[]>('mirror_flavor_remove', { id }),
  /** The reviewed git steps of a stored flavor; nothing is run. */
  mirrorFlavorPlan: (id: string) => invoke<MirrorFlavorPlan>('mirror_flavor_plan', { id }),
  /** Stores the migration's flavor and answers its steps; nothing is run. */
  forgeMigrationPlan: (req: ForgeMigrationRequest) => invoke<ForgeMigrationPlan>('forge_migration_plan', { req }),
};

// ---- application services ----------------------------------------------------------------

export const servicesApi = {
  /** Never fails on the native side: an unreadable spool answers with `available` false. */
  securityEventSpoolStatus: () => invoke<SecurityEventSpoolStatus>('security_event_spool_status'),
};

// ---- desk, snippet library and shared workspace -------------------------------------------

/** Stored desk configuration (touch bar, deck buttons, window modes), the snippet library and workspace hand-off. */
export const deskApi = {
  touchBarGet: () => invoke<string[]>('touch_bar_get'),
  /** Answers the stored list. */
  touchBarSet: (items: string[]) => invoke<string[]>('touch_bar_set', { items }),
  deckList: () => invoke<StreamDeckButton[]>('stream_deck_list'),
  /** An empty id adds a button; answers the stored one. */
  deckUpsert: (button: StreamDeckButton) =>
    invoke<StreamDeckButton>('stream_deck_upsert', { button: button as unknown as Record<string, unknown> }),
  deckRemove: (id: string) => invoke<null>('stream_deck_remove', { id }),
  /** The stored buttons as indented JSON text; nothing is written. */
  deckExport: () => invoke<string>('stream_deck_export'),
  widgetSnapshot: () => invoke<WidgetRepoRow[]>('widget_snapshot'),
  windowModesGet: () => invoke<ModeFlags>('window_modes_get'),
  windowModesSet: (flags: ModeFlags) => invoke<ModeFlags>('window_modes_set', { flags: flags as unknown as Record<string, unknown> }),
  snippetList: () => invoke<LibrarySnippet[]>('snippet_library_list'),
  /** An empty id adds a snippet; answers the stored one with its time stamps. */
  snippetUpsert: (snippet: LibrarySnippet) =>
    invoke<LibrarySnippet>('snippet_library_upsert', { snippet: snippet as unknown as Record<string, unknown> }),
  snippetRemove: (id: string) => invoke<null>('snippet_library_remove', { id }),
  /** Remembers an existing folder as the shared one; answers it. */
  sharedDirSet: (dir: string) => invoke<string>('shared_workspace_set_dir', { dir }),
  /** Writes the workspaces to the shared folder; answers the file's path. */
  sharedExport: () => invoke<string>('shared_workspace_export'),
  /** Merges the shared folder's snapshot; answers how many workspaces were added. */
  sharedImport: () => invoke<number>('shared_workspace_import'),
  cloudPush: (destinationRoot: string) => invoke<WorkspaceCloudReceipt>('workspace_cloud_push', { destinationRoot }),
  /** Merges the newest snapshot under the folder; answers how many workspaces were added. */
  cloudPull: (destinationRoot: string) => invoke<number>('workspace_cloud_pull', { destinationRoot }),
};

// ---- files of a repository: stickies, line notes, outlines, recent and smart files, reading
// layout, diagram sources and the repository's web address ----------------------------------

export const filesApi = {
  stickyList: () => invoke<Sticky[]>('sticky_list'),
  stickyForRepo: (repo: string) => invoke<Sticky[]>('sticky_for_repo', { repo }),
  /** An empty id adds a sticky; answers it as stored. */
  stickyUpsert: (sticky: Sticky) => invoke<Sticky>('sticky_upsert', { sticky }),
  stickyRemove: (id: string) => invoke<null>('sticky_remove', { id }),
  annotationAdd: (repoPath: string, file: string, line: number, body: string) =>
    invoke<FileAnnotation>('file_annotation_add', { repoPath, file, line, body }),
  /** The repository's notes, of one file when given. */
  annotationList: (repoPath: string, file: string | null) => invoke<FileAnnotation[]>('file_annotation_list', { repoPath, file }),
  annotationRemove: (id: string) => invoke<null>('file_annotation_remove', { id }),
  outline: (repoPath: string, relPath: string) => invoke<OutlineEntry[]>('outline_for_file', { repoPath, relPath }),
  recentFiles: (repoPaths: string[], limit: number) => invoke<RecentFile[]>('recent_files_scan', { repoPaths, limit }),
  smartFileTouch: (repoPath: string, relPath: string) => invoke<null>('smart_file_touch', { repoPath, relPath }),
  smartFileSuggest: (repoPath: string, limit: number) => invoke<SmartFileSuggestion[]>('smart_file_suggest', { repoPath, limit }),
  readingPrefs: () => invoke<ReadingPrefs>('reading_prefs_get'),
  /** Answers the layout as stored (the scale clamped). */
  readingPrefsSet: (prefs: ReadingPrefs) => invoke<ReadingPrefs>('reading_prefs_set', { prefs }),
  plantumlSources: (repo: string) => invoke<DiagramSource[]>('plantuml_extract', { repo }),
  graphvizSources: (repo: string) => invoke<DiagramSource[]>('graphviz_extract', { repo }),
  /** The browser address of the repository's remote, without credentials. */
  dragOutUrl: (repoPath: string) => invoke<string>('drag_out_url', { repoPath }),
  /** One file of the working tree: its text, or why it has none to show. */
  viewFile: (path: string, rel: string) => invoke<RepoFileView>('repo_view_file', { path, rel }),
};

// ---- forge organisations, account releases, server detection ------------------------------

export const forgeOrgsApi = {
  /** The organisations (GitLab: groups) of a stored account; an expired token gives []. */
  orgs: (accountId: string) => invoke<ForgeOrg[]>('multiforge_orgs_list', { accountId }),
  orgRepos: (accountId: string, org: string) => invoke<ForgeOrgRepo[]>('multiforge_orgs_repos', { req: { account_id: accountId, org } }),
  /** Asks a server, without a token, whether it runs Forgejo or Gitea and which version. */
  forgejoDetect: (host: string) => invoke<ForgejoDetection>('multiforge_forgejo_detect', { host }),
  /** Which scheme this machine is ready for, for any remote address. */
  remoteSchemeRecommend: (remoteUrl: string) => invoke<SchemeRecommendation>('multiforge_remote_scheme_recommend', { remoteUrl }),
  /** The releases of a forge repository through an account; `repo` in the forge's own naming. */
  releases: (accountId: string, repo: string, limit?: number) =>
    invoke<ForgeRelease[]>('forge_release_list', { req: { account_id: accountId, repo, ...(limit === undefined ? {} : { limit }) } }),
  releaseCreate: (req: ForgeReleaseCreateReq) => invoke<ForgeRelease>('forge_release_create', { req: req as unknown as Record<string, unknown> }),
};

// ---- Line blame, pasted stack traces and dropped payloads ---------------------------------

export const uxApi = {
  /** Blames one line (1-based; 0 counts as 1) of the file as it stands in the working tree. */
  blameAtLine: (repo: string, file: string, line: number) => invoke<UxBlameLine>('ux_blame_at_line', { repo, file, line }),
  blameDevEaster: (repo: string, file: string, line: number) => invoke<UxBlameEaster>('ux_blame_dev_easter', { repo, file, line }),
  /** The file-and-line locations of a pasted trace, in order; empty when none was found. */
  pasteStacktrace: (text: string) => invoke<UxStackFrame[]>('ux_paste_stacktrace', { text }),
  dndClassify: (payload: string, surface: UxDropSurface) => invoke<UxDropAction>('ux_dnd_classify', { payload, surface }),
};

// ---- repository list tools ---------------------------------------------------------------

export const repoListToolsApi = {
  /** The archived paths, in byte order. */
  archivedRepos: () => invoke<string[]>('archived_repo_list'),
  archiveRepos: (repos: string[]) => invoke<ArchiveOutcome>('multi_repo_archive', { repos }),
  /** Answers the paths that were archived and are no longer. */
  unarchiveRepos: (repos: string[]) => invoke<string[]>('multi_repo_unarchive', { repos }),
  branchRenamePreview: (repos: string[], pattern: string, replacement: string) =>
    invoke<BranchRenameRow[]>('multi_branch_rename_preview', { repos, pattern, replacement }),
  branchRenameApply: (repos: string[], pattern: string, replacement: string) =>
    invoke<BranchRenameRow[]>('multi_branch_rename_apply', { repos, pattern, replacement }),
  /** The fork pages of the addresses; nothing is contacted or run. */
  forkPlan: (urls: string[]) => invoke<ForkPlanRow[]>('multi_fork_plan', { urls }),
  repoOrderSet: (workspaceId: string, order: string[]) =>
    invoke<string[]>('prod_repo_order_set', { req: { workspace_id: workspaceId, order } }),
  repoSortModeSet: (workspaceId: string, mode: string) =>
    invoke<string>('prod_repo_sort_mode_set', { req: { workspace_id: workspaceId, mode } }),
  /** What was dropped, one item per line. */
  dropClassify: (payload: string) => invoke<DropClassification>('prod_drop_classify', { payload }),
  recall: (repo: string | null, limit: number | null) =>
    invoke<RecallEntry[]>('prod_recall_unified', { repo, limit }),
  timeTracker: () => invoke<TimeTrackerSnapshot>('time_tracker_snapshot'),
  trayBadge: () => invoke<TrayBadgeSnapshot>('tray_badge_snapshot'),
};

// ---- team rules ----------------------------------------------------------------------------

/** The team-wide push rules of "enforce.toml" and the pushes they refused. */
export const enforcementApi = {
  load: () => invoke<EnforceSet>('enforcement_policy_load'),
  /** Replaces the whole rule set; answers it as saved. */
  save: (set: EnforceSet) => invoke<EnforceSet>('enforcement_policy_save', { set }),
  /** The newest refusals first; `limit` 0 answers at most one. */
  violations: (limit: number) => invoke<SecurityAuditEntry[]>('enforcement_violation_list', { limit }),
};

// ---- loopback bridge for AI tools ------------------------------------------------------------

export const mcpBridgeApi = {
  securityStatus: () => invoke<McpSecurityStatus>('mcp_security_status'),
  /** Issues the single-use approval for exactly the pending request `actionId`. */
  approve: (actionId: string) => invoke<McpSecurityStatus>('mcp_destructive_approval_grant', { confirmed: true, actionId }),
};

// ---- account service -----------------------------------------------------------------------

/** This device's sign-in to the account service. */
export const accountApi = {
  status: () => invoke<WebsiteAccountStatus>('website_account_status'),
  /** Opens a sign-in, or resumes the one still waiting: the user code and the page to approve it on. */
  authorizationStart: () => invoke<WebsiteAccountStatus>('website_account_authorization_start'),
  /** Asks the service once whether the sign-in was approved. */
  authorizationPoll: () => invoke<WebsiteAccountStatus>('website_account_authorization_poll'),
  /** Revokes the device at the service when it can and forgets it here (a waiting sign-in too). */
  disconnect: () => invoke<WebsiteAccountStatus>('website_account_disconnect'),
  profile: () => invoke<WebsiteAccountProfileProjection>('website_account_profile'),
  /** Sets the display name (trimmed; 2 to 120 characters) and answers the changed profile. */
  profileUpdate: (displayName: string) =>
    invoke<WebsiteAccountProfileProjection>('website_account_profile_update', { displayName }),
  privacy: () => invoke<WebsiteAccountPrivacyProjection>('website_account_privacy'),
  /** Telemetry is off here while the service is asked, and on again only once it confirms. */
  privacyUpdate: (telemetryEnabled: boolean) =>
    invoke<WebsiteAccountPrivacyProjection>('website_account_privacy_update', { telemetryEnabled }),
  security: () => invoke<WebsiteAccountSecurityProjection>('website_account_security'),
  /** Revokes another desktop device of the account; answers the security state after it. */
  deviceRevoke: (deviceId: string) => invoke<WebsiteAccountSecurityProjection>('website_account_device_revoke', { deviceId }),
  /** The checked address of an account task ("security", "privacy") for the external browser. */
  center: () => invoke<WebsiteAccountCenterProjection>('website_account_center'),
  developer: () => invoke<WebsiteAccountDeveloperProjection>('website_account_developer'),
  extensions: () => invoke<WebsiteAccountExtensionsProjection>('website_account_extensions'),
  handoff: (action: 'security' | 'privacy') => invoke<WebsiteAccountHandoff>('website_account_handoff', { action }),
  botCheck: () => invoke<WebsiteAccountBotCheck>('website_account_bot_check'),
  /** Creates an account from the form; it then waits for its e-mail address to be verified. */
  register: (request: WebsiteAccountRegistrationRequest) =>
    invoke<WebsiteAccountRegistrationResult>('website_account_register', { request }),
  /** The bot challenge in a window of its own; answers the token it yields. */
  challenge: (siteKey: string) => invoke<{ token: string }>('plugin:challenge|open', { siteKey }),
};

/** The staff console's session: enrol this desktop, follow the approvals, keep or end the session. */
export const staffApi = {
  status: () => invoke<NativeAdminStatus>('native_admin_status'),
  enrollmentStart: () => invoke<NativeAdminStatus>('native_admin_enrollment_start'),
  enrollmentPoll: () => invoke<NativeAdminStatus>('native_admin_enrollment_poll'),
  refresh: () => invoke<NativeAdminStatus>('native_admin_session_refresh'),
  disconnect: () => invoke<NativeAdminStatus>('native_admin_disconnect'),
  overview: () => invoke<NativeAdminOverview>('native_admin_overview'),
  auditSearch: (query: string, cursor: string | null) =>
    invoke<NativeAdminPageResponse<NativeAdminAuditEvent>>('native_admin_audit_search', { query, cursor }),
  incidents: (cursor: string | null) =>
    invoke<NativeAdminPageResponse<NativeAdminSecurityIncident>>('native_admin_security_incidents', { cursor }),
  extensionSubmissions: (cursor: string | null) =>
    invoke<NativeAdminPageResponse<NativeAdminExtensionSubmission>>('native_admin_extension_submissions', { cursor }),
  extensionSubmission: (submissionId: string) =>
    invoke<NativeAdminExtensionSubmissionDetail>('native_admin_extension_submission', { submissionId }),
  catalogHealth: () => invoke<NativeAdminCatalogHealth>('native_admin_catalog_health'),
  actionStart: (input: NativeAdminActionInput) => invoke<NativeAdminActionGrant>('native_admin_action_start', { input }),
  actionStatus: (input: NativeAdminActionStatusInput) =>
    invoke<NativeAdminActionGrant>('native_admin_action_status', { input }),
};

/** Charts of one repository's history, computed when asked from at most 5000 commits from HEAD. */
export const insightsApi = {
  busFactor: (path: string, windowDays?: number, cutoffPct?: number) =>
    invoke<BusFactorReport>('repo_insights_bus_factor', { path, windowDays, cutoffPct }),
  techDebt: (path: string, windowDays?: number) => invoke<TechDebtReport>('repo_insights_tech_debt', { path, windowDays }),
  dora: (path: string, windowDays?: number) => invoke<DoraMetrics>('repo_insights_dora_metrics', { path, windowDays }),
  compareLastWeek: (path: string) => invoke<CompareLastWeek>('repo_insights_compare_last_week', { path }),
  /** `bucket` "day", "week" or "month"; `authorEmail` limits the points to that author. */
  trends: (path: string, bucket: string, windowDays?: number, authorEmail?: string) =>
    invoke<TrendSeries>('repo_insights_trends', { path, bucket, windowDays, authorEmail }),
  hotCold: (path: string, windowDays?: number, topN?: number) => invoke<HotColdReport>('repo_insights_hot_cold', { path, windowDays, topN }),
  largeFiles: (path: string, thresholdBytes?: number, topN?: number) =>
    invoke<LargeFilesReport>('repo_insights_large_files', { path, thresholdBytes, topN }),
  health: (path: string, inputs?: HealthInputs2) => invoke<HealthScore>('repo_insights_health_score', { path, inputs }),
  fleet: (repos: string[], windowDays?: number) => invoke<GlobalAnalytics>('repo_insights_global', { repos, windowDays }),
};

/** The visual Git workbench: four commands change the repository and answer git's output. */
export const workbenchApi = {
  rebaseTodo: (path: string, base: string) => invoke<RebaseTodo>('viz_rebase_todo', { path, base }),
  rebaseApply: (path: string, base: string, entries: { action: RebaseAction; oid: string }[]) =>
    invoke<GitOpResult>('viz_rebase_apply', { req: { path, base, entries } }),
  tag: (path: string, oid: string, name: string, message: string | null, annotated: boolean, force: boolean) =>
    invoke<GitOpResult>('viz_tag_oid', { req: { path, oid, name, message, annotated, force } }),
  cherryPick: (path: string, oid: string, noCommit: boolean) => invoke<GitOpResult>('viz_cherry_pick_oid', { path, oid, noCommit }),
  merge: (path: string, fromBranch: string, intoBranch: string | null, noFf: boolean) =>
    invoke<GitOpResult>('viz_merge_branch', { path, fromBranch, intoBranch, noFf }),
  deps: (paths: string[]) => invoke<CrossRepoGraph>('viz_cross_repo_deps', { paths }),
  csvDiff: (a: string, b: string, delimiter: string, hasHeader: boolean) =>
    invoke<CsvDiffResult>('viz_csv_diff', { req: { a, b, delimiter, has_header: hasHeader } }),
  /** `staged`: HEAD against the index; otherwise the index against the working tree. */
  pdfPages: (path: string, file: string, staged: boolean) => invoke<PdfPagesResult>('viz_pdf_pages', { path, file, staged }),
  timeLapse: (path: string, frameCount: number) => invoke<TimeLapse>('viz_time_lapse', { path, frameCount }),
  graph3d: (path: string, maxCommits: number) => invoke<CommitGraph3d>('viz_commit_graph_3d', { path, maxCommits }),
};

export const chartsApi = {
  calendar: (path: string, daysBack?: number) => invoke<CalendarHeatmap>('viz_calendar_heatmap', { path, daysBack }),
  fileHeat: (path: string, daysBack?: number) => invoke<FileTreeHeatmap>('viz_file_tree_heatmap', { path, daysBack }),
  authorHeat: (path: string, daysBack?: number, topFiles?: number) =>
    invoke<AuthorHeatmap>('viz_author_heatmap', { path, daysBack, topFiles }),
  waterfall: (path: string, weeksBack?: number) => invoke<ContributionWaterfall>('viz_contribution_waterfall', { path, weeksBack }),
  velocity: (path: string, weeksBack?: number) => invoke<VelocityChart>('viz_velocity_chart', { path, weeksBack }),
  freshness: (path: string) => invoke<FreshnessMap>('viz_freshness_map', { path }),
  languages: (path: string) => invoke<LanguageBreakdown>('viz_language_breakdown', { path }),
  wordCloud: (path: string, daysBack?: number) => invoke<WordCloud>('viz_word_cloud', { path, daysBack }),
  sizes: (path: string) => invoke<SizeBreakdown>('viz_repo_size_breakdown', { path }),
  mermaid: (path: string, maxCommits?: number) => invoke<MermaidGraph>('viz_mermaid_commit_graph', { path, maxCommits }),
  submodules: (path: string) => invoke<SubmoduleTree>('viz_submodule_tree', { path }),
  branchGraph: (path: string) => invoke<BranchDepGraph>('viz_branch_dep_graph', { path }),
  /** `staged`: HEAD against the index; otherwise the index against the working tree. */
  binaryPair: (path: string, file: string, staged: boolean) => invoke<BinaryPair>('viz_binary_pair', { path, file, staged }),
  /** Rejects with {error: text} when either text is no notebook. */
  notebookDiff: (a: string, b: string) => invoke<NotebookDiff>('viz_notebook_diff', { req: { a, b } }),
  prAging: (nowTs: number, openedTimestamps: number[]) =>
    invoke<PrAgingBucket[]>('viz_pr_aging', { req: { now_ts: nowTs, opened_timestamps: openedTimestamps } }),
};
