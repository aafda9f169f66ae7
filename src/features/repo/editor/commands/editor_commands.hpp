#pragma once
// The six commands of the editor's Git view. Each reads its arguments, then runs its whole work
// as one blocking-pool job: the repository check, the relative path check, the target's
// normalisation where it takes one, and the body. A job that ends abnormally fails with
// AppError Other "<command> join error: {}".
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::repo {

// `repoPath`, `relPath`, optional `content`, optional `cursorLine`: IdeGitEditorContext.
ipc::Answer ide_git_editor_context(ipc::Call& call);
// `repoPath`, `relPath`, `target` (IdeGitDiffTarget), optional `contextLines`: IdeGitTargetDiff.
ipc::Answer ide_git_diff_for_target(ipc::Call& call);
// `repoPath`, `relPath`, optional `target`: IdeGitChangedLines.
ipc::Answer ide_git_changed_lines(ipc::Call& call);
// `repoPath`, `relPath`, `action`, `hunk` (IdeGitHunkSelection), optional `target`:
// IdeGitHunkActionResult.
ipc::Answer ide_git_apply_hunk_action(ipc::Call& call);
// `repoPath`, `relPath`, optional `startLine`, `endLine`, `revspec`: IdeGitInlineBlame.
ipc::Answer ide_git_inline_blame(ipc::Call& call);
// `repoPath`, `relPath`, optional `limit`, optional `followRenames` (true when absent):
// IdeGitFileHistory.
ipc::Answer ide_git_editor_file_history(ipc::Call& call);

}  // namespace qm::repo
