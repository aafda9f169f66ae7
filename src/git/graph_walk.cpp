#include "git/graph_walk.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "git/libgit2.hpp"

namespace qm::git {
namespace {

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
    ReferenceIterator it;
    check(git_reference_iterator_glob_new(out(it), repo, glob));
    std::vector<git_oid> ids;
    for (;;) {
        git_reference* ref = nullptr;  // owned by the iterator
        int rc = git_reference_next(&ref, it.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        if (git_reference_type(ref) == GIT_REFERENCE_DIRECT) {
            if (const git_oid* target = git_reference_target(ref)) ids.push_back(*target);
        }
    }
    return ids;
}

// The id HEAD points at; none when its branch is unborn or HEAD itself is missing.
std::optional<git_oid> head_id(git_repository* repo) {
    Reference head;
    int rc = git_repository_head(out(head), repo);
    if (rc == GIT_EUNBORNBRANCH || rc == GIT_ENOTFOUND) return std::nullopt;
    check(rc);
    const git_oid* target = git_reference_target(head.get());
    if (!target) return std::nullopt;
    return *target;
}

// The commits reachable from HEAD and from none of the remote-tracking branches.
OidSet unpushed_set(git_repository* repo, const std::optional<git_oid>& head, const std::vector<git_oid>& remotes) {
    OidSet set;
    if (!head || remotes.empty()) return set;
    Revwalk walk;
    check(git_revwalk_new(out(walk), repo));
    check(git_revwalk_push(walk.get(), &*head));
    for (const git_oid& id : remotes) check(git_revwalk_hide(walk.get(), &id));
    git_oid id;
    for (;;) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        set.insert(id);
    }
    return set;
}

}  // namespace

GraphWalkPage walk_graph_page(const std::string& path, bool all, std::uint64_t skip, std::uint64_t count) {
    Repository repo = open_repo(path);
    GraphWalkPage page;

    const std::optional<git_oid> head = head_id(repo.get());
    const std::vector<git_oid> remotes = ref_target_oids(repo.get(), "refs/remotes/*");
    const OidSet unpushed = unpushed_set(repo.get(), head, remotes);

    Revwalk walk;
    check(git_revwalk_new(out(walk), repo.get()));
    check(git_revwalk_sorting(walk.get(), GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME));
    // With nothing pushed (an unborn HEAD without `all`) the walk is simply over at once.
    if (head) check(git_revwalk_push(walk.get(), &*head));
    if (all) {
        for (const git_oid& id : ref_target_oids(repo.get(), "refs/heads/*")) check(git_revwalk_push(walk.get(), &id));
        for (const git_oid& id : remotes) check(git_revwalk_push(walk.get(), &id));
    }

    const std::uint64_t end = skip + count;
    // A page is small (the graph asks for at most a couple of thousand rows); the cap only keeps a
    // huge `count` from reserving memory the walk will never fill.
    page.commits.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
    git_oid id;
    for (std::uint64_t position = 0;; ++position) {
        int rc = git_revwalk_next(&id, walk.get());
        if (rc == GIT_ITEROVER) break;
        check(rc);
        if (position == end) {
            page.has_more = true;
            break;
        }
        if (position < skip) continue;
        Commit commit;
        check(git_commit_lookup(out(commit), repo.get(), &id));
        page.commits.push_back(WalkedCommit{commit_info(commit.get()), unpushed.contains(id)});
    }

    if (head) page.head_oid = oid_hex(&*head);
    page.has_remote = !remotes.empty();
    return page;
}

}  // namespace qm::git
