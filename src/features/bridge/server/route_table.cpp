// Every route of the loopback bridge, one row each, in the families of its public vocabulary.
// A row names the method, the exact path and the input its handler reads (router.hpp); a row
// whose handler is not built yet still reads that input, after the guard, and then answers that
// the route is not available. To build a route, write its handler (routes/) and turn its
// *_unbuilt row into the plain builder with the handler: post_unbuilt<StageBody>("/stage")
// becomes post<StageBody>("/stage", stage_route).
#include "features/ai/assist_request_records.hpp"
#include "features/ai/routing_request_records.hpp"
#include "features/bridge/body_records.hpp"
#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/activity_routes.hpp"
#include "features/bridge/routes/ai_read_routes.hpp"
#include "features/bridge/routes/file_routes.hpp"
#include "features/bridge/routes/forge_routes.hpp"
#include "features/bridge/routes/integration_routes.hpp"
#include "features/bridge/routes/mr_routes.hpp"
#include "features/bridge/routes/multiforge_routes.hpp"
#include "features/bridge/routes/repo_read_routes.hpp"
#include "features/bridge/routes/repo_routes.hpp"
#include "features/bridge/routes/run_batch_route.hpp"
#include "features/bridge/routes/security_routes.hpp"
#include "features/bridge/routes/status_routes.hpp"
#include "features/bridge/routes/sync_routes.hpp"
#include "features/bridge/routes/window_routes.hpp"
#include "features/bridge/routes/workspace_routes.hpp"
#include "features/bridge/server/router.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/integrations/deploy_records.hpp"
#include "features/integrations/provider_exchange_records.hpp"
#include "features/productivity/feed_request_records.hpp"
#include "features/repo/batch/batch_records.hpp"
#include "features/repo/clone/multi_clone_records.hpp"
#include "features/sync/run_request_records.hpp"
#include "features/workspace/records.hpp"
#include "features/workspace/requests.hpp"

