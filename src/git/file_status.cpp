#include "git/file_status.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "git/libgit2.hpp"
#include "git/nested_repository.hpp"
#include "git/runner.hpp"
#include "git/status_walk.hpp"
#include "git/worktree_path.hpp"

namespace qm::git {
namespace {

// Whether the place of a tracked file holds something git cannot store (a FIFO, a socket, a
// device): the library passes over such a thing and reports the file deleted, where git reports
// it modified. Looked at through the folders from the top without following a link, and never
// opened.
bool holds_special_file(git_repository* repo, const char* path) {
    if (!path) return false;
    auto landed = land_to_stage(repo, path);
    if (!landed || !landed->parent_exists) return false;
    struct stat st {};
    if (::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode);
}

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

// The library lists any untracked folder holding a `.git` as one entry, as a repository of its
// own; git does so only when that `.git` makes a repository, and lists the files of any other
// folder (an empty `.git` file, one naming a missing folder) one by one.
void expand_folders_of_no_repository(git_repository* repo, std::vector<FileEntry>& untracked) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return;
    std::vector<FileEntry> listed;
    listed.reserve(untracked.size());
    for (FileEntry& f : untracked) {
        if (!f.path.ends_with('/') || is_nested_repository(workdir + f.path)) {
            listed.push_back(std::move(f));
            continue;
        }
        for (std::string& inside : untracked_paths_in(repo, f.path))
            listed.push_back(FileEntry{.path = std::move(inside), .status_code = " ?", .is_new = true});
    }
    untracked = std::move(listed);
}

bool ignored_folder(git_repository* repo, const std::string& folder) {
    int is = 0;
    if (git_ignore_path_is_ignored(&is, repo, (folder + "/").c_str()) != 0) {
        git_error_clear();
        return false;
    }
    return is != 0;
}

// The untracked names the library leaves out where git lists them: a nested repository without
// files (the library passes over a folder it finds empty, its `.git` not counted) as "name/", and
// a link under a pattern for folders only (the library follows the link to judge it a folder;
// git asks what the name itself is, through `git check-ignore`).
void add_what_the_library_left_out(git_repository* repo, const std::string& path,
                                   const std::vector<std::string>& names, std::vector<FileEntry>& untracked) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir || names.empty()) return;
    std::set<std::string_view> shown;
    for (const FileEntry& f : untracked) {
        std::string_view p = f.path;
        if (p.ends_with('/')) p.remove_suffix(1);
        shown.insert(p.substr(0, p.find('/')));
        shown.insert(p);
    }
    std::vector<std::string> links;
    std::vector<FileEntry> more;
    for (const std::string& name : names) {
        if (shown.contains(name)) continue;
        // The scan reached the name through real folders; what stands there is only looked at.
        struct stat st {};
        if (::lstat((workdir + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (is_nested_repository(workdir + name) && !ignored_folder(repo, name))
                more.push_back(FileEntry{.path = name + "/", .status_code = " ?", .is_new = true});
        } else if (S_ISLNK(st.st_mode)) {
            links.push_back(name);
        }
    }
    if (!links.empty()) {
        std::string input;
        for (const std::string& l : links) input += l + '\0';
        RunOptions options;
        options.input = input;
        const GitOutput run = run_git(path, {"check-ignore", "-z", "--stdin"}, options);
        if (run.exit_code == 0 || run.exit_code == 1) {
            std::set<std::string_view> ignored;
            std::string_view rest = run.stdout;
            while (!rest.empty()) {
                const std::size_t nul = rest.find('\0');
                ignored.insert(rest.substr(0, nul));
                if (nul == std::string_view::npos) break;
                rest.remove_prefix(nul + 1);
            }
            for (const std::string& l : links)
                if (!ignored.contains(l)) more.push_back(FileEntry{.path = l, .status_code = " ?", .is_new = true});
        }
    }
    if (more.empty()) return;
    for (FileEntry& f : more) untracked.push_back(std::move(f));
    std::sort(untracked.begin(), untracked.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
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
    for (git_status_entry entry : walk.entries()) {
        if ((entry.status & GIT_STATUS_WT_DELETED) && entry.index_to_workdir &&
            holds_special_file(repo.get(), entry.index_to_workdir->old_file.path))
            entry.status = static_cast<git_status_t>((entry.status & ~GIT_STATUS_WT_DELETED) | GIT_STATUS_WT_MODIFIED);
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
    expand_folders_of_no_repository(repo.get(), groups.untracked);
    add_what_the_library_left_out(repo.get(), path, walk.untracked_names(), groups.untracked);
    return groups;
}

}  // namespace qm::git
