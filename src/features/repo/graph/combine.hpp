#pragma once
// What combining another branch (or any revision) into HEAD would do, worked out before the user
// does it. The trial merge is made in memory: no reference, index file or working-tree file
// changes, whatever the outcome.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::repo {

struct CombinePreview {
    std::string source;           // the revision text exactly as the caller wrote it
    std::uint32_t incoming = 0;   // commits reachable from the source and not from HEAD
    std::uint32_t outgoing = 0;   // commits reachable from HEAD and not from the source
    bool up_to_date = false;      // nothing would come in
    bool fast_forward = false;    // HEAD could simply move forward to the source
    std::vector<std::string> conflicts;  // paths a merge would leave conflicted; sorted, once each

    bool operator==(const CombinePreview&) const = default;
};

constexpr auto record_fields(const CombinePreview*) {
    using namespace records;
    return record<CombinePreview>("CombinePreview",
                                  req("source", &CombinePreview::source),
                                  req("incoming", &CombinePreview::incoming),
                                  req("outgoing", &CombinePreview::outgoing),
                                  req("up_to_date", &CombinePreview::up_to_date),
                                  req("fast_forward", &CombinePreview::fast_forward),
                                  req("conflicts", &CombinePreview::conflicts));
}

// The preview of merging `source` (any revision expression: a branch, tag, id, "main~2", ...)
// into HEAD of the repository at exactly `path`. Conflicts are only looked for when the two
// histories have diverged (both counts above 0); a conflicted path is named by HEAD's side when
// it has one, else by the source's, else by the common ancestor's.
// A blocking call: run it on the blocking pool.
// Throws AppError: RepoNotFound, or Git (HEAD unborn or not a commit, a source that names no
// commit, the count or the merge failing).
CombinePreview build_combine_preview(const std::string& path, const std::string& source);

}  // namespace qm::repo
