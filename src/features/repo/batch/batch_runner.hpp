#pragma once
// One operation applied to many repositories: fetch, pull, push, commit and push, stash, pop
// the newest stash, switch branch, or a checked `git` command.
//
// run_batch works on the repositories side by side, each operation holding one permit of the
// worker pool (features/indexer/worker_pool.hpp) for as long as it runs, reports each one through
// "batch::progress" events and ends with "batch::done". The bridge's /run_batch applies the very
// same run_batch_op to each of its repositories in turn.
//
// What reaches the window or the bridge from a repository (outputs and error texts) has the
// user-info of every URL removed: a remote URL with a password in it may appear in git's
// standard output as well as in its errors.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"
#include "features/repo/batch/batch_op_records.hpp"
#include "git/runner.hpp"

namespace qm::repo_batch {

// How long one repository of a batch may take before the batch moves on without it.
inline constexpr std::chrono::milliseconds kBatchTimeLimit = std::chrono::minutes(10);
inline constexpr std::string_view kBatchTimeoutText =
    "No answer after 10 minutes, so the batch moved on. Git may still finish this one in the background.";

// The payload of one "batch::progress" event.
struct BatchProgress {
    std::string op;     // the batch's label
    std::string path;   // as given
    std::string name;   // the path's last component, "?" when it has no ordinary one
    std::string stage;  // "start", "done", "error" or "skipped"
    std::string stdout;  // on "done"
    std::string stderr;  // on "done"
    std::optional<std::int32_t> exit_code;  // on "done"; none when a signal ended git
    std::optional<std::string> error;       // on "error"

    bool operator==(const BatchProgress&) const = default;
};

constexpr auto record_fields(const BatchProgress*) {
    using namespace records;
    return record<BatchProgress>("BatchProgress",
                                 req("op", &BatchProgress::op),
                                 req("path", &BatchProgress::path),
                                 req("name", &BatchProgress::name),
                                 req("stage", &BatchProgress::stage),
                                 req("stdout", &BatchProgress::stdout),
                                 req("stderr", &BatchProgress::stderr),
                                 opt("exit_code", &BatchProgress::exit_code),
                                 opt("error", &BatchProgress::error));
}

// "fetch", "pull", "push", "commit+push", "stash", "stash-pop", "switch-branch", "custom".
std::string_view batch_op_label(const BatchOp& op);

// Applies `op` to the repository at `path`; git's output whatever its exit status. Takes no
// permit of the worker pool: its callers hold one. Throws AppError for a refusal (push gate,
// commit policy, secret scan, the checks of a custom command) or a failed step.
//
// A custom command passes the raw git command's checks (its subcommands and refused options,
// git/raw_git.hpp), after a leading option is refused and a repository alias is
// expanded (a shell alias, "!...", is refused). Every push goes through the push path
// (features/security/gate/push_path.hpp), which judges each ref it would update; a custom push with
// --all, --mirror or --delete has every branch it writes judged as a force-push (one judgement,
// so one confirmation per branch serves it).
//
// Commit and push stages every change of the working tree, but first reads every file it would
// stage with the secret scan: when one is flagged, nothing is staged, committed or pushed, and
// the error names each flagged file with its line and rule.
git::GitOutput run_batch_op(const std::string& path, const BatchOp& op);

// Stages every unstaged and untracked change of the working tree (nothing to stage: nothing
// happens).
void stage_all_changes(const std::string& path);

// Where run_batch sends its events ("batch::progress" with a BatchProgress, "batch::done" with
// the label), each payload as JSON text: a progress record's keys in its declaration order. A
// failure to send is the sender's to ignore.
using BatchEmit = std::function<void(std::string_view event, const std::string& payload_json)>;

// Runs `op` over `paths` (in list order, duplicates included) as described above and returns
// once every repository has ended: at most as many at once as the worker pool's maximum when the
// batch starts, their turns in list order. A repository whose turn has come sends "start", then
// waits for a worker-pool permit (shared with the rest of the program) and holds it while its
// operation runs. The time limit starts with "start" and counts that wait: a repository that has
// not ended after `time_limit` is reported with kBatchTimeoutText and given up (an operation
// still waiting for its permit never starts; a running one may go on in the background, as git
// may, and its permit goes back to the pool at once). A stop request (request_batch_stop) skips
// every repository whose turn has not come yet. Clears an earlier stop request when it starts.
// Never throws for what a repository does.
void run_batch(const BatchOp& op, const std::vector<std::string>& paths, const BatchEmit& emit,
               std::chrono::milliseconds time_limit = kBatchTimeLimit);

// Asks every running batch to skip the repositories whose turn has not come yet.
void request_batch_stop();

}  // namespace qm::repo_batch
