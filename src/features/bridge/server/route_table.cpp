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
#include "features/bridge/routes/ai_commit_routes.hpp"
#include "features/bridge/routes/ai_digest_routes.hpp"
#include "features/bridge/routes/ai_index_routes.hpp"
#include "features/bridge/routes/ai_read_routes.hpp"
#include "features/bridge/routes/branch_routes.hpp"
#include "features/bridge/routes/file_routes.hpp"
#include "features/bridge/routes/forge_routes.hpp"
#include "features/bridge/routes/int2_call_routes.hpp"
#include "features/bridge/routes/integration_routes.hpp"
#include "features/bridge/routes/lfs_routes.hpp"
#include "features/bridge/routes/mr_routes.hpp"
#include "features/bridge/routes/multiforge_routes.hpp"
#include "features/bridge/routes/repo_read_routes.hpp"
#include "features/bridge/routes/repo_routes.hpp"
#include "features/bridge/routes/run_batch_route.hpp"
#include "features/bridge/routes/scan_template_routes.hpp"
#include "features/bridge/routes/security_routes.hpp"
#include "features/bridge/routes/settings_routes.hpp"
#include "features/bridge/routes/stash_routes.hpp"
#include "features/bridge/routes/status_routes.hpp"
#include "features/bridge/routes/submodule_routes.hpp"
#include "features/bridge/routes/sync_routes.hpp"
#include "features/bridge/routes/tag_routes.hpp"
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

