#pragma once
// Forge tools that act on one repository as one signed-in forge account: branch protection,
// auto-merge, milestones, project boards, the wiki, pipeline artifacts, the coverage trend,
// cloud-IDE links and dev-container detection, repository transfer and the homepage link.
// Each reads its account and token afresh; the lists are forgiving (a refused request lists
// nothing), the changes fail with the forge's status.
#include "core/call/wrapper.hpp"

namespace qm::commands_repo_tools {

// `req`: BranchProtectionReq; the branch's BranchProtection (all defaults when unprotected).
ipc::Answer forge_branch_protection_get(ipc::Call& call);
// `req`: BranchProtectionSetReq; the BranchProtection read back after the change.
ipc::Answer forge_branch_protection_set(ipc::Call& call);
// `accountId`, `repo`: the AutomergeState.
ipc::Answer forge_automerge_get(ipc::Call& call);
// `req`: AutomergeReq; the AutomergeState read back after the change (GitHub only).
ipc::Answer forge_automerge_set(ipc::Call& call);
// `req`: MilestonesReq; a JSON array of UnifiedMilestone.
ipc::Answer unified_forge_milestones(ipc::Call& call);
// `req`: ProjectBoardsReq; a JSON array of ProjectBoard.
ipc::Answer forge_project_boards_list(ipc::Call& call);
// `req`: WikiReq; a JSON array of WikiPage.
ipc::Answer forge_wiki_pages(ipc::Call& call);
// `req`: WikiReq; the wiki's clone address.
ipc::Answer forge_wiki_clone_url(ipc::Call& call);
// `req`: ArtifactsReq; a JSON array of PipelineArtifact.
ipc::Answer forge_pipeline_artifacts(ipc::Call& call);
// `req`: CoverageReq; a JSON array of CoveragePoint, oldest first.
ipc::Answer forge_coverage_trend(ipc::Call& call);
// `req`: LauncherReq; the Gitpod launch address.
ipc::Answer gitpod_url(ipc::Call& call);
// `req`: LauncherReq; the Codespaces address.
ipc::Answer codespaces_url(ipc::Call& call);
// `req`: DevcontainerReq; the DevcontainerInfo of the clone.
ipc::Answer devcontainer_detect(ipc::Call& call);
// `req`: TransferChecklistReq; a JSON array of TransferCheckItem.
ipc::Answer repo_transfer_checklist(ipc::Call& call);
// `req`: TransferExecuteReq; the repository's new full name. Refused unless `confirm` is true.
ipc::Answer repo_transfer_execute(ipc::Call& call);
// `req`: HomepageReq; the homepage as sent.
ipc::Answer forge_repo_homepage_set(ipc::Call& call);

}  // namespace qm::commands_repo_tools
