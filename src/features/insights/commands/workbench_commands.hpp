#pragma once
// The commands of the visual Git workbench. Four change the repository and answer GitOpResult
// (rebase plan, tag, cherry-pick, merge: a Git run that fails is ok false, not an error); the
// others only read. Nothing is kept between calls.
#include "core/call/wrapper.hpp"

namespace qm::insights::commands {

// `paths`: CrossRepoGraph of the manifests in those folders.
call::Answer viz_cross_repo_deps(call::Call& call);
// `req` (RebaseApplyReq): runs the plan with `git rebase -i`.
call::Answer viz_rebase_apply(call::Call& call);
// `path`, `base`: RebaseTodo, the commits a rebase onto base would replay.
call::Answer viz_rebase_todo(call::Call& call);
// `req` (DragTagReq): tags the commit.
call::Answer viz_tag_oid(call::Call& call);
// `path`, `oid`, `noCommit` (optional): `git cherry-pick`.
call::Answer viz_cherry_pick_oid(call::Call& call);
// `path`, `fromBranch`, `intoBranch` (optional), `noFf` (optional): `git merge`.
call::Answer viz_merge_branch(call::Call& call);
// `path`, `file`, `staged`: PdfPagesResult.
call::Answer viz_pdf_pages(call::Call& call);
// `req` (CsvDiffReq): CsvDiffResult.
call::Answer viz_csv_diff(call::Call& call);
// `path`, `frameCount` (optional, 30; 2 to 200): TimeLapse.
call::Answer viz_time_lapse(call::Call& call);
// `path`, `maxCommits` (optional, 120; at most 2000): CommitGraph3d.
call::Answer viz_commit_graph_3d(call::Call& call);

}  // namespace qm::insights::commands
