/*
 * Resolves an editor request to the text an AI prompt can show. build_ide_ai_selection_context
 * runs the chain: the root is made canonical, the relative path normalised, the file read under a
 * cap, the selection cut out and a numbered window taken around it. normalize_ide_ai_rel_path
 * judges the path by its text alone; where links lead is settled at read time through
 * read_repo_file. Lines and columns count from 1 and columns are characters, so they are turned
 * into byte offsets before slicing.
 */
#include "features/ai/ide/ide_ai_context.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/repo_source_files.hpp"

namespace qm::ai {

namespace fs = std::filesystem;

namespace {

// The byte offset after the first `count` characters of the line (its length when it has fewer).
std::size_t offset_after_chars(std::string_view line, std::uint32_t count) {
    // The prefix's size in bytes is the offset: for "é=1" and a count of 1 it is 2, as "é" takes
    // two bytes in UTF-8.
    return utf8::first_chars(line, count).size();
}

}  // namespace

fs::path canonical_git_repo_path(std::string_view repo_path) {
    // The system calls below take C strings and would stop at a NUL, checking a shorter path than
    // the one sent.
    if (repo_path.find('\0') != std::string_view::npos) throw AppError::io_errno(EINVAL);
    std::error_code ec;
    fs::path root = fs::canonical(fs::path(std::string(repo_path)), ec);
    if (ec) throw AppError::io_errno(ec.value());
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw AppError::invalid(fmt::format("{} is not a directory", repo_path));
    // lstat only asks whether the entry exists, so ".git" may be a directory, a plain file as in
    // linked worktrees and submodules, or a link.
    if (::lstat((root / ".git").c_str(), &st) != 0) throw AppError::invalid(fmt::format("{} is not a git repo", repo_path));
    return root;
}

std::string repo_root_text(const fs::path& root) { return utf8::lossy(root.native()); }

std::string normalize_ide_ai_rel_path(std::string_view rel_path) {
    std::string path(utf8::trim_white_space(rel_path));
    if (path.empty()) throw AppError::invalid("rel_path is required");
    // Done before the absolute check, so "\src" is refused just like "/src".
    std::ranges::replace(path, '\\', '/');
    if (path.front() == '/') throw AppError::invalid("absolute rel_path is not allowed");
    std::string joined;
    std::string_view rest = path;
    // Takes one component per pass: "./src//ide\a.cpp" ends as "src/ide/a.cpp", and a trailing
    // slash vanishes. A ".." is refused even where it would stay inside the root, as in "a/../b",
    // and ".git" is refused at any depth.
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") throw AppError::invalid(fmt::format("invalid rel_path: {}", rel_path));
        if (utf8::ascii_iequals(part, ".git")) throw AppError::invalid("rel_path cannot target .git");
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    // Reached by paths such as "." or "./", which are not blank but name no component.
    if (joined.empty()) throw AppError::invalid("rel_path is required");
    return joined;
}

std::optional<std::string> read_text_file_capped(const fs::path& root, std::string_view rel, std::string_view shown_rel) {
    std::error_code ec;
    // Looks at the entry itself without following a link, so a dangling link passes here and is
    // caught after the read fails. An entry whose status cannot be read counts as missing.
    if (!fs::exists(fs::symlink_status(root / rel, ec))) return std::nullopt;
    auto read = read_repo_file(root, rel, kIdeAiFileLimit);
    if (!read) {
        // The reasons are told apart by their wording, so these strings must match those of
        // read_repo_file exactly. With a changed wording, a path leading outside the root would no
        // longer be reported as Invalid.
        if (read.error() == "path leaves the repository" || read.error() == "path must be relative to the repository")
            throw AppError::invalid(fmt::format("invalid rel_path: {}", shown_rel));
        if (read.error() == "not a regular file") return std::nullopt;
        // A link to nothing opens like a missing file.
        if (!fs::exists(root / rel, ec)) return std::nullopt;
        throw AppError::io(read.error());
    }
    // A file over the limit gives nothing rather than its first part, so callers never take a cut
    // text for the whole file.
    if (read->truncated) return std::nullopt;
    std::string text = std::move(read->bytes);
    if (std::string_view(text).substr(0, kIdeAiBinaryProbe).find('\0') != std::string_view::npos) return std::nullopt;
    // Dropped before lines are cut, so column 1 of the first line is its first visible character
    // and not the mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (!utf8::is_valid(text)) return std::nullopt;
    return text;
}

std::string_view slice_line_columns(std::string_view line, std::uint32_t start_column, std::uint32_t end_column) {
    // Column 0 is treated as column 1. For "int x = 5;" columns 5 to 6 give offsets 4 and 5, so
    // the slice is "x".
    const std::size_t start = offset_after_chars(line, start_column > 0 ? start_column - 1 : 0);
    // Never below start, otherwise the unsigned length in the next line would wrap and return the
    // rest of the line.
    const std::size_t end = std::max(start, offset_after_chars(line, end_column > 0 ? end_column - 1 : 0));
    return line.substr(start, end - start);
}

std::string ide_ai_context_window(std::string_view text, std::uint32_t first, std::uint32_t last, std::uint32_t margin) {
    // The comparison keeps the unsigned subtraction from wrapping: with a margin of 12, first 20
    // gives 8 and first 5 gives 1.
    const std::uint64_t low = first > margin ? first - margin : 1;
    // Added in 64 bits so a huge `last` cannot wrap. When `last` lies far before `first`, the
    // window shrinks to the single line `low`, or to nothing if the text ends earlier.
    const std::uint64_t high = std::max<std::uint64_t>(
        low, std::min<std::uint64_t>(std::uint64_t{last} + margin, std::numeric_limits<std::uint32_t>::max()));
    std::string window;
    std::uint64_t number = 0;
    for (std::string_view line : text_lines(text)) {
        ++number;
        if (number < low) continue;
        if (number > high) break;
        window += fmt::format("{:>5}: {}\n", number, line);
    }
    return window;
}

std::string_view ide_ai_language_for(std::string_view rel_path) {
    // The array size must equal the number of entries. A larger size would leave empty pairs at
    // the end, and a name ending in a dot would match one and get an empty language.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 24> kLanguages{{
        {"ts", "typescript"}, {"tsx", "typescript"}, {"js", "javascript"}, {"jsx", "javascript"},
        {"mjs", "javascript"}, {"cjs", "javascript"}, {"rs", "rust"},      {"py", "python"},
        {"go", "go"},          {"cs", "csharp"},      {"kt", "kotlin"},    {"md", "markdown"},
        {"mdx", "markdown"},   {"php", "php"},        {"css", "css"},      {"scss", "css"},
        {"sass", "css"},       {"less", "css"},       {"htm", "html"},     {"html", "html"},
        {"java", "java"},      {"json", "json"},      {"jsonc", "json"},   {"swift", "swift"},
    }};
    const std::string_view name = rel_path.substr(rel_path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot starts a hidden file's name, not an extension, so ".json" is "text" while
    // "a.test.TS" is "typescript".
    if (dot == std::string_view::npos || dot == 0) return "text";
    const std::string_view extension = name.substr(dot + 1);
    for (const auto& [ext, language] : kLanguages)
        if (utf8::ascii_iequals(ext, extension)) return language;
    return "text";
}

