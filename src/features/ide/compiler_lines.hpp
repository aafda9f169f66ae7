#pragma once
// Compiler-style lines, "file:line[:column]: level: message" as compilers, make, linters and
// test harnesses print them, and "file(line,column): level CODE: message" as TypeScript and
// MSBuild do: the one reader the lint and test runs, the streamed tasks and the IDE's tasks
// share, and the problems the IDE shows for them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/ide/diagnostics_records.hpp"

namespace qm::ide {

struct CompilerLine {
    std::string file;  // as printed (absolute or relative), white space trimmed
    std::uint32_t line = 0;  // 0 when the number does not fit 32 bits
    std::string line_digits;  // the line number as printed
    std::optional<std::uint32_t> column;  // none when the line gives none; 0 when it does not fit
    std::string level;    // "error", "warning", "note", "info", "FAIL" or "fail", as printed
    std::optional<std::string> code;  // the parenthesised form's code ("TS2322", "CS1002"), when printed
    std::string message;  // trimmed
};

// Every compiler-style line of `text` whose level is one of `levels`, in order, at most `limit`.
// A line starts at the text's start or after a line feed; one that begins with white space or
// ":" or whose file part holds a colon (a drive-letter path) is none. Colour codes and other
// terminal sequences are read past.
std::vector<CompilerLine> compiler_lines(std::string_view text, std::initializer_list<std::string_view> levels,
                                         std::size_t limit);

// The most problems one run's output gives.
inline constexpr std::size_t kOutputProblemLimit = 500;

// The errors and warnings among `text`'s compiler-style lines as the IDE's problems, at most
// `limit`: each file, printed relative to `cwd` (a folder at or below the canonical `root`) or
// absolute, becomes its path relative to the root (none when it lies outside); `source` names
// what printed them ("make", "npm", ...).
std::vector<IdeDiagnostic> output_problems(const std::filesystem::path& root, const std::filesystem::path& cwd,
                                           std::string_view text, std::string_view source,
                                           std::size_t limit = kOutputProblemLimit);

// The name a command line's program is shown by: its file name ("make" for "/usr/bin/make").
std::string program_name(std::string_view program);

}  // namespace qm::ide
