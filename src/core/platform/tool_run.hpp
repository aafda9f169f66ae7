#pragma once
// How the program runs a developer's outside program (a user script's interpreter, a codemod, a
// CI runner, an infrastructure tool, an image scanner or builder, a repository's linter, tests or
// build): started directly with its argument list (no shell), standard input the null device (so
// a program that asks for input ends instead of waiting), in a process group of its own that is
// killed whole at the time limit or once the program itself has ended, each output kept to its
// first part (and, when asked, its last part too), the rest read and dropped.
#include <chrono>
#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::process {

// What a run left, its texts with invalid UTF-8 replaced.
struct ToolOutcome {
    std::string out;  // standard output; with ToolRun::mark_cut, "\n[... output cut ...]\n" after the kept part
    std::string err;  // standard error, likewise
    std::optional<int> exit_code;  // none when a signal ended it (the time limit included)
    bool stopped = false;          // the time limit ended it
    bool out_cut = false;          // standard output went past the kept part
    bool err_cut = false;
    // The last ToolRun::keep_tail bytes of each output as read (raw bytes, not decoded: a cut
    // may fall inside a character); empty unless asked for.
    std::string out_tail;
    std::string err_tail;
};

inline constexpr std::size_t kToolOutputKept = 16u << 20;
inline constexpr std::string_view kToolOutputCut = "[... output cut ...]";

struct ToolRun {
    std::chrono::milliseconds limit;
    std::size_t keep = kToolOutputKept;  // bytes kept from the start of each output
    std::size_t keep_tail = 0;           // bytes kept from the end of each output; 0: none
    bool mark_cut = true;                // a cut output ends with the cut line
    // Variables set (a value) or removed (nothing) over this program's environment.
    std::map<std::string, std::optional<std::string>> env;
};

// Runs `argv` (program first, found on PATH when it holds no "/") in `cwd` (this process's folder
// when none) under `how`. The errno when it cannot be started or waiting fails.
std::expected<ToolOutcome, int> run_program(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                            const ToolRun& how);

// run_program with `limit` and the defaults for the rest.
std::expected<ToolOutcome, int> run_program(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                            std::chrono::milliseconds limit);

// How long a developer tool's run may take: 60 minutes, or QVX_TEST_TOOL_LIMIT_MS milliseconds
// when that is set to a number (for tests).
std::chrono::milliseconds tool_time_limit();

inline constexpr std::string_view kStoppedAfterHour = "[stopped after 60 minutes]";

// run_program for the developer tools, with tool_time_limit(); a run stopped there ends its
// standard error with "[stopped after 60 minutes]" on a line of its own.
std::expected<ToolOutcome, int> run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& cwd);
std::expected<ToolOutcome, int> run_tool(const std::vector<std::string>& argv, const std::optional<std::string>& cwd,
                                         ToolRun how);

// Appends `note` to `text` on a line of its own (after a line feed unless `text` is empty or
// already ends with one).
void append_note(std::string& text, std::string_view note);

// A limit in milliseconds from an environment variable holding a positive number; `fallback`
// otherwise.
std::chrono::milliseconds limit_from_env(const char* variable, std::chrono::milliseconds fallback);

}  // namespace qm::process
