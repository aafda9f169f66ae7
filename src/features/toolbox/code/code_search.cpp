#include "features/toolbox/code/code_search.hpp"

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/repo_files.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kSearchFileBudget = 20'000;
constexpr std::size_t kSymbolFileBudget = 10'000;
constexpr std::size_t kPreviewChars = 200;
constexpr std::size_t kSymbolPreviewChars = 160;

// Where `needle` (not empty) first stands in `hay` from `from`; npos when nowhere.
std::size_t find_literal(std::string_view hay, std::string_view needle, std::size_t from) {
    if (from > hay.size()) return std::string_view::npos;
    const void* at = ::memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - hay.data()) : std::string_view::npos;
}

// The line (its text without the line end) around the byte at `pos`, with its 1-based number.
// `counted` and `number` carry the count of line feeds before `counted` from call to call, so
// a file's line feeds are counted once however many lines are asked for.
struct LineCursor {
    std::string_view text;
    std::size_t counted = 0;
    std::uint32_t number = 1;

    struct Line {
        std::size_t begin, end, next;  // the text [begin, end); the next line starts at `next`
        std::uint32_t number;
    };

    Line around(std::size_t pos) {
        const std::size_t start = pos == 0 ? 0 : text.rfind('\n', pos - 1);
        const std::size_t begin = start == std::string_view::npos || pos == 0 ? 0 : start + 1;
        for (const char* p = text.data() + counted; p < text.data() + begin;) {
            const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(text.data() + begin - p));
            if (!nl) break;
            ++number;
            p = static_cast<const char*>(nl) + 1;
        }
        counted = begin;
        std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        else if (end > begin && text[end - 1] == '\r') --end;
        return {begin, end, next, number};
    }
};

bool reached(std::size_t hits, std::uint32_t limit) { return hits >= limit; }

// The search walk: every file the ".git" rule keeps, within the budget, read as UTF-8 text when
// `wanted` says its bytes may hold a hit; `on_text` answers false to end the search.
void search_files(const std::string& repo, std::size_t budget, const std::function<bool(std::string_view)>& wanted,
                  const std::function<bool(std::string_view rel, std::string_view text)>& on_text) {
    walk_repo_files(repo, {.max_files = budget, .skips = holds_git_folder_any}, [&](const RepoFile& f) {
        files::UniqueFd fd(walk::open_for_reading(f.entry));
        if (!fd.valid()) return true;
        auto bytes = files::read_to_end(fd.get());
        if (!bytes) return true;
        // A file that cannot hold a hit need not be checked for UTF-8 at all.
        if (wanted && !wanted(*bytes)) return true;
        if (!utf8::is_valid(*bytes)) return true;
        return on_text(f.rel, *bytes);
    });
}

regex::Regex compile_user_pattern(const std::string& pattern) {
    auto re = regex::Regex::compile(pattern, {.from_user = true, .subjects_are_valid_utf8 = true});
    if (!re) throw AppError::invalid("regex: " + re.error().message);
    return std::move(*re);
}

// Puts a backslash before each character the symbol expression would otherwise read as syntax.
std::string escape_for_pattern(std::string_view text) {
    constexpr std::string_view kSpecial = "\\.+*?()|[]{}^$#&-~";
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::vector<CodeSearchHit> code_plaintext_search(const std::string& repo, const std::string& query, std::uint32_t limit) {
    std::vector<CodeSearchHit> hits;
    const std::string_view needle = utf8::trim_white_space(query);
    if (needle.empty()) return hits;
    search_files(
        repo, kSearchFileBudget, [&](std::string_view bytes) { return find_literal(bytes, needle, 0) != std::string_view::npos; },
        [&](std::string_view rel, std::string_view text) {
            LineCursor lines{text};
            std::size_t from = 0;
            for (std::size_t at; (at = find_literal(text, needle, from)) != std::string_view::npos;) {
                const auto line = lines.around(at);
                // The text found may run past the line's end (a query holding a line break).
                if (at + needle.size() <= line.end) {
                    hits.push_back({utf8::lossy(rel), line.number,
                                    preview_of(text.substr(line.begin, line.end - line.begin), kPreviewChars)});
                    if (reached(hits.size(), limit)) return false;
                    from = line.next;
                } else {
                    from = at + 1;
                }
            }
            return true;
        });
    return hits;
}

std::vector<CodeSearchHit> code_treesitter_search(const std::string& repo, const std::string& pattern,
                                                  std::uint32_t limit) {
    std::vector<CodeSearchHit> hits;
    const std::string_view trimmed = utf8::trim_white_space(pattern);
    if (trimmed.empty()) return hits;
    const regex::Regex re = compile_user_pattern(std::string(trimmed));
    search_files(repo, kSearchFileBudget, {}, [&](std::string_view rel, std::string_view text) {
        std::uint32_t number = 0;
        bool go_on = true;
        for_each_line(text, [&](std::string_view line) {
            ++number;
            if (!re.matches(line)) return true;
            hits.push_back({utf8::lossy(rel), number, preview_of(line, kPreviewChars)});
            go_on = !reached(hits.size(), limit);
            return go_on;
        });
        return go_on;
    });
    return hits;
}

std::vector<CodeSymbolHit> code_symbol_search(const std::string& repo, const std::string& query, std::uint32_t limit) {
    std::vector<CodeSymbolHit> hits;
    if (utf8::trim_white_space(query).empty()) return hits;
    const regex::Regex re = compile_user_pattern(
        "\\b(fn|function|class|struct|enum|trait|impl|interface|def|const|let|var)\\s+([A-Za-z_][A-Za-z0-9_]*?" +
        escape_for_pattern(query) + ".*?)[\\s(:<{]");
    // Every hit holds the query as it was typed: a file without it has none.
    search_files(
        repo, kSymbolFileBudget, [&](std::string_view bytes) { return find_literal(bytes, query, 0) != std::string_view::npos; },
        [&](std::string_view rel, std::string_view text) {
            std::uint32_t number = 0;
            bool go_on = true;
            for_each_line(text, [&](std::string_view line) {
                ++number;
                if (find_literal(line, query, 0) == std::string_view::npos) return true;
                auto groups = re.first_match(line);
                if (!groups || groups->size() < 3 || !(*groups)[1] || !(*groups)[2]) return true;
                auto part = [&](const regex::Match& m) { return line.substr(m.begin, m.end - m.begin); };
                hits.push_back({std::string(part(*(*groups)[1])), std::string(utf8::trim_white_space(part(*(*groups)[2]))),
                                utf8::lossy(rel), number, preview_of(line, kSymbolPreviewChars)});
                go_on = !reached(hits.size(), limit);
                return go_on;
            });
            return go_on;
        });
    return hits;
}

CodeIntelStatus code_intel_status(const std::string& repo) {
    CodeIntelStatus status;
    status.repo = repo;
    walk_repo_files(repo, {.max_depth = 3}, [&](const RepoFile& f) {
        const fs::path name(std::string(f.entry.name));
        const std::string ext = name.extension().native();
        if (ext == ".lsif") status.lsif_files.push_back(utf8::lossy(f.rel));
        else if (ext == ".scip") status.scip_files.push_back(utf8::lossy(f.rel));
        return true;
    });
    const fs::path index = fs::path(repo) / ".git/qvx-tantivy";
    if (path_exists(index)) status.tantivy_index_path = lossy_path(index);
    return status;
}

}  // namespace qm::toolbox
