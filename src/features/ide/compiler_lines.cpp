#include "features/ide/compiler_lines.hpp"

#include <algorithm>
#include <charconv>

#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/diagnostics.hpp"
#include "features/ide/language.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide {
namespace fs = std::filesystem;
namespace {

// Blanks here are horizontal ones, so no match (a file name, a message) runs on into the next
// line. Two forms: "file:line[:column]: level: message" (groups 1 to 5), and TypeScript's and
// MSBuild's "file(line[,column[,end line,end column]]): level [CODE]: message" (groups 6 to 11).
const regex::Regex& line_pattern() {
    static const regex::Regex re = *regex::Regex::compile(
        R"re((?m)^(?:([^\s:][^:\n]*):(\d+)(?::(\d+))?:\h*(error|warning|note|info|FAIL|fail):\h*(.+)))re"
        R"re(|(?:([^\s:(][^:(\n]*)\((\d+)(?:,(\d+))?(?:,\d+,\d+)?\):\h*(error|warning|info)(?:\h+([A-Za-z][A-Za-z0-9_-]*\d))?\h*:\h*(.+))$)re");
    return re;
}

std::uint32_t number_or_zero(std::string_view digits) {
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return ec == std::errc() && end == digits.data() + digits.size() ? v : 0;
}

// A printed file relative to the run's folder, as a path relative to the root.
std::optional<std::string> rel_path_of(const fs::path& root, const std::string& cwd_rel, std::string_view printed) {
    std::string_view file = utf8::trim_white_space(printed);
    if (file.empty()) return std::nullopt;
    if (file.front() == '/' || cwd_rel.empty()) return tool_path_to_rel_path(root, file);
    const fs::path joined = (fs::path(cwd_rel) / fs::path(file)).lexically_normal();
    if (joined.empty() || *joined.begin() == "..") return std::nullopt;
    return tool_path_to_rel_path(root, joined.generic_string());
}

}  // namespace

std::vector<CompilerLine> compiler_lines(std::string_view printed, std::initializer_list<std::string_view> levels,
                                         std::size_t limit) {
    // A tool told to colour always (`-fdiagnostics-color=always`, FORCE_COLOR in the user's
    // environment) wraps the file, the level and the message in colour codes: read its words.
    std::string plain;
    if (printed.find('\x1b') != std::string_view::npos) plain = utf8::without_terminal_sequences(printed);
    const std::string_view text = plain.empty() ? printed : std::string_view(plain);
    std::vector<CompilerLine> lines;
    line_pattern().for_each_groups(text, [&](const regex::Groups& g) {
        if (lines.size() >= limit) return;
        auto part = [&](std::size_t i) { return regex::group_text(text, g, i).value_or(std::string_view{}); };
        // The first group of the form that matched.
        const std::size_t at = g[1] ? 1 : 6;
        const std::string_view level = part(at + 3);
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) return;
        CompilerLine l;
        l.file = std::string(utf8::trim_white_space(part(at)));
        l.line_digits = std::string(part(at + 1));
        l.line = number_or_zero(l.line_digits);
        if (g[at + 2]) l.column = number_or_zero(part(at + 2));
        l.level = std::string(level);
        if (at == 6 && g[10]) l.code = std::string(part(10));
        l.message = std::string(utf8::trim_white_space(part(at == 1 ? 5 : 11)));
        lines.push_back(std::move(l));
    });
    return lines;
}

std::vector<IdeDiagnostic> output_problems(const fs::path& root, const fs::path& cwd, std::string_view text,
                                           std::string_view source, std::size_t limit) {
    const std::string cwd_rel = to_repo_rel_path(root, cwd);
    std::vector<IdeDiagnostic> problems;
    for (CompilerLine& l : compiler_lines(text, {"error", "warning"}, limit)) {
        IdeDiagnostic d;
        d.rel_path = rel_path_of(root, cwd_rel, l.file);
        d.language = d.rel_path ? std::string(language_for_path(*d.rel_path).value_or("text")) : std::string("text");
        d.severity = std::move(l.level);
        d.message = std::move(l.message);
        if (l.line > 0) d.line = l.line;
        if (l.column && *l.column > 0) d.column = l.column;
        d.code = std::move(l.code);
        d.source = std::string(source);
        problems.push_back(std::move(d));
    }
    return problems;
}

std::string program_name(std::string_view program) {
    const std::size_t slash = program.find_last_of('/');
    return std::string(slash == std::string_view::npos ? program : program.substr(slash + 1));
}

}  // namespace qm::ide
