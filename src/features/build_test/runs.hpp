#pragma once
// Running a repository's linter, tests or build as a child process in its folder: the argument
// list started directly (no shell), standard input the null device, GIT_TERMINAL_PROMPT "0", in a
// process group of its own killed whole after an hour, each output read to its end while its
// first 64 MiB (for the parsers) and its last 64 KiB (for the tails) are kept. The findings and
// cases are read from the outputs, the tails cut to their limits with a marker.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/build_test/run_report_records.hpp"

namespace qm::build_test {

inline constexpr std::string_view kTruncatedMarker = "[... truncated ...]\n";
inline constexpr std::size_t kLintTailLimit = 32768;
inline constexpr std::size_t kRunTailLimit = 65536;

// The text itself when it has at most `limit` bytes, else the marker followed by its last
// `limit` bytes (fewer when the cut would fall inside a character).
std::string output_tail(std::string_view text, std::size_t limit);

// Appends the linter's own auto-fix flag ("--fix", "-a", "--write", ...) found by its program's
// file name, unless the list already holds "--fix" or "-a".
void add_auto_fix_flag(std::vector<std::string>& argv);

// What a finished child left: its exit status (none after a signal or the time limit), its
// outputs as far as kept (invalid UTF-8 replaced) and their tails cut to `tail_limit`.
struct ChildRun {
    std::optional<std::int32_t> exit_code;
    std::string out;  // the first 64 MiB
    std::string err;
    std::string out_tail;
    std::string err_tail;
    std::uint64_t duration_ms = 0;
};

// Runs `argv` in `repo` with `env_name` set to `env_value`. Throws AppError Other with
// `start_failure` followed by the system's text when it cannot be started or waited for.
ChildRun run_child(const std::string& repo, const std::vector<std::string>& argv, std::string_view env_name,
                   std::string_view env_value, std::size_t tail_limit, const std::string& start_failure);

// The argument list joined with single spaces.
std::string join_command(const std::vector<std::string>& argv);

// "failed to spawn `{}`: " with the command, for the system's text to follow.
std::string spawn_failure_prefix(const std::string& command);

// Runs the linter. Throws AppError Invalid "empty lint command", or Other "failed to spawn `{}`:
// {}"; any exit status is a result.
LintRunResult run_lint_command(const std::string& repo, const std::vector<std::string>& argv, bool auto_fix);

// Runs the tests. Throws AppError Invalid "empty test command", or Other "failed to spawn `{}`:
// {}"; any exit status is a result.
TestRunResult run_test_command(const std::string& repo, const std::vector<std::string>& argv);

// `repo_lint_run` and `repo_test_run`: `cmd` when given and not empty, else the detected
// toolchain's command, which runs only where the user's trust store trusts the repository
// (else AppError Invalid with the proposed-command refusal, nothing started). Throws RepoNotFound
// when `repo` is not a folder, Invalid "could not detect a lint command for this repo. Pass
// `cmd`." (test likewise) when there is no command.
LintRunReply repo_lint_run(const std::string& repo, const std::optional<std::vector<std::string>>& cmd, bool auto_fix);
TestRunReply repo_test_run(const std::string& repo, const std::optional<std::vector<std::string>>& cmd);

}  // namespace qm::build_test
