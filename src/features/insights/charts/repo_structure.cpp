/*
 * Builds two structural pictures of a repository from the Git layer's answers. One walks the list
 * of submodules and probes whether each opens as a repository. The other makes a node for each
 * local branch, then picks a trunk and links the remaining branches to it. Nothing is shared
 * between the two, and both work afresh from the path they are given.
 */
#include "features/insights/charts/repo_structure.hpp"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/error/app_error.hpp"
#include "git/history_index.hpp"
#include "git/submodule.hpp"

namespace qm::insights::charts {
namespace {

// Clamps instead of wrapping: 4,294,967,296 becomes 4,294,967,295, where a bare cast would give 0.
std::uint32_t u32(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

SubmoduleTree submodule_tree(const std::string& path) {
    SubmoduleTree tree;
    for (auto& s : git::list_submodules(path)) {
        SubmoduleTreeEntry e;
        e.name = s.name;
        e.path = s.path;
        e.url = strip_url_credentials(s.url);
        e.head_oid = s.head_oid;
        try {
            // Opened only to see whether it throws; the reader is dropped at once. An AppError
            // marks this one entry and the loop goes on.
            git::HistoryReader::open((std::filesystem::path(path) / s.path).string());
            e.initialized = true;
        } catch (const AppError&) {
            e.initialized = false;
        }
        tree.modules.push_back(std::move(e));
    }
    return tree;
}

BranchDepGraph branch_dep_graph(const std::string& path) {
    auto repo = git::HistoryReader::open(path);
    BranchDepGraph g;
    const auto branches = repo.local_branches();
    for (const auto& b : branches) {
        BranchDepNode n{b.name, b.oid, b.is_head, 0, 0};
        if (b.upstream_oid) {
            if (auto ab = repo.ahead_behind(b.oid, *b.upstream_oid)) {
                n.ahead = u32(ab->first);
                n.behind = u32(ab->second);
            }
        }
        g.nodes.push_back(std::move(n));
    }
    if (branches.empty()) return g;
    auto base = std::ranges::find_if(branches, [](const git::LocalBranchTip& b) {
        return b.name == "main" || b.name == "master" || b.name == "trunk";
    });
    // The first match in list order wins, so "master" listed before "main" becomes the trunk. The
    // fallback relies on the early return above, since `base` is dereferenced below.
    if (base == branches.end()) base = branches.begin();
    for (auto it = branches.begin(); it != branches.end(); ++it) {
        if (it == base) continue;
        auto mb = repo.merge_base(base->oid, it->oid);
        if (!mb) continue;  // unrelated histories
        // Measured from the merge base, not the trunk's tip: a branch whose tip is the merge base
        // gets 0.
        const auto ab = repo.ahead_behind(it->oid, *mb);
        g.edges.push_back({base->name, it->name, *mb, ab ? u32(ab->first) : 0});
    }
    return g;
}

}  // namespace qm::insights::charts
