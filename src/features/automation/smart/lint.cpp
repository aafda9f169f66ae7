/*
 * Joins a repository's stored lint rules, the commands its manifests propose, the managed
 * pre-commit hook and the shell that runs them. The hook functions all go through hook_at first,
 * so a bad name or a missing folder stops them before a file is read or written. Settings keep
 * typed and detected commands apart: a typed one wins, and a detected one needs trust or
 * confirmation before it runs or enters the hook. Both on-demand runs share one shell runner and
 * one time limit.
 */
#include "features/automation/smart/lint.hpp"

#include <atomic>
#include <filesystem>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/process.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/ide/trust.hpp"
#include "features/ide/trust_history_records.hpp"
#include "git/repo_write/repo_write.hpp"

namespace qm::automation::smart {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kHookNames[] = {"pre-commit", "pre-push", "commit-msg", "prepare-commit-msg", "post-commit"};

// Milliseconds, 600000 at the start. Atomic, so the limit can be changed while another thread is
// starting a run.
std::atomic<long long> shell_limit_ms{10LL * 60 * 1000};

// A command of white space alone counts as not typed, so the detected one is used in its place.
bool blank(const std::optional<std::string>& s) { return !s || utf8::trim_white_space(*s).empty(); }

// Where Git looks for the hook, after the name checks.
git::HookPlace hook_at(const std::string& repo, std::string_view name) {
    // The name is checked before it becomes part of a path.
    git::refuse_unbare_hook_name(name);
    bool supported = false;
    for (auto n : kHookNames) supported = supported || n == name;
    if (!supported) throw AppError::invalid(fmt::format("unsupported hook: {}", name));
    std::error_code ec;
    // With the error code, a path that cannot be examined ends as RepoNotFound instead of a
    // filesystem exception.
    if (!fs::is_directory(repo, ec)) throw AppError::repo_not_found(repo);
    return git::hook_place(repo, name);
}

}  // namespace

fs::path git_hook_path(const std::string& repo, std::string_view name) { return hook_at(repo, name).path(); }

std::string managed_hook_script(std::string_view name, std::string_view command) {
    std::string line(command);
    // Line breaks become spaces so that the command stays on the script's last line: "a\nb" is
    // written as "a b".
    for (char& c : line)
        if (c == '\n') c = ' ';
    // Doubled braces are fmt's escape for single ones. The ":-" makes an unset variable read as
    // empty text. The marker has to be in the script, because install and remove recognise a
    // managed hook by it. The command comes last, so its exit status is the hook's, and a failing
    // pre-commit lint stops the commit.
    return fmt::format(
        "#!/bin/sh\n{}\n# Hook: {}\n#\n# To temporarily disable, set QVX_SKIP_HOOKS=1 in your shell.\n"
        "# To remove this hook, run: Quillmoor -> Settings -> Git hooks -> Remove.\n"
        "if [ \"${{QVX_SKIP_HOOKS:-}}\" = \"1\" ]; then\n  exit 0\nfi\nset -e\n{}\n",
        kManagedHookMarker, name, line);
}

void install_managed_format_hook(const std::string& repo, std::string_view name, std::string_view command,
                                 bool overwrite_user_hook) {
    const git::HookPlace hook = hook_at(repo, name);
    if (!overwrite_user_hook) {
        const auto existing = git::read_inside_repo(hook.base, hook.rel);
        // The marker may stand anywhere in the file, so a managed hook that was edited by hand
        // still counts as managed and is replaced.
        if (existing && existing->find(kManagedHookMarker) == std::string::npos)
            throw AppError::invalid(fmt::format(
                "{} hook exists and was not created by Quillmoor. Refusing to overwrite. Pass overwrite_user_hook=true "
                "to replace it.",
                name));
    }
    // Git runs a hook only when the file is executable, hence mode 0755.
    git::write_in_git_folder(hook.base, hook.rel, managed_hook_script(name, command), 0755);
}

void remove_managed_format_hook(const std::string& repo, std::string_view name) {
    const git::HookPlace hook = hook_at(repo, name);
    const auto existing = git::read_inside_repo(hook.base, hook.rel);
    // A hook that is already gone is no error, so lint can still be switched off after someone
    // deleted the file by hand.
    if (!existing) return;
    if (existing->find(kManagedHookMarker) == std::string::npos)
        throw AppError::invalid(fmt::format("{} hook was not created by Quillmoor. Refusing to delete it.", name));
    git::remove_in_git_folder(hook.base, hook.rel);
}

std::pair<std::optional<std::string>, std::optional<std::string>> detect_lint_commands(const std::string& repo) {
    const fs::path root(repo);
    std::error_code ec;
    // A package.json that can be read as UTF-8 ends the search, even when it names no lint script.
    // One that cannot be read falls through to the other manifests.
    if (fs::exists(root / "package.json", ec)) {
        try {
            auto text = records::read_store_file(root / "package.json");
            if (text && utf8::is_valid(*text)) {
                std::pair<std::optional<std::string>, std::optional<std::string>> found;
                // A search for the quoted name, not a JSON parse. The closing quote matters: a
                // file with only "lint:fix" does not match "lint" and yields a quick fix without a
                // lint command.
                if (text->find("\"lint\"") != std::string::npos) found.first = "npm run lint";
                if (text->find("\"lint:fix\"") != std::string::npos) found.second = "npm run lint:fix";
                return found;
            }
        } catch (const AppError&) {
        }
    }
    if (fs::exists(root / "Cargo.toml", ec))
        return {"cargo clippy --no-deps", "cargo clippy --fix --allow-staged --allow-dirty"};
    if (fs::exists(root / "pyproject.toml", ec)) return {"ruff check .", "ruff check --fix ."};
    return {};
}

