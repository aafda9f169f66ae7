#pragma once
// What one workflow run reports: a log entry per step result and the run's summary, written
// only (keys in declaration order, an absent optional value as null), and what a run may be
// given besides its document.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::automation {

struct StepLogEntry {
    std::uint32_t idx = 0;  // from 1, across all nesting levels
    std::string name;
    std::string kind;
    bool success = false;
    std::string output;  // at most 8192 characters and the marker; empty for a failed step
    std::optional<std::string> error;  // at most 4096 characters and the marker
};

constexpr auto record_fields(const StepLogEntry*) {
    using namespace records;
    using R = StepLogEntry;
    return record<R>("StepLogEntry", req("idx", &R::idx), req("name", &R::name), req("kind", &R::kind),
                     req("success", &R::success), req("output", &R::output), opt("error", &R::error));
}

struct WorkflowRunResult {
    std::string run_id;
    std::string workflow_name;  // empty when the document did not parse
    std::int64_t started_ts = 0;
    std::int64_t finished_ts = 0;
    bool success = false;
    std::uint32_t steps_ok = 0;
    std::uint32_t steps_failed = 0;
    std::vector<StepLogEntry> log;
    std::map<std::string, nlohmann::json> vars;  // the variables when the run ended
    std::optional<std::string> error;            // why the run stopped
};

constexpr auto record_fields(const WorkflowRunResult*) {
    using namespace records;
    using R = WorkflowRunResult;
    return record<R>("WorkflowRunResult", req("run_id", &R::run_id), req("workflow_name", &R::workflow_name),
                     req("started_ts", &R::started_ts), req("finished_ts", &R::finished_ts),
                     req("success", &R::success), req("steps_ok", &R::steps_ok),
                     req("steps_failed", &R::steps_failed), req("log", &R::log), req("vars", &R::vars),
                     opt("error", &R::error));
}

// The longest a shell step may run before its whole process group is killed.
inline constexpr std::chrono::minutes kShellStepTimeLimit{10};

struct RunOptions {
    std::chrono::milliseconds shell_time_limit = kShellStepTimeLimit;
    // How a pause or an event wait waits; nothing: the runtime's sleep.
    std::function<void(std::chrono::milliseconds)> wait;
    // The value of "${secret:NAME}"; nothing: the secret vault. Answers nothing when no such
    // secret is set; throws AppError when the store cannot be read.
    std::function<std::optional<std::string>(std::string_view name)> secret;
};

// The text, or its first `limit` characters followed by "\n[... truncated]" when it has more.
// Characters are Unicode scalar values; none is split.
std::string truncate_chars(std::string_view text, std::size_t limit);

// Adds one log entry (numbered by `counter`) and counts it as succeeded or failed.
void record_step_result(WorkflowRunResult& result, std::uint32_t& counter, const std::string& name,
                        const std::string& kind, bool success, std::string_view output,
                        const std::optional<std::string>& error);

}  // namespace qm::automation
