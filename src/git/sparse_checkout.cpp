#include "git/sparse_checkout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <optional>

namespace qm::git {

bool sparse_checkout_on(git_repository* repo) {
    // `git sparse-checkout` writes the setting to the work tree's own configuration
    // ("config.worktree", read when extensions.worktreeConfig is on), which the library (1.5)
    // does not read; it wins over the repository's.
    auto setting = [](git_config* config, const char* key) -> std::optional<bool> {
        int value = 0;
        if (!config || git_config_get_bool(&value, config, key) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return value != 0;
    };
    Config config;
    // Two statements: the handle owns the snapshot only once the first one ends.
    const bool configured = git_repository_config_snapshot(out(config), repo) == 0;
    if (!configured) git_error_clear();
    std::optional<bool> on = setting(config.get(), "core.sparseCheckout");
    if (setting(config.get(), "extensions.worktreeConfig").value_or(false)) {
        const char* git_dir = git_repository_path(repo);
        const std::string own = std::string(git_dir ? git_dir : "") + "config.worktree";
        struct stat st {};
        Config worktree;
        if (git_dir && ::stat(own.c_str(), &st) == 0 && git_config_open_ondisk(out(worktree), own.c_str()) == 0) {
            if (const std::optional<bool> there = setting(worktree.get(), "core.sparseCheckout")) on = there;
        }
        git_error_clear();
    }
    return on.value_or(false);
}

bool worktree_skipped(git_index* index, const char* path, const std::string& workdir, bool sparse) {
    const git_index_entry* entry = git_index_get_bypath(index, path, 0);
    if (!entry || !(entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) return false;
    if (!sparse) return true;
    struct stat st {};
    return ::lstat((workdir + path).c_str(), &st) != 0;
}

void leave_out_skipped_worktree(git_repository* repo, std::vector<git_status_entry>& entries,
                                std::deque<git_diff_delta>& made) {
    // Most lists hold no working-tree change at all: no index is looked at then.
    constexpr unsigned kWorktree = GIT_STATUS_WT_MODIFIED | GIT_STATUS_WT_DELETED | GIT_STATUS_WT_TYPECHANGE |
                                   GIT_STATUS_WT_RENAMED | GIT_STATUS_WT_UNREADABLE;
    const bool any = std::any_of(entries.begin(), entries.end(), [](const git_status_entry& e) {
        return (e.status & kWorktree) && e.index_to_workdir && e.index_to_workdir->old_file.path;
    });
    const char* workdir = git_repository_workdir(repo);
    if (!any || !workdir) return;
    Index index;
    if (git_repository_index(out(index), repo) != 0) {
        git_error_clear();
        return;
    }
    auto marked = [&](const git_status_entry& e) {
        if (!(e.status & kWorktree) || !e.index_to_workdir || !e.index_to_workdir->old_file.path) return false;
        const git_index_entry* entry = git_index_get_bypath(index.get(), e.index_to_workdir->old_file.path, 0);
        return entry && (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE);
    };
    // The configuration is read only where some changed entry has the bit.
    if (std::none_of(entries.begin(), entries.end(), marked)) return;
    const bool sparse = sparse_checkout_on(repo);
    const std::string root = workdir;
    std::erase_if(entries, [&](git_status_entry& e) {
        if (!marked(e)) return false;
        // A rename's source is an index entry too; a missing skip-worktree file is no source.
        if (!worktree_skipped(index.get(), e.index_to_workdir->old_file.path, root, sparse)) return false;
        if (e.status & GIT_STATUS_WT_RENAMED) {
            // What was paired with the missing file is a new file of its own.
            git_diff_delta& untracked = made.emplace_back(*e.index_to_workdir);
            untracked.status = GIT_DELTA_UNTRACKED;
            untracked.similarity = 0;
            untracked.old_file = untracked.new_file;
            untracked.old_file.id = git_oid{};
            e.status = static_cast<git_status_t>((e.status & ~kWorktree) | GIT_STATUS_WT_NEW);
            e.index_to_workdir = &untracked;
            return false;
        }
        e.status = static_cast<git_status_t>(e.status & ~kWorktree);
        e.index_to_workdir = nullptr;
        return e.status == GIT_STATUS_CURRENT;
    });
}

}  // namespace qm::git
