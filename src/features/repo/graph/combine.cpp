#include "features/repo/graph/combine.hpp"

#include <algorithm>
#include <limits>

#include "git/libgit2.hpp"

namespace qm::commit_graph {
namespace {

using IndexConflictIterator = git::Handle<git_index_conflict_iterator, &git_index_conflict_iterator_free>;

std::uint32_t count32(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// The paths a merge of `ours` and `theirs` leaves conflicted, sorted and once each.
std::vector<std::string> merge_conflicts(git_repository* repo, const git_commit* ours, const git_commit* theirs) {
    git::Index merged;
    git::check(git_merge_commits(git::out(merged), repo, ours, theirs, nullptr));
    std::vector<std::string> paths;
    if (!git_index_has_conflicts(merged.get())) return paths;
    IndexConflictIterator it;
    git::check(git_index_conflict_iterator_new(git::out(it), merged.get()));
    for (;;) {
        const git_index_entry* ancestor = nullptr;
        const git_index_entry* our_side = nullptr;
        const git_index_entry* their_side = nullptr;
        int rc = git_index_conflict_next(&ancestor, &our_side, &their_side, it.get());
        if (rc == GIT_ITEROVER) break;
        git::check(rc);
        const git_index_entry* named = our_side ? our_side : their_side ? their_side : ancestor;
        if (named) paths.push_back(git::lossy_text(named->path));
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

}  // namespace

CombinePreview build_combine_preview(const std::string& path, const std::string& source) {
    git::Repository repo = git::open_repo(path);

    git::Reference head;
    git::check(git_repository_head(git::out(head), repo.get()));
    git::Object head_object;
    git::check(git_reference_peel(git::out(head_object), head.get(), GIT_OBJECT_COMMIT));

    git::Object named;
    git::check(git_revparse_single(git::out(named), repo.get(), source.c_str()));
    git::Object source_object;
    git::check(git_object_peel(git::out(source_object), named.get(), GIT_OBJECT_COMMIT));

    const auto* head_commit = reinterpret_cast<const git_commit*>(head_object.get());
    const auto* source_commit = reinterpret_cast<const git_commit*>(source_object.get());

    std::size_t ahead = 0, behind = 0;
    git::check(git_graph_ahead_behind(&ahead, &behind, repo.get(), git_commit_id(head_commit), git_commit_id(source_commit)));

    CombinePreview preview;
    preview.source = source;
    preview.outgoing = count32(ahead);
    preview.incoming = count32(behind);
    preview.up_to_date = preview.incoming == 0;
    preview.fast_forward = preview.outgoing == 0 && preview.incoming != 0;
    if (preview.incoming > 0 && preview.outgoing > 0) preview.conflicts = merge_conflicts(repo.get(), head_commit, source_commit);
    return preview;
}

}  // namespace qm::commit_graph
