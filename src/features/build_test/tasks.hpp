#pragma once
// The tasks a repository declares for its build tools (Makefile targets, justfile recipes,
// package.json scripts, the aliases of .cargo's configuration with the standard Cargo commands),
// found by reading files only; a task line run through the shell with its output streamed line by
// line as events; and a terminal emulator opened in the repository.
#include <map>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "features/build_test/task_records.hpp"

namespace qm::build_test {

// Never fails: a file that is missing, unreadable or malformed gives its tool's note.
DetectedRepoTasks detect_repo_tasks(const std::string& repo);
RepoTasksGrouped repo_tasks_grouped(const std::string& repo);

// The text itself, or its first 120 characters followed by "..." when it is longer.
std::string task_hint(std::string_view text);

// Drops every task whose name an earlier one has.
void dedupe_tasks_by_name(std::vector<RepoTask>& tasks);

// Runs `command` with "sh -c" in `repo`, `extra_env` over this program's environment, and emits
// "task_run:line" for each line of either output as it comes (invalid UTF-8 replaced, the run
// reading on) and "task_run:exit" once the child has ended and both outputs are drained. No time
// limit. Throws AppError Invalid "empty command", RepoNotFound, Other "spawn failed: {}" or
// "wait failed: {}".
TaskRunResult task_run_stream(call::AppHandle* app, const std::string& run_id, const std::string& repo,
                              const std::string& command, const std::map<std::string, std::string>& extra_env);

// Starts the first terminal emulator found on PATH (gnome-terminal, konsole, alacritty, kitty,
// xterm) in `repo` and leaves it running. Throws AppError Other with the reason.
TerminalLaunch open_repo_terminal(const std::string& repo);

}  // namespace qm::build_test
