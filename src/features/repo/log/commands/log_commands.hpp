#pragma once
// The read-only commands that show what happened in a repository: its recent commits, a search
// over its history and the history of one file. Each runs one blocking-pool job and changes
// nothing.
#include <functional>

#include "core/call/wrapper.hpp"

namespace qm::repo::commands {

// `path`, `limit` (required; 0 gives none): an array of CommitInfo, newest first.
call::Answer repo_log(call::Call& call);
// `path`, `query`, `mode`, `limit` (required; 0 means 500), optional `all` (also every local and
// remote-tracking branch, not HEAD alone) and `search_id` (a name the front end gives the search:
// it is sent "log_search::progress" events, and a later call with the same name stops it, a
// blank query then only stopping it; a stopped search answers with what it found, truncated):
// a LogSearchResult.
call::Answer repo_log_search(call::Call& call);

// The event a named search sends now and then: {search_id, path, scanned, matched}.
inline constexpr const char* kLogSearchProgressEvent = "log_search::progress";
// Tests only: `hook` runs at the start of every search's pool job, before the search looks at
// anything (a test holds a job there to act while it has not begun); an empty hook removes it.
void set_search_job_start_hook(std::function<void()> hook);
// `path`, `file`, optional `limit` (missing, null or 0 means 200): an array of FileHistoryEntry.
call::Answer file_history(call::Call& call);

}  // namespace qm::repo::commands
