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
#include "features/bridge/routes/run_batch_route.hpp"
#include "features/bridge/routes/status_routes.hpp"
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
        get_unbuilt("/screenshot"),
        post_unbuilt<OpenRepoBody>("/open_repo"),
        post_unbuilt<OpenTabBody>("/open_tab"),
        post_unbuilt<SetFilterBody>("/set_filter"),
        get_unbuilt("/tray/badge"),
        // Workspace productivity
        post_unbuilt<RunScriptsDetectBody>("/run_scripts/detect"),
        post_unbuilt<workspace::RecentActionPushReq>("/recent_action/push"),
        get_unbuilt("/recent_actions"),
        post_unbuilt<DropDetectBody>("/drop_detect"),
        post_unbuilt<productivity::StandupReq>("/eod_report"),
        post_unbuilt<productivity::StandupReq>("/standup"),
        post_unbuilt<productivity::ActivityFeedReq>("/activity/feed"),
        get_unbuilt("/notifications/list"),
        get_unbuilt("/focus/get"),
        post_unbuilt<workspace::FocusSetReq>("/focus/set"),
        get_unbuilt("/streak"),
        get_unbuilt("/workspace/list"),
        get_unbuilt("/workspace/store"),
        post_unbuilt<workspace::WorkspaceSaveReq>("/workspace/save"),
        post_unbuilt<workspace::WsIdBody>("/workspace/delete"),
        post_unbuilt<workspace::WsIdBody>("/workspace/set_active"),
        post_unbuilt<workspace::RepoTagReq>("/repo_meta/tag_add"),
        post_unbuilt<workspace::RepoTagReq>("/repo_meta/tag_remove"),
        // Core repository operations
        post_unbuilt<PathBody>("/fetch"),
        post_unbuilt<PullBody>("/pull"),
        post_unbuilt<PushBody>("/push"),
        post_unbuilt<StageBody>("/stage"),
        post_unbuilt<StageBody>("/unstage"),
        post_unbuilt<CommitBody>("/commit"),
        post_unbuilt<DiscardBody>("/discard"),
        post_unbuilt<PathBody>("/smart_push"),
        post_unbuilt<SwitchBranchBody>("/switch_branch"),
        post<repo_batch::RunBatchBody>("/run_batch", run_batch_route),
        post_unbuilt<CloneBody>("/clone"),
        post_unbuilt<InitBody>("/init"),
        post_unbuilt<repo::MultiCloneReq>("/multi_clone"),
        post_unbuilt<PathBody>("/merge/state"),
        post_unbuilt<OpBody>("/op/abort"),
        post_unbuilt<OpBody>("/op/continue"),
        // Sync destinations
        post_unbuilt<SyncDestinationBody>("/sync/destinations/upsert"),
        post_unbuilt<SyncDestinationIdBody>("/sync/destinations/check"),
        post_unbuilt<SyncDestinationIdBody>("/sync/destinations/remove"),
        post_unbuilt<sync::RunRequest>("/sync/run"),
        // Team integrations
        get_unbuilt("/int2/settings"),
        get_unbuilt("/int2/knowledge/providers"),
        post_unbuilt<integrations::KnowledgeExportRequest>("/int2/knowledge/export"),
        get_unbuilt("/int2/secrets/providers"),
        post_unbuilt<SecretsPullBody>("/int2/secrets/pull"),
        get_unbuilt("/int2/observability/providers"),
        post_unbuilt<integrations::ObservabilityLinkRequest>("/int2/observability/link"),
        get_unbuilt("/int2/deploy/providers"),
        post_unbuilt<integrations::DeployBindRequest>("/int2/deploy/bind"),
        post_unbuilt<integrations::DeployListRequest>("/int2/deploy/list"),
        post_unbuilt<RegistryDetectBody>("/int2/registry/detect"),
        post_unbuilt<integrations::RegistryLatestRequest>("/int2/registry/latest"),
        // AI assistance
        get_unbuilt("/ai/lmstudio_detect"),
        get_unbuilt("/ai/routing/get"),
        post_unbuilt<ai::AiRoutingResolveRequest>("/ai/routing/resolve"),
        post_unbuilt<ai::AiSearchNlReq>("/ai/search"),
        post_unbuilt<ai::AiSemanticRefreshReq>("/ai/semantic_refresh"),
        post_unbuilt<ai::AiSemanticSearchReq>("/ai/semantic_search"),
        post_unbuilt<ai::AiQnaReq>("/ai/qna"),
        post_unbuilt<ai::AiStandupReq>("/ai/standup"),
        post_unbuilt<ai::AiEodReq>("/ai/eod"),
        post_unbuilt<ai::AiWeeklyReq>("/ai/weekly"),
        post_unbuilt<AiTutorBody>("/ai/tutor"),
        post_unbuilt<AiRepoBody>("/ai/stash_name"),
        post_unbuilt<AiRepoBody>("/ai/release_blockers"),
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
        get_unbuilt("/security/policy"),
        get_unbuilt("/security/ssh"),
        get_unbuilt("/security/audit/dates"),
        post_unbuilt<SecuritySecretsScanRepoBody>("/security/secrets/scan_repo"),
        // Stashes
        post_unbuilt<StashPushBody>("/stash/push"),
        post_unbuilt<StashIndexBody>("/stash/pop"),
        post_unbuilt<StashIndexBody>("/stash/drop"),
        post_unbuilt<StashApplyBody>("/stash/apply"),
        post_unbuilt<StashToBranchBody>("/stash/to_branch"),
        post_unbuilt<PathBody>("/stash/list"),
        post_unbuilt<StashIndexBody>("/stash/show"),
        // Conflicts
        post_unbuilt<PathBody>("/conflict/files"),
        post_unbuilt<ConflictFileBody>("/conflict/versions"),
        post_unbuilt<ConflictResolveBody>("/conflict/resolve_with"),
        post_unbuilt<ConflictResolveContentBody>("/conflict/resolve_with_content"),
        // Merge requests, forge hosts and Git credentials
        post_unbuilt<PathBody>("/mrs/list"),
        post_unbuilt<CreateMrBody>("/mrs/create"),
        post_unbuilt<MergeMrBody>("/mrs/merge"),
        post_unbuilt<MrNumberBody>("/mrs/comments"),
        post_unbuilt<PostMrCommentBody>("/mrs/comment"),
        post_unbuilt<MrNumberBody>("/mrs/approvals"),
        post_unbuilt<MrNumberBody>("/mrs/approve"),
        post_unbuilt<MrNumberBody>("/mrs/pipeline"),
        post_unbuilt<PathBody>("/forge/for_repo"),
        post_unbuilt<ForgeKindDetectBody>("/forge/kind_detect"),
        get_unbuilt("/forge_hosts/list"),
        post_unbuilt<ForgeHostAddBody>("/forge_hosts/add"),
        post_unbuilt<ForgeHostRemoveBody>("/forge_hosts/remove"),
        get_unbuilt("/git_creds/list"),
        post_unbuilt<GitCredAddBody>("/git_creds/add"),
        post_unbuilt<GitCredRemoveBody>("/git_creds/remove"),
        // Multi-forge accounts
        get_unbuilt("/multiforge/accounts"),
        get_query_unbuilt<ExpiringQuery>("/multiforge/expiring", read_expiring_query),
        post_unbuilt<ForgejoDetectBody>("/multiforge/forgejo_detect"),
        post_unbuilt<RemoteSchemeBody>("/multiforge/remote_scheme_recommend"),
        get_unbuilt("/multiforge/templates/gitignore"),
        get_unbuilt("/multiforge/templates/license"),
        get_unbuilt("/multiforge/templates/readme"),
        post_unbuilt<forge::TemplateWriteReq>("/multiforge/templates/write"),
        post_unbuilt<UnifiedListBody>("/multiforge/unified/prs"),
        post_unbuilt<UnifiedListBody>("/multiforge/unified/issues"),
        post_unbuilt<UnifiedListBody>("/multiforge/unified/releases"),
        // Tags
        post_unbuilt<PathBody>("/tags/list"),
        post_unbuilt<TagCreateBody>("/tags/create"),
        post_unbuilt<TagNameBody>("/tags/delete"),
        post_unbuilt<TagPushBody>("/tags/push"),
        post_unbuilt<TagPushBody>("/tags/delete_remote"),
        // Submodules
        post_unbuilt<PathBody>("/submodules/list"),
        post_unbuilt<SubmoduleUpdateBody>("/submodules/update"),
        post_unbuilt<SubmoduleNameBody>("/submodules/sync"),
        post_unbuilt<SubmoduleDeinitBody>("/submodules/deinit"),
        post_unbuilt<SubmoduleAddBody>("/submodules/add"),
        post_unbuilt<SubmoduleSetBranchBody>("/submodules/set_branch"),
        // Large-file storage
        post_unbuilt<PathBody>("/lfs/status"),
        post_unbuilt<LfsFetchBody>("/lfs/fetch"),
        post_unbuilt<PathBody>("/lfs/fetch_all"),
        post_unbuilt<LfsPruneBody>("/lfs/prune"),
        post_unbuilt<PathBody>("/lfs/pull"),
        post_unbuilt<PathBody>("/lfs/install"),
        post_unbuilt<PathBody>("/lfs/uninstall"),
        post_unbuilt<LfsPatternBody>("/lfs/track"),
        post_unbuilt<LfsPatternBody>("/lfs/untrack"),
        post_unbuilt<LfsMigrateBody>("/lfs/migrate/import"),
        post_unbuilt<LfsMigrateBody>("/lfs/migrate/export"),
        // Branches, references and rebase
        post_unbuilt<PathBody>("/branches"),
        post_unbuilt<PathBody>("/refs"),
        post_unbuilt<PushBranchBody>("/branches/push"),
        post_unbuilt<CreateBranchBody>("/branches/create_at_head"),
        post_unbuilt<ResetToUpstreamBody>("/branches/reset_to_upstream"),
        post_unbuilt<RebasePlanBody>("/rebase/plan"),
        post_unbuilt<RebaseRunBody>("/rebase/run"),
        post_unbuilt<PathBody>("/rebase/abort"),
        // Files and history
        post_unbuilt<BlameBody>("/blame"),
        post_unbuilt<FileHistoryBody>("/file/history"),
        post_unbuilt<FileAtRevBody>("/file/at_revision"),
        post_unbuilt<FileDiffAtCommitBody>("/file/diff_at_commit"),
        post_unbuilt<BrowseDirBody>("/browse_dir"),
        post_unbuilt<ViewFileBody>("/view_file"),
        // Desktop integration
        post_unbuilt<PathBody>("/open_in_shell"),
        get_unbuilt("/shell_ext/status"),
        post_no_body_unbuilt("/shell_ext/install"),
        post_no_body_unbuilt("/shell_ext/uninstall"),
        get_unbuilt("/autostart/status"),
        post_unbuilt<AutostartSetBody>("/autostart/set"),
        // Configuration
        get_unbuilt("/config/load"),
        post_unbuilt<PathOnlyBody>("/config/add_path"),
        post_unbuilt<PathOnlyBody>("/config/remove_path"),
    };
}

}  // namespace qm::mcp_bridge
