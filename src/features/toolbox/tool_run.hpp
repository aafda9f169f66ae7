#pragma once
// How the toolbox runs an outside program (a user script's interpreter, a codemod, a CI runner,
// an infrastructure tool, an image scanner or builder): started directly with its argument list
// (no shell), standard input the null device (so a program that asks for input ends instead of
// waiting), in a process group of its own that is killed whole at the time limit or once the
// program itself has ended, and each output kept to its first 16 MiB.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::toolbox {

// What a run left, its texts with invalid UTF-8 replaced.
struct ToolOutcome {
    std::string out;  // standard output; "\n[... output cut ...]\n" after the kept part
    std::string err;  // standard error, likewise
    std::optional<int> exit_code;  // none when a signal ended it (the time limit included)
    bool stopped = false;          // the time limit ended it
};

inline constexpr std::size_t kToolOutputKept = 16u << 20;
inline constexpr std::string_view kToolOutputCut = "[... output cut ...]";

// Runs `argv` (program first, found on PATH when it holds no "/") in `cwd` (this process's folder
// when none) for at most `limit`. The errno when it cannot be started or waiting fails.
std::expected<ToolOutcome, int> run_program(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                            std::chrono::milliseconds limit);

// How long a codemod, CI, infrastructure, scan or build run may take: 60 minutes, or
// QVX_TEST_TOOL_LIMIT_MS milliseconds when that is set to a number (for tests).
std::chrono::milliseconds tool_time_limit();

// run_program for the toolbox's tools, with tool_time_limit(); a run stopped there ends its
// standard error with "[stopped after 60 minutes]" on a line of its own.
std::expected<ToolOutcome, int> run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& cwd);

// Appends `note` to `text` on a line of its own (after a line feed unless `text` is empty or
// already ends with one).
void append_note(std::string& text, std::string_view note);

// A limit in milliseconds from an environment variable holding a positive number; `fallback`
// otherwise.
std::chrono::milliseconds limit_from_env(const char* variable, std::chrono::milliseconds fallback);

}  // namespace qm::toolbox
