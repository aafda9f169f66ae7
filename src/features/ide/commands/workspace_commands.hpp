#pragma once
// The IDE workspace's commands. Each reads its arguments by camelCase key (a missing or ill-typed
// one fails the call before anything runs), then runs its whole body as one blocking-pool job:
// the repository root resolved first (all but ide_local_history_read), then the path gate, the
// trust check where the feature runs or rewrites anything, and the work. A job that ends
// abnormally fails with AppError Other "<command> join error: {}".
#include "core/call/wrapper.hpp"

namespace qm::ide {

// `repoPath`: IdeWorkspaceState.
ipc::Answer ide_workspace_state(ipc::Call& call);
// `repoPath`: IdeTrustStatus.
ipc::Answer ide_project_trust_status(ipc::Call& call);
// `repoPath`, `trusted`: IdeTrustStatus of the decision just stored.
ipc::Answer ide_set_read_write_trust(ipc::Call& call);
// `repoPath`, `relPath`: IdeGitFileActionResult.
ipc::Answer ide_git_stage_file(ipc::Call& call);
ipc::Answer ide_git_unstage_file(ipc::Call& call);
ipc::Answer ide_git_discard_file(ipc::Call& call);
// `repoPath`, `relPath`, `content`: IdeLocalHistorySnapshot.
ipc::Answer ide_file_snapshot(ipc::Call& call);
// `repoPath`, `relPath`: the file's snapshots, newest first.
ipc::Answer ide_local_history_list(ipc::Call& call);
// `snapshotId`: IdeLocalHistoryContent.
ipc::Answer ide_local_history_read(ipc::Call& call);
// `repoPath`, `relPath`, optional `content`, optional `overwrite`: IdeCreateResult.
ipc::Answer ide_create_file(ipc::Call& call);
// `repoPath`, `relPath`: IdeCreateResult.
ipc::Answer ide_create_directory(ipc::Call& call);
// `repoPath`, `fromRelPath`, `toRelPath`, optional `overwrite`: IdeCopyResult.
ipc::Answer ide_copy_file(ipc::Call& call);
// `repoPath`, `fromRelPath`, `toRelPath`: IdeMoveResult.
ipc::Answer ide_move_path(ipc::Call& call);
// `repoPath`, `relPath`: IdeDeleteResult.
ipc::Answer ide_delete_path(ipc::Call& call);
// `repoPath`, `query`, `caseSensitive`, optional `maxResults`: IdeSearchResult.
ipc::Answer ide_search(ipc::Call& call);
// `repoPath`, `query`, `replacement`, `caseSensitive`, optional `maxResults`: IdeReplacePreview.
ipc::Answer ide_replace_preview(ipc::Call& call);
// ... and optional `expectedMatches`: IdeReplaceApplyResult.
ipc::Answer ide_replace_apply(ipc::Call& call);
// `repoPath`, optional `maxTasks`: IdeTaskList.
ipc::Answer ide_detect_tasks(ipc::Call& call);
// `repoPath`, `taskId`, optional `timeoutSecs`: IdeTaskRunResult.
ipc::Answer ide_run_task(ipc::Call& call);
// `repoPath`: IdeLanguageToolReport.
ipc::Answer ide_language_tool_status(ipc::Call& call);
// `repoPath`, optional `maxDiagnostics`: IdeProjectDiagnostics.
ipc::Answer ide_project_diagnostics(ipc::Call& call);

}  // namespace qm::ide
