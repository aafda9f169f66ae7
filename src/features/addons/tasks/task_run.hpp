#pragma once
// A repository's own test runner run for an add-on: the host picks the program from a closed list
// of profiles found installed in the repository, adds at most one checked selector, and runs it
// directly (no shell) in the repository with a cleaned environment, a deadline, an output cap
// and a cancel flag. Only in a repository the user trusts: a test runner runs the repository's
// own code. The output text is the result; the exit status reaches the audit log only.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/platform/process.hpp"
#include "core/records/fields.hpp"
#include "features/addons/contribution_records.hpp"
#include "features/addons/host/host.hpp"

namespace qm::addons {

struct TaskSelectAll {
    bool operator==(const TaskSelectAll&) const = default;
};
struct TaskSelectFailed {
    std::vector<std::string> names;
    bool operator==(const TaskSelectFailed&) const = default;
};
struct TaskSelectFile {
    std::string path;
    bool operator==(const TaskSelectFile&) const = default;
};

constexpr auto record_fields(const TaskSelectAll*) { return records::record<TaskSelectAll>("All").strict(); }
constexpr auto record_fields(const TaskSelectFailed*) {
    return records::record<TaskSelectFailed>("Failed", records::req("names", &TaskSelectFailed::names)).strict();
}
constexpr auto record_fields(const TaskSelectFile*) {
    return records::record<TaskSelectFile>("File", records::req("path", &TaskSelectFile::path)).strict();
}

// Which tests a run selects: {"kind": "All"}, {"kind": "Failed", "names": [...]} or
// {"kind": "File", "path": "..."}.
using TaskSelection = std::variant<TaskSelectAll, TaskSelectFailed, TaskSelectFile>;

constexpr auto tagged_variants(const TaskSelection*) {
    return records::tagged<TaskSelection>("TaskRunSelection", "kind", {{"All", "All"}, {"Failed", "Failed"}, {"File", "File"}});
}

TaskRunSelection selection_kind(const TaskSelection& selection);

struct TaskRunner {
    std::string program;
    std::vector<std::string> args;
};

struct TaskFailure {
    std::string code;
    std::string message;
};

inline constexpr std::size_t kTaskOutputLimit = 262144;
inline constexpr auto kTaskDeadline = std::chrono::seconds(600);

// The profile's runner when its file is a regular file in the repository (links followed).
std::optional<TaskRunner> detect_addon_task_runner(std::string_view repository, TaskProfile profile);

// Appends the selection's arguments to the runner's.
std::optional<TaskFailure> build_addon_task_command(TaskRunner& runner, std::string_view repository,
                                                    TaskProfile profile, const TaskSelection& selection);

// The trimmed name, or why it is refused.
std::expected<std::string, TaskFailure> validate_failed_test_name(std::string_view name);

// A backslash before each of $ ( ) * + . ? [ \ ] ^ { | }.
std::string escape_regex_text(std::string_view text);

// CI=1, NO_COLOR=1, GIT_TERMINAL_PROMPT=0; compiler wrappers and caches, every CARGO_TARGET_*_LINKER
// and every QVX_* variable of this program removed.
void addon_task_environment(process::Command& command);

struct TaskOutput {
    std::string text;  // UTF-8 (invalid bytes replaced), carriage returns removed
    std::optional<int> exit_code;
    bool truncated = false;
};

// Runs the prepared child until it ends, the output passes the cap, the deadline passes or the
// flag is raised; the whole process group is killed in the last three cases.
std::expected<TaskOutput, TaskFailure> collect_task_output(const process::Command& command,
                                                           const std::atomic<bool>& cancelled,
                                                           std::chrono::steady_clock::duration deadline = kTaskDeadline);

struct TaskRunRequest {
    std::string addon_id;
    std::string command_id;
    std::string repository_path;
    TaskProfile profile = TaskProfile::Phpunit;
    TaskSelection selection;
};

// The whole run for the add-on; the output text, or AppError (Invalid with the failure's message
// for the run's own refusals, after a stopped entry in the audit log).
std::string run_addon_task(ExtensionHost& host, const TaskRunRequest& request);

// True when a task of that add-on and command was running: its flag is raised.
bool cancel_addon_task(ExtensionHost& host, std::string_view addon_id, std::string_view command_id);

}  // namespace qm::addons
