#include "features/toolbox/automation/user_scripts.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/env.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::toolbox {
namespace {

constexpr std::size_t kStreamKept = 16u << 20;
constexpr std::string_view kCutNote = "[... output cut ...]";
constexpr std::string_view kStoppedNote = "[stopped after 10 minutes]";

}  // namespace

std::optional<std::vector<std::string>> user_script_command(const UserScript& script) {
    const std::string& l = script.language;
    if (l == "node" || l == "js" || l == "ts" || l == "typescript") return std::vector<std::string>{"node", "-e", script.source};
    if (l == "bash") return std::vector<std::string>{"bash", "-c", script.source};
    if (l == "powershell") return std::vector<std::string>{"powershell", "-NoProfile", "-Command", script.source};
    return std::nullopt;
}

std::chrono::milliseconds user_script_time_limit() {
    if (auto text = env::get("QVX_TEST_SCRIPT_LIMIT_MS")) {
        long long ms = 0;
        auto [end, err] = std::from_chars(text->data(), text->data() + text->size(), ms);
        if (err == std::errc() && end == text->data() + text->size() && ms > 0) return std::chrono::milliseconds(ms);
    }
    return std::chrono::minutes(10);
}

std::string user_script_eval(const std::string& id) {
    const ToolboxAutomationStore store = toolbox_automation_snapshot();
    const UserScript* script = nullptr;
    for (const UserScript& s : store.scripts)
        if (s.id == id) {
            script = &s;
            break;
        }
    if (!script) throw AppError::invalid(fmt::format("script {} not found", id));
    auto argv = user_script_command(*script);
    if (!argv) throw AppError::invalid(fmt::format("unsupported script language: {}", script->language));

    process::Command command;
    command.program = (*argv)[0];
    command.args.assign(argv->begin() + 1, argv->end());
    command.timeout = user_script_time_limit();
    command.keep_limit = kStreamKept;
    auto run = process::run(command);
    if (!run) throw AppError::other("script spawn: " + os_error_text(run.error().code));

    std::string answer = utf8::lossy(run->out);
    if (run->out_truncated) answer += std::string("\n") + std::string(kCutNote) + "\n";
    answer += utf8::lossy(run->err);
    if (run->err_truncated) answer += std::string("\n") + std::string(kCutNote) + "\n";
    if (run->timed_out) {
        if (!answer.empty() && answer.back() != '\n') answer += '\n';
        answer += kStoppedNote;
    }
    return answer;
}

}  // namespace qm::toolbox
