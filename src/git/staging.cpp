#include "git/staging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <string_view>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "git/filter_drivers.hpp"
#include "git/libgit2.hpp"
#include "git/locked_index.hpp"
#include "git/runner.hpp"
#include "git/sparse_checkout.hpp"
#include "git/worktree_path.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

// libgit2 takes paths as C strings: a NUL would cut the name short and name another file.
void refuse_nul(const std::vector<std::string>& files) {
    for (const auto& file : files) {
        if (file.find('\0') != std::string::npos) throw AppError::invalid("file path must not contain a NUL character");
    }
}

std::string join_path(const std::string& repo_path, const std::string& file) {
    if (!repo_path.empty() && repo_path.back() == '/') return repo_path + file;
    return repo_path + "/" + file;
}

bool has_conflict(git_index* index, const char* path) {
    for (int stage = 1; stage <= 3; ++stage) {
        if (git_index_get_bypath(index, path, stage)) return true;
    }
    return false;
}

bool has_any_entry(git_index* index, const char* path) {
    return git_index_get_bypath(index, path, 0) != nullptr || has_conflict(index, path);
}

// HEAD's commit, or nothing when HEAD does not lead to one (an unborn branch above all).
Commit head_commit(git_repository* repo) {
    Reference head;
    if (git_repository_head(out(head), repo) < 0) {
        git_error_clear();
        return {};
    }
    Object peeled;
    if (git_reference_peel(out(peeled), head.get(), GIT_OBJECT_COMMIT) < 0) {
        git_error_clear();
        return {};
    }
    return take_as<Commit>(peeled);
}

// Puts one path's index state back to the commit's tree: the tree's blob (or link, or submodule
// commit) and mode when the tree has a non-folder entry at exactly that path, else no entry.
void reset_path(git_index* index, git_tree* tree, const std::string& path) {
    const char* p = path.c_str();
    TreeEntry in_tree;
    int rc = git_tree_entry_bypath(out(in_tree), tree, p);
    if (rc == GIT_ENOTFOUND) {
        git_error_clear();
        in_tree.reset();
    } else {
        check(rc);
        if (git_tree_entry_type(in_tree.get()) == GIT_OBJECT_TREE) in_tree.reset();  // a folder: not this path
    }

    if (!in_tree) {
        if (has_any_entry(index, p)) check(git_index_remove_bypath(index, p));
        return;
    }

    const git_oid* id = git_tree_entry_id(in_tree.get());
    const auto mode = static_cast<std::uint32_t>(git_tree_entry_filemode(in_tree.get()));
    const git_index_entry* current = git_index_get_bypath(index, p, 0);
    const bool conflicted = has_conflict(index, p);
    if (current && !conflicted && current->mode == mode && git_oid_equal(&current->id, id)) return;
    if (conflicted) check(git_index_conflict_remove(index, p));

    git_index_entry entry{};
    entry.mode = mode;
    git_oid_cpy(&entry.id, id);
    entry.path = p;
    check(git_index_add(index, &entry));
}

// Where `git` runs for the repository: the top of its working tree, or the path it was opened at
// when it has none (Git then refuses what needs a working tree).
std::string git_folder(git_repository* repo, const std::string& repo_path) {
    const char* workdir = git_repository_workdir(repo);
    return workdir ? std::string(workdir) : repo_path;
}

[[noreturn]] void refuse_untracked(const std::string& file) {
    throw AppError::invalid(fmt::format("cannot stage '{}': file does not exist and is not tracked", file));
}

// Git stages files, links and folders (a nested repository); a FIFO, a socket or a device has no
// content to store, and reading a FIFO would wait for a writer that may never come.
void refuse_special_file(const std::string& file, const struct stat& st) {
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return;
    throw AppError::invalid(fmt::format("cannot stage '{}': only files, symbolic links and folders can be staged", file));
}

