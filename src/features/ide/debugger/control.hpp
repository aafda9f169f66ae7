#pragma once
// Resuming, pausing, stepping and stopping a debugging session, and evaluating an expression in
// it: one adapter request each. Stop is the only way a session leaves the registry.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "features/ide/debugger/records.hpp"

namespace qm::ide::debugger {

struct ControlInput {
    std::string repo_path;
    std::string action;  // "continue", "pause", "step_over", "step_in", "step_out", "stop"
    std::optional<std::string> session_id;
};

struct EvaluateInput {
    std::optional<std::string> repo_path;
    std::optional<std::string> session_id;
    std::string expression;
    std::optional<std::int64_t> frame_id;
    std::optional<std::string> context;
};

// {"message", "raw", "session", "status"} ("raw" not after stop). Throws AppError: Invalid "no
// active debug session", "unsupported debugger control action '{}'", "debug session '{}' not
// found"; the request's errors.
nlohmann::json debug_control(const ControlInput& input);

// {"expression", "result", "type", "variables_reference", "named_variables",
// "indexed_variables", "frame_id", "raw"}. Without a frame id a paused program is evaluated in
// the top frame of the thread it stopped in. Throws AppError: Invalid "expression is required",
// "session_id is required", "no active debug session", "the debug adapter refused the
// evaluation: {}" with the adapter's reason; the request's errors.
nlohmann::json debug_evaluate(const EvaluateInput& input);

// The session as the debugger panel shows it without a live look into the adapter.
nlohmann::json debug_session_view(const DebugSession& record);

// The thread the program last stopped in (the newest "stopped" event's threadId), else 1.
std::int64_t active_thread_id(std::string_view session_id);

}  // namespace qm::ide::debugger
