#include "git/history_samples.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/revision.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"
#include "git/shallow.hpp"

namespace qm::git {
namespace {

SampledCommit sampled(const git_oid* id, git_commit* commit) {
    SampledCommit c;
    c.oid = oid_hex(id);
    c.summary = text_or_empty(git_commit_summary(commit));
    const git_signature* author = git_commit_author(commit);
    c.author_name = commit_author_as_git_logs(commit).name;
    c.author_time = author->when.time;
    const unsigned parents = is_shallow_commit(commit) ? 0 : git_commit_parentcount(commit);
    for (unsigned k = 0; k < parents; ++k) c.parents.push_back(oid_hex(git_commit_parent_id(commit, k)));
    return c;
}

int count_blobs(const char*, const git_tree_entry* entry, void* payload) {
    auto* state = static_cast<std::pair<std::uint32_t, std::uint32_t>*>(payload);
    if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB && ++state->first >= state->second) return -1;
    return 0;
}

}  // namespace

void walk_from_head(const std::string& path, const std::function<bool(const std::optional<SampledCommit>&)>& step) {
    Repository repo = open_repo(path);
    const std::optional<git_oid> head = head_commit_id(repo.get());
    if (!head) return;  // an unborn HEAD walks nothing
    // Our own walk: git log's order, ending where a shallow clone's history is cut.
    CommitWalk walk(repo.get(), std::span(&*head, 1), CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only);
    while (const std::optional<std::uint32_t> n = walk.next()) {
        const git_oid id = walk[*n].id;
        Commit commit;
        std::optional<SampledCommit> c;
        if (git_commit_lookup(out(commit), repo.get(), &id) == 0) c = sampled(&id, commit.get());
        if (!step(c)) return;
    }
}

namespace {

// The commit a revision leads to, if it leads to one.
std::optional<git_oid> peeled_commit(git_object* object) {
    Object commit;
    if (git_object_peel(out(commit), object, GIT_OBJECT_COMMIT) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return *git_object_id(commit.get());
}

}  // namespace

RebaseRange rebase_range(const std::string& path, const std::string& base, std::size_t limit) {
    Repository repo = open_repo(path);
    Object base_object;
    if (int rc = resolve_revision(out(base_object), repo.get(), base.c_str()); rc != 0)
        throw AppError::invalid(fmt::format("cannot resolve base '{}': {}", base, last_error_message(rc)));
    Reference head;
    if (int rc = git_repository_head(out(head), repo.get()); rc != 0)
        throw AppError::invalid(fmt::format("no HEAD: {}", last_error_message(rc)));
    const git_oid* head_id = git_reference_target(head.get());
    if (!head_id) throw AppError::invalid("HEAD has no target");

    // Parents before their children, as `git rebase -i` lists them: commits made in one second (a
    // rebase, am or cherry-pick makes many) cannot be told apart by time, and a plan that picks a
    // child before its parent stops with a conflict. A base that is no commit (a tree or a blob)
    // hides nothing.
    std::vector<git_oid> ids = commits_between(repo.get(), *head_id, peeled_commit(base_object.get()), RangeOrder::date);
    std::reverse(ids.begin(), ids.end());

    RebaseRange range;
    range.base = oid_hex(git_object_id(base_object.get()));
    for (std::size_t i = 0; i < ids.size() && i < limit; ++i) {
        Commit commit;
        if (git_commit_lookup(out(commit), repo.get(), &ids[i]) == 0) range.commits.push_back(sampled(&ids[i], commit.get()));
    }
    return range;
}

std::optional<std::vector<std::string>> non_merge_range_ids(const std::string& path, const std::string& base) {
    Repository repo = open_repo(path);
    // Each lookup in a statement of its own: a handle owns what the library stored only once its
    // expression has ended.
    Object base_object, head_object;
    if (resolve_revision(out(base_object), repo.get(), base.c_str()) != 0) return std::nullopt;
    const std::optional<git_oid> base_commit = peeled_commit(base_object.get());
    if (!base_commit) return std::nullopt;
    if (git_revparse_single(out(head_object), repo.get(), "HEAD") != 0) return std::nullopt;
    const std::optional<git_oid> head_commit = peeled_commit(head_object.get());
    if (!head_commit) return std::nullopt;
    CommitWalk walk(repo.get(), {}, CommitWalk::Unreadable::skip, {}, CommitWalk::Reads::commits_only);
    std::vector<std::string> ids;
    for (std::uint32_t n : TwoSidedReach(walk, *head_commit, *base_commit).one_only_in_order())
        if (walk.parents(n).size() <= 1) ids.push_back(oid_hex(&walk[n].id));
    return ids;
}

std::uint32_t head_file_count(const std::string& path, std::uint32_t cap) {
    try {
        Repository repo = open_repo(path);
        Object head, tree;
        if (git_revparse_single(out(head), repo.get(), "HEAD") != 0) return 0;
        if (git_object_peel(out(tree), head.get(), GIT_OBJECT_TREE) != 0) return 0;
        std::pair<std::uint32_t, std::uint32_t> state{0, cap};
        if (cap) git_tree_walk(require_as<git_tree>(tree.get()), GIT_TREEWALK_PRE, count_blobs, &state);
        return state.first;
    } catch (const AppError&) {
        return 0;
    }
}

std::string git_folder(const std::string& path) {
    Repository repo = open_repo(path);
    return git_repository_path(repo.get());
}

std::string common_git_folder(const std::string& path) {
    Repository repo = open_repo(path);
    return git_repository_commondir(repo.get());
}

}  // namespace qm::git