// A folder as the changes list names it ("inner/"): a repository of its own inside this one,
// which git adds as a link to the commit it has checked out (a gitlink, as a submodule is
// recorded), with its hint that clones will not hold that repository's files. Any other folder
// is refused as git's library refuses it.
void stage_nested_repository(git_index* index, const std::string& file) {
    std::string name = file;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    check(git_index_add_bypath(index, name.c_str()));
    const git_index_entry* added = git_index_get_bypath(index, name.c_str(), 0);
    if (added && added->mode == GIT_FILEMODE_COMMIT) {
        log::logger("quillmoor_lib::git")
            .warn("adding embedded git repository: {}. Clones of the outer repository will not contain the contents "
                  "of the embedded repository; to add it as a submodule, use: git submodule add <url> {}",
                  name, name);
    }
}

// A tracked file the sparse checkout leaves out of the working tree (git/sparse_checkout.hpp).
bool outside_sparse_checkout(git_index* index, const std::string& file) {
    return worktree_skipped(index, file.c_str(), std::string(), false);
}

// A file whose stage-0 index entry Git writes out through a filter driver.
bool is_filtered(git_index* index, FilterFiles& filters, const std::string& name) {
    const git_index_entry* entry = git_index_get_bypath(index, name.c_str(), 0);
    if (!entry || (entry->mode != GIT_FILEMODE_BLOB && entry->mode != GIT_FILEMODE_BLOB_EXECUTABLE)) return false;
    return filters.applies(name);
}

