#include "features/build_test/grep.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/walk.hpp"
#include "git/runner.hpp"

namespace qm::build_test {
namespace {

constexpr std::size_t kBinaryProbe = 8192;

constexpr std::string_view kWalkSkipped[] = {".git",   "node_modules", "target", "vendor",      ".next",
                                             "dist",   "build",        "out",    ".venv",       "venv",
                                             "__pycache__", ".tox",    ".mypy_cache", ".pytest_cache"};

// Every character of the query matching itself: ASCII punctuation escaped, the rest as it is.
std::string literal_pattern(std::string_view query) {
    std::string out;
    out.reserve(query.size() * 2);
    for (char c : query) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && !std::isalnum(u) && c != '_' && c != ' ' && c != '\n') out += '\\';
        out += c;
    }
    return out;
}

struct Matcher {
    regex::Regex re;
    bool literal;
};

Matcher build_matcher(const std::string& query, bool case_insensitive, bool regex_mode) {
    std::string pattern = regex_mode ? query : literal_pattern(query);
    if (case_insensitive) pattern.insert(0, "(?i)");
    auto re = regex::Regex::compile(pattern, {.invalid_utf_never_matches = false,
                                              .whole_subject = false,
                                              .from_user = regex_mode,
                                              .subjects_are_valid_utf8 = true});
    if (!re) throw AppError::invalid(fmt::format("bad regex: {}", re.error().message));
    return {std::move(*re), !regex_mode};
}

std::vector<std::string> git_file_list(const std::string& repo) {
    std::vector<std::string> paths;
    git::GitOutput listed;
    try {
        listed = git::run_git(repo, {"ls-files", "-z"});
    } catch (const AppError&) {
        return paths;
    }
    if (listed.exit_code != 0 || listed.stdout.empty()) return paths;
    std::size_t start = 0;
    const std::string& out = listed.stdout;
    while (start < out.size()) {
        std::size_t end = out.find('\0', start);
        if (end == std::string::npos) end = out.size();
        if (end > start) paths.emplace_back(out, start, end - start);
        start = end + 1;
    }
    return paths;
}

// The file's text when it is searched: a regular file of at most 5 MiB, no NUL among its first
// 8 KiB, UTF-8 throughout. It is read where the path gate's walk from the repository judged it,
// through the folder the walk held: a link is followed only while it stays inside the work tree
// (never into Git's folder), and a folder swapped for a link since is never followed.
std::optional<std::string> searchable_text(const std::string& repo, const std::string& rel) {
    auto bytes = confine::read_judged_beneath(repo, rel, kGrepFileLimit, {.trim = false, .backslash_separates = false});
    if (!bytes || bytes->size() > kGrepFileLimit) return std::nullopt;
    if (std::memchr(bytes->data(), '\0', std::min(bytes->size(), kBinaryProbe)) != nullptr) return std::nullopt;
    if (!utf8::is_valid(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

// The lines of a text: split at "\n" with one "\r" before it dropped; a final line end starts no
// empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

std::vector<std::string> grep_walk_files(const std::string& repo) {
    std::vector<std::string> paths;
    walk::FileWalk options;
    options.skipped_names = kWalkSkipped;
    walk::walk_regular_files(repo, options, [&](const walk::Entry& e) {
        std::string rel = utf8::lossy(walk::relative_path(repo, e));
        std::replace(rel.begin(), rel.end(), '\\', '/');
        paths.push_back(std::move(rel));
        return walk::FileStep::go_on;
    });
    return paths;
}

GrepResult grep_repositories(const std::string& query, const std::vector<std::string>& repos, bool case_insensitive,
                             bool regex_mode) {
    GrepResult result{query, case_insensitive, regex_mode, {}, false, 0, 0};
    if (utf8::trim_white_space(query).empty()) return result;
    const Matcher matcher = build_matcher(query, case_insensitive, regex_mode);
    auto full = [&] { return result.hits.size() >= kGrepHitLimit; };
    for (const auto& repo : repos) {
        if (full()) break;
        ++result.repos_scanned;
        std::vector<std::string> paths = git_file_list(repo);
        if (paths.empty()) paths = grep_walk_files(repo);
        for (const auto& rel : paths) {
            if (full()) {
                result.truncated = true;
                break;
            }
            auto text = searchable_text(repo, rel);
            if (!text) continue;
            ++result.files_scanned;
            // A literal cannot match across a line end, so a file it does not occur in at all
            // needs no look at its lines.
            if (matcher.literal && !matcher.re.matches(*text)) continue;
            const auto lines = lines_of(*text);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (!matcher.re.matches(lines[i])) continue;
                if (full()) {
                    result.truncated = true;
                    break;
                }
                GrepHit hit{repo, rel, static_cast<std::uint32_t>(i + 1), std::string(lines[i]), {}, {}};
                if (i > 0) hit.before.emplace_back(lines[i - 1]);
                if (i + 1 < lines.size()) hit.after.emplace_back(lines[i + 1]);
                result.hits.push_back(std::move(hit));
            }
            if (full()) result.truncated = true;
        }
    }
    return result;
}

GrepSummary grep_summary(const std::string& query, const std::vector<std::string>& repos, bool case_insensitive,
                         bool regex_mode) {
    GrepSummary summary{grep_repositories(query, repos, case_insensitive, regex_mode), {}};
    std::map<std::string, std::uint32_t> counts;
    for (const auto& hit : summary.result.hits) ++counts[hit.repo];
    summary.hits_per_repo.assign(counts.begin(), counts.end());
    std::stable_sort(summary.hits_per_repo.begin(), summary.hits_per_repo.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return summary;
}

}  // namespace qm::build_test
