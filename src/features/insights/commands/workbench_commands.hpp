#pragma once
// The commands of the visual Git workbench. Four change the repository and answer GitOpResult
// (rebase plan, tag, cherry-pick, merge: a Git run that fails is ok false, not an error); the
// others only read. Nothing is kept between calls.
#include "core/call/wrapper.hpp"

namespace qm::commands_viz_workbench {

// `paths`: CrossRepoGraph of the manifests in those folders.
ipc::Answer viz_cross_repo_deps(ipc::Call& call);
// `req` (RebaseApplyReq): runs the plan with `git rebase -i`.
ipc::Answer viz_rebase_apply(ipc::Call& call);
// `path`, `base`: RebaseTodo, the commits a rebase onto base would replay.
ipc::Answer viz_rebase_todo(ipc::Call& call);
// `req` (DragTagReq): tags the commit.
ipc::Answer viz_tag_oid(ipc::Call& call);
// `path`, `oid`, `noCommit` (optional): `git cherry-pick`.
ipc::Answer viz_cherry_pick_oid(ipc::Call& call);
// `path`, `fromBranch`, `intoBranch` (optional), `noFf` (optional): `git merge`.
ipc::Answer viz_merge_branch(ipc::Call& call);
// `path`, `file`, `staged`: PdfPagesResult.
ipc::Answer viz_pdf_pages(ipc::Call& call);
// `req` (CsvDiffReq): CsvDiffResult.
ipc::Answer viz_csv_diff(ipc::Call& call);
// `path`, `frameCount` (optional, 30; 2 to 200): TimeLapse.
ipc::Answer viz_time_lapse(ipc::Call& call);
// `path`, `maxCommits` (optional, 120; at most 2000): CommitGraph3d.
ipc::Answer viz_commit_graph_3d(ipc::Call& call);

}  // namespace qm::commands_viz_workbench
