#pragma once
// Repository discovery: the user's Git repositories under a set of folders.
#include <cstdint>
#include <string>
#include <vector>

namespace qm::discovery {

struct DiscoveredRepo {
    std::string path;    // canonical path (the path as reached when it cannot be resolved)
    std::string name;    // last component of path; "?" when there is none
    std::string parent;  // path without its last component; empty when there is none
};

// Walks each root down to max_depth (a root is depth 0) looking for folders with a ".git"
// entry, adds each extra path that is a repository (or walks it like a root), drops duplicates
// by canonical path and sorts by lower-cased name (stable). Never fails: unreadable paths are
// left out.
std::vector<DiscoveredRepo> find_repos(const std::vector<std::string>& roots,
                                       const std::vector<std::string>& extras, std::uint32_t max_depth);

}  // namespace qm::discovery
