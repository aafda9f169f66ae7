#pragma once
// Names for a stash (or a work-in-progress commit) from the stems of the changed files and the
// day, without any model: "wip-{stems}", "{day}-{stems}", "wip-{day}", "checkpoint"; a clean
// tree (or a folder that is no repository) gets the last two alone.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::ai {

struct StashNameCandidates {
    std::vector<std::string> candidates;

    bool operator==(const StashNameCandidates&) const = default;
};

constexpr auto record_fields(const StashNameCandidates*) {
    using namespace records;
    return record<StashNameCandidates>("StashNameCandidates", req("candidates", &StashNameCandidates::candidates));
}

// The stem of a path: its last component without the final extension (a leading dot is no
// extension); the whole path when it has no last component or the stem is not UTF-8.
std::string stash_file_stem(std::string_view path);

// The first three distinct stems of the paths in byte order, joined with "-".
std::string joined_stash_stems(const std::vector<std::string>& paths);

// The candidates for the repository's staged, unstaged and untracked files on the UTC day of
// `now`. Never fails: a status that cannot be read counts as a clean tree.
StashNameCandidates stash_name_candidates(const std::string& repo, std::chrono::system_clock::time_point now);

}  // namespace qm::ai
