#pragma once
// The IDE workspace's commands. Each reads its arguments by camelCase key (a missing or ill-typed
// one fails the call before anything runs), then runs its whole body as one blocking-pool job:
// the repository root resolved first (all but ide_local_history_read), then the path gate, the
// trust check where the feature runs or rewrites anything, and the work. A job that ends
// abnormally fails with AppError Other "<command> join error: {}".
#include "core/call/wrapper.hpp"

namespace qm::ide {

// `repoPath`: IdeWorkspaceState.
call::Answer ide_workspace_state(call::Call& call);
// `repoPath`: IdeTrustStatus.
call::Answer ide_project_trust_status(call::Call& call);
// `repoPath`, `trusted`: IdeTrustStatus of the decision just stored.
call::Answer ide_set_read_write_trust(call::Call& call);
// `repoPath`, `relPath`: IdeGitFileActionResult.
call::Answer ide_git_stage_file(call::Call& call);
call::Answer ide_git_unstage_file(call::Call& call);
call::Answer ide_git_discard_file(call::Call& call);
// `repoPath`, `relPath`, `content`: IdeLocalHistorySnapshot.
call::Answer ide_file_snapshot(call::Call& call);
// `repoPath`, `relPath`: the file's snapshots, newest first.
call::Answer ide_local_history_list(call::Call& call);
// `snapshotId`: IdeLocalHistoryContent.
call::Answer ide_local_history_read(call::Call& call);
// `repoPath`, `relPath`, optional `content`, optional `overwrite`: IdeCreateResult.
call::Answer ide_create_file(call::Call& call);
// `repoPath`, `relPath`: IdeCreateResult.
call::Answer ide_create_directory(call::Call& call);
// `repoPath`, `fromRelPath`, `toRelPath`, optional `overwrite`: IdeCopyResult.
call::Answer ide_copy_file(call::Call& call);
// `repoPath`, `fromRelPath`, `toRelPath`: IdeMoveResult.
call::Answer ide_move_path(call::Call& call);
// `repoPath`, `relPath`: IdeDeleteResult.
call::Answer ide_delete_path(call::Call& call);
// `repoPath`, `query`, `caseSensitive`, optional `maxResults`: IdeSearchResult.
call::Answer ide_search(call::Call& call);
// `repoPath`, `query`, `replacement`, `caseSensitive`, optional `maxResults`: IdeReplacePreview.
call::Answer ide_replace_preview(call::Call& call);
// ... and optional `expectedMatches`: IdeReplaceApplyResult.
call::Answer ide_replace_apply(call::Call& call);
// `repoPath`, optional `maxTasks`: IdeTaskList.
call::Answer ide_detect_tasks(call::Call& call);
// `repoPath`, `taskId`, optional `timeoutSecs`: IdeTaskRunResult.
call::Answer ide_run_task(call::Call& call);
// `repoPath`: IdeLanguageToolReport.
call::Answer ide_language_tool_status(call::Call& call);
// `repoPath`, optional `maxDiagnostics`: IdeProjectDiagnostics.
call::Answer ide_project_diagnostics(call::Call& call);

}  // namespace qm::ide
