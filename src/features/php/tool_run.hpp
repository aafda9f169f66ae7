#pragma once
// Running the project's PHP tools and Artisan commands in its Composer root, under project trust:
// an argument list (never a shell line), a time limit that kills the program with everything it
// started, each output stream kept to 96 KiB of text, and PHPStan's and Psalm's JSON findings
// read back as diagnostics. Formatters only ever run in check mode.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/diagnostics_records.hpp"
#include "features/php/records.hpp"

namespace qm::php {

inline constexpr std::size_t kRunOutputLimit = 98'304;
inline constexpr std::uint64_t kDefaultRunSecs = 120;
inline constexpr std::uint64_t kMaxRunSecs = 600;

// The caller's time limit: none gives 120 s, 0 gives 1 s, more than 600 gives 600.
std::uint64_t run_time_limit(std::optional<std::uint64_t> requested);

struct RunOutcome {
    std::string stdout_text;
    std::string stderr_text;
    std::optional<std::int32_t> exit_code;
    bool timed_out = false;
    std::uint64_t duration_ms = 0;
    bool stdout_truncated = false;
    bool stderr_truncated = false;
};

// Runs `command` (program first) in `cwd` for at most `time_limit_secs`, with the tool
// environment (no prompts, no colour). A bare program name is found only in the absolute PATH
// folders outside `repo_root`. Throws AppError Invalid "command is required" for an empty
// command, Io when it cannot be found, started or waited for.
RunOutcome run_tool_process(const std::filesystem::path& cwd, const std::vector<std::string>& command,
                            std::uint64_t time_limit_secs, const std::filesystem::path& repo_root);

// The findings of a PHPStan (`tool_id` "phpstan") or Psalm ("psalm") JSON report; none for
// output that is not one JSON document.
std::vector<ide::IdeDiagnostic> read_tool_diagnostics(std::string_view tool_id, std::string_view stdout_text,
                                                      const std::filesystem::path& root);

// One run of the tool `tool_id` of a trusted repository (a canonical root), limited to `rel_path`
// when one is given. Throws AppError Invalid for a path that leaves the repository, an unknown
// tool or one that is not installed; run_tool_process's errors.
PhpToolRun run_php_tool(const std::filesystem::path& root, const std::string& tool_id,
                        const std::optional<std::string>& rel_path, std::optional<std::uint64_t> timeout_secs);

// One Artisan command of a trusted repository's application with the caller's arguments.
// Throws AppError Invalid for a command or argument that fails its checks, a command that can
// destroy or rewrite project state, or a project without an artisan file; run_tool_process's
// errors.
PhpToolRun run_artisan_command(const std::filesystem::path& root, const std::string& command,
                               const std::vector<std::string>& args, std::optional<std::uint64_t> timeout_secs);

// Throws AppError Invalid "Artisan command '{}' is blocked because it can destroy or rewrite
// project state" when the trimmed command names, or abbreviates in any letter case, a refused one.
void reject_blocked_artisan_command(std::string_view trimmed);

}  // namespace qm::php
