#include "git/runner.hpp"

#include <atomic>

#include <fmt/format.h>

#include "git/git_args.hpp"
#include "core/error/app_error.hpp"
#include "git/editor_scripts.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

bool is_gated(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    const std::string& first = args.front();
    return first == "pull" || first == "push" || first == "fetch";
}

std::string command_label(const std::vector<std::string>& args) {
    std::string label = "git ";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) label += ' ';
        label += args[i];
    }
    return strip_url_credentials(utf8::lossy(label));
}

std::string clean_text(const std::string& bytes) { return strip_url_credentials(utf8::lossy(bytes)); }

}  // namespace

std::map<std::string, std::optional<std::string>> git_child_env() {
    const std::string editor = noop_editor_path();
    return {
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GCM_INTERACTIVE", "Never"},
        {"GIT_EDITOR", editor},
        {"GIT_SEQUENCE_EDITOR", editor},
        {"EDITOR", editor},
        {"VISUAL", editor},
    };
}

std::string offline_queued_message(std::string_view op) {
    return fmt::format(
        "Offline mode is on, so this {} was saved for later. Replay it from Settings, Performance, when you are back "
        "online.",
        op);
}

GitOutput spawn_git(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options) {
    process::Command cmd;
    cmd.program = "git";
    cmd.args = credentials::credential_helper_args_for_remote(repo_path, args);
    cmd.env = git_child_env();
    cmd.cwd = repo_path;
    // No input: the child's standard input is the null device, so a Git step that reads it sees
    // the end at once.
    cmd.timeout = options.timeout;

    auto run = process::run(cmd);
    if (!run) throw AppError::io_errno(run.error().code);

    GitOutput output;
    output.stdout = clean_text(run->out);
    output.stderr = clean_text(run->err);
    if (run->exit_code) output.exit_code = *run->exit_code;
    output.command = command_label(args);
    output.timed_out = run->timed_out;
    return output;
}

namespace {
std::atomic<OfflineGate> g_offline_gate{nullptr};
}  // namespace

void set_offline_gate(OfflineGate gate) noexcept { g_offline_gate.store(gate, std::memory_order_release); }

GitOutput run_git(const std::string& repo_path, const std::vector<std::string>& args, const RunOptions& options) {
    if (is_gated(args)) {
        OfflineGate gate = g_offline_gate.load(std::memory_order_acquire);
        if (gate && gate(repo_path, args.front(), args)) throw AppError::other(offline_queued_message(args.front()));
    }
    return spawn_git(repo_path, args, options);
}

}  // namespace qm::git
