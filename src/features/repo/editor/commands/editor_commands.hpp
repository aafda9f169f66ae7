#pragma once
// The six commands of the editor's Git view. Each reads its arguments, then runs its whole work
// as one blocking-pool job: the repository check, the relative path check, the target's
// normalisation where it takes one, and the body. A job that ends abnormally fails with
// AppError Other "<command> join error: {}".
#include <span>

#include "core/call/wrapper.hpp"

namespace qm::repo {

// `repoPath`, `relPath`, optional `content`, optional `cursorLine`: IdeGitEditorContext.
call::Answer ide_git_editor_context(call::Call& call);
// `repoPath`, `relPath`, `target` (IdeGitDiffTarget), optional `contextLines`: IdeGitTargetDiff.
call::Answer ide_git_diff_for_target(call::Call& call);
// `repoPath`, `relPath`, optional `target`: IdeGitChangedLines.
call::Answer ide_git_changed_lines(call::Call& call);
// `repoPath`, `relPath`, `action`, `hunk` (IdeGitHunkSelection), optional `target`:
// IdeGitHunkActionResult.
call::Answer ide_git_apply_hunk_action(call::Call& call);
// `repoPath`, `relPath`, optional `startLine`, `endLine`, `revspec`: IdeGitInlineBlame.
call::Answer ide_git_inline_blame(call::Call& call);
// `repoPath`, `relPath`, optional `limit`, optional `followRenames` (true when absent):
// IdeGitFileHistory.
call::Answer ide_git_editor_file_history(call::Call& call);

}  // namespace qm::repo
