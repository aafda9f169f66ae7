#pragma once
// How the IDE starts outside programs (compilers, linters, formatters, interpreters, Git, task
// programs): directly with an argument list, never through a shell, with a prompt-free
// environment, a time limit that ends the program with everything it started, and bounded
// captured output. A bare program name is looked up only in absolute PATH folders outside the
// repository, so a repository cannot plant a `git` or `tsc` of its own that runs in its place.
// Around that sit the finders and version probes the IDE reports tools with.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ide {

inline constexpr std::size_t kToolOutputLimit = 262144;

struct ToolRunOutput {
    std::string stdout_text;  // decoded as UTF-8 (U+FFFD for invalid bytes), cut to the limit
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;  // none when a signal ended it (the time limit's kill too)
    bool timed_out = false;
    bool stdout_truncated = false;
    bool stderr_truncated = false;

    // The run failed: no exit code, one other than 0, or the time limit.
    bool failed() const { return timed_out || exit_code != 0; }
};

// One installed tool as the IDE reports it.
struct IdeToolStatus {
    std::string tool;
    bool available = true;
    std::optional<std::string> version;  // the first usable line of its version output
    std::vector<std::string> command;    // the command line the IDE would run
    std::string source;                  // "path", "node_modules" or "vendor/bin"
    bool requires_trust = true;

    bool operator==(const IdeToolStatus&) const = default;
};

constexpr auto record_fields(const IdeToolStatus*) {
    using namespace records;
    using R = IdeToolStatus;
    return record<R>("IdeToolStatus", req("tool", &R::tool), req("available", &R::available),
                     opt("version", &R::version), req("command", &R::command), req("source", &R::source),
                     req("requires_trust", &R::requires_trust));
}

struct ProgramRun {
    std::filesystem::path cwd;
    // The repository whose folders a bare program name must not come from; none fences
    // nothing (only absolute PATH folders are still taken).
    std::optional<std::filesystem::path> fence;
    std::optional<std::chrono::seconds> time_limit;
    std::size_t keep_bytes = kToolOutputLimit;  // per stream, after decoding
    // Set on top of the inherited environment.
    std::map<std::string, std::optional<std::string>> env = {
        {"GIT_TERMINAL_PROMPT", "0"}, {"GCM_INTERACTIVE", "Never"}, {"NO_COLOR", "1"}};
};

// Runs `command` (program first) with standard input from /dev/null and both outputs captured.
// Throws AppError Invalid "command is required" for an empty command, Io with the system's error
// when the program cannot be found or started or the run cannot be waited for.
ToolRunOutput run_program(const std::vector<std::string>& command, const ProgramRun& run);

// run_program in `cwd` with the limit in whole seconds and the tool environment, fenced to
// `cwd`: the IDE's one road for its checks.
ToolRunOutput run_tool_with_timeout(const std::vector<std::string>& command, const std::filesystem::path& cwd,
                                    std::uint64_t time_limit_secs);

struct Truncated {
    std::string text;
    bool truncated = false;
};

// The longest prefix of at most `limit` bytes that ends on a character boundary.
Truncated truncate_utf8(std::string_view text, std::size_t limit);

// The first line (without "\r\n"), trimmed, cut to 200 bytes.
std::string first_line_summary(std::string_view text);

// The commands as one line: elements joined by spaces, one holding white space in double quotes
// (a double quote in it written \").
std::string display_command(const std::vector<std::string>& command);

// The first usable line of a version run (5 seconds; it must exit 0); nothing otherwise. A bare
// program name, and every folder of the run's PATH, come from outside `fence`.
std::optional<std::string> probe_output_version(const std::filesystem::path& cwd,
                                                const std::vector<std::string>& command,
                                                const std::optional<std::filesystem::path>& fence);

// The status of a tool on the search path (`name --version` run in the program's own folder),
// found outside the repository `fence`: a PATH folder inside it (a checked-in .venv/bin or
// node_modules/.bin) never answers for the tool.
std::optional<IdeToolStatus> probe_tool_version(const std::string& name, const std::filesystem::path& fence);

// "python" or "py", whichever answers its version first (found outside `fence`).
std::optional<std::string> detect_python_command(const std::filesystem::path& fence);

// The first candidate that is a regular file (links followed), as text.
std::optional<std::string> first_regular_file(const std::vector<std::filesystem::path>& candidates);

// node_modules/.bin/<name> and vendor/bin/<name> below the root, when a regular file.
std::optional<std::string> find_node_bin(const std::filesystem::path& root, const std::string& name);
std::optional<std::string> find_vendor_bin(const std::filesystem::path& root, const std::string& name);

// The repository's own TypeScript compiler (its version asked for only when `probe_local`), else
// the one on the search path, with the command "--noEmit", "--pretty", "false".
std::optional<IdeToolStatus> typescript_compiler_status(const std::filesystem::path& root, bool probe_local = true);

}  // namespace qm::ide
