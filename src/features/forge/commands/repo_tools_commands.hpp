#pragma once
// Forge tools that act on one repository as one signed-in forge account: branch protection,
// auto-merge, milestones, project boards, the wiki, pipeline artifacts, the coverage trend,
// cloud-IDE links and dev-container detection, repository transfer and the homepage link.
// Each reads its account and token afresh; the lists are forgiving (a refused request lists
// nothing), the changes fail with the forge's status.
#include "core/call/wrapper.hpp"

namespace qm::forge::commands {

// `req`: BranchProtectionReq; the branch's BranchProtection (all defaults when unprotected).
call::Answer forge_branch_protection_get(call::Call& call);
// `req`: BranchProtectionSetReq; the BranchProtection read back after the change.
call::Answer forge_branch_protection_set(call::Call& call);
// `accountId`, `repo`: the AutomergeState.
call::Answer forge_automerge_get(call::Call& call);
// `req`: AutomergeReq; the AutomergeState read back after the change (GitHub only).
call::Answer forge_automerge_set(call::Call& call);
// `req`: MilestonesReq; a JSON array of UnifiedMilestone.
call::Answer unified_forge_milestones(call::Call& call);
// `req`: ProjectBoardsReq; a JSON array of ProjectBoard.
call::Answer forge_project_boards_list(call::Call& call);
// `req`: WikiReq; a JSON array of WikiPage.
call::Answer forge_wiki_pages(call::Call& call);
// `req`: WikiReq; the wiki's clone address.
call::Answer forge_wiki_clone_url(call::Call& call);
// `req`: ArtifactsReq; a JSON array of PipelineArtifact.
call::Answer forge_pipeline_artifacts(call::Call& call);
// `req`: CoverageReq; a JSON array of CoveragePoint, oldest first.
call::Answer forge_coverage_trend(call::Call& call);
// `req`: LauncherReq; the Gitpod launch address.
call::Answer gitpod_url(call::Call& call);
// `req`: LauncherReq; the Codespaces address.
call::Answer codespaces_url(call::Call& call);
// `req`: DevcontainerReq; the DevcontainerInfo of the clone.
call::Answer devcontainer_detect(call::Call& call);
// `req`: TransferChecklistReq; a JSON array of TransferCheckItem.
call::Answer repo_transfer_checklist(call::Call& call);
// `req`: TransferExecuteReq; the repository's new full name. Refused unless `confirm` is true.
call::Answer repo_transfer_execute(call::Call& call);
// `req`: HomepageReq; the homepage as sent.
call::Answer forge_repo_homepage_set(call::Call& call);

}  // namespace qm::forge::commands
