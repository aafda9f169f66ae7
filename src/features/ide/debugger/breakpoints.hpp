#pragma once
// Line breakpoints: one process-wide store in memory, one list per repository file (at most one
// breakpoint a line, in the order they were added), kept in step with every debugging session of
// the repository. A change is sent at once to the repository's sessions as one "setBreakpoints"
// for the changed file; a new session gets all of the repository's files while it starts. The
// adapters' answers mark each breakpoint verified or not, with their message.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/debugger/records.hpp"

namespace qm::ide::debugger {

// The breakpoints of one repository: files in key order, each file's in list order. Throws
// AppError RepoNotFound.
std::vector<DebugBreakpoint> list_breakpoints(std::string_view repo_path);

// Adds or removes the breakpoint at `line` (`enabled` absent toggles; false removes one or adds
// a disabled one; true always leaves an enabled one), then brings the repository's sessions up
// to date. Throws AppError: Invalid "rel_path is required", "path '{}' escapes the repo root",
// "breakpoints require an existing file: {}", "breakpoint line must be at least 1", the trust
// gate's refusal; RepoNotFound; Io. The store is unchanged by any of them.
void toggle_breakpoint(std::string_view repo_path, std::string_view rel_path, std::uint32_t line,
                       std::optional<std::uint32_t> column, std::optional<bool> enabled);

struct DebugPath {
    std::filesystem::path abs_path;  // the canonical root joined with rel_path, links not resolved
    std::string rel_path;            // normalised, "/" separators
};

// A repository-relative path proved to stay inside the root, links resolved. Throws AppError:
// Invalid "rel_path is required" / "path '{}' escapes the repo root" (the text as given); Io.
DebugPath resolve_debug_path(const std::filesystem::path& root, std::string_view rel_path);

// One "setBreakpoints" for the file to the session (an empty list clears the file there), and
// the answer's verdicts onto the breakpoints sent. A failed request changes nothing; only the
// path's resolution can fail the call.
void send_breakpoints_for_file(std::string_view session_id, const std::filesystem::path& root,
                               std::string_view rel_path);

// send_breakpoints_for_file for every file of the repository with breakpoints.
void send_all_breakpoints(std::string_view session_id, const std::filesystem::path& root);

// send_breakpoints_for_file for the file to every session of the repository (`root` in "/" form).
void resend_breakpoints_for_sessions(const std::string& root, std::string_view rel_path);

}  // namespace qm::ide::debugger
