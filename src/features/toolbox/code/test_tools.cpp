/*
 * Answers questions about a repository's tests from names and files on disk alone. Test
 * suggestions split each changed path into folder and stem, build candidate names from a fixed
 * table and keep those that exist. Snapshot files come from one bounded walk, classed by path and
 * then measured, while coverage is read line by line from the first usable tracefile. The three
 * entry points share no state and build their results afresh, so they can be called in any order.
 */
#include "features/toolbox/code/test_tools.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "core/error/app_error.hpp"
#include "core/platform/judged_read.hpp"
#include "core/platform/utf8.hpp"
#include "features/toolbox/repo_files.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

// Handed to the walk as its file limit and not compared with the number found, so ordinary files
// use it up as well as snapshots.
constexpr std::size_t kSnapshotFileBudget = 10'000;

// The path's folder and the stem of its last part, by the path rules of the changed files'
// names: a trailing "/" names the part before it; "." and ".." have no stem.
struct FolderAndStem {
    std::string folder;
    std::string stem;
};

// Works on views into `path` and copies only what it returns. "src/app.test.ts" gives "src" and
// "app.test", since just the last extension goes; "/a.ts" gives "/" and "a"; "a.ts" gives an empty
// folder.
FolderAndStem split_changed_path(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty() || path == "/") return {};
    const std::size_t slash = path.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : path.substr(0, slash == 0 ? 1 : slash);
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return {std::string(folder), ""};
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 begins a hidden name, not an extension, so ".env" stays whole.
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
    return {std::string(folder), utf8::is_valid(stem) ? std::string(stem) : std::string()};
}

// A number of an LCOV record: digits with an optional leading "+", unsigned 32-bit.
std::optional<std::uint32_t> read_count(std::string_view text) {
    text = utf8::trim_white_space(text);
    // from_chars accepts no plus sign itself, so one is taken off first; "++5" still fails.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses as 12 but stops early, and 4294967296 comes back as out
    // of range.
    if (err != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string with_slashes(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

}  // namespace

TestImpactResult test_impact(const std::string& repo, const std::vector<std::string>& changed_files) {
    TestImpactResult result;
    result.changed_files = changed_files;
    // Each pair is what goes before and after the stem: "src/cart.ts" tries "src/cart.test.ts"
    // first and "src/tests/test_cart.py" sixth. The table's order is the order of suggestions for
    // one changed file.
    constexpr std::string_view kForms[][2] = {
        {"", ".test.ts"}, {"", ".test.tsx"}, {"", ".spec.ts"},     {"", ".test.js"},
        {"__tests__/", ".test.ts"}, {"tests/test_", ".py"}, {"test_", ".py"}, {"", ".rs"},
    };
    for (const std::string& changed : changed_files) {
        const FolderAndStem parts = split_changed_path(changed);
        for (const auto& form : kForms) {
            const std::string name = std::string(form[0]) + parts.stem + std::string(form[1]);
            const fs::path candidate = parts.folder.empty() ? fs::path(name) : fs::path(parts.folder) / name;
            if (!path_exists(fs::path(repo) / candidate)) continue;
            std::string text = lossy_path(candidate);
            // Two changed files can lead to the same candidate, as a.ts and a.css both do to
            // a.test.ts; the search drops the repeat and keeps first-seen order.
            if (std::find(result.suggested_tests.begin(), result.suggested_tests.end(), text) ==
                result.suggested_tests.end())
                result.suggested_tests.push_back(std::move(text));
        }
    }
    return result;
}

std::vector<TestSnapshotFile> test_snapshot_files(const std::string& repo) {
    std::vector<TestSnapshotFile> found;
    walk_repo_files(repo, {.max_files = kSnapshotFileBudget, .skips = holds_git_folder}, [&](const RepoFile& f) {
        std::string path = utf8::lossy(f.rel);
        std::string framework;
        // Tested before the suffix, so "__snapshots__/a.snap" is classed by its folder.
        if (path.find("__snapshots__") != std::string::npos) framework = "jest";
        else if (path.ends_with(".snap")) framework = "vitest-or-insta";
        else return true;
        TestSnapshotFile file{std::move(path), std::move(framework), 0, 0};
        struct stat st {};
        // Looks the name up relative to its folder's descriptor and does not follow a link, so a
        // link's own size and time would be reported. When the call fails the file is still
        // listed, with both values left at 0.
        if (::fstatat(f.entry.dir_fd, std::string(f.entry.name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            file.size = static_cast<std::uint64_t>(st.st_size);
            // Milliseconds since the epoch: 12 s and 345,678,901 ns give 12,345.
            const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
            file.modified_ts = st.st_mtim.tv_sec < 0 ? 0 : ms;
        }
        found.push_back(std::move(file));
        return true;
    });
    return found;
}

CoverageOverlay coverage_overlay(const std::string& repo, const std::string& file) {
    CoverageOverlay overlay;
    overlay.file = file;
    constexpr std::string_view kTracefiles[] = {"coverage/lcov.info", "lcov.info", "coverage.lcov",
                                                "target/llvm-cov-target/lcov.info"};
    // The first tracefile there, read where the gate's walk from the repository judged it, never
    // by the joined name: one that is a link (or lies in a folder that is one) leading out of the
    // repository is passed over as if missing, and a FIFO is never waited on.
    std::optional<std::string> bytes;
    for (std::string_view candidate : kTracefiles) {
        if (!path_exists(fs::path(repo) / candidate)) continue;
        auto read = confine::read_judged_beneath(repo, candidate, UINT64_MAX, {.trim = false, .backslash_separates = false});
        // Of the read's errors, just these two move on to the next candidate; others end the call.
        if (!read && (read.error() == EXDEV || read.error() == ENOENT)) continue;
        if (!read) throw AppError::io_errno(read.error());
        bytes = std::move(*read);
        break;
    }
    if (!bytes) return overlay;
    if (!utf8::is_valid(*bytes)) throw AppError::io("stream did not contain valid UTF-8");
    const std::string target = with_slashes(file);
    // The source path of the section being read, set by an SF line and cleared by end_of_record.
    // While it is unset, DA lines are ignored.
    std::optional<std::string> source;
    std::string_view rest = *bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // With no newline left, `end` is npos and substr takes the whole remainder, so an
        // unterminated last line is still read.
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("SF:")) {
            source = with_slashes(utf8::trim_white_space(line.substr(3)));
        } else if (line == "end_of_record") {
            source.reset();
        } else if (source && source->ends_with(target) && line.starts_with("DA:")) {
            std::string_view fields = line.substr(3);
            const std::size_t comma = fields.find(',');
            const std::uint32_t number = read_count(fields.substr(0, comma)).value_or(0);
            std::optional<std::uint32_t> count;
            if (comma != std::string_view::npos) {
                std::string_view tail = fields.substr(comma + 1);
                // Stops at a second comma, so "DA:7,2,x" has the count 2.
                count = read_count(tail.substr(0, tail.find(',')));
            }
            // Every record counted here goes to one of the two branches below, so the total equals
            // the covered lines plus the size of the uncovered list. "DA:12,3" adds a covered
            // line; "DA:14,0" lists 14 as uncovered.
            ++overlay.total_lines;
            if (count && *count > 0) ++overlay.covered_lines;
            else overlay.uncovered_lines.push_back(number);
        }
    }
    return overlay;
}

}  // namespace qm::toolbox
