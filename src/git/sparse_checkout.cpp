#include "git/sparse_checkout.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>

namespace qm::git {

namespace {

// A setting as git reads it for this work tree: `git sparse-checkout` writes its settings to the
// work tree's own configuration ("config.worktree", read when extensions.worktreeConfig is on),
// which the library (1.5) does not read; it wins over the repository's.
std::optional<bool> worktree_setting(git_repository* repo, const char* key) {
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
    std::optional<bool> on = setting(config.get(), key);
    if (setting(config.get(), "extensions.worktreeConfig").value_or(false)) {
        const char* git_dir = git_repository_path(repo);
        const std::string own = std::string(git_dir ? git_dir : "") + "config.worktree";
        struct stat st {};
        Config worktree;
        if (git_dir && ::stat(own.c_str(), &st) == 0 && git_config_open_ondisk(out(worktree), own.c_str()) == 0) {
            if (const std::optional<bool> there = setting(worktree.get(), key)) on = there;
        }
        git_error_clear();
    }
    return on;
}

// Whether git, reading the index, clears the skip-worktree bit of the entries whose file is there:
// in a sparse checkout, unless told to expect files outside its patterns.
bool clears_present_files(git_repository* repo) {
    return sparse_checkout_on(repo) && !worktree_setting(repo, "sparse.expectFilesOutsideOfPatterns").value_or(false);
}

}  // namespace

bool sparse_checkout_on(git_repository* repo) {
    return worktree_setting(repo, "core.sparseCheckout").value_or(false);
}

void unskip_present_files(git_repository* repo, git_index* index) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir || !index) return;
    const std::string root = workdir;
    std::optional<bool> clears;  // the configuration is read only where some entry has the bit
    std::string missing;         // a folder found missing, with its "/": nothing below it is there
    const size_t n = git_index_entrycount(index);
    for (size_t i = 0; i < n; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        if (!entry || !entry->path || !(entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE)) continue;
        if (!clears) clears = clears_present_files(repo);
        if (!*clears) return;
        const std::string_view path = entry->path;
        if (!missing.empty() && path.starts_with(missing)) continue;
        struct stat st {};
        if (::lstat((root + entry->path).c_str(), &st) != 0) {
            // Most left-out files are in left-out folders: one look tells for all of a folder's.
            const size_t slash = path.rfind('/');
            if (slash != std::string_view::npos) {
                std::string folder = root;
                folder.append(path.substr(0, slash));
                if (::lstat(folder.c_str(), &st) != 0) missing = std::string(path.substr(0, slash + 1));
            }
            continue;
        }
        // The bit is the entry's alone (no part of the index's order or of any key), so it is
        // cleared where the index keeps it, as git clears it in memory; an index written later
        // from this one has the bit cleared, as git writes it. git_index_add would copy the entry
        // instead, but it refuses one whose blob a partial clone has not fetched, which is just
        // where the left-out files' blobs are missing.
        const_cast<git_index_entry*>(entry)->flags_extended &= static_cast<uint16_t>(~GIT_INDEX_ENTRY_SKIP_WORKTREE);
    }
}

int read_index_as_git(Index& index, git_repository* repo) {
    if (const int rc = git_repository_index(out(index), repo); rc != 0) return rc;
    if (const int rc = git_index_read(index.get(), false); rc != 0) return rc;
    unskip_present_files(repo, index.get());
    return 0;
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
    const bool sparse = clears_present_files(repo);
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
