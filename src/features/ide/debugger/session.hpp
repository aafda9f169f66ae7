#pragma once
// The process-wide registry of debugging sessions, one debug adapter process each, and the
// per-session objects the transport shares with the session's two reader threads: the adapter's
// standard input, the responses awaiting their requesters, the bounded event log and the last
// error. Nothing here is written to disk; the registry is empty at every start of the program.
//
// Locks: the registry lock may be held while a session's own locks are taken, never the other
// way round; the reader threads take only the per-session locks, one at a time.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/process.hpp"
#include "features/ide/debugger/records.hpp"

namespace qm::ide::debugger {

using Json = nlohmann::json;

inline constexpr std::size_t kEventLogLimit = 800;

// One entry of a session's log: an adapter event, a reverse request, a standard-error line, a
// channel failure or one of the client's own lifecycle notes.
struct DebugEvent {
    std::uint64_t seq = 0;  // position in the session's log, from 1, never reused
    std::string session_id;
    std::string kind;
    std::string name;
    std::string timestamp;
    std::optional<std::string> text;
    std::optional<Json> body;
};

struct DebugEventLog {
    std::deque<DebugEvent> entries;  // append order, at most kEventLogLimit
    std::uint64_t next_seq = 1;
    // The log position up to which the program is known to be running again: the last event
    // before a continue or step that succeeded was sent. A "stopped" at or before it is over;
    // one after it may have come even before the adapter answered.
    std::uint64_t resumed_through = 0;
};

// A session's log behind its lock, with a signal for those who wait for an event to arrive.
struct SessionEvents {
    std::mutex lock;
    std::condition_variable appended;
    DebugEventLog log;
};

struct PendingResponses {
    std::mutex lock;
    std::condition_variable arrived;
    std::map<std::uint64_t, Json> by_request_seq;  // whole response messages
    // Requests whose wait ran out: an answer that still comes for one is dropped, not kept.
    std::set<std::uint64_t> abandoned;
    // The adapter's output has ended: no answer can come any more.
    bool closed = false;
};

struct SessionStdin {
    std::mutex lock;
    process::PipeEnd end;
};

struct LastError {
    std::mutex lock;
    std::optional<std::string> text;
};

// One registered session. The registry owns it; the shared parts outlive it in requests still
// in flight and in the reader threads.
struct DebugSessionEntry {
    std::string id;  // a random version-4 UUID
    std::string repo_path;  // canonical root, "/" separators
    std::string adapter_id;
    std::string adapter_label;
    std::string config_id;
    std::string label;
    std::string started_at;
    std::string last_activity_at;
    std::chrono::steady_clock::time_point last_activity;
    std::shared_ptr<SessionStdin> input;
    std::shared_ptr<PendingResponses> pending;
    std::shared_ptr<SessionEvents> events;
    std::shared_ptr<LastError> last_error;
    std::uint64_t next_seq = 1;
    std::unique_ptr<process::PipedChild> child;
};

struct DebugSessionRegistry {
    std::mutex lock;
    std::map<std::string, DebugSessionEntry> sessions;  // by id, byte-wise order
};

// The one registry of the process, created empty on first use.
DebugSessionRegistry& debug_session_registry();

// The path with every "\" replaced by "/", nothing else changed.
std::string to_slash_path(std::string_view path);
// The same of a path's text (invalid UTF-8 as U+FFFD).
std::string slash_path_of(const std::filesystem::path& path);

// True when the path names a regular file, symbolic links followed.
bool names_regular_file(const std::filesystem::path& path);

// The canonical repository folder. Throws AppError RepoNotFound with the path as given when it
// cannot be resolved or is not a folder.
std::filesystem::path debugger_repo_root(std::string_view repo_path);

// A repository-relative path as plain "/"-joined components. Throws AppError Invalid: "rel_path
// is required"; "path '{}' escapes the repo root" (the text as given) for a leading "/" or "..".
std::string normalize_debug_rel_path(std::string_view rel);

// The record of an entry with the given status.
DebugSession debug_session_snapshot(const DebugSessionEntry& entry, std::string_view status);

// The sessions of one repository, in id order, each with its live status; an ended adapter's
// session records "debug adapter exited with Some(N)" (None for a signal) as its last error.
// Throws debugger_repo_root's error, or AppError Io when a child cannot be polled.
std::vector<DebugSession> list_repo_sessions(std::string_view repo_path);

// The first of them. Throws AppError Invalid "no active debug session" when there is none.
std::string first_session_id(std::string_view repo_path);

// One session with a freshly polled status. Throws AppError Invalid "debug session '{}' not
// found", or Io.
DebugSession debug_session_summary(std::string_view session_id);

// The repository of a registered session. Throws AppError Invalid "debug session '{}' not found".
std::string session_repo_path(std::string_view session_id);

// "debug adapter exited with Some(3)" / "... with None" for a signal.
std::string adapter_exit_text(const process::ExitStatus& status);

}  // namespace qm::ide::debugger
