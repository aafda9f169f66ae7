#pragma once
// Commit lint: a repository's lint and quick-fix command lines (typed by the user, or proposed
// from its manifest files), the pre-commit hook the program writes to run the lint before every
// commit, and running either command on demand.
//
// A proposed command comes from the repository's own files, so it runs, or goes into the hook,
// only in a repository the user's trust store trusts, or once the user confirmed it.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "features/automation/smart/result_records.hpp"

namespace qm::automation::smart {

// ---- the managed hook ----

inline constexpr std::string_view kManagedHookMarker = "# managed by quillmoor (build_test::format)";

// The hook file of one of "pre-commit", "pre-push", "commit-msg", "prepare-commit-msg",
// "post-commit", where Git runs it (a linked work tree's in the common Git folder). Throws Invalid
// (not bare, unsupported) or RepoNotFound.
std::filesystem::path git_hook_path(const std::string& repo, std::string_view name);
// The script: shebang, marker, skip switch (QVX_SKIP_HOOKS=1), "set -e" and the command on one line.
std::string managed_hook_script(std::string_view name, std::string_view command);
// Writes the hook; a hook without the marker is refused unless `overwrite_user_hook`.
void install_managed_format_hook(const std::string& repo, std::string_view name, std::string_view command,
                                 bool overwrite_user_hook);
// Removes the hook when it carries the marker; nothing there is fine; another's is refused.
void remove_managed_format_hook(const std::string& repo, std::string_view name);

// ---- lint ----

// The commands proposed by the manifests in the repository folder (package.json, Cargo.toml,
// pyproject.toml, first that applies).
std::pair<std::optional<std::string>, std::optional<std::string>> detect_lint_commands(const std::string& repo);

CommitLintSettings load_commit_lint_settings(const std::string& repo);
// `confirmed`: the user accepted a proposed command for this repository.
CommitLintSettings commit_lint_set(const std::string& repo, bool enabled, const std::optional<std::string>& command,
                                   const std::optional<std::string>& quickfix, bool confirmed);
CommitLintRunResult commit_lint_run(const std::string& repo, bool confirmed);
CommitLintRunResult commit_lint_quickfix(const std::string& repo, bool confirmed);

struct ShellRun {
    std::string stdout;
    std::string stderr;
    bool success = false;
};
// "/bin/sh -c {line}" in the repository, standard input empty, stopped with everything it started
// after the time limit. Throws AppError Other "spawn failed: {}".
ShellRun run_shell_command(const std::string& repo, const std::string& line);

// How long a lint or quick-fix run may take (10 minutes unless tests change it).
void set_shell_time_limit(std::chrono::milliseconds limit);

}  // namespace qm::automation::smart
