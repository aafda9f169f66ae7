#pragma once
// Project tasks: found by reading a repository's manifests (package scripts, Cargo, Composer, Go,
// pytest, .NET, Makefile targets), each with a ready command line and an identifier that depends
// only on what the task is; and run by that identifier alone, so the front end never sends a
// command line. Tasks run only in a trusted repository; what a project defines itself (package
// and Composer scripts, make targets) is marked so, and refused for that in any other. A run's
// compiler-style lines come back as problems at their files and lines.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/diagnostics_records.hpp"

namespace qm::ide {

struct IdeTask {
    std::string id;  // "task-" and 16 hexadecimal digits
    std::string label;
    std::string kind;  // "package_script", "cargo", "composer_script", "composer", "go", "python", "dotnet", "make"
    std::string source;        // the manifest, relative to the root
    std::string cwd_rel_path;  // "." for the root
    std::vector<std::string> command;
    std::string display_command;
    std::optional<std::string> description;
    bool safe_to_run = false;
    std::string safety_note;

    bool operator==(const IdeTask&) const = default;
};

constexpr auto record_fields(const IdeTask*) {
    using namespace records;
    using R = IdeTask;
    return record<R>("IdeTask", req("id", &R::id), req("label", &R::label), req("kind", &R::kind),
                     req("source", &R::source), req("cwd_rel_path", &R::cwd_rel_path), req("command", &R::command),
                     req("display_command", &R::display_command), opt("description", &R::description),
                     req("safe_to_run", &R::safe_to_run), req("safety_note", &R::safety_note));
}

struct IdeTaskList {
    std::string repo_path;
    std::vector<IdeTask> tasks;
    std::vector<std::string> notes;
    bool truncated = false;
};

constexpr auto record_fields(const IdeTaskList*) {
    using namespace records;
    using R = IdeTaskList;
    return record<R>("IdeTaskList", req("repo_path", &R::repo_path), req("tasks", &R::tasks), req("notes", &R::notes),
                     req("truncated", &R::truncated));
}

struct IdeTaskRunResult {
    IdeTask task;
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;
    bool timed_out = false;
    std::uint64_t duration_ms = 0;
    bool stdout_truncated = false;
    bool stderr_truncated = false;
    // The compiler-style errors and warnings in its output, files relative to the root.
    std::vector<IdeDiagnostic> problems;
};

constexpr auto record_fields(const IdeTaskRunResult*) {
    using namespace records;
    using R = IdeTaskRunResult;
    return record<R>("IdeTaskRunResult", req("task", &R::task), req("stdout", &R::stdout_text),
                     req("stderr", &R::stderr_text), opt("exit_code", &R::exit_code), req("timed_out", &R::timed_out),
                     req("duration_ms", &R::duration_ms), req("stdout_truncated", &R::stdout_truncated),
                     req("stderr_truncated", &R::stderr_truncated), req("problems", &R::problems));
}

inline constexpr std::size_t kTaskOutputLimit = 131072;

// A task with its display command and identifier computed from the other fields.
IdeTask ide_task_id(std::string kind, std::string label, std::string source, std::string cwd_rel_path,
                    std::vector<std::string> command, std::optional<std::string> description, bool safe_to_run,
                    std::string safety_note);

// The tasks of a canonical root (limit: default 300, 0 counts as 1, above 1,000 as 1,000). Reads
// only; never fails.
IdeTaskList detect_ide_tasks(const std::filesystem::path& root, std::optional<std::uint32_t> max_tasks);

// The task's working folder. Throws the path gate's refusals, or Invalid "task cwd '{}' is not a
// directory".
std::filesystem::path resolve_task_cwd(const std::filesystem::path& root, const std::string& cwd_rel_path);

// Runs the task with this identifier (time limit 5 to 600 seconds, 120 when none is given).
// Throws AppError Invalid "task '{}' not found", "task '{}' is not marked safe to run: {}" (a
// project-defined task in an untrusted repository), the trust refusal, "task '{}' has no
// command", resolve_task_cwd's, or Io when it cannot be started. A time-out is a normal answer.
IdeTaskRunResult run_ide_task(const std::filesystem::path& root, const std::string& task_id,
                              std::optional<std::uint64_t> timeout_secs);

}  // namespace qm::ide
