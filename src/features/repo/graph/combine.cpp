/*
 * Derives the preview's flags from the two commit counts of a trial merge and takes over its
 * conflict list.
 */
#include "features/repo/graph/combine.hpp"

#include <algorithm>
#include <limits>

#include "git/merge_preview.hpp"

namespace qm::repo {
namespace {

std::uint32_t count32(std::size_t n) {
    // Saturates at 4294967295, where a bare cast would turn 4294967296 into 0.
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

CombinePreview build_combine_preview(const std::string& path, const std::string& source) {
    git::MergeTrial trial = git::trial_merge_into_head(path, source);

    CombinePreview preview;
    preview.source = source;
    preview.outgoing = count32(trial.ahead);
    preview.incoming = count32(trial.behind);
    preview.up_to_date = preview.incoming == 0;
    // 0 outgoing and 3 incoming is a fast forward; 0 and 0 is only up to date.
    preview.fast_forward = preview.outgoing == 0 && preview.incoming != 0;
    preview.conflicts = std::move(trial.conflicts);
    return preview;
}

}  // namespace qm::repo
