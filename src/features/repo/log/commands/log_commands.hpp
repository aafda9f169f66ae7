#pragma once
// The read-only commands that show what happened in a repository: its recent commits, a search
// over its history and the history of one file. Each runs one blocking-pool job and changes
// nothing.
#include "core/call/wrapper.hpp"

namespace qm::commands {

// `path`, `limit` (required; 0 gives none): an array of CommitInfo, newest first.
ipc::Answer repo_log(ipc::Call& call);
// `path`, `query`, `mode`, `limit` (required; 0 means 500): a LogSearchResult.
ipc::Answer repo_log_search(ipc::Call& call);
// `path`, `file`, optional `limit` (missing, null or 0 means 200): an array of FileHistoryEntry.
ipc::Answer file_history(ipc::Call& call);

}  // namespace qm::commands
