#include "features/repo/graph/graph.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "git/libgit2.hpp"

namespace qm::commit_graph {
namespace {

std::optional<std::uint32_t> find_slot(const LaneList& lanes, const std::string& id) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i] && *lanes[i] == id) return static_cast<std::uint32_t>(i);
    }
    return std::nullopt;
}

// The first free slot, or a new one appended on the right.
std::uint32_t free_or_new_slot(LaneList& lanes) {
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (!lanes[i]) return static_cast<std::uint32_t>(i);
    }
    lanes.emplace_back();
    return static_cast<std::uint32_t>(lanes.size() - 1);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct OidHash {
    std::size_t operator()(const git_oid& id) const noexcept {
        std::size_t h;
        std::memcpy(&h, id.id, sizeof h);  // ids are uniformly distributed already
        return h;
    }
};
struct OidEqual {
    bool operator()(const git_oid& a, const git_oid& b) const noexcept { return git_oid_equal(&a, &b) != 0; }
};
using OidSet = std::unordered_set<git_oid, OidHash, OidEqual>;

// The direct targets of the references whose full names match `glob` (libgit2's glob, in which
// "*" also crosses "/", so "refs/heads/*" covers "refs/heads/feature/x"); symbolic references
// such as "refs/remotes/origin/HEAD" are left out.
std::vector<git_oid> ref_target_oids(git_repository* repo, const char* glob) {
    git::ReferenceIterator it;
    git::check(git_reference_iterator_glob_new(git::out(it), repo, glob));
    std::vector<git_oid> ids;
    for (;;) {
        git_reference* ref = nullptr;  // owned by the iterator
        int rc = git_reference_next(&ref, it.get());
        if (rc == GIT_ITEROVER) break;
        git::check(rc);
        if (git_reference_type(ref) == GIT_REFERENCE_DIRECT) {
            if (const git_oid* target = git_reference_target(ref)) ids.push_back(*target);
        }
    }
    return ids;
}

// The id HEAD points at; none when its branch is unborn or HEAD itself is missing.
std::optional<git_oid> head_id(git_repository* repo) {
    git::Reference head;
    int rc = git_repository_head(git::out(head), repo);
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::nullopt;
    git::check(rc);
    const git_oid* target = git_reference_target(head.get());
    if (!target) return std::nullopt;
    return *target;
}

// The commits reachable from HEAD and from none of the remote-tracking branches.
OidSet unpushed_set(git_repository* repo, const std::optional<git_oid>& head, const std::vector<git_oid>& remotes) {
    OidSet set;
    if (!head || remotes.empty()) return set;
    git::Revwalk walk;
    git::check(git_revwalk_new(git::out(walk), repo));
    git::check(git_revwalk_push(walk.get(), &*head));
    for (const git_oid& id : remotes) git::check(git_revwalk_hide(walk.get(), &id));
    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        git::check(rc);
        set.insert(id);
    }
    return set;
}

}  // namespace

GraphRow assign_graph_lanes(LaneList& lanes, git::CommitInfo commit, bool unpushed) {
    const LaneList before = lanes;
    GraphRow row;
    static_cast<git::CommitInfo&>(row) = std::move(commit);
    row.unpushed = unpushed;
    const std::string& id = row.oid;

    if (auto waiting = find_slot(before, id)) {
        row.lane = *waiting;
        row.incoming = true;
    } else {
        row.lane = free_or_new_slot(lanes);
    }
    const std::uint32_t k = row.lane;

    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (i != k && lanes[i] && *lanes[i] == id) {
            lanes[i].reset();
            row.joins.push_back(static_cast<std::uint32_t>(i));
        }
    }

    if (row.parents.empty()) {
        lanes[k].reset();
    } else {
        lanes[k] = row.parents.front();
        row.edges.push_back(k);
        for (std::size_t p = 1; p < row.parents.size(); ++p) {
            const std::string& parent = row.parents[p];
            if (auto existing = find_slot(lanes, parent)) {
                row.edges.push_back(*existing);
            } else {
                std::uint32_t slot = free_or_new_slot(lanes);
                lanes[slot] = parent;
                row.edges.push_back(slot);
            }
        }
    }

    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i == k || !before[i]) continue;
        if (std::find(row.joins.begin(), row.joins.end(), i) != row.joins.end()) continue;
        if (i < lanes.size() && lanes[i] == before[i]) row.pass_through.push_back(static_cast<std::uint32_t>(i));
    }

    while (!lanes.empty() && !lanes.back()) lanes.pop_back();
    return row;
}

LaneList parse_lanes(const std::vector<std::optional<std::string>>& lanes) {
    LaneList parsed;
    parsed.reserve(lanes.size());
    for (const auto& slot : lanes) {
        if (slot && slot->size() == GIT_OID_HEXSZ && std::all_of(slot->begin(), slot->end(), is_hex)) {
            std::string id = *slot;
            std::transform(id.begin(), id.end(), id.begin(), [](char c) { return c >= 'A' && c <= 'F' ? char(c + 32) : c; });
            parsed.push_back(std::move(id));
        } else {
            parsed.emplace_back();
        }
    }
    return parsed;
}

CommitGraphPage build_commit_graph_page(const std::string& path, bool all, std::uint32_t skip, std::uint32_t limit,
                                        const std::vector<std::optional<std::string>>& lanes) {
    git::Repository repo = git::open_repo(path);
    CommitGraphPage page;

    const std::optional<git_oid> head = head_id(repo.get());
    const std::vector<git_oid> remotes = ref_target_oids(repo.get(), "refs/remotes/*");
    const OidSet unpushed = unpushed_set(repo.get(), head, remotes);

    git::Revwalk walk;
    git::check(git_revwalk_new(git::out(walk), repo.get()));
    git::check(git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME));
    // With nothing pushed (an unborn HEAD without `all`) the walk is simply over at once.
    if (head) git::check(git_revwalk_push(walk.get(), &*head));
    if (all) {
        for (const git_oid& id : ref_target_oids(repo.get(), "refs/heads/*")) git::check(git_revwalk_push(walk.get(), &id));
        for (const git_oid& id : remotes) git::check(git_revwalk_push(walk.get(), &id));
    }

    page.lanes = parse_lanes(lanes);
    const std::uint64_t rows = limit == 0 ? 1 : std::min(limit, kMaxPageRows);
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{skip} + rows, std::numeric_limits<std::uint32_t>::max());
    page.rows.reserve(static_cast<std::size_t>(rows));

    // One id past the page is taken from the walk, without reading its commit, to learn whether
    // more follow. Skipped commits are not read either and leave the lane list alone.
    git_oid id;
    for (std::uint64_t position = 0;; ++position) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        git::check(rc);
        if (position == end) {
            page.has_more = true;
            break;
        }
        if (position < skip) continue;
        git::Commit commit;
        git::check(git_commit_lookup(git::out(commit), repo.get(), &id));
        page.rows.push_back(assign_graph_lanes(page.lanes, git::commit_info(commit.get()), unpushed.contains(id)));
    }

    if (head) page.head_oid = git::oid_hex(&*head);
    page.has_remote = !remotes.empty();
    return page;
}

}  // namespace qm::commit_graph