std::string ide_ai_language(const std::optional<std::string>& requested, std::string_view rel_path) {
    if (requested) {
        std::string_view trimmed = utf8::trim_white_space(*requested);
        if (!trimmed.empty()) return std::string(trimmed);
    }
    return std::string(ide_ai_language_for(rel_path));
}

std::string ide_ai_selection(std::string_view text, const IdeAiTextRange& range,
                             const std::optional<std::string>& selected_text) {
    // The editor's own text wins without a look at the range or the file.
    if (selected_text && !utf8::trim_white_space(*selected_text).empty()) return *selected_text;
    // Lines are indexed with n - 1 below, so a zero must not get through. With start no later than
    // end, the one bounds check on end_line covers both.
    if (range.start_line == 0 || range.start_column == 0 || range.end_line == 0 || range.end_column == 0 ||
        range.end_line < range.start_line)
        return {};
    const std::vector<std::string_view> lines = text_lines(text);
    if (range.end_line > lines.size()) return {};
    const std::string_view first = lines[range.start_line - 1];
    if (range.start_line == range.end_line)
        return std::string(slice_line_columns(first, range.start_column, range.end_column));
    std::string out(slice_line_columns(first, range.start_column, std::numeric_limits<std::uint32_t>::max()));
    out += '\n';
    for (std::uint32_t n = range.start_line + 1; n < range.end_line; ++n) {
        out += lines[n - 1];
        out += '\n';
    }
    out += slice_line_columns(lines[range.end_line - 1], 1, range.end_column);
    return out;
}

IdeAiSelectionContext build_ide_ai_selection_context(std::string_view repo_path, std::string_view rel_path,
                                                     const IdeAiTextRange& range,
                                                     const std::optional<std::string>& selected_text,
                                                     const std::optional<std::string>& language) {
    const fs::path root = canonical_git_repo_path(repo_path);
    std::string rel = normalize_ide_ai_rel_path(rel_path);
    const std::optional<std::string> text = read_text_file_capped(root, rel, rel_path);
    if (!text) throw AppError::invalid(fmt::format("file '{}' is not readable UTF-8 text", rel));
    std::string selection = ide_ai_selection(*text, range, selected_text);
    if (utf8::trim_white_space(selection).empty()) throw AppError::invalid("selection is empty");
    IdeAiSelectionContext context;
    context.repo_path = repo_root_text(root);
    context.language = ide_ai_language(language, rel);
    context.rel_path = std::move(rel);
    context.selection = std::move(selection);
    // The window follows the request's range even when the selection came from selected_text. A
    // range of zeros still works and shows the first 12 lines.
    context.context = ide_ai_context_window(*text, range.start_line, range.end_line, kIdeAiSelectionMargin);
    return context;
}

std::string truncate_chars_marked(std::string_view text, std::size_t limit) {
    const std::string_view kept = utf8::first_chars(text, limit);
    // `kept` is a prefix of the text, so equal sizes mean nothing was cut. The mark is added on
    // top of the limit, making a cut result up to 12 characters longer than `limit`.
    if (kept.size() == text.size()) return std::string(text);
    return fmt::format("{}{}", kept, kIdeAiCutMark);
}

}  // namespace qm::ai
