/*
 * Resolves HEAD and a named revision to commits, counts the commits each side has alone, and lists
 * the paths that would conflict if both counts are above zero. One history walk supplies both the
 * counts and the merge bases, and the number of bases decides which libgit2 merge call runs.
 * Nonzero ends of iteration aside, libgit2 return codes pass through check.
 */
#include "git/merge_preview.hpp"

#include <algorithm>
#include <tuple>

#include "git/revision.hpp"
#include "git/commit_walk.hpp"
#include "git/libgit2.hpp"

namespace qm::git {
namespace {

using IndexConflictIterator = Handle<git_index_conflict_iterator, &git_index_conflict_iterator_free>;

// The paths a merge of `ours` and `theirs` leaves conflicted, sorted and once each.
std::vector<std::string> merge_conflicts(git_repository* repo, const git_commit* ours, const git_commit* theirs,
                                         const std::vector<git_oid>& bases) {
    Index merged;
    if (bases.size() == 1) {
        // The one merge base found by our own walk, which a shallow clone's cut ends (the
        // library's search for it fails there).
        Commit base;
        Tree base_tree, our_tree, their_tree;
        check(git_commit_lookup(out(base), repo, &bases.front()));
        check(git_commit_tree(out(base_tree), base.get()));
        check(git_commit_tree(out(our_tree), ours));
        check(git_commit_tree(out(their_tree), theirs));
        check(git_merge_trees(out(merged), repo, base_tree.get(), our_tree.get(), their_tree.get(), nullptr));
    } else {
        // Several bases (criss-cross merges) or none: the library merges them into one first.
        check(git_merge_commits(out(merged), repo, ours, theirs, nullptr));
    }
    std::vector<std::string> paths;
    // A merge without conflicts returns the same empty list as a skipped one; only the counts tell
    // them apart.
    if (!git_index_has_conflicts(merged.get())) return paths;
    IndexConflictIterator it;
    check(git_index_conflict_iterator_new(out(it), merged.get()));
    for (;;) {
        const git_index_entry* ancestor = nullptr;
        const git_index_entry* our_side = nullptr;
        const git_index_entry* their_side = nullptr;
        int rc = git_index_conflict_next(&ancestor, &our_side, &their_side, it.get());
        // The normal end of iteration is a negative code too, so it is tested before check sees
        // it.
        if (rc == GIT_ITEROVER) break;
        check(rc);
        // A side that lacks the path is null: a file deleted in HEAD but edited in the source
        // takes the source's path.
        const git_index_entry* named = our_side ? our_side : their_side ? their_side : ancestor;
        if (named) paths.push_back(lossy_text(named->path));
    }
    // unique drops only neighbouring repeats, hence the sort first: b, a, b becomes a, b, b, then
    // a, b.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace

MergeTrial trial_merge_into_head(const std::string& path, const std::string& source) {
    Repository repo = open_repo(path);

    Reference head;
    check(git_repository_head(out(head), repo.get()));
    Object head_object;
    check(git_reference_peel(out(head_object), head.get(), GIT_OBJECT_COMMIT));

    Object named;
    check(resolve_revision(out(named), repo.get(), source.c_str()));
    Object source_object;
    // Peeling follows an annotated tag to its commit; a revision naming a blob fails here.
    check(git_object_peel(out(source_object), named.get(), GIT_OBJECT_COMMIT));

    const auto* head_commit = require_as<git_commit>(head_object.get());
    const auto* source_commit = require_as<git_commit>(source_object.get());

    MergeTrial trial;
    CommitWalk walk(repo.get(), {});
    const TwoSidedReach reach(walk, *git_commit_id(head_commit), *git_commit_id(source_commit));
    // HEAD was passed first, so its count comes first.
    std::tie(trial.ahead, trial.behind) = reach.counts();
    // With 0 ahead and 3 behind, HEAD could simply fast-forward; with 0 behind there is nothing to
    // merge.
    if (trial.ahead > 0 && trial.behind > 0) {
        std::vector<git_oid> bases;
        // Unrelated histories give no bases, which sends merge_conflicts down its library branch.
        for (std::uint32_t n : reach.merge_bases()) bases.push_back(walk[n].id);
        trial.conflicts = merge_conflicts(repo.get(), head_commit, source_commit, bases);
    }
    return trial;
}

}  // namespace qm::git
