#pragma once
// The work-in-progress markers (TODO, FIXME, XXX, WIP, DO NOT MERGE) a release should not ship,
// found in a repository's source files, with a Markdown summary.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

// Work-in-progress markers kept per scan, and those the summary lists.
inline constexpr std::size_t kReleaseBlockerLimit = 500;
inline constexpr std::size_t kReleaseBlockerSummaryLimit = 40;
// Files above this size are not scanned.
inline constexpr std::uint64_t kReleaseBlockerFileSizeLimit = 1048576;

// One marker: TODO, FIXME, XXX, WIP, DONOTMERGE or DO_NOT_MERGE.
struct ReleaseBlocker {
    std::string file;  // relative to the repository, "/" separators
    std::uint32_t line = 0;
    std::string kind;  // the marker upper-cased, spaces as "_"
    std::string text;  // the rest of the line, trimmed

    bool operator==(const ReleaseBlocker&) const = default;
};

constexpr auto record_fields(const ReleaseBlocker*) {
    using namespace records;
    using R = ReleaseBlocker;
    return record<R>("ReleaseBlocker", req("file", &R::file), req("line", &R::line), req("kind", &R::kind),
                     req("text", &R::text));
}

struct ReleaseBlockersReport {
    std::string repo;  // as passed in
    std::vector<ReleaseBlocker> blockers;  // walk order, then line order
    std::string summary_markdown;

    bool operator==(const ReleaseBlockersReport&) const = default;
};

constexpr auto record_fields(const ReleaseBlockersReport*) {
    using namespace records;
    using R = ReleaseBlockersReport;
    return record<R>("ReleaseBlockersReport", req("repo", &R::repo), req("blockers", &R::blockers),
                     req("summary_markdown", &R::summary_markdown));
}

// The first marker of one line, if any: its kind and text.
std::optional<ReleaseBlocker> release_blocker_in_line(std::string_view line);

// The Markdown summary of a scan of `repo`.
std::string release_blockers_summary(const std::string& repo, const std::vector<ReleaseBlocker>& blockers);

// Every marker in the repository's source files of at most 1 MiB, at most 500. Reads files only.
// Throws AppError RepoNotFound when the path cannot be examined.
ReleaseBlockersReport scan_release_blockers(const std::string& repo);

}  // namespace qm::ai
