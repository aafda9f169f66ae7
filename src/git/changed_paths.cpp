/*
 * Finds which paths differ in a repository, and which object HEAD points to, through libgit2. The
 * functions share no state: each opens the repository afresh through open_exact, reports a failed
 * open as Open, and frees its handles on return. The working-tree reader filters a status list by
 * sparse checkout and then by UTF-8 validity; the upstream reader peels two references to trees
 * and diffs them. Names are copied into strings before the libgit2 objects that own them go away.
 */
#include "git/changed_paths.hpp"

#include <algorithm>
#include <deque>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "git/libgit2.hpp"
#include "git/sparse_checkout.hpp"

namespace qm::git {
namespace {

using StatusList = Handle<git_status_list, &git_status_list_free>;

// Turns the AppError that open_repo throws into Open; any other exception passes through to the
// caller.
std::expected<Repository, ChangedPathsFailure> open_exact(const std::filesystem::path& path) {
    try {
        return open_repo(path.string());
    } catch (const AppError&) {
        return std::unexpected(ChangedPathsFailure::Open);
    }
}

}  // namespace

std::expected<std::optional<std::string>, ChangedPathsFailure> head_target_bytes(const std::filesystem::path& path) {
    auto repo = open_exact(path);
    if (!repo) return std::unexpected(repo.error());
    Reference head;
    if (git_repository_head(out(head), repo->get()) != 0) return std::optional<std::string>{};
    const git_oid* target = git_reference_target(head.get());
    if (!target) return std::optional<std::string>{};
    // The length is given because a raw id may hold zero bytes, at which a C-string constructor
    // would stop.
    return std::optional<std::string>(std::string(reinterpret_cast<const char*>(target->id), 20));
}

std::expected<std::vector<std::string>, ChangedPathsFailure> working_tree_changed_paths(const std::filesystem::path& path) {
    auto repo = open_exact(path);
    if (!repo) return std::unexpected(repo.error());
    git_status_options opts;
    git_status_options_init(&opts, GIT_STATUS_OPTIONS_VERSION);
    opts.show = GIT_STATUS_SHOW_INDEX_AND_WORKDIR;
    // Without the recursing flag an untracked folder would come back as one entry instead of the
    // files in it.
    opts.flags = GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS;
    // The index as git reads it, which the library must not read again.
    Index index;
    // A failed read is not fatal: the flag stays off, the status call refreshes the index itself,
    // and the stored error is cleared.
    if (read_index_as_git(index, repo->get()) == 0) opts.flags |= GIT_STATUS_OPT_NO_REFRESH;
    else git_error_clear();
    StatusList list;
    if (git_status_list_new(out(list), repo->get(), &opts) != 0) return std::unexpected(ChangedPathsFailure::Status);
    // The copies still point at deltas and paths owned by `list`, so `list` has to outlive them.
    std::vector<git_status_entry> entries;
    const std::size_t count = git_status_list_entrycount(list.get());
    for (std::size_t i = 0; i < count; ++i)
        if (const git_status_entry* e = git_status_byindex(list.get(), i)) entries.push_back(*e);
    // Files a sparse checkout leaves out are no changes.
    std::deque<git_diff_delta> made;
    leave_out_skipped_worktree(repo->get(), entries, made);
    std::vector<std::string> paths;
    for (const git_status_entry& entry : entries) {
        const git_status_entry* e = &entry;
        // A file staged and then edited again has two deltas in one entry; the staged one is
        // taken, so its name comes out once.
        const git_diff_delta* delta = e->head_to_index ? e->head_to_index : e->index_to_workdir;
        if (!delta || !delta->old_file.path) continue;
        const std::string_view p = delta->old_file.path;
        if (utf8::is_valid(p)) paths.emplace_back(p);
    }
    return paths;
}

std::expected<std::vector<std::string>, ChangedPathsFailure> upstream_changed_paths(const std::filesystem::path& path) {
    auto repo = open_exact(path);
    if (!repo) return std::unexpected(repo.error());
    Reference head;
    Object head_tree;
    // Each handle takes what libgit2 stored only when its statement ends: one call a statement.
    if (git_repository_head(out(head), repo->get()) != 0) return std::unexpected(ChangedPathsFailure::Head);
    if (git_reference_peel(out(head_tree), head.get(), GIT_OBJECT_TREE) != 0) return std::unexpected(ChangedPathsFailure::Head);
    const char* short_name = git_reference_shorthand(head.get());
    // For "refs/heads/feature/x" the short name is "feature/x", the form git_branch_lookup takes.
    // On a detached HEAD it is "HEAD"; where no branch has that name the result is Upstream, not
    // Head.
    const std::string name = short_name && utf8::is_valid(short_name) ? short_name : "";
    Reference branch, upstream;
    Object upstream_tree;
    if (git_branch_lookup(out(branch), repo->get(), name.c_str(), GIT_BRANCH_LOCAL) != 0)
        return std::unexpected(ChangedPathsFailure::Upstream);
    if (git_branch_upstream(out(upstream), branch.get()) != 0) return std::unexpected(ChangedPathsFailure::Upstream);
    if (git_reference_peel(out(upstream_tree), upstream.get(), GIT_OBJECT_TREE) != 0)
        return std::unexpected(ChangedPathsFailure::Upstream);
    Diff diff;
    git_tree* upstream_side = object_as<git_tree>(upstream_tree.get());
    git_tree* head_side = object_as<git_tree>(head_tree.get());
    // Upstream is the old side and HEAD the new, so a file only HEAD has counts as added.
    if (!upstream_side || !head_side || git_diff_tree_to_tree(out(diff), repo->get(), upstream_side, head_side, nullptr) != 0)
        return std::unexpected(ChangedPathsFailure::Diff);
    std::vector<std::string> paths;
    const std::size_t count = git_diff_num_deltas(diff.get());
    for (std::size_t i = 0; i < count; ++i) {
        const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
        const char* p = d->new_file.path ? d->new_file.path : d->old_file.path;
        if (!p) continue;
        std::string text = utf8::lossy(p);
        std::ranges::replace(text, '\\', '/');
        paths.push_back(std::move(text));
    }
    return paths;
}

}  // namespace qm::git
