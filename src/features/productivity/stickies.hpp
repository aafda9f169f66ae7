#pragma once
// The desktop widget's live view of its repositories: HEAD's branch and the number of changed
// paths of each repository listed in the store's `widget_repos`.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct WidgetRepoRow {
    std::string repo_path;              // as stored
    std::optional<std::string> branch;  // "HEAD" when detached; none when HEAD cannot be read
    std::uint32_t dirty = 0;            // changed paths, ignored files left out
    std::uint32_t ahead = 0;            // no upstream comparison is made
    std::uint32_t behind = 0;
    // Why the repository's changes could not be listed (the runner's refusal, as the window
    // shows a failure); written only when there is one, so a readable row is as it always was.
    std::optional<std::string> error;

    bool operator==(const WidgetRepoRow&) const = default;
};

constexpr auto record_fields(const WidgetRepoRow*) {
    using namespace records;
    using R = WidgetRepoRow;
    return record<R>("WidgetRepoRow", req("repo_path", &R::repo_path), req("branch", &R::branch),
                     req("dirty", &R::dirty), req("ahead", &R::ahead), req("behind", &R::behind),
                     opt("error", &R::error).omit_when_absent());
}

// The row of the repository at exactly `path`; none when no repository is there. Throws AppError
// Git where the runner refuses its status (a pipe git would wait on, see runner.hpp).
std::optional<WidgetRepoRow> widget_row(const std::string& path);

// One row per widget repository that opens, in list order (a path listed twice gives two rows).
// A repository whose row widget_row refuses still has its row, with `dirty` 0 and the refusal's
// sanitised text in `error`, so that one unreadable repository does not blank the others.
std::vector<WidgetRepoRow> widget_snapshot();

}  // namespace qm::productivity
