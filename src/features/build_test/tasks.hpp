#pragma once
// The tasks a repository declares for its build tools (Makefile targets, justfile recipes,
// package.json scripts, the aliases of .cargo's configuration with the standard Cargo commands),
// found by reading files only; a task line run through the shell with its output streamed line by
// line as events; and a terminal emulator opened in the repository.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"
#include "core/error/app_error.hpp"
#include "features/build_test/task_records.hpp"

namespace qm::build_test {

// Never fails: a file that is missing, unreadable or malformed gives its tool's note.
DetectedRepoTasks detect_repo_tasks(const std::string& repo);
RepoTasksGrouped repo_tasks_grouped(const std::string& repo);

// The text itself, or its first 120 characters followed by "..." when it is longer.
std::string task_hint(std::string_view text);

// Drops every task whose name an earlier one has.
void dedupe_tasks_by_name(std::vector<RepoTask>& tasks);

// The longest line a streamed run sends; a longer one is cut there and ends with kTaskLineCut.
inline constexpr std::size_t kTaskLineLimit = 16384;
inline constexpr std::string_view kTaskLineCut = " [... line cut ...]";

// The refusal of a shell line that has not been confirmed in a repository the user does not
// trust: the proposed-command error (its command kept whole through the sanitiser), and that it
// runs as the user's own shell.
AppError task_refusal(const std::string& command);

// Runs `command` with "sh -c" in `repo`, `extra_env` over this program's environment, and emits
// "task_run:line" for each line of either output as it comes (invalid UTF-8 replaced, the run
// reading on; a line cut at kTaskLineLimit) and "task_run:exit" once the child has ended and both
// outputs are drained. The line is the user's own shell: it runs only in a repository the user
// trusts or once `confirmed`, and what it pushes is no push of this program's (the push gate
// does not see it). No time limit; task_run_cancel ends it. Throws AppError Invalid "empty
// command" or task_refusal's text, RepoNotFound, Other "spawn failed: {}" or "wait failed: {}".
TaskRunResult task_run_stream(call::AppHandle* app, const std::string& run_id, const std::string& repo,
                              const std::string& command, const std::map<std::string, std::string>& extra_env,
                              bool confirmed);

// Ends the streamed runs with this identifier (their whole process groups); false when none runs.
bool task_run_cancel(const std::string& run_id);

// Starts the first terminal emulator found on PATH (gnome-terminal, konsole, alacritty, kitty,
// xterm) in `repo` and leaves it running. Throws AppError Other with the reason.
TerminalLaunch open_repo_terminal(const std::string& repo);

}  // namespace qm::build_test
