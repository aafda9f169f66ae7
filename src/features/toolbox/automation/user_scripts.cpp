/*
 * Finds a stored script by id, turns its language into an interpreter command line and runs that
 * under a time limit. Lookup and language errors are thrown before any process starts.
 */
#include "features/toolbox/automation/user_scripts.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/toolbox/tool_run.hpp"

namespace qm::toolbox {

std::optional<std::vector<std::string>> user_script_command(const UserScript& script) {
    const std::string& l = script.language;
    if (l == "node" || l == "js" || l == "ts" || l == "typescript") return std::vector<std::string>{"node", "-e", script.source};
    if (l == "bash") return std::vector<std::string>{"bash", "-c", script.source};
    if (l == "powershell") return std::vector<std::string>{"powershell", "-NoProfile", "-Command", script.source};
    return std::nullopt;
}

std::chrono::milliseconds user_script_time_limit() {
    return limit_from_env("QVX_TEST_SCRIPT_LIMIT_MS", std::chrono::minutes(10));
}

std::string user_script_eval(const std::string& id) {
    const ToolboxAutomationStore store = toolbox_automation_snapshot();
    const UserScript* script = nullptr;
    // `script` points into the local `store`, which therefore has to stay alive until the function
    // ends.
    for (const UserScript& s : store.scripts)
        if (s.id == id) {
            script = &s;
            break;
        }
    if (!script) throw AppError::invalid(fmt::format("script {} not found", id));
    auto argv = user_script_command(*script);
    if (!argv) throw AppError::invalid(fmt::format("unsupported script language: {}", script->language));

    auto run = run_program(*argv, std::nullopt, user_script_time_limit());
    // Only a failed start throws; a script that starts and then fails still returns its output.
    if (!run) throw AppError::other("script spawn: " + os_error_text(run.error()));
    // The two streams are joined one after the other, so the order in which the script interleaved
    // them is lost.
    std::string answer = run->out + run->err;
    if (run->stopped) append_note(answer, "[stopped after 10 minutes]");
    return answer;
}

}  // namespace qm::toolbox
