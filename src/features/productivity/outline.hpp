#pragma once
// Reading aids: the outline of one source file (a line scanner keyed on the file's extension,
// not a parser) and the most recently modified files across several working trees. The outline's
// file is confined to the repository's working tree (no "..", no link out, nothing in ".git");
// the recent-files walk never follows a symbolic link and leaves ".git", "target" and
// "node_modules" out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct OutlineEntry {
    std::string kind;  // "fn", "struct", "impl", "class" or "const"
    std::string name;  // may be empty
    std::uint32_t line = 0;  // from 1

    bool operator==(const OutlineEntry&) const = default;
};

constexpr auto record_fields(const OutlineEntry*) {
    using namespace records;
    using R = OutlineEntry;
    return record<R>("OutlineEntry", req("kind", &R::kind), req("name", &R::name), req("line", &R::line));
}

struct RecentFileRow {
    std::string repo_path;  // as given
    std::string rel_path;   // "/"-joined, invalid UTF-8 replaced
    std::int64_t ts = 0;    // modification time, Unix milliseconds; 0 when unknown or before 1970

    bool operator==(const RecentFileRow&) const = default;
};

constexpr auto record_fields(const RecentFileRow*) {
    using namespace records;
    using R = RecentFileRow;
    return record<R>("RecentFile", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path), req("ts", &R::ts));
}

// More entries than this end the scan (so a result holds at most one more).
inline constexpr std::size_t kOutlineCap = 500;
// Entries deeper than this below a repository folder are not visited.
inline constexpr int kRecentFilesDepth = 6;

// The declarations of `text`, chosen by the extension of `rel_path`; empty for any other one.
std::vector<OutlineEntry> outline_for_file_scan(std::string_view text, std::string_view rel_path);

// Reads the file `rel_path` of the working tree at `repo_path` and scans it. Throws AppError: the
// confinement's refusals, or Other "read file: {}" when it cannot be read as UTF-8 text.
std::vector<OutlineEntry> outline_for_file(const std::string& repo_path, const std::string& rel_path);

// The newest max(limit, 5) files of all the trees, newest first (equal times in walk order).
std::vector<RecentFileRow> recent_files_scan(const std::vector<std::string>& repo_paths, std::uint32_t limit);

}  // namespace qm::productivity
