#pragma once
// What the smart rules share: reading `git` output leniently, local time labels, the keys that
// keep one piece of work from running twice at once, the hook through which a workflow runs, and
// pushing the checked-out branch through the push gate. Their events go out through auto-commit's
// (features/autocommit/events.hpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/call/call.hpp"
#include "git/runner.hpp"

namespace qm::automation::smart {

// ---- text -------------------------------------------------------------------------------------

// Lines at "\n"; a "\r" before it goes with it; a final "\n" starts no further line.
std::vector<std::string_view> split_lines(std::string_view text);

// The text without Unicode white space at both ends.
std::string trimmed(std::string_view text);

// An unsigned 32-bit decimal (one leading "+" allowed) after trimming; 0 when it does not read.
std::uint32_t read_count(std::string_view text);
// The same, nothing when it does not read.
std::optional<std::uint32_t> read_u32(std::string_view text);

// The last line of a standard error text, or "git push failed" when it holds no line.
std::string last_error_line(std::string_view stderr_text);

// "%Y-%m-%d %H:%M" of now in local time.
std::string local_now_label();

// The modification time of a path in epoch milliseconds (links followed or not); none when it
// cannot be read or lies before the epoch.
std::optional<std::int64_t> mtime_ms(const std::string& path, bool follow_links);

// ---- one at a time ----------------------------------------------------------------------------

// Keys of work in progress. enter() is false when the key is already in.
class BusyKeys {
public:
    bool enter(const std::string& key);
    void leave(const std::string& key);

private:
    std::mutex mutex_;
    std::set<std::string> keys_;
};

// Holds a key of a BusyKeys while it lives (when it got it).
class BusyGuard {
public:
    BusyGuard(BusyKeys& keys, std::string key) : keys_(keys), key_(std::move(key)), held_(keys.enter(key_)) {}
    ~BusyGuard() {
        if (held_) keys_.leave(key_);
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;
    bool held() const { return held_; }

private:
    BusyKeys& keys_;
    std::string key_;
    bool held_;
};

// ---- workflows --------------------------------------------------------------------------------

// How one workflow run ended.
struct WorkflowRunOutcome {
    bool success = false;
    std::optional<std::string> error;
};

// Runs a workflow's YAML text under a run label with starting variables (a JSON object of text
// values), records the run in the automation store and answers how it ended; never throws.
using WorkflowRunner = std::function<WorkflowRunOutcome(
    const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id, const std::string& yaml,
    const std::string& label, const nlohmann::json& variables)>;

// Start-up registers the workflow engine's runner here; until then every run answers success
// false with "Workflows cannot run yet: the workflow engine is not started.".
void set_workflow_runner(WorkflowRunner runner);
WorkflowRunOutcome run_workflow_yaml(const std::shared_ptr<call::AppHandle>& app, const std::string& workflow_id,
                                     const std::string& yaml, const std::string& label,
                                     const nlohmann::json& variables);

// ---- pushing ----------------------------------------------------------------------------------

// Pushes the checked-out branch, by its name, to its push remote (branch.<b>.pushRemote, then
// remote.pushDefault, then branch.<b>.remote, then "origin"), through the push gate and the
// offline gate. A failed push is the answer (its exit code not 0). Throws AppError: Invalid when
// HEAD is on no branch or the branch's name begins with "-", the gate's refusal, the offline
// gate's message, or the runner's.
git::GitOutput push_checked_out_branch(const std::string& repo);

}  // namespace qm::automation::smart