namespace qm::bridge {

std::vector<RouteRow> bridge_route_table() {
    return {
        // The bridge, its identity and the main window
        get("/health", health_route),
        get_query<IdentityQuery>("/identity", read_identity_query, identity_route),
        get("/state", state_route),
        get("/log", log_route),
        get("/repos", repos_route),
        get_query<ScreenshotQuery>("/screenshot", read_screenshot_query, screenshot_route),
        post<OpenRepoBody>("/open_repo", open_repo_route),
        post<OpenTabBody>("/open_tab", open_tab_route),
        post<SetFilterBody>("/set_filter", set_filter_route),
        get("/tray/badge", tray_badge_route),
        // Workspace productivity
        post<RunScriptsDetectBody>("/run_scripts/detect", run_scripts_detect_route),
        post<workspace::RecentActionPushReq>("/recent_action/push", recent_action_push_route),
        get("/recent_actions", recent_actions_route),
        post<DropDetectBody>("/drop_detect", drop_detect_route),
        post<productivity::StandupReq>("/eod_report", eod_report_route),
        post<productivity::StandupReq>("/standup", standup_route),
        post<productivity::ActivityFeedReq>("/activity/feed", activity_feed_route),
        get_query<NotificationsQuery>("/notifications/list", read_notifications_query, notifications_list_route),
        get("/focus/get", focus_get_route),
        post<workspace::FocusSetReq>("/focus/set", focus_set_route),
        get("/streak", streak_route),
        get("/workspace/list", workspace_list_route),
        get("/workspace/store", workspace_store_route),
        post<workspace::WorkspaceSaveReq>("/workspace/save", workspace_save_route),
        post<workspace::WsIdBody>("/workspace/delete", workspace_delete_route),
        post<workspace::WsIdBody>("/workspace/set_active", workspace_set_active_route),
        post<workspace::RepoTagReq>("/repo_meta/tag_add", repo_meta_tag_add_route),
        post<workspace::RepoTagReq>("/repo_meta/tag_remove", repo_meta_tag_remove_route),
        // Core repository operations
        post<PathBody>("/fetch", fetch_route),
        post<PullBody>("/pull", pull_route),
        post<PushBody>("/push", push_route),
        post<StageBody>("/stage", stage_route),
        post<StageBody>("/unstage", unstage_route),
        post<CommitBody>("/commit", commit_route),
        post<DiscardBody>("/discard", discard_route),
        post<PathBody>("/smart_push", smart_push_route),
        post<SwitchBranchBody>("/switch_branch", switch_branch_route),
        post<repo_batch::RunBatchBody>("/run_batch", run_batch_route),
        post<CloneBody>("/clone", clone_route),
        post<InitBody>("/init", init_route),
        post<repo::MultiCloneReq>("/multi_clone", multi_clone_route),
        post<PathBody>("/merge/state", merge_state_route),
        post<OpBody>("/op/abort", op_abort_route),
        post<OpBody>("/op/continue", op_continue_route),
        // Sync destinations
        post<SyncDestinationBody>("/sync/destinations/upsert", sync_destination_upsert_route),
        post<SyncDestinationIdBody>("/sync/destinations/check", sync_destination_check_route),
        post<SyncDestinationIdBody>("/sync/destinations/remove", sync_destination_remove_route),
        post<sync::RunRequest>("/sync/run", sync_run_route),
        // Team integrations
        get("/int2/settings", int2_settings_route),
        get("/int2/knowledge/providers", int2_knowledge_providers_route),
        post<integrations::KnowledgeExportRequest>("/int2/knowledge/export", int2_knowledge_export_route),
        get("/int2/secrets/providers", int2_secrets_providers_route),
        post<SecretsPullBody>("/int2/secrets/pull", int2_secrets_pull_route),
        get("/int2/observability/providers", int2_observability_providers_route),
        post<integrations::ObservabilityLinkRequest>("/int2/observability/link", int2_observability_link_route),
        get("/int2/deploy/providers", int2_deploy_providers_route),
        post<integrations::DeployBindRequest>("/int2/deploy/bind", int2_deploy_bind_route),
        post<integrations::DeployListRequest>("/int2/deploy/list", int2_deploy_list_route),
        post<RegistryDetectBody>("/int2/registry/detect", int2_registry_detect_route),
        post<integrations::RegistryLatestRequest>("/int2/registry/latest", int2_registry_latest_route),
        // AI assistance
        get("/ai/lmstudio_detect", ai_lmstudio_detect_route),
        get("/ai/routing/get", ai_routing_get_route),
        post<ai::AiRoutingResolveRequest>("/ai/routing/resolve", ai_routing_resolve_route),
        post<ai::AiSearchNlReq>("/ai/search", ai_search_route),
        post<ai::AiSemanticRefreshReq>("/ai/semantic_refresh", ai_semantic_refresh_route),
        post<ai::AiSemanticSearchReq>("/ai/semantic_search", ai_semantic_search_route),
        post<ai::AiQnaReq>("/ai/qna", ai_qna_route),
        post<ai::AiStandupReq>("/ai/standup", ai_standup_route),
        post<ai::AiEodReq>("/ai/eod", ai_eod_route),
        post<ai::AiWeeklyReq>("/ai/weekly", ai_weekly_route),
        post<AiTutorBody>("/ai/tutor", ai_tutor_route),
        post<AiRepoBody>("/ai/stash_name", ai_stash_name_route),
        post<AiRepoBody>("/ai/release_blockers", ai_release_blockers_route),
        // AI commit messages
        post<AiCommitGenerateBody>("/ai/commit/generate", ai_commit_generate_route),
        post<AiCommitVariantsBody>("/ai/commit/variants", ai_commit_variants_route),
        post<AiCommitInlineBody>("/ai/commit/inline", ai_commit_inline_route),
        post<AiCommitSplitBody>("/ai/commit/split", ai_commit_split_route),
        post<AiCommitSmartStageBody>("/ai/commit/smart_stage", ai_commit_smart_stage_route),
        post<AiCommitLintBody>("/ai/commit/lint", ai_commit_lint_route),
        post<AiCommitRewordBody>("/ai/commit/reword", ai_commit_reword_route),
        post<AiCommitBulkRewordBody>("/ai/commit/bulk_reword", ai_commit_bulk_reword_route),
        post<AiCommitFromIssueBody>("/ai/commit/from_issue", ai_commit_from_issue_route),
        // Security and audit
        get("/audit/recent", audit_recent_route),
        get("/security/policy", security_policy_route),
        get("/security/ssh", security_ssh_route),
        get("/security/audit/dates", security_audit_dates_route),
        post<SecuritySecretsScanRepoBody>("/security/secrets/scan_repo", security_secrets_scan_repo_route),
        // Stashes
        post<StashPushBody>("/stash/push", stash_push_route),
        post<StashIndexBody>("/stash/pop", stash_pop_route),
        post<StashIndexBody>("/stash/drop", stash_drop_route),
        post<StashApplyBody>("/stash/apply", stash_apply_route),
        post<StashToBranchBody>("/stash/to_branch", stash_to_branch_route),
        post<PathBody>("/stash/list", stash_list_route),
        post<StashIndexBody>("/stash/show", stash_show_route),
        // Conflicts
        post<PathBody>("/conflict/files", conflict_files_route),
        post<ConflictFileBody>("/conflict/versions", conflict_versions_route),
        post<ConflictResolveBody>("/conflict/resolve_with", conflict_resolve_with_route),
        post<ConflictResolveContentBody>("/conflict/resolve_with_content", conflict_resolve_with_content_route),
        // Merge requests, forge hosts and Git credentials
        post<PathBody>("/mrs/list", mrs_list_route),
        post<CreateMrBody>("/mrs/create", mrs_create_route),
        post<MergeMrBody>("/mrs/merge", mrs_merge_route),
        post<MrNumberBody>("/mrs/comments", mrs_comments_route),
        post<PostMrCommentBody>("/mrs/comment", mrs_comment_route),
        post<MrNumberBody>("/mrs/approvals", mrs_approvals_route),
        post<MrNumberBody>("/mrs/approve", mrs_approve_route),
        post<MrNumberBody>("/mrs/pipeline", mrs_pipeline_route),
        post<PathBody>("/forge/for_repo", forge_for_repo_route),
        post<ForgeKindDetectBody>("/forge/kind_detect", forge_kind_detect_route),
        get("/forge_hosts/list", forge_hosts_list_route),
        post<ForgeHostAddBody>("/forge_hosts/add", forge_hosts_add_route),
        post<ForgeHostRemoveBody>("/forge_hosts/remove", forge_hosts_remove_route),
        get("/git_creds/list", git_creds_list_route),
        post<GitCredAddBody>("/git_creds/add", git_creds_add_route),
        post<GitCredRemoveBody>("/git_creds/remove", git_creds_remove_route),
        // Multi-forge accounts
        get("/multiforge/accounts", multiforge_accounts_route),
        get_query<ExpiringQuery>("/multiforge/expiring", read_expiring_query, multiforge_expiring_route),
        post<ForgejoDetectBody>("/multiforge/forgejo_detect", multiforge_forgejo_detect_route),
        post<RemoteSchemeBody>("/multiforge/remote_scheme_recommend", multiforge_remote_scheme_route),
        get("/multiforge/templates/gitignore", multiforge_gitignore_templates_route),
        get("/multiforge/templates/license", multiforge_license_templates_route),
        get("/multiforge/templates/readme", multiforge_readme_templates_route),
        post<forge::TemplateWriteReq>("/multiforge/templates/write", multiforge_template_write_route),
        post<UnifiedListBody>("/multiforge/unified/prs", multiforge_unified_prs_route),
        post<UnifiedListBody>("/multiforge/unified/issues", multiforge_unified_issues_route),
        post<UnifiedListBody>("/multiforge/unified/releases", multiforge_unified_releases_route),
        // Tags
        post<PathBody>("/tags/list", tags_list_route),
        post<TagCreateBody>("/tags/create", tags_create_route),
        post<TagNameBody>("/tags/delete", tags_delete_route),
        post<TagPushBody>("/tags/push", tags_push_route),
        post<TagPushBody>("/tags/delete_remote", tags_delete_remote_route),
        // Submodules
        post<PathBody>("/submodules/list", submodules_list_route),
        post<SubmoduleUpdateBody>("/submodules/update", submodule_update_route),
        post<SubmoduleNameBody>("/submodules/sync", submodule_sync_route),
        post<SubmoduleDeinitBody>("/submodules/deinit", submodule_deinit_route),
        post<SubmoduleAddBody>("/submodules/add", submodule_add_route),
        post<SubmoduleSetBranchBody>("/submodules/set_branch", submodule_set_branch_route),
        // Large-file storage
        post<PathBody>("/lfs/status", lfs_status_route),
        post<LfsFetchBody>("/lfs/fetch", lfs_fetch_route),
        post<PathBody>("/lfs/fetch_all", lfs_fetch_all_route),
        post<LfsPruneBody>("/lfs/prune", lfs_prune_route),
        post<PathBody>("/lfs/pull", lfs_pull_route),
        post<PathBody>("/lfs/install", lfs_install_route),
        post<PathBody>("/lfs/uninstall", lfs_uninstall_route),
        post<LfsPatternBody>("/lfs/track", lfs_track_route),
        post<LfsPatternBody>("/lfs/untrack", lfs_untrack_route),
        post<LfsMigrateBody>("/lfs/migrate/import", lfs_migrate_import_route),
        post<LfsMigrateBody>("/lfs/migrate/export", lfs_migrate_export_route),
        // Branches, references and rebase
        post<PathBody>("/branches", branches_route),
        post<PathBody>("/refs", refs_route),
        post<PushBranchBody>("/branches/push", branches_push_route),
        post<CreateBranchBody>("/branches/create_at_head", create_branch_at_head_route),
        post<ResetToUpstreamBody>("/branches/reset_to_upstream", reset_to_upstream_route),
        post<RebasePlanBody>("/rebase/plan", rebase_plan_route),
        post<RebaseRunBody>("/rebase/run", rebase_run_route),
        post<PathBody>("/rebase/abort", rebase_abort_route),
        // Files and history
        post<BlameBody>("/blame", blame_route),
        post<FileHistoryBody>("/file/history", file_history_route),
        post<FileAtRevBody>("/file/at_revision", file_at_revision_route),
        post<FileDiffAtCommitBody>("/file/diff_at_commit", file_diff_at_commit_route),
        post<BrowseDirBody>("/browse_dir", browse_dir_route),
        post<ViewFileBody>("/view_file", view_file_route),
        // Desktop integration
        post<PathBody>("/open_in_shell", open_in_shell_route),
        get("/shell_ext/status", shell_ext_status_route),
        post_no_body("/shell_ext/install", shell_ext_install_route),
        post_no_body("/shell_ext/uninstall", shell_ext_uninstall_route),
        get("/autostart/status", autostart_status_route),
        post<AutostartSetBody>("/autostart/set", autostart_set_route),
        // Configuration
        get("/config/load", config_load_route),
        post<PathOnlyBody>("/config/add_path", config_add_path_route),
        post<PathOnlyBody>("/config/remove_path", config_remove_path_route),
    };
}

}  // namespace qm::bridge
