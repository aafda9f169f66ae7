#pragma once
// The problems of one repository as the editor lists them (`ide_project_diagnostics`): the
// diagnostics found by the built-in conflict-marker scan and the project's own language tools,
// notes about checks skipped or failed, and a record of each tool run. Written only; keys in
// declaration order, absent values as null with the key still written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

struct IdeDiagnostic {
    std::optional<std::string> rel_path;  // none when the tool named no file or one outside the repository
    std::string language;
    std::string severity;  // "error" or "warning", or the Rust compiler's own level text
    std::string message;
    std::optional<std::uint32_t> line;  // 1-based
    std::optional<std::uint32_t> column;
    std::optional<std::string> code;
    std::string source;  // which check produced it
};

constexpr auto record_fields(const IdeDiagnostic*) {
    using namespace records;
    using R = IdeDiagnostic;
    return record<R>("IdeDiagnostic", opt("rel_path", &R::rel_path), req("language", &R::language),
                     req("severity", &R::severity), req("message", &R::message), opt("line", &R::line),
                     opt("column", &R::column), opt("code", &R::code), req("source", &R::source));
}

struct IdeToolRun {
    std::string language;
    std::vector<std::string> command;  // program first, exactly as started
    std::string display_command;
    bool executed = true;
    std::optional<std::int32_t> exit_code;  // none when the program was killed, also at its time limit
    bool timed_out = false;
    bool stdout_truncated = false;
    bool stderr_truncated = false;
    std::string note;  // the check's label
};

constexpr auto record_fields(const IdeToolRun*) {
    using namespace records;
    using R = IdeToolRun;
    return record<R>("IdeToolRun", req("language", &R::language), req("command", &R::command),
                     req("display_command", &R::display_command), req("executed", &R::executed),
                     opt("exit_code", &R::exit_code), req("timed_out", &R::timed_out),
                     req("stdout_truncated", &R::stdout_truncated), req("stderr_truncated", &R::stderr_truncated),
                     req("note", &R::note));
}

struct IdeProjectDiagnostics {
    std::string repo_path;
    bool trusted = false;  // the tool checks run only in a trusted repository
    std::vector<IdeDiagnostic> diagnostics;
    std::vector<std::string> notes;
    std::vector<IdeToolRun> tool_runs;  // at most one per check, in the order they ran
    bool truncated = false;
};

constexpr auto record_fields(const IdeProjectDiagnostics*) {
    using namespace records;
    using R = IdeProjectDiagnostics;
    return record<R>("IdeProjectDiagnostics", req("repo_path", &R::repo_path), req("trusted", &R::trusted),
                     req("diagnostics", &R::diagnostics), req("notes", &R::notes), req("tool_runs", &R::tool_runs),
                     req("truncated", &R::truncated));
}

}  // namespace qm::ide
