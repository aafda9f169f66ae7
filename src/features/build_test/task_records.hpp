#pragma once
// What task detection, streamed task runs and the terminal launch answer: the tasks a repository
// declares for make, just, npm and Cargo, grouped by tool with notes on what was not found; the
// events and summary of one streamed run; the terminal emulator started. Written only, keys in
// declaration order, an absent value as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/ide/diagnostics_records.hpp"

namespace qm::build_test {

enum class RepoTaskKind { make, just, npm, cargo };

constexpr auto keyword_spellings(const RepoTaskKind*) {
    using K = RepoTaskKind;
    return records::keyword<K>("RepoTaskKind", {{K::make, "make"}, {K::just, "just"}, {K::npm, "npm"}, {K::cargo, "cargo"}});
}

struct RepoTask {
    RepoTaskKind kind = RepoTaskKind::make;
    std::string name;
    std::string display;
    std::optional<std::string> hint;  // the script's or alias's text, "standard cargo {}"
    std::string command;

    bool operator==(const RepoTask&) const = default;
};

constexpr auto record_fields(const RepoTask*) {
    using namespace records;
    using R = RepoTask;
    return record<R>("RepoTask", req("kind", &R::kind), req("name", &R::name), req("display", &R::display),
                     opt("hint", &R::hint), req("command", &R::command));
}

// Every task found, in the order make, just, npm, cargo, and one note per tool that gave none.
struct DetectedRepoTasks {
    std::string repo;
    std::vector<RepoTask> tasks;
    std::vector<std::string> notes;
};

struct RepoTasksGrouped {
    std::string repo;
    std::vector<RepoTask> make;
    std::vector<RepoTask> just;
    std::vector<RepoTask> npm;
    std::vector<RepoTask> cargo;
    std::vector<std::string> notes;
};

constexpr auto record_fields(const RepoTasksGrouped*) {
    using namespace records;
    using R = RepoTasksGrouped;
    return record<R>("RepoTasksGrouped", req("repo", &R::repo), req("make", &R::make), req("just", &R::just),
                     req("npm", &R::npm), req("cargo", &R::cargo), req("notes", &R::notes));
}

// The payload of "task_run:line": one output line without its line end.
struct TaskRunLine {
    std::string run_id;
    std::string stream;  // "stdout" or "stderr"
    std::string text;
};

constexpr auto record_fields(const TaskRunLine*) {
    using namespace records;
    using R = TaskRunLine;
    return record<R>("TaskRunLine", req("run_id", &R::run_id), req("stream", &R::stream), req("text", &R::text));
}

// The payload of "task_run:exit".
struct TaskRunExit {
    std::string run_id;
    std::optional<std::int32_t> exit_code;  // none when a signal ended the run
    bool success = false;
    bool cancelled = false;  // the user ended it (task_run_cancel)
};

constexpr auto record_fields(const TaskRunExit*) {
    using namespace records;
    using R = TaskRunExit;
    return record<R>("TaskRunExit", req("run_id", &R::run_id), opt("exit_code", &R::exit_code), req("success", &R::success),
                     req("cancelled", &R::cancelled));
}

// The reply of `task_run_stream`.
struct TaskRunResult {
    std::string run_id;
    std::string command;
    std::optional<std::int32_t> exit_code;
    bool success = false;
    std::uint32_t lines_emitted = 0;
    bool cancelled = false;
    // The compiler-style errors and warnings among its lines ("src/main.c:12:9: warning: ..."),
    // at most 500, their files relative to the folder it ran in.
    std::vector<ide::IdeDiagnostic> problems;
};

constexpr auto record_fields(const TaskRunResult*) {
    using namespace records;
    using R = TaskRunResult;
    return record<R>("TaskRunResult", req("run_id", &R::run_id), req("command", &R::command),
                     opt("exit_code", &R::exit_code), req("success", &R::success), req("lines_emitted", &R::lines_emitted),
                     req("cancelled", &R::cancelled), req("problems", &R::problems));
}

// The reply of `repo_terminal_open`.
struct TerminalLaunch {
    std::string binary;
    std::string cwd;

    bool operator==(const TerminalLaunch&) const = default;
};

constexpr auto record_fields(const TerminalLaunch*) {
    using namespace records;
    return record<TerminalLaunch>("TerminalLaunch", req("binary", &TerminalLaunch::binary), req("cwd", &TerminalLaunch::cwd));
}

}  // namespace qm::build_test