// The files the library left as they are because their content, converted as a checkout would
// convert it (line endings), is the index's, but whose size is not what the index recorded: git
// takes such a file for changed by its size alone, and `git checkout --` writes it again, so they
// go to `git checkout-index` too.
void rewrite_size_only_changes(git_repository* repo, git_index* index, const std::vector<char*>& checked_out,
                               std::vector<std::string>& through_git) {
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return;
    for (const char* name : checked_out) {
        const git_index_entry* entry = git_index_get_bypath(index, name, 0);
        if (!entry || (entry->mode != GIT_FILEMODE_BLOB && entry->mode != GIT_FILEMODE_BLOB_EXECUTABLE)) continue;
        struct stat st {};
        if (::lstat((std::string(workdir) + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (static_cast<std::uint64_t>(st.st_size) != entry->file_size) through_git.emplace_back(name);
    }
}

// Checks the files out from the index by their exact names (every name must be one the index
// holds: an empty list would mean every file). With pattern matching off, a path-list entry is
// compared with index paths as written, and walked as a folder prefix too, which is harmless
// for names of files.
//
// libgit2 still reads backslashes in path-list entries as escapes, so no entry names a file whose
// name holds one, and such an entry could name another file. Those names go to `git
// checkout-index`, which takes file names literally, and so do files under a filter driver,
// which libgit2 would write in their stored form (a large file's pointer).
void checkout_exact(const std::string& repo_path, git_repository* repo, const LockedIndex& locked,
                    const std::vector<std::string>& names) {
    git_index* index = locked.get();
    FilterFiles filters(repo);
    std::vector<char*> plain;
    std::vector<std::string> through_git;
    for (const auto& name : names) {
        if (name.find('\\') == std::string::npos && !is_filtered(index, filters, name))
            plain.push_back(const_cast<char*>(name.c_str()));
        else
            through_git.push_back(name);
    }
    if (!plain.empty()) {
        git_checkout_options opts = GIT_CHECKOUT_OPTIONS_INIT;
        opts.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
        opts.paths.strings = plain.data();
        opts.paths.count = plain.size();
        check(git_checkout_index(repo, index, &opts));
        rewrite_size_only_changes(repo, index, plain, through_git);
    }
    if (!through_git.empty()) checkout_index_through_git(git_folder(repo, repo_path), through_git, locked.lock());
}

// ---- the ignore file ---------------------------------------------------------------------

bool is_repository_relative(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    // A drive letter ("C:"), whatever the first character's length.
    auto first = utf8::decode_at(path, 0);
    std::size_t first_length = first ? first->length : 1;
    if (path.size() > first_length && path[first_length] == ':') return false;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        std::string_view component = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (component.empty() || component == "." || component == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// The whole file; "" when it does not exist. Any other failure is AppError Io. The path is already
// resolved, so a link found there now is not followed.
std::string read_ignore_file(const std::filesystem::path& path) {
    auto content = files::read_file(path, O_NOFOLLOW);
    if (content) return std::move(*content);
    if (content.error() == ENOENT) return {};
    throw AppError::io_errno(content.error());
}

// The user's own file: rewritten in place, so its mode, owner and hard links stay as they are.
// The path is already resolved: a link put there meanwhile is not followed.
void write_ignore_file(const std::filesystem::path& path, std::string_view content) {
    if (auto written = files::write_file(path, content, 0666, O_NOFOLLOW); !written)
        throw AppError::io_errno(written.error());
}

// Where a chain of symbolic links starting at `path` ends. The end need not exist: a link to a file
// not made yet still has a place it leads to (path resolution alone would stop at the link).
std::expected<std::filesystem::path, int> end_of_links(std::filesystem::path path) {
    // The kernel's own limit on links followed in one lookup.
    constexpr int kMaxHops = 40;
    for (int hops = 0; hops < kMaxHops; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return std::unexpected(errno);
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::error_code ec;
        std::filesystem::path next = std::filesystem::read_symlink(path, ec);
        if (ec) return std::unexpected(ec.value());
        // A relative link is read from the folder that holds it.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return std::unexpected(ELOOP);
}

// The file the repository's .gitignore stands for. A .gitignore that is a symbolic link is
// followed only while it stays in the working tree: appending through a link that leads elsewhere
// would change a file that is not the repository's.
std::filesystem::path ignore_file_of(git_repository* repo, const std::string& ignore_path) {
    struct stat st {};
    if (::lstat(ignore_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return ignore_path;
    auto end = end_of_links(ignore_path);
    if (!end) throw AppError::io(fmt::format("the .gitignore link cannot be followed: {}", os_error_text(end.error())));
    // An absolute path is taken as it is; the links left on its way (folders) are resolved there.
    auto target = real_worktree_target(repo, end->string());
    if (target) return *target;
    if (target.error().kind == WorktreePathError::Kind::Outside)
        throw AppError::invalid("the .gitignore file links outside the repository");
    throw AppError::io(target.error().text);
}

bool has_line(std::string_view content, std::string_view line) {
    std::size_t start = 0;
    while (true) {
        std::size_t nl = content.find('\n', start);
        std::string_view piece = content.substr(start, nl == std::string_view::npos ? nl : nl - start);
        while (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        if (piece == line) return true;
        if (nl == std::string_view::npos) return false;
        start = nl + 1;
    }
}

// Stages the whole list through `git update-index`, which runs the clean step of a filter driver
// (libgit2 would store a large file's content instead of its pointer). Like the library's road it
// takes each name literally, stages a link as a link and a file gone from disk as its deletion,
// refuses a folder, and writes the index only when every name succeeded.
void stage_through_git(git_repository* repo, const LockedIndex& index, const std::string& repo_path,
                       const std::vector<std::string>& files) {
    for (const auto& file : files) {
        struct stat st {};
        if (::lstat(join_path(repo_path, file).c_str(), &st) != 0 && !git_index_get_bypath(index.get(), file.c_str(), 0))
            refuse_untracked(file);
    }
    std::vector<std::string> args{"update-index", "--add", "--remove", "--replace", "--"};
    args.insert(args.end(), files.begin(), files.end());
    GitOutput run = run_git(git_folder(repo, repo_path), args, {.index_file = index.lock().index_file()});
    if (run.exit_code != 0) {
        std::string_view why = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(why.empty() ? "git update-index failed" : why));
    }
}

// Whether any of the files Git would stage from disk passes through a filter driver.
bool any_filtered_on_disk(git_repository* repo, const std::string& repo_path, const std::vector<std::string>& files) {
    FilterFiles filters(repo);
    for (const auto& file : files) {
        struct stat st {};
        if (::lstat(join_path(repo_path, file).c_str(), &st) == 0 && S_ISREG(st.st_mode) && filters.applies(file))
            return true;
    }
    return false;
}

}  // namespace

void stage_paths(const std::string& repo_path, const std::vector<std::string>& files) {
    refuse_nul(files);
    Repository repo = open_repo(repo_path);
    for (const auto& file : files) {
        if (auto why = unstageable_reason(repo.get(), file))
            throw AppError::invalid(fmt::format("cannot stage '{}': {}", file, *why));
    }
    // Held from the read to the write: a writer beside this one, in this process or another,
    // waits for it instead of writing an index that lacks this change (or this one lacking its).
    LockedIndex index(repo.get());
    if (any_filtered_on_disk(repo.get(), repo_path, files)) {
        stage_through_git(repo.get(), index, repo_path, files);
        index.commit();
        return;
    }
    for (const auto& file : files) {
        // lstat: a symbolic link is staged as the link it is, even when its target is missing.
        struct stat st {};
        if (::lstat(join_path(repo_path, file).c_str(), &st) == 0) {
            refuse_special_file(file, st);
            if (S_ISDIR(st.st_mode)) stage_nested_repository(index.get(), file);
            else check(git_index_add_bypath(index.get(), file.c_str()));
        } else if (outside_sparse_checkout(index.get(), file)) {
            // Not in the working tree because the sparse checkout leaves it out: no deletion.
            continue;
        } else if (git_index_get_bypath(index.get(), file.c_str(), 0)) {
            check(git_index_remove_bypath(index.get(), file.c_str()));
        } else {
            refuse_untracked(file);
        }
    }
    index.write();
}

void unstage_paths(const std::string& repo_path, const std::vector<std::string>& files) {
    refuse_nul(files);
    Repository repo = open_repo(repo_path);
    Commit head = head_commit(repo.get());
    if (!head) {
        LockedIndex index(repo.get());
        for (const auto& file : files) {
            if (git_index_remove_bypath(index.get(), file.c_str()) < 0) git_error_clear();
        }
        index.write();
        return;
    }
    if (files.empty()) throw AppError::git("cannot unstage an empty list of paths");
    Tree tree;
    check(git_commit_tree(out(tree), head.get()));
    LockedIndex index(repo.get());
    for (const auto& file : files) reset_path(index.get(), tree.get(), file);
    index.save();
    // The entries just reset carry no record of their files' time and size, and for a file under
    // a filter libgit2 cannot tell by content that it is unchanged: Git records them again.
    FilterFiles filters(repo.get());
    if (std::any_of(files.begin(), files.end(), [&](const std::string& file) { return filters.applies(file); }))
        refresh_index_through_git(git_folder(repo.get(), repo_path), index.lock());
    index.commit();
}

void discard_paths(const std::string& repo_path, const std::vector<std::string>& files) {
    refuse_nul(files);
    Repository repo = open_repo(repo_path);
    LockedIndex index(repo.get());
    // Only names the index holds: an empty list would mean every file, and a folder's name would
    // take in the files under it.
    std::vector<std::string> tracked;
    for (const auto& file : files) {
        if (has_any_entry(index.get(), file.c_str())) tracked.push_back(file);
    }
    if (tracked.empty()) return;
    checkout_exact(repo_path, repo.get(), index, tracked);
    index.commit();
}

std::string gitignore_entry(const std::string& normalised_path) {
    std::string entry = "/";
    for (char c : normalised_path) {
        switch (c) {
            case ' ': case '!': case '#': case '*': case '?': case '[': case '\\': case ']': entry += '\\'; break;
            default: break;
        }
        entry += c;
    }
    return entry;
}

bool add_to_gitignore(const std::string& repo_path, const std::string& file) {
    Repository repo = open_repo(repo_path);
    const char* workdir = git_repository_workdir(repo.get());
    if (!workdir || git_repository_is_bare(repo.get())) throw AppError::invalid("bare repositories do not have a .gitignore");

    std::string path = file;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (!is_repository_relative(path)) throw AppError::invalid("file must be a repository-relative path");
    const std::string entry = gitignore_entry(path);

    std::string ignore_path = workdir;
    if (!ignore_path.empty() && ignore_path.back() != '/') ignore_path += '/';
    ignore_path += ".gitignore";
    const std::filesystem::path ignore_file = ignore_file_of(repo.get(), ignore_path);
    std::string content = read_ignore_file(ignore_file);
    if (!utf8::is_valid(content)) throw AppError::io(".gitignore is not valid UTF-8 text");

    if (has_line(content, entry)) return false;
    const std::string_view eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string updated = content;
    if (!updated.empty() && updated.back() != '\n') updated += eol;
    updated += entry;
    updated += eol;
    write_ignore_file(ignore_file, updated);
    return true;
}

}  // namespace qm::git
