#include "git/file_status.hpp"

#include "git/libgit2.hpp"
#include "git/nested_repository.hpp"
#include "git/status_walk.hpp"

namespace qm::git {
namespace {

char index_letter(unsigned s) {
    if (s & GIT_STATUS_INDEX_NEW) return 'A';
    if (s & GIT_STATUS_INDEX_MODIFIED) return 'M';
    if (s & GIT_STATUS_INDEX_DELETED) return 'D';
    if (s & GIT_STATUS_INDEX_RENAMED) return 'R';
    if (s & GIT_STATUS_INDEX_TYPECHANGE) return 'T';
    return ' ';
}

char worktree_letter(unsigned s) {
    if (s & GIT_STATUS_WT_NEW) return '?';
    if (s & GIT_STATUS_WT_MODIFIED) return 'M';
    if (s & GIT_STATUS_WT_DELETED) return 'D';
    if (s & GIT_STATUS_WT_RENAMED) return 'R';
    if (s & GIT_STATUS_WT_TYPECHANGE) return 'T';
    return ' ';
}

// libgit2's own path of an entry: the old side of the HEAD-to-index change when there is one,
// else of the index-to-working-tree change.
const char* entry_path(const git_status_entry& e) {
    if (e.head_to_index) return e.head_to_index->old_file.path;
    if (e.index_to_workdir) return e.index_to_workdir->old_file.path;
    return nullptr;
}

FileEntry file_entry(const git_status_entry& e) {
    const unsigned s = e.status;
    FileEntry f;
    std::string own_path = text_or_empty(entry_path(e));

    // A rename is shown under the name it has now: the working tree's when the file moved there,
    // else the index's.
    std::optional<std::string> new_path;
    if ((s & GIT_STATUS_WT_RENAMED) && e.index_to_workdir) {
        new_path = utf8_text(e.index_to_workdir->new_file.path);
    } else if ((s & GIT_STATUS_INDEX_RENAMED) && e.head_to_index) {
        new_path = utf8_text(e.head_to_index->new_file.path);
    }
    f.path = new_path ? std::move(*new_path) : own_path;

    f.status_code = {index_letter(s), worktree_letter(s)};
    f.staged = (s & kIndexBits) != 0;
    f.unstaged = (s & kWorktreeBits) != 0;
    f.is_new = (s & (GIT_STATUS_INDEX_NEW | GIT_STATUS_WT_NEW)) != 0;
    f.is_deleted = (s & (GIT_STATUS_INDEX_DELETED | GIT_STATUS_WT_DELETED)) != 0;
    f.is_renamed = (s & (GIT_STATUS_INDEX_RENAMED | GIT_STATUS_WT_RENAMED)) != 0;
    f.is_conflicted = (s & GIT_STATUS_CONFLICTED) != 0;

    // The name before the move: from HEAD when the index holds the rename, else from the index.
    std::optional<std::string> old_path;
    if ((s & GIT_STATUS_INDEX_RENAMED) && e.head_to_index) {
        old_path = utf8_text(e.head_to_index->old_file.path);
    } else if ((s & GIT_STATUS_WT_RENAMED) && e.index_to_workdir) {
        old_path = utf8_text(e.index_to_workdir->old_file.path);
    }
    if (old_path && *old_path != f.path) f.old_path = std::move(old_path);
    return f;
}

}  // namespace

bool only_intent_to_add(git_repository* repo, const git_status_entry& e) {
    if (!(e.status & GIT_STATUS_INDEX_NEW) || !e.head_to_index || !e.head_to_index->new_file.path) return false;
    Index index;
    if (git_repository_index(out(index), repo) != 0) {
        git_error_clear();
        return false;
    }
    const git_index_entry* entry = git_index_get_bypath(index.get(), e.head_to_index->new_file.path, 0);
    return entry && (entry->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD);
}

FileStatusGroups repo_file_statuses(const std::string& path) {
    Repository repo = open_repo(path);
    // Every untracked file is its own entry: the changes panel lists files, not folders.
    StatusWalk walk = walk_status(path, repo.get(), GIT_STATUS_SHOW_INDEX_AND_WORKDIR,
                                  GIT_STATUS_OPT_INCLUDE_UNTRACKED | GIT_STATUS_OPT_RECURSE_UNTRACKED_DIRS |
                                      GIT_STATUS_OPT_RENAMES_HEAD_TO_INDEX | GIT_STATUS_OPT_RENAMES_INDEX_TO_WORKDIR);

    FileStatusGroups groups;
    for (const git_status_entry& entry : walk.entries()) {
        const git_status_entry* e = &entry;
        const unsigned s = e->status;
        if (s & GIT_STATUS_CONFLICTED) {
            groups.conflicted.push_back(file_entry(*e));
        } else if (only_intent_to_add(repo.get(), *e)) {
            // A path only meant to be added (`git add -N`) has nothing staged: the index holds no
            // content of it, and a commit leaves it out. git lists it as a new file not staged.
            FileEntry f = file_entry(*e);
            const bool gone = (s & GIT_STATUS_WT_DELETED) != 0;
            f.status_code = gone ? " D" : " A";
            f.staged = false;
            f.unstaged = true;
            f.is_new = !gone;
            f.is_deleted = gone;
            groups.unstaged.push_back(std::move(f));
        } else if (s & GIT_STATUS_WT_NEW) {
            // The index may have a change of the same path too: a deletion staged while the file
            // stays on disk (`git rm --cached`). The commit makes that change, so it is listed as
            // staged beside the untracked file, as two entries the way `git status` shows them.
            if (s & kIndexBits)
                groups.staged.push_back(
                    file_entry(git_status_entry{static_cast<git_status_t>(s & kIndexBits), e->head_to_index, nullptr}));
            groups.untracked.push_back(
                file_entry(git_status_entry{static_cast<git_status_t>(s & ~kIndexBits), nullptr, e->index_to_workdir}));
        } else {
            // An entry with neither kind of change (only unreadable, say) is listed nowhere.
            FileEntry f = file_entry(*e);
            if (s & kIndexBits) groups.staged.push_back(f);
            if (s & kWorktreeBits) groups.unstaged.push_back(std::move(f));
        }
    }
    return groups;
}

}  // namespace qm::git
