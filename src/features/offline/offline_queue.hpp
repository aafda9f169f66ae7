#pragma once
// The offline queue: the offline-mode switch and the network Git operations (pull, push, fetch)
// held back while it is on, kept in "offline_queue.json" in the program's cache folder.
//
// One process-wide store, loaded on first use and guarded by one reader-writer lock that is held
// only for in-memory steps; every change is saved at once. The Git engine's offline gate
// (features/offline/offline_gate.hpp) reads the switch and appends; the offline-mode commands switch, list,
// drop and replay.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::offline {

// One held-back operation.
struct QueuedOp {
    std::string id;  // 32 lower-case hex digits of a random version-4 UUID
    std::int64_t created_ts = 0;  // Unix seconds
    std::string repo_path;        // as the Git caller gave it
    std::string repo_name;        // its last component, or the whole path when it has none
    std::string op;               // "pull", "push" or "fetch"
    std::vector<std::string> args;  // the whole Git argument list, `op` first
    std::optional<std::int64_t> replayed_ts;  // kept for the file format; never set here
    std::optional<std::string> last_error;    // the error of the last failed replay

    bool operator==(const QueuedOp&) const = default;
};

constexpr auto record_fields(const QueuedOp*) {
    using namespace records;
    return record<QueuedOp>("QueuedOp",
                            req("id", &QueuedOp::id),
                            req("created_ts", &QueuedOp::created_ts),
                            req("repo_path", &QueuedOp::repo_path),
                            req("repo_name", &QueuedOp::repo_name),
                            req("op", &QueuedOp::op),
                            req("args", &QueuedOp::args),
                            opt("replayed_ts", &QueuedOp::replayed_ts),
                            opt("last_error", &QueuedOp::last_error));
}

// The whole store; also the reply of offline_queue_state.
struct OfflineState {
    bool enabled = false;
    std::vector<QueuedOp> queue;  // oldest first

    bool operator==(const OfflineState&) const = default;
};

constexpr auto record_fields(const OfflineState*) {
    using namespace records;
    return record<OfflineState>("OfflineState", req("enabled", &OfflineState::enabled), req("queue", &OfflineState::queue));
}

// One replayed operation.
struct OfflineReplayOutput {
    std::string id;
    std::string repo_path;
    std::string op;
    bool ok = false;  // Git exited normally with code 0
    std::string stdout;
    std::string stderr;  // or the error text when Git could not be run
    std::optional<std::int32_t> exit_code;

    bool operator==(const OfflineReplayOutput&) const = default;
};

constexpr auto record_fields(const OfflineReplayOutput*) {
    using namespace records;
    return record<OfflineReplayOutput>("OfflineReplayOutput",
                                       req("id", &OfflineReplayOutput::id),
                                       req("repo_path", &OfflineReplayOutput::repo_path),
                                       req("op", &OfflineReplayOutput::op),
                                       req("ok", &OfflineReplayOutput::ok),
                                       req("stdout", &OfflineReplayOutput::stdout),
                                       req("stderr", &OfflineReplayOutput::stderr),
                                       opt("exit_code", &OfflineReplayOutput::exit_code));
}

struct OfflineReplayResult {
    std::uint64_t total = 0;  // == outputs.size()
    std::uint64_t ok = 0;
    std::uint64_t failed = 0;
    std::vector<OfflineReplayOutput> outputs;  // in queue order

    bool operator==(const OfflineReplayResult&) const = default;
};

constexpr auto record_fields(const OfflineReplayResult*) {
    using namespace records;
    return record<OfflineReplayResult>("OfflineReplayResult",
                                       req("total", &OfflineReplayResult::total),
                                       req("ok", &OfflineReplayResult::ok),
                                       req("failed", &OfflineReplayResult::failed),
                                       req("outputs", &OfflineReplayResult::outputs));
}

// "offline_queue.json" in the program's cache folder (created when missing). Throws AppError
// Other "could not resolve OS data dir", or Io.
std::filesystem::path offline_queue_path();

// Reads the file: a missing or blank file gives the defaults (offline mode off, empty queue); a
// file that does not read as an OfflineState is set aside ("offline_queue.json.invalid", or a
// name of its own when an earlier copy has that one) with a logged warning and gives the
// defaults. Throws AppError (the folder's, or Io reading the file).
OfflineState offline_queue_load();

// The process-wide store below is loaded on first use and again whenever another process (a
// second window, quillmoor-invoke) has saved the file since; every change holds the file's
// cross-process lock ("offline_queue.json.lock") from that load to its save, so it is made to the
// newest queue and no other process's change is undone.

// Whether offline mode is on.
bool offline_mode_enabled();

// A copy of the whole store.
OfflineState offline_queue_snapshot();

// Writes the store to the file, after loading the file again when another process saved it
// since. Throws AppError.
void save_offline_queue();

// Switches offline mode (the queue is left as it is) and saves. Throws the save's AppError; the
// new value stays in memory.
void set_offline_mode(bool enabled);

// Appends the operation unless one with the same repo_path, op and args (element by element) is
// already queued; the check and the append are one step under the write lock. Saves after an
// append. Returns false when an equal entry was there (nothing saved). Throws the save's
// AppError; the entry stays queued in memory.
bool append_queued_op(QueuedOp op);

// Removes every entry with this id (no match is no error) and saves. Throws the save's AppError.
void remove_queued_op(std::string_view id);

// What one replayed Git run gave.
struct ReplayRun {
    std::string stdout;
    std::string stderr;
    std::optional<std::int32_t> exit_code;  // none when a signal ended Git
};

// Runs Git with `args` in `repo_path` without passing the offline gate; throws AppError when Git
// cannot be run.
using ReplayRunner = std::function<ReplayRun(const std::string& repo_path, const std::vector<std::string>& args)>;

// Why an entry may not be replayed, or nothing. Only pull, push and fetch are replayed, with the
// operation as the first argument and no options but those the program itself puts into such
// runs; anything else (a hand-edited or damaged file) is never handed to Git.
std::optional<std::string> replay_refusal(const QueuedOp& op);

// Replays the queue as it stands, one entry after the other, whether offline mode is on or off.
// An entry whose Git exits with 0 leaves the queue; any other outcome keeps it with last_error set
// (Git's standard error, or the error text). The result is written back onto the queue as it is
// then: entries queued meanwhile stay, entries dropped meanwhile stay dropped. Replays run one at a
// time. Throws the final save's AppError.
OfflineReplayResult replay_offline_queue(const ReplayRunner& run);

// Forgets the loaded store so that the next use reads the file again (tests only).
void reset_offline_store_for_tests();

}  // namespace qm::offline
