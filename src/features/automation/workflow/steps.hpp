#pragma once
// What happens to one workflow step when a run reaches it: the per-step rule (condition, loop,
// action, `set`, the log entry, stopping the run) and the executor of the one action a step
// names (shell command, built-in run step, HTTP request, pause, event wait, AI completion).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "features/automation/workflow/document.hpp"
#include "features/automation/workflow/interpolate.hpp"
#include "features/automation/workflow/run_result.hpp"

namespace qm::automation {

// Everything a run owns while it goes, shared by the steps at every nesting level.
struct RunState {
    WorkflowVars vars;
    WorkflowRunResult result;
    std::uint32_t counter = 0;
    std::shared_ptr<call::AppHandle> app;  // none for a run without a window
    RunOptions options;
    // Values of "${secret:...}" placeholders used so far: nothing the run reports shows them.
    std::vector<std::string> secret_values;
};

struct StepOutcome {
    std::string kind;
    bool failed = false;
    std::string output;  // the failure text when failed
};

// Runs the steps in order by the per-step rule. Nothing when the list ran to its end, else the
// stop text ("step '{label}' failed: {error}").
std::optional<std::string> run_control_step(const std::vector<Step>& steps, RunState& state);

// Performs the step's action (the first of shell, run, http, sleep, wait_for_event, ai; a group
// or a no-op otherwise). Never throws: a failure is an outcome with `failed` set.
StepOutcome run_workflow_step(const Step& step, RunState& state);

// Runs `sh -c line` with empty input, both outputs captured, the environment extended by `env`,
// in `cwd` when given; the child's process group is killed after `time_limit`.
StepOutcome execute_shell_step(const std::string& line, const std::optional<std::string>& cwd,
                               const std::vector<std::pair<std::string, std::string>>& env,
                               std::chrono::milliseconds time_limit);

// The step's display name: its name, else "shell", the run text, "http", "ai", "loop", "if",
// "sleep", or "step".
std::string step_label(const Step& step);

// The items a loop runs over, from its interpolated text: a JSON text's array elements (or the one
// value), else the comma-separated pieces trimmed, else the elements of the array variable the
// trimmed text names, else the text itself as one item.
std::vector<nlohmann::json> resolve_loop_items(std::string_view text, const WorkflowVars& vars);

// The 14 provider identifiers the `ai` step accepts, exactly as written.
bool known_ai_provider(std::string_view id);

}  // namespace qm::automation
