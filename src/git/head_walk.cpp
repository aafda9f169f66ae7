/*
 * Opens the repository, resolves HEAD and hands the commits reachable from it to a callback one at
 * a time. A failure before the loop gives false, while a commit whose lookup fails inside it is
 * skipped. CommitWalk supplies the order and the ids; the shown fields come from a libgit2 lookup
 * per commit.
 */
#include "git/head_walk.hpp"

#include "core/error/app_error.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"

namespace qm::git {
namespace {

bool header_has_signature(git_commit* commit) {
    for (const char* field : {"gpgsig", "gpgsig-sha256"}) {
        Buf value;
        // Any nonzero result, not just a missing field, counts as no signature.
        if (git_commit_header_field(value.get(), commit, field) == 0) return true;
    }
    return false;
}

}  // namespace

bool walk_head_history(const std::string& path, const HeadWalkOptions& options,
                       const std::function<WalkControl(const WalkedCommit&)>& visit) {
    Repository repo;
    try {
        repo = open_repo(path);
    } catch (const AppError&) {
        return false;
    }
    // Our own walk in git log's order (newest first, each child before its parents), which ends
    // where a shallow clone's history is cut; commits that cannot be read are passed over.
    std::optional<git_oid> head;
    try {
        head = head_commit_id(repo.get());
    } catch (const AppError&) {
        return false;
    }
    if (!head) return false;
    std::optional<CommitWalk> walked;
    try {
        walked.emplace(repo.get(), std::span(&*head, 1), CommitWalk::Unreadable::skip, CommitWalk::Seen{},
                       CommitWalk::Reads::commits_only);
    } catch (const AppError&) {
        return false;
    }
    CommitWalk& walk = *walked;

    std::uint32_t steps = 0;
    for (;;) {
        // Counted before the lookup: with max_steps 3 and one failed lookup, the visitor sees at
        // most two commits; with 0 it sees none and the result is still true.
        if (options.max_steps && steps >= *options.max_steps) break;
        ++steps;
        const std::optional<std::uint32_t> n = walk.next();
        if (!n) break;
        const git_oid id = walk[*n].id;
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &id) != 0) continue;
        WalkedCommit c;
        c.oid = oid_hex(&id);
        c.time = static_cast<std::int64_t>(git_commit_time(commit.get()));
        ShownPerson author = commit_author_as_git_logs(commit.get());
        c.author_name = std::move(author.name);
        c.author_email = std::move(author.email);
        c.summary = text_or_empty(git_commit_summary(commit.get()));
        git_commit* raw = commit.get();
        // Borrows the commit, which `commit` frees when this pass of the loop ends, so a copy of
        // `c` must not call it later.
        c.has_signature_header = [raw] { return header_has_signature(raw); };
        if (visit(c) == WalkControl::stop) break;
    }
    return true;
}

}  // namespace qm::git