CommitLintSettings load_commit_lint_settings(const std::string& repo) {
    const RepoPolicyStore rules = read_repo_smart_rules(repo);
    auto [lint, fix] = detect_lint_commands(repo);
    return {rules.lint_enabled, rules.lint_command, rules.lint_quickfix_command, std::move(lint), std::move(fix)};
}

// The hook is changed before the rule fields are set. When the hook step throws, for example on a
// user's own pre-commit hook, the exception leaves the callback with the fields still at their old
// values.
CommitLintSettings commit_lint_set(const std::string& repo, bool enabled, const std::optional<std::string>& command,
                                   const std::optional<std::string>& quickfix, bool confirmed) {
    const std::optional<std::string> lint_command = blank(command) ? std::nullopt : command;
    const std::optional<std::string> fix_command = blank(quickfix) ? std::nullopt : quickfix;
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        if (enabled) {
            std::optional<std::string> hook_command = lint_command;
            if (!hook_command) {
                hook_command = detect_lint_commands(repo).first;
                if (!hook_command)
                    throw AppError::invalid("No lint command was found for this repository. Type one first.");
                // Only a detected command needs this consent; a typed one skips the whole block.
                if (!confirmed && !ide::ide_repo_write_trusted(repo))
                    throw ide::proposed_command_error(*hook_command);
            }
            install_managed_format_hook(repo, "pre-commit", *hook_command, false);
        } else if (rules.lint_enabled) {
            // Done only when lint was on. Otherwise saving a disabled setting in a repository with
            // its own pre-commit hook would throw.
            remove_managed_format_hook(repo, "pre-commit");
        }
        rules.lint_enabled = enabled;
        // A detected command is not stored here. The field stays empty and later runs detect
        // again, while the hook keeps the command it was written with.
        rules.lint_command = lint_command;
        rules.lint_quickfix_command = fix_command;
    });
    return load_commit_lint_settings(repo);
}

void set_shell_time_limit(std::chrono::milliseconds limit) { shell_limit_ms = limit.count(); }

ShellRun run_shell_command(const std::string& repo, const std::string& line) {
    process::Command cmd;
    cmd.program = "/bin/sh";
    cmd.args = {"-c", line};
    cmd.cwd = fs::path(repo);
    cmd.input = std::string();
    // Read once, so the timeout and the message below name the same limit even if it changes
    // during the run.
    const auto limit = std::chrono::milliseconds(shell_limit_ms.load());
    cmd.timeout = limit;
    auto out = process::run(cmd);
    if (!out) throw AppError::other(fmt::format("spawn failed: {}", std::error_code(out.error().code, std::generic_category()).message()));
    ShellRun run{utf8::lossy(out->out), utf8::lossy(out->err), out->success()};
    // A timeout is not a failed start: the output so far is kept, the note goes on a line of its
    // own after it, and the run counts as failed whatever the exit status was. The default limit
    // reads as "600 seconds".
    if (out->timed_out) {
        if (!run.stderr.empty() && run.stderr.back() != '\n') run.stderr += '\n';
        run.stderr += fmt::format("The command was stopped after {} seconds, with everything it had started.",
                                  limit.count() / 1000);
        run.success = false;
    }
    return run;
}

namespace {

// Only the error text is filled; the other fields keep their defaults.
CommitLintRunResult nothing_to_run(std::string why) {
    CommitLintRunResult r;
    r.stderr = std::move(why);
    return r;
}

}  // namespace

CommitLintRunResult commit_lint_run(const std::string& repo, bool confirmed) {
    const CommitLintSettings s = load_commit_lint_settings(repo);
    const std::optional<std::string> line = s.command ? s.command : s.detected_command;
    if (!line) return nothing_to_run("no lint command configured or detected");
    if (!s.command && !confirmed && !ide::ide_repo_write_trusted(repo))
        throw ide::proposed_command_error(*line);
    const ShellRun run = run_shell_command(repo, *line);
    const std::optional<std::string> fix = s.quickfix_command ? s.quickfix_command : s.detected_quickfix;
    // The quick fix is offered only after a failed lint, though its command is returned either
    // way.
    return {true, run.success, run.stdout, run.stderr, *line, fix.has_value() && !run.success, fix};
}

CommitLintRunResult commit_lint_quickfix(const std::string& repo, bool confirmed) {
    const CommitLintSettings s = load_commit_lint_settings(repo);
    const std::optional<std::string> line = s.quickfix_command ? s.quickfix_command : s.detected_quickfix;
    if (!line) return nothing_to_run("no quickfix command configured or detected");
    if (!s.quickfix_command && !confirmed && !ide::ide_repo_write_trusted(repo))
        throw ide::proposed_command_error(*line);
    const ShellRun run = run_shell_command(repo, *line);
    // After a quick fix no further fix is offered, whether it succeeded or not.
    return {true, run.success, run.stdout, run.stderr, *line, false, std::nullopt};
}

}  // namespace qm::automation::smart
