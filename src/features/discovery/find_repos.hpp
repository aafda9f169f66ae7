#pragma once
// Repository discovery: the user's Git repositories under a set of folders.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::discovery {

struct DiscoveredRepo {
    std::string path;    // canonical path (the path as reached when it cannot be resolved)
    std::string name;    // last component of path; "?" when there is none
    std::string parent;  // path without its last component; empty when there is none

    bool operator==(const DiscoveredRepo&) const = default;
};

constexpr auto record_fields(const DiscoveredRepo*) {
    using namespace records;
    return record<DiscoveredRepo>("DiscoveredRepo",
                                  req("path", &DiscoveredRepo::path),
                                  req("name", &DiscoveredRepo::name),
                                  req("parent", &DiscoveredRepo::parent));
}

// Walks each root down to max_depth (a root is depth 0) looking for folders with a ".git"
// entry, adds each extra path that is a repository (or walks it like a root), drops duplicates
// by canonical path and sorts by lower-cased name (stable). Hidden folders (except ".github")
// and dependency and build output folders are not walked, nor are a repository's own folders.
// Symbolic links to folders are followed, but no real folder is walked a second time unless it
// is reached at a smaller depth than before, so link loops end at once and the result is the
// one a walk without that shortcut would give. Never fails: unreadable paths are left out.
std::vector<DiscoveredRepo> find_repos(const std::vector<std::string>& roots,
                                       const std::vector<std::string>& extras, std::uint32_t max_depth);

// The record for a repository path: `path` as UTF-8 text (invalid bytes replaced), `name` its
// last component ("?" when it has none, as for "/"), `parent` the rest (empty when none).
DiscoveredRepo discovered_repo(std::string_view path);

}  // namespace qm::discovery
