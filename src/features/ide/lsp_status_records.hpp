#pragma once
// The reported state of one language's server in one repository (`ide_lsp_start`,
// `ide_lsp_notify`, `ide_lsp_list_statuses`), the resolved server command it carries, and the
// diagnostics a server published for one document (`ide_lsp_list_diagnostics`). Written only;
// keys in declaration order, every absent optional value written as null so the front end sees
// the same keys for a running, crashed, stopped or missing server.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::ide {

// A server program found for a language: the program and its arguments, how to show them and
// where the program was found.
struct LanguageServerCommand {
    std::string language;
    std::vector<std::string> command;  // program first, then its arguments
    std::string display_command;       // the arguments joined by single spaces
    std::string source;
    bool available = true;  // every resolved command is available; the key stays for the front end
    std::string note;
};

constexpr auto record_fields(const LanguageServerCommand*) {
    using namespace records;
    using R = LanguageServerCommand;
    return record<R>("LanguageServerCommand", req("language", &R::language), req("command", &R::command),
                     req("display_command", &R::display_command), req("source", &R::source),
                     req("available", &R::available), req("note", &R::note));
}

struct LanguageServerStatus {
    std::string repo_path;
    std::string language;
    bool trusted = false;
    std::string status;  // "running", "crashed", "stopped" or "missing"
    // Null only when the language has no resolvable server command ("missing").
    std::optional<LanguageServerCommand> command;
    std::optional<std::uint32_t> pid;
    std::optional<std::string> started_at;
    std::optional<std::string> last_activity_at;
    std::optional<std::uint64_t> idle_ms;
    std::optional<std::string> last_error;
    // Null while running and when the process was ended by a signal.
    std::optional<std::int32_t> exit_code;
    std::uint32_t restart_count = 0;
    std::uint32_t events_queued = 0;
    std::uint32_t cached_diagnostic_files = 0;
};

constexpr auto record_fields(const LanguageServerStatus*) {
    using namespace records;
    using R = LanguageServerStatus;
    return record<R>("LanguageServerStatus", req("repo_path", &R::repo_path), req("language", &R::language),
                     req("trusted", &R::trusted), req("status", &R::status), opt("command", &R::command),
                     opt("pid", &R::pid), opt("started_at", &R::started_at),
                     opt("last_activity_at", &R::last_activity_at), opt("idle_ms", &R::idle_ms),
                     opt("last_error", &R::last_error), opt("exit_code", &R::exit_code),
                     req("restart_count", &R::restart_count), req("events_queued", &R::events_queued),
                     req("cached_diagnostic_files", &R::cached_diagnostic_files));
}

// The newest diagnostics one server published for one document, as its reader thread cached them.
struct LanguageServerDiagnostics {
    std::string repo_path;
    std::string language;
    std::string uri;                      // as the server sent it
    std::optional<std::string> rel_path;  // "/"-separated; none when the URI is outside the root
    std::optional<std::int64_t> version;
    // The server's own diagnostic objects, kept as sent: their shape is the server's business.
    std::vector<nlohmann::json> diagnostics;
    std::uint32_t diagnostic_count = 0;  // how many the server published, kept or not
    bool truncated = false;
    std::string updated_at;
};

constexpr auto record_fields(const LanguageServerDiagnostics*) {
    using namespace records;
    using R = LanguageServerDiagnostics;
    return record<R>("LanguageServerDiagnostics", req("repo_path", &R::repo_path), req("language", &R::language),
                     req("uri", &R::uri), opt("rel_path", &R::rel_path), opt("version", &R::version),
                     req("diagnostics", &R::diagnostics), req("diagnostic_count", &R::diagnostic_count),
                     req("truncated", &R::truncated), req("updated_at", &R::updated_at));
}

}  // namespace qm::ide