namespace qm::mcp_bridge {

std::vector<RouteRow> bridge_route_table() {
    return {
        // The bridge, its identity and the main window
        get("/health", health_route),
        get_query<IdentityQuery>("/identity", read_identity_query, identity_route),
        get("/state", state_route),
        get("/log", log_route),
        get("/repos", repos_route),
        get_query<ScreenshotQuery>("/screenshot", read_screenshot_query, screenshot_route),
        post_unbuilt<OpenRepoBody>("/open_repo"),
        post<OpenTabBody>("/open_tab", open_tab_route),
        post_unbuilt<SetFilterBody>("/set_filter"),
        get("/tray/badge", tray_badge_route),
        // Workspace productivity
        post<RunScriptsDetectBody>("/run_scripts/detect", run_scripts_detect_route),
        post_unbuilt<workspace::RecentActionPushReq>("/recent_action/push"),
        get("/recent_actions", recent_actions_route),
        post<DropDetectBody>("/drop_detect", drop_detect_route),
        post<productivity::StandupReq>("/eod_report", eod_report_route),
        post<productivity::StandupReq>("/standup", standup_route),
        post<productivity::ActivityFeedReq>("/activity/feed", activity_feed_route),
        get_query<NotificationsQuery>("/notifications/list", read_notifications_query, notifications_list_route),
        get("/focus/get", focus_get_route),
        post_unbuilt<workspace::FocusSetReq>("/focus/set"),
        get("/streak", streak_route),
        get("/workspace/list", workspace_list_route),
        get("/workspace/store", workspace_store_route),
        post_unbuilt<workspace::WorkspaceSaveReq>("/workspace/save"),
        post_unbuilt<workspace::WsIdBody>("/workspace/delete"),
        post_unbuilt<workspace::WsIdBody>("/workspace/set_active"),
        post_unbuilt<workspace::RepoTagReq>("/repo_meta/tag_add"),
        post_unbuilt<workspace::RepoTagReq>("/repo_meta/tag_remove"),
        // Core repository operations
        post<PathBody>("/fetch", fetch_route),
        post<PullBody>("/pull", pull_route),
        post<PushBody>("/push", push_route),
        post<StageBody>("/stage", stage_route),
        post<StageBody>("/unstage", unstage_route),
        post<CommitBody>("/commit", commit_route),
        post<DiscardBody>("/discard", discard_route),
        post_unbuilt<PathBody>("/smart_push"),
        post_unbuilt<SwitchBranchBody>("/switch_branch"),
        post<repo_batch::RunBatchBody>("/run_batch", run_batch_route),
        post<CloneBody>("/clone", clone_route),
        post<InitBody>("/init", init_route),
        post_unbuilt<repo::MultiCloneReq>("/multi_clone"),
        post<PathBody>("/merge/state", merge_state_route),
        post<OpBody>("/op/abort", op_abort_route),
        post_unbuilt<OpBody>("/op/continue"),
        // Sync destinations
        post<SyncDestinationBody>("/sync/destinations/upsert", sync_destination_upsert_route),
        post<SyncDestinationIdBody>("/sync/destinations/check", sync_destination_check_route),
        post<SyncDestinationIdBody>("/sync/destinations/remove", sync_destination_remove_route),
        post<sync::RunRequest>("/sync/run", sync_run_route),
        // Team integrations
        get("/int2/settings", int2_settings_route),
        get("/int2/knowledge/providers", int2_knowledge_providers_route),
        post_unbuilt<integrations::KnowledgeExportRequest>("/int2/knowledge/export"),
        get("/int2/secrets/providers", int2_secrets_providers_route),
        post_unbuilt<SecretsPullBody>("/int2/secrets/pull"),
        get("/int2/observability/providers", int2_observability_providers_route),
        post_unbuilt<integrations::ObservabilityLinkRequest>("/int2/observability/link"),
        get("/int2/deploy/providers", int2_deploy_providers_route),
        post_unbuilt<integrations::DeployBindRequest>("/int2/deploy/bind"),
        post_unbuilt<integrations::DeployListRequest>("/int2/deploy/list"),
        post<RegistryDetectBody>("/int2/registry/detect", int2_registry_detect_route),
        post_unbuilt<integrations::RegistryLatestRequest>("/int2/registry/latest"),
        // AI assistance
        get("/ai/lmstudio_detect", ai_lmstudio_detect_route),
        get("/ai/routing/get", ai_routing_get_route),
        post<ai::AiRoutingResolveRequest>("/ai/routing/resolve", ai_routing_resolve_route),
        post<ai::AiSearchNlReq>("/ai/search", ai_search_route),
        post_unbuilt<ai::AiSemanticRefreshReq>("/ai/semantic_refresh"),
        post_unbuilt<ai::AiSemanticSearchReq>("/ai/semantic_search"),
        post<ai::AiQnaReq>("/ai/qna", ai_qna_route),
        post_unbuilt<ai::AiStandupReq>("/ai/standup"),
        post_unbuilt<ai::AiEodReq>("/ai/eod"),
        post_unbuilt<ai::AiWeeklyReq>("/ai/weekly"),
        post_unbuilt<AiTutorBody>("/ai/tutor"),
        post_unbuilt<AiRepoBody>("/ai/stash_name"),
        post<AiRepoBody>("/ai/release_blockers", ai_release_blockers_route),
        // AI commit messages
        post_unbuilt<AiCommitGenerateBody>("/ai/commit/generate"),
        post_unbuilt<AiCommitVariantsBody>("/ai/commit/variants"),
        post_unbuilt<AiCommitInlineBody>("/ai/commit/inline"),
        post_unbuilt<AiCommitSplitBody>("/ai/commit/split"),
        post_unbuilt<AiCommitSmartStageBody>("/ai/commit/smart_stage"),
        post_unbuilt<AiCommitLintBody>("/ai/commit/lint"),
        post_unbuilt<AiCommitRewordBody>("/ai/commit/reword"),
        post_unbuilt<AiCommitBulkRewordBody>("/ai/commit/bulk_reword"),
        post_unbuilt<AiCommitFromIssueBody>("/ai/commit/from_issue"),
        // Security and audit
        get("/audit/recent", audit_recent_route),
        get("/security/policy", security_policy_route),
        get("/security/ssh", security_ssh_route),
        get("/security/audit/dates", security_audit_dates_route),
        post_unbuilt<SecuritySecretsScanRepoBody>("/security/secrets/scan_repo"),
        // Stashes
        post_unbuilt<StashPushBody>("/stash/push"),
        post_unbuilt<StashIndexBody>("/stash/pop"),
        post_unbuilt<StashIndexBody>("/stash/drop"),
        post_unbuilt<StashApplyBody>("/stash/apply"),
        post_unbuilt<StashToBranchBody>("/stash/to_branch"),
        post<PathBody>("/stash/list", stash_list_route),
        post<StashIndexBody>("/stash/show", stash_show_route),
        // Conflicts
        post<PathBody>("/conflict/files", conflict_files_route),
        post<ConflictFileBody>("/conflict/versions", conflict_versions_route),
        post_unbuilt<ConflictResolveBody>("/conflict/resolve_with"),
        post_unbuilt<ConflictResolveContentBody>("/conflict/resolve_with_content"),
        // Merge requests, forge hosts and Git credentials
        post<PathBody>("/mrs/list", mrs_list_route),
        post_unbuilt<CreateMrBody>("/mrs/create"),
        post<MergeMrBody>("/mrs/merge", mrs_merge_route),
        post<MrNumberBody>("/mrs/comments", mrs_comments_route),
        post_unbuilt<PostMrCommentBody>("/mrs/comment"),
        post<MrNumberBody>("/mrs/approvals", mrs_approvals_route),
        post_unbuilt<MrNumberBody>("/mrs/approve"),
        post<MrNumberBody>("/mrs/pipeline", mrs_pipeline_route),
        post<PathBody>("/forge/for_repo", forge_for_repo_route),
        post<ForgeKindDetectBody>("/forge/kind_detect", forge_kind_detect_route),
        get("/forge_hosts/list", forge_hosts_list_route),
        post_unbuilt<ForgeHostAddBody>("/forge_hosts/add"),
        post_unbuilt<ForgeHostRemoveBody>("/forge_hosts/remove"),
        get("/git_creds/list", git_creds_list_route),
        post_unbuilt<GitCredAddBody>("/git_creds/add"),
        post_unbuilt<GitCredRemoveBody>("/git_creds/remove"),
        // Multi-forge accounts
        get("/multiforge/accounts", multiforge_accounts_route),
        get_query<ExpiringQuery>("/multiforge/expiring", read_expiring_query, multiforge_expiring_route),
        post<ForgejoDetectBody>("/multiforge/forgejo_detect", multiforge_forgejo_detect_route),
        post<RemoteSchemeBody>("/multiforge/remote_scheme_recommend", multiforge_remote_scheme_route),
        get("/multiforge/templates/gitignore", multiforge_gitignore_templates_route),
        get("/multiforge/templates/license", multiforge_license_templates_route),
        get("/multiforge/templates/readme", multiforge_readme_templates_route),
        post_unbuilt<forge::TemplateWriteReq>("/multiforge/templates/write"),
        post<UnifiedListBody>("/multiforge/unified/prs", multiforge_unified_prs_route),
        post<UnifiedListBody>("/multiforge/unified/issues", multiforge_unified_issues_route),
        post<UnifiedListBody>("/multiforge/unified/releases", multiforge_unified_releases_route),
        // Tags
        post<PathBody>("/tags/list", tags_list_route),
        post_unbuilt<TagCreateBody>("/tags/create"),
        post_unbuilt<TagNameBody>("/tags/delete"),
        post<TagPushBody>("/tags/push", tags_push_route),
        post_unbuilt<TagPushBody>("/tags/delete_remote"),
        // Submodules
        post<PathBody>("/submodules/list", submodules_list_route),
        post_unbuilt<SubmoduleUpdateBody>("/submodules/update"),
        post_unbuilt<SubmoduleNameBody>("/submodules/sync"),
        post_unbuilt<SubmoduleDeinitBody>("/submodules/deinit"),
        post_unbuilt<SubmoduleAddBody>("/submodules/add"),
        post_unbuilt<SubmoduleSetBranchBody>("/submodules/set_branch"),
        // Large-file storage
        post<PathBody>("/lfs/status", lfs_status_route),
        post_unbuilt<LfsFetchBody>("/lfs/fetch"),
        post_unbuilt<PathBody>("/lfs/fetch_all"),
        post_unbuilt<LfsPruneBody>("/lfs/prune"),
        post<PathBody>("/lfs/pull", lfs_pull_route),
        post_unbuilt<PathBody>("/lfs/install"),
        post_unbuilt<PathBody>("/lfs/uninstall"),
        post_unbuilt<LfsPatternBody>("/lfs/track"),
        post_unbuilt<LfsPatternBody>("/lfs/untrack"),
        post_unbuilt<LfsMigrateBody>("/lfs/migrate/import"),
        post_unbuilt<LfsMigrateBody>("/lfs/migrate/export"),
        // Branches, references and rebase
        post<PathBody>("/branches", branches_route),
        post<PathBody>("/refs", refs_route),
        post_unbuilt<PushBranchBody>("/branches/push"),
        post_unbuilt<CreateBranchBody>("/branches/create_at_head"),
        post_unbuilt<ResetToUpstreamBody>("/branches/reset_to_upstream"),
        post<RebasePlanBody>("/rebase/plan", rebase_plan_route),
        post_unbuilt<RebaseRunBody>("/rebase/run"),
        post_unbuilt<PathBody>("/rebase/abort"),
        // Files and history
        post<BlameBody>("/blame", blame_route),
        post<FileHistoryBody>("/file/history", file_history_route),
        post<FileAtRevBody>("/file/at_revision", file_at_revision_route),
        post<FileDiffAtCommitBody>("/file/diff_at_commit", file_diff_at_commit_route),
        post<BrowseDirBody>("/browse_dir", browse_dir_route),
        post<ViewFileBody>("/view_file", view_file_route),
        // Desktop integration
        post_unbuilt<PathBody>("/open_in_shell"),
        get("/shell_ext/status", shell_ext_status_route),
        post_no_body("/shell_ext/install", shell_ext_install_route),
        post_no_body("/shell_ext/uninstall", shell_ext_uninstall_route),
        get("/autostart/status", autostart_status_route),
        post_unbuilt<AutostartSetBody>("/autostart/set"),
        // Configuration
        get("/config/load", config_load_route),
        post<PathOnlyBody>("/config/add_path", config_add_path_route),
        post_unbuilt<PathOnlyBody>("/config/remove_path"),
    };
}

}  // namespace qm::mcp_bridge
