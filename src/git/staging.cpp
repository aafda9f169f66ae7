#include "git/staging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <unordered_map>

#include <fmt/format.h>

#include <git2/sys/index.h>
#include <git2/sys/repository.h>

#include "core/error/app_error.hpp"
#include "git/branch_switch.hpp"
#include "git/checkout_form.hpp"
#include "git/filter_drivers.hpp"
#include "git/index_file.hpp"
#include "git/libgit2.hpp"
#include "git/locked_index.hpp"
#include "git/nested_repository.hpp"
#include "git/runner.hpp"
#include "git/shared_repository.hpp"
#include "git/sparse_checkout.hpp"
#include "git/untracked_cache.hpp"
#include "git/worktree_path.hpp"
#include "git/worktree_writer.hpp"
#include "core/platform/confine.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "core/platform/log.hpp"
#include "core/platform/termination.hpp"
#include "core/platform/utf8.hpp"

namespace qm::git {
namespace {

// libgit2 takes paths as C strings: a NUL would cut the name short and name another file.
void refuse_nul(const std::vector<std::string>& files) {
    for (const auto& file : files) {
        if (file.find('\0') != std::string::npos) throw AppError::invalid("file path must not contain a NUL character");
    }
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

// Takes a path's conflict out of the index as git does, keeping what its sides were in the
// index's resolve-undo record (which `git checkout -m` and `git restore -m` bring the conflict
// back from): each side the conflict has takes that side's place in the record, and a side it
// lacks keeps what an earlier settling of the path recorded there.
void settle_conflict(git_index* index, const char* path) {
    if (!has_conflict(index, path)) return;
    unsigned int modes[3] = {0, 0, 0};
    git_oid ids[3] = {};
    if (const git_index_reuc_entry* kept = git_index_reuc_get_bypath(index, path)) {
        for (int side = 0; side < 3; ++side) {
            modes[side] = kept->mode[side];
            git_oid_cpy(&ids[side], &kept->oid[side]);
        }
    }
    for (int stage = 1; stage <= 3; ++stage) {
        if (const git_index_entry* e = git_index_get_bypath(index, path, stage)) {
            modes[stage - 1] = e->mode;
            git_oid_cpy(&ids[stage - 1], &e->id);
        }
    }
    check(git_index_reuc_add(index, path, static_cast<int>(modes[0]), &ids[0], static_cast<int>(modes[1]), &ids[1],
                             static_cast<int>(modes[2]), &ids[2]));
    check(git_index_conflict_remove(index, path));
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
        settle_conflict(index, p);
        if (has_any_entry(index, p)) check(git_index_remove_bypath(index, p));
        return;
    }

    const git_oid* id = git_tree_entry_id(in_tree.get());
    const auto mode = static_cast<std::uint32_t>(git_tree_entry_filemode(in_tree.get()));
    const git_index_entry* current = git_index_get_bypath(index, p, 0);
    const bool conflicted = has_conflict(index, p);
    if (current && !conflicted && current->mode == mode && git_oid_equal(&current->id, id)) return;
    settle_conflict(index, p);

    git_index_entry entry{};
    entry.mode = mode;
    git_oid_cpy(&entry.id, id);
    entry.path = p;
    check(git_index_add(index, &entry));
}

// A file's identity and record, to tell whether git put a new one in its place.
struct FileMark {
    bool exists = false;
    ino_t ino = 0;
    struct timespec mtime {};
    off_t size = 0;
    bool operator==(const FileMark& o) const {
        return exists == o.exists && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && size == o.size;
    }
};

FileMark mark_of(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return {};
    return {true, st.st_ino, st.st_mtim, st.st_size};
}

// `git <args>` on the held index with the paths, each literally, as its pathspec (through its
// standard input, however many they are), the lock then committed with what git wrote. git finds
// the index as it would unlocked: no index where there was none yet, a split index as it stands,
// on its shared index (IndexLock::child_index_file).
// git's own run of the hook would see the index still locked and named by its lock file, so git
// runs none and the post-index-change hook runs once the index is in place, given `hook_args`,
// where git wrote an index (its lock file replaced by a new one). Throws Git with git's words
// where it fails.
// `before_commit`, where given, runs once git is done where it wrote an index, before that index
// is put in place: a throw from it lets the lock go with nothing git wrote kept and no hook run.
void paths_through_git(const std::string& workdir, LockedIndex& index, std::vector<std::string> args,
                       const std::vector<std::string>& paths, std::vector<std::string> hook_args,
                       const std::function<void()>& before_commit = {}) {
    // Every path literally through git's own option, not a `:(literal)` prefix of each, so that
    // git's words of a path it refuses name the path as the user named it.
    std::string listed;
    for (const std::string& path : paths) listed += path + '\0';
    args.insert(args.begin(), "--literal-pathspecs");
    args.insert(args.end(), {"--pathspec-from-file=-", "--pathspec-file-nul"});
    IndexLock& lock = index.lock();
    const std::string& held = lock.index_file();
    const FileMark before = mark_of(held);
    const GitOutput run = run_git(
        workdir, args, {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = lock.child_index_file(), .input = listed});
    lock.settle_child_index();
    const bool wrote = !(mark_of(held) == before);
    if (wrote && before_commit) before_commit();
    index.commit();
    // git runs the hook where it wrote the index, whether or not it then fails.
    if (wrote) (void)run_hook(workdir, "post-index-change", std::move(hook_args));
    if (run.exit_code != 0) {
        std::string_view said = utf8::trim_white_space(run.stderr);
        if (said.starts_with("error: ")) said.remove_prefix(7);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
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

// git's add of a folder holding a `.git` reads the HEAD there as it asks whether the folder is a
// repository, then the reference HEAD names and packed-refs, and waits on a FIFO among them for
// ever: refused in the words open_repo refuses such a repository in.
void refuse_irregular_nested_references(const std::string& folder) {
    if (std::optional<std::string> why = irregular_reference_file(nullptr, folder)) throw AppError::git(*why);
}

// A folder as the changes list names it ("inner/"): a repository of its own inside this one,
// which git adds as a link to the commit it has checked out (a gitlink, as a submodule is
// recorded), with its hint that clones will not hold that repository's files, marked unchanged
// where git's add marks what it stages so (`marks_unchanged`), and recording the folder's own
// status `st` as git's add records it (the library's add of a registered submodule keeps whole
// seconds alone). Any other folder is refused as git's library refuses it.
void stage_nested_repository(git_index* index, const std::string& file, const struct stat& st, bool marks_unchanged) {
    std::string name = file;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    check(git_index_add_bypath(index, name.c_str()));
    const git_index_entry* added = git_index_get_bypath(index, name.c_str(), 0);
    if (added && added->mode == GIT_FILEMODE_COMMIT) {
        git_index_entry recorded = *added;
        if (marks_unchanged) recorded.flags |= GIT_INDEX_ENTRY_VALID;
        record_made_folder(index, recorded, st);
        added = git_index_get_bypath(index, name.c_str(), 0);
    }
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

// The repository's .gitignore as the path gate lands it: a .gitignore that is a symbolic link is
// followed only while it stays in the working tree and out of the Git folder (appending through a
// link that leads elsewhere would change a file that is not the repository's), and the landing
// then names the file the link leads to, in its held folder.
confine::Landing ignore_file_of(git_repository* repo) {
    auto landed = land_file_in_worktree(repo, ".gitignore");
    if (landed) return std::move(*landed);
    if (landed.error().kind == WorktreePathError::Kind::Outside)
        throw AppError::invalid("the .gitignore file links outside the repository");
    throw AppError::io(landed.error().text);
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

using FilterList = Handle<git_filter_list, &git_filter_list_free>;

// Writes the blob of `size` bytes at `data`. Where core.sharedRepository asks a mode the handle's
// object store (open_repo, shared_objects.hpp) gives the new object and its folder git's modes.
git_oid written_blob(git_repository* repo, const void* data, std::size_t size) {
    git_oid id;
    check(git_blob_create_from_buffer(&id, repo, data, size));
    return id;
}

// The bytes of the index's blob of `name` that git's add looks at for line endings: the entry's,
// else our side's in a conflict; none where the index has neither or it is no blob.
std::optional<std::string> index_blob_for_line_endings(git_repository* repo, git_index* index, const std::string& name) {
    const git_index_entry* entry = git_index_get_bypath(index, name.c_str(), 0);
    if (!entry) entry = git_index_get_bypath(index, name.c_str(), 2);
    if (!entry || entry->mode == GIT_FILEMODE_COMMIT) return std::nullopt;
    Blob blob;
    if (git_blob_lookup(out(blob), repo, &entry->id) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                       static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

// What git's `ls-files --eol` names as the line-ending attributes of `name` ("text=auto",
// "text eol=lf", "" where none is given, ...); none where git does not list it.
std::optional<std::string> line_ending_attributes(const std::string& folder, const std::string& name) {
    const GitOutput run = run_git(folder, {"--literal-pathspecs", "ls-files", "--eol", "-z", "--", name});
    if (run.exit_code != 0) return std::nullopt;
    const std::size_t at = run.stdout.find("attr/");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t tab = run.stdout.find('\t', at);
    if (tab == std::string::npos) return std::nullopt;
    std::string attributes = run.stdout.substr(at + 5, tab - at - 5);
    while (!attributes.empty() && attributes.back() == ' ') attributes.pop_back();
    return attributes;
}

// The blob of a regular file's bytes as Git would store them: through `git hash-object` for a
// file under a filter driver (only Git runs the driver) or holding an ident keyword, else through
// the library's own filters (line endings). The bytes are the ones read through the staging walk, never read again
// by name.
//
// Under core.autocrlf or `text=auto` git's add leaves a file's CRs alone where the index's blob
// of the path is text holding a CRLF; the library does so where that blob holds any CR, and
// `git hash-object` reads no index at all. Where the index's blob holds a CR the two rules are
// brought to git's: `hash-object` stores the file where git's add would convert it, and where
// git's add would not, `hash-object` is told not to (core.autocrlf off, where no attribute asks
// for line endings) or an ident keyword is collapsed here (`text=auto`).
git_oid stored_blob(git_repository* repo, const std::string& repo_path, FilterFiles& filters, const std::string& file,
                    const std::string& bytes, git_index* index, const std::string& name) {
    git_oid id;
    const std::optional<std::string> in_index = index_blob_for_line_endings(repo, index, name);
    const bool cr_in_index = in_index && in_index->find('\r') != std::string::npos;
    const bool keeps_crlf = cr_in_index && index_blob_keeps_crlf(*in_index);
    const bool filtered_by_git = filters.applies(file);
    // The library collapses only the first ident keyword of a file: git stores one with several.
    const bool ident = ident_expands(repo, file, bytes);
    if (filtered_by_git || ident || (cr_in_index && !keeps_crlf)) {
        std::vector<std::string> args{"hash-object", "-w", "--stdin", "--path", file};
        if (keeps_crlf) {
            const std::optional<std::string> attributes = line_ending_attributes(git_folder(repo, repo_path), name);
            if (attributes && attributes->empty()) {
                args.insert(args.begin(), {"-c", "core.autocrlf=false"});
            } else if (attributes && attributes->starts_with("text=auto") && !filtered_by_git) {
                const std::string collapsed = ident_collapsed(bytes);
                return written_blob(repo, collapsed.data(), collapsed.size());
            }
        }
        RunOptions options;
        options.input = bytes;
        GitOutput run = run_git(git_folder(repo, repo_path), args, options);
        std::string_view hex = utf8::trim_white_space(run.stdout);
        if (run.exit_code != 0 || git_oid_fromstrn(&id, hex.data(), hex.size()) != 0) {
            git_error_clear();
            std::string_view why = utf8::trim_white_space(run.stderr);
            throw AppError::git(std::string(why.empty() ? "git hash-object failed" : why));
        }
        return id;
    }
    FilterList filtered;
    check(git_filter_list_load(out(filtered), repo, nullptr, file.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT));
    if (!filtered) return written_blob(repo, bytes.data(), bytes.size());
    git_buf converted = GIT_BUF_INIT;
    const int rc = git_filter_list_apply_to_buffer(&converted, filtered.get(), bytes.data(), bytes.size());
    if (rc == 0) {
        try {
            id = written_blob(repo, converted.ptr, converted.size);
        } catch (...) {
            git_buf_dispose(&converted);
            throw;
        }
        git_buf_dispose(&converted);
    } else {
        git_buf_dispose(&converted);
        check(rc);
    }
    return id;
}

// git's add of a path in conflict looks at our side (stage 2) to tell whether the index holds the
// file with CRs, where core.autocrlf or `text=auto` would normalise its line endings only if it
// does not; the library's filter looks at the base (stage 1). While the library converts a file
// of a path in conflict, its base entry stands for our side (or is taken away where there is
// none), and it is put back as it was before the conflict is settled.
class OursForLineEndings {
public:
    OursForLineEndings(git_index* index, const char* path) : index_(index) {
        if (git_index_get_bypath(index, path, 0)) return;
        const git_index_entry* base = git_index_get_bypath(index, path, 1);
        if (!base) return;
        const git_index_entry* ours = git_index_get_bypath(index, path, 2);
        if (ours && git_oid_equal(&ours->id, &base->id) && ours->mode == base->mode) return;
        saved_ = *base;
        saved_path_ = base->path;
        saved_.path = saved_path_.c_str();
        if (ours) {
            git_index_entry stand = saved_;
            git_oid_cpy(&stand.id, &ours->id);
            stand.mode = ours->mode;
            check(git_index_add(index, &stand));
        } else {
            check(git_index_remove(index, path, 1));
        }
        held_ = true;
    }
    ~OursForLineEndings() {
        if (held_ && git_index_add(index_, &saved_) != 0) git_error_clear();
    }
    OursForLineEndings(const OursForLineEndings&) = delete;
    OursForLineEndings& operator=(const OursForLineEndings&) = delete;

private:
    git_index* index_;
    git_index_entry saved_{};
    std::string saved_path_;
    bool held_ = false;
};

git_index_time index_time(const struct timespec& t) {
    return {static_cast<std::int32_t>(t.tv_sec), static_cast<std::uint32_t>(t.tv_nsec)};
}

// What Git believes of the working tree's modes: its executable bits (core.fileMode) and its
// links (core.symlinks: off where links are checked out as plain files holding their target).
// Both are believed unless set false; git sets the first false itself on file systems without
// the bit (vfat, exFAT, NTFS).
struct TrustedModes {
    bool executable_bit = true;
    bool links = true;
};

TrustedModes trusted_modes(git_repository* repo) {
    TrustedModes trusted;
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return trusted;
    }
    auto read = [&](const char* key, bool& into) {
        int value = 1;
        if (git_config_get_bool(&value, config.get(), key) != 0) {
            git_error_clear();
            return;
        }
        into = value != 0;
    };
    read("core.filemode", trusted.executable_bit);
    read("core.symlinks", trusted.links);
    return trusted;
}

// Whether `key` is given a value anywhere in `config`, whatever that value is.
bool setting_given(git_config* config, const char* key) {
    git_config_entry* entry = nullptr;
    const bool set = git_config_get_entry(&entry, config, key) == 0 && entry;
    git_config_entry_free(entry);
    git_error_clear();
    return set;
}

// Whether the boolean setting `key` is on as the library reads it (off where it cannot be read).
bool setting_on(git_repository* repo, const char* key) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return false;
    }
    int value = 0;
    if (git_config_get_bool(&value, config.get(), key) != 0) {
        git_error_clear();
        return false;
    }
    return value != 0;
}

// Whether git's add marks each entry it stages unchanged (core.ignoreStat), its file's stat data
// then not read against it until the entry is staged anew.
bool add_marks_unchanged(git_repository* repo) { return setting_on(repo, "core.ignorestat"); }

// The entry whose mode a path keeps when the working tree's is not believed: the staged one, else
// of a conflict "ours", then the base, then "theirs", in git's order of preference.
const git_index_entry* entry_for_mode(git_index* index, const char* path) {
    for (int stage : {0, 2, 1, 3}) {
        if (const git_index_entry* e = git_index_get_bypath(index, path, stage)) return e;
    }
    return nullptr;
}

bool is_file_mode(std::uint32_t mode) { return mode == GIT_FILEMODE_BLOB || mode == GIT_FILEMODE_BLOB_EXECUTABLE; }

// The mode git gives a regular file it stages: its own executable bit where both are believed;
// else a path the index holds as a link stays a link where links are off, one it holds as a file
// keeps that mode where the bit is not believed, and a new one is not executable.
std::uint32_t regular_file_mode(bool executable, const git_index_entry* current, TrustedModes trusted) {
    const std::uint32_t own = executable ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
    if (trusted.executable_bit && trusted.links) return own;
    if (!trusted.links && current && current->mode == GIT_FILEMODE_LINK) return GIT_FILEMODE_LINK;
    if (trusted.executable_bit) return own;
    return current && is_file_mode(current->mode) ? current->mode : static_cast<std::uint32_t>(GIT_FILEMODE_BLOB);
}

// Whether the repository ignores letter case (core.ignoreCase true as the library reads it).
bool ignores_case(git_repository* repo) { return setting_on(repo, "core.ignorecase"); }

// Nothing stands at the path in the working tree (a folder on its way is missing or a file).
bool gone_from_disk(git_repository* repo, const std::string& file) {
    auto landed = land_to_stage(repo, file);
    if (!landed) return false;
    struct stat st {};
    return !landed->parent_exists || ::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0;
}

// How git's add reads the stat data its index records against the files as they stand: the
// settings that choose what it compares, and the index file's time (racily clean entries are
// those modified in its second or later). `exact` is false where something besides the entries
// may make git's add write the index (a cache of untracked files or a split index to make or
// drop, a file system monitor), or where it may take an entry of another name for the path (a
// case-insensitive index where names differ in case alone, spelled_as_an_entry): only git's
// own add tells. Under core.ignoreStat git's add reads the
// entries as it otherwise does, marking unchanged only those it stages.
// What git's add of `paths` does with the index's cache of untracked files: the extension to
// stand in the index written (its bytes, header included; empty for none), and whether git's add
// writes the index for the cache alone, whatever the paths hold.
struct UntrackedCachePlan {
    std::string extension;
    bool rewrite = false;
};

struct AddStatRules {
    bool exact = false;
    bool check_stat = true;   // core.checkStat "default" (or unset): also ctime, owner and inode; not "minimal"
    bool trust_ctime = true;  // core.trustCtime
    TrustedModes trusted;
    std::uint32_t index_seconds = 0;  // the index file's modification, 0 where there is none
    // No setting of what changes of submodules to ignore (diff.ignoreSubmodules, an `ignore` of
    // a submodule in the config or in .gitmodules), under which git's add may pass a submodule
    // over: only then does it read each submodule's checked-out commit as below.
    bool submodules_read = false;
    // core.trustCtime, core.ignoreStat or core.ignoreCase is no boolean, which git's add refuses
    // in its own words before it reads anything else: the staging refuses it in those words
    // (`refusal`) where they are known, and is handed to git's add otherwise, whatever the paths.
    // `refusal` holds git's add's words too where it finds nothing of a path named spelled
    // otherwise than an entry (Spelled::gone), dying before it writes anything.
    bool refused = false;
    std::string refusal;
    // A setting under which git's add writes extensions of the index beside its entries (a split
    // index, a file system monitor's token) that the library's writer drops, or does with a cache
    // of untracked files what only it tells (untracked_cache_plan): git's add is handed the paths
    // it takes as the writer does, changed or not.
    bool extensions_by_git = false;
    // The repository ignores letter case and a path named is spelled otherwise than one the index
    // holds or another named but for the case of its letters: git's add takes the spelling it
    // finds first, which only its own reading tells, changed or not (but for a file whose last
    // name alone is spelled otherwise than an entry's, which git's add keeps: spelled_as_entry).
    bool case_by_git = false;
    // Beside the index of paths named, those git's add takes for an entry the index holds spelled
    // otherwise in case alone, which it keeps (spelled_as_an_entry): empty where there is none.
    std::vector<bool> spelled_as_entry;
    // Beside the index of paths named, the name each one's entry takes where git's add stages one
    // under a folder's spelling the index holds (Spelled::respelled): empty where none does so.
    std::vector<std::string> entry_names;
    // What git's add does with the index's cache of untracked files, which the library's writer
    // drops: the one to put in the index written, and whether git's add writes the index for it.
    UntrackedCachePlan untracked_cache;
    // The index keeps a file system monitor's token that git's add drops, with no monitor set,
    // or is split under core.splitIndex false: git's add writes it without them (as the library's
    // writer writes it) whatever the paths hold.
    bool drops_extension = false;
    // core.splitIndex true where the index is not split yet, or a split index with too many
    // entries its shared index does not hold: git's add splits it anew, writing it whatever the
    // paths hold, every entry in a new shared index (split_held_index).
    bool splits = false;
    // How long another shared index must have been left untouched for git's add splitting the
    // index anew to remove it (splitIndex.sharedIndexExpire), read by expiry_cutoff as it
    // removes them: two weeks where unset, none under "never".
    std::optional<std::string> shared_index_expiry = "2.weeks.ago";
    // The index is split and git's add goes on with its shared index "sharedindex.<id>" (this
    // file), every entry but those it replaces left there (write_on_shared_index).
    std::string goes_on;
    // core.splitIndex is on (or no boolean), or the index is split: git's add weighs splitting it
    // anew, going on with its shared index or writing it whole, with a post-index-change hook or
    // without one alike.
    bool split_weighed = false;
    // The shared index of a split index, which git's add touches as it reads the index (so that
    // one in use is not taken for one no index uses any more).
    std::string shared_index;
    // A core.checkStat given no value, which git's add does not survive (it crashes reading it,
    // writing nothing): the writer refuses the staging in words of its own, writing nothing.
    bool check_stat_valueless = false;
};

// A name folded as git folds names where the repository ignores letter case: ASCII letters only.
std::string folded(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The attributes that shape what git stores of a file's content at `path`, each as the library
// reads it ("" where unset); none where they cannot be read.
std::optional<std::vector<std::string>> content_attributes(git_repository* repo, const std::string& path) {
    static const char* names[] = {"text", "eol", "crlf", "ident", "filter", "working-tree-encoding"};
    const char* values[std::size(names)] = {};
    std::vector<std::string> read(std::size(names));
    if (git_attr_get_many(values, repo, 0, path.c_str(), std::size(names), names) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    for (std::size_t i = 0; i < std::size(names); ++i) {
        switch (git_attr_value(values[i])) {
        case GIT_ATTR_VALUE_TRUE: read[i] = "set"; break;
        case GIT_ATTR_VALUE_FALSE: read[i] = "unset"; break;
        case GIT_ATTR_VALUE_STRING: read[i] = std::string("=") + values[i]; break;
        default: break;
        }
    }
    return read;
}

// What stands at a path named where the walk from the tree's top reaches its folder: the type
// of what is there, 0 for nothing; none where the folder is not reached.
std::optional<mode_t> standing_at(git_repository* repo, const std::string& path) {
    auto landed = land_to_stage(repo, path);
    if (!landed || !landed->parent_exists) return std::nullopt;
    struct stat st {};
    if (::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return st.st_mode & S_IFMT;
    return errno == ENOENT ? std::optional<mode_t>(0) : std::nullopt;
}

// How git's add reads a path named where the repository ignores letter case: `as_named`, as
// where case counts; `held`, the same, the index holding an entry spelled as named; `kept`, a file
// or a link standing there whose last name alone is spelled otherwise than the one entry the index
// holds for it but for the case of its letters (an entry of no conflict nor extended flags), the
// index holding none spelled as named: git's add takes it for that entry, which it keeps as it
// is, staging nothing of the file, and writes no index for it; `gone`, such a path where nothing
// stands (its folder there), of which git's add finds nothing, dying before it writes anything;
// `respelled`, a file or a link new to the index standing there in a folder the index spells
// otherwise but for the case of its letters: git's add stages it under the index's spelling of
// each folder on its way it holds, the rest of the name as named; `alias`, a file or a link new to
// the index standing there whose last name alone is spelled otherwise than another's named but
// for the case of its letters, in the same folder, the index holding no entry of either name nor
// a folder of it: git's add, adding new files in the order of their names, refuses the first it
// meets after one so named before it, writing nothing.
enum class Spelled { as_named, held, kept, gone, respelled, alias };

struct CaseReading {
    std::vector<Spelled> marks;      // each path named's
    std::vector<std::string> names;  // the name each path named's entry takes
};

// How git's add reads each path named (Spelled), where the repository ignores letter case. None
// where a path named, or a folder on its way, is spelled otherwise as another path named or a
// path the index holds or a folder on its way otherwise than so (as where the index spells a
// folder two ways, or a path named is one of its folders), which only git's own add tells.
std::optional<CaseReading> spelled_as_an_entry(git_repository* repo, git_index* index,
                                               const std::vector<std::string>& paths) {
    const auto each_step = [](std::string_view name, const auto& meet) {
        for (std::size_t at = name.find('/');; at = name.find('/', at + 1)) {
            meet(name.substr(0, at), at == std::string_view::npos);
            if (at == std::string_view::npos) return;
        }
    };
    const auto trimmed = [](std::string_view name) {
        while (!name.empty() && name.back() == '/') name.remove_suffix(1);
        return name;
    };
    const std::size_t count = git_index_entrycount(index);
    // Each folder the index holds by its name folded, as the index spells it ("" where it spells
    // it more ways than one).
    std::unordered_map<std::string, std::string> folders;
    for (std::size_t i = 0; i < count; ++i) {
        each_step(git_index_get_byindex(index, i)->path, [&](std::string_view step, bool last) {
            if (last) return;
            const auto [at, fresh] = folders.try_emplace(folded(step), step);
            if (!fresh && at->second != step) at->second.clear();
        });
    }
    // The name each path named takes, each folder on its way the index holds spelled as it does,
    // and each other as the path named before it in the order of names (in which git's add adds
    // new files) spells it.
    CaseReading reading{std::vector<Spelled>(paths.size(), Spelled::as_named), std::vector<std::string>(paths.size())};
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return trimmed(paths[a]) < trimmed(paths[b]); });
    std::unordered_map<std::string, std::string> added;  // folders of paths named, as they take them
    for (const std::size_t i : order) {
        std::string name(trimmed(paths[i]));
        bool unclear = false;
        each_step(std::string_view(paths[i]).substr(0, name.size()), [&](std::string_view step, bool last) {
            if (last) return;
            const auto at = folders.find(folded(step));
            const auto before = added.find(folded(step));
            if (at != folders.end() && at->second.empty()) unclear = true;
            else if (at != folders.end()) name.replace(0, step.size(), at->second);
            else if (before != added.end()) name.replace(0, step.size(), before->second);
        });
        if (unclear) return std::nullopt;
        each_step(name, [&](std::string_view step, bool last) {
            if (!last) added.try_emplace(folded(step), step);
        });
        reading.names[i] = std::move(name);
    }
    struct Spelling {
        std::string named;
        bool leaf = false, folder = false;  // a path named's last name, a folder on one's way
        bool aliased = false;               // the last names of paths named spelled more ways than one
    };
    std::unordered_map<std::string, Spelling> spelled;  // by the name folded
    bool differ = false;
    for (const std::string& name : reading.names) {
        each_step(name, [&](std::string_view step, bool last) {
            Spelling& at = spelled.try_emplace(folded(step), Spelling{std::string(step)}).first->second;
            if (at.named != step) {
                if (last && at.leaf && !at.folder) at.aliased = true;
                else differ = true;
            }
            (last ? at.leaf : at.folder) = true;
        });
    }
    std::unordered_map<std::string, int> others;  // entries spelled otherwise, by a path named folded
    std::set<std::string> held;                    // paths named the index holds as named, folded
    for (std::size_t i = 0; i < count && !differ; ++i) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        each_step(entry->path, [&](std::string_view step, bool last) {
            const auto at = spelled.find(folded(step));
            if (at == spelled.end()) return;
            if (at->second.aliased) {
                differ = true;
                return;
            }
            if (at->second.named == step) {
                if (last && at->second.leaf) held.insert(at->first);
                return;
            }
            const bool plain = git_index_entry_stage(entry) == 0 && entry->flags_extended == 0 &&
                               (is_file_mode(entry->mode) || entry->mode == GIT_FILEMODE_LINK);
            if (last && at->second.leaf && !at->second.folder && plain) ++others[at->first];
            else differ = true;
        });
    }
    if (differ) return std::nullopt;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string name = folded(reading.names[i]);
        const auto other = others.find(name);
        const bool respelled = reading.names[i] != trimmed(paths[i]);
        if (spelled.at(name).aliased) {
            const std::optional<mode_t> there = standing_at(repo, paths[i]);
            if (respelled || spelled.at(name).folder || paths[i].ends_with('/') || !there ||
                (*there != S_IFREG && *there != S_IFLNK))
                return std::nullopt;
            reading.marks[i] = Spelled::alias;
            continue;
        }
        if (other == others.end() && !respelled) {
            if (held.count(name)) reading.marks[i] = Spelled::held;
            continue;
        }
        if (paths[i].ends_with('/')) return std::nullopt;
        if (respelled && (other != others.end() || held.count(name) || folders.count(name))) return std::nullopt;
        if (!respelled && (other->second != 1 || held.count(name))) return std::nullopt;
        const std::optional<mode_t> there = standing_at(repo, paths[i]);
        if (!there || (*there != 0 && *there != S_IFREG && *there != S_IFLNK) || (respelled && *there == 0))
            return std::nullopt;
        reading.marks[i] = respelled ? Spelled::respelled : *there == 0 ? Spelled::gone : Spelled::kept;
    }
    return reading;
}

// Whether a submodule's `ignore` is set in the configuration or may be in .gitmodules (any
// mention of the word there, a .gitmodules git would read that is no regular file, or one the
// index holds but the working tree lacks).
bool submodule_ignore_set(git_repository* repo, const git_config* config, git_index* index) {
    bool set = false;
    git_config_foreach_match(config, "^submodule\\..*\\.ignore$", [](const git_config_entry*, void* found) {
        *static_cast<bool*>(found) = true;
        return 0;
    }, &set);
    git_error_clear();
    if (set) return true;
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return true;
    auto read = files::read_file(std::string(workdir) + ".gitmodules", O_NOFOLLOW | O_NONBLOCK);
    if (!read) {
        return read.error() != ENOENT || has_any_entry(index, ".gitmodules");
    }
    std::string lower = *read;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("ignore") != std::string::npos;
}

// The index file as the held lock keeps it: `none` where there is none yet, `readable` where its
// bytes read as an index (`listing` and `layout` then telling where its parts lie).
struct HeldIndexFile {
    bool none = false;
    bool readable = false;
    IndexListing listing;
    IndexLayout layout;
    const IndexLayout::Extension* extension(std::string_view tag) const {
        for (const IndexLayout::Extension& ext : layout.extensions) {
            if (ext.tag == tag) return &ext;
        }
        return nullptr;
    }
};

// Reads the index `bytes` into `file`.
void read_held_index_bytes(std::shared_ptr<const std::string> bytes, HeldIndexFile& file) {
    file.listing.owned = std::move(bytes);
    file.readable = parse_index_layout(file.listing, &file.layout);
}

// Reads the index file `own` into `file`, answering the read's errno (0 once read).
int read_held_index(const std::string& own, HeldIndexFile& file) {
    auto read = files::read_file(own, O_NOFOLLOW | O_NONBLOCK);
    if (!read) {
        file.none = read.error() == ENOENT;
        return read.error();
    }
    read_held_index_bytes(std::make_shared<const std::string>(std::move(*read)), file);
    return 0;
}

// The index file as the held lock keeps it (beside the lock), taken from the lock's own reading
// of it at the first reading that asks and kept for the others: nothing writes it while the lock
// is held, so the staging passes over it once however many of its readings look.
class OwnIndexFile {
public:
    explicit OwnIndexFile(const LockedIndex& index)
        : path_(index.lock().index_file().substr(0, index.lock().index_file().size() - std::string_view(".lock").size())),
          bytes_(index.lock().index_bytes()) {}
    const std::string& path() const { return path_; }
    const HeldIndexFile& get() {
        if (!file_) {
            HeldIndexFile& file = file_.emplace();
            if (bytes_) read_held_index_bytes(bytes_, file);
            else file.none = true;  // there was none when the lock was taken
        }
        return *file_;
    }
    // What was read, where a reading has asked.
    const HeldIndexFile* read() const { return file_ ? &*file_ : nullptr; }

private:
    std::string path_;
    std::shared_ptr<const std::string> bytes_;
    std::optional<HeldIndexFile> file_;
};

// git's variable-length number: seven bits a byte, the first bytes' high bit set, each byte but
// the last standing for one more than its bits say.
std::string varint(std::uint64_t value) {
    std::string out(1, static_cast<char>(value & 127));
    while (value >>= 7) out.insert(out.begin(), static_cast<char>(128 | (--value & 127)));
    return out;
}

std::string be32(std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
    return out;
}

// A cache of untracked files as git's add makes it (the extension, header included): made for
// this working tree on this system (`ident`) and for the walk a status makes (`flags`), no ignore
// file nor folder yet read.
std::string fresh_untracked_cache(const std::string& ident, std::uint32_t flags) {
    std::string data = varint(ident.size() + 1) + ident + '\0';
    data.append(2 * 36, '\0');  // the stat data of info/exclude and of the user's excludes file
    data += be32(flags);
    data.append(2 * 20, '\0');  // their ids
    data += std::string(".gitignore") + '\0';
    data += varint(0);  // no folder
    return "UNTR" + be32(static_cast<std::uint32_t>(data.size())) + data;
}

// The plan for the cache of untracked files, or nothing where only git's add tells. git's add
// makes one anew under core.untrackedCache true (or unset under feature.manyFiles, `many_files`)
// where the index keeps none or one made for another working tree or system, for the walk
// status.showUntrackedFiles asks (every file for "all"), and drops one under false, writing the
// index for it either way. Under "keep" (or the setting unset) it keeps the one the index keeps as
// it stands where each path named is a file or a link whose entry it replaces: a path new to the
// index, gone from it or in conflict marks its folder's names to be read again. Another value
// (which git's add warns of), or none at all, is git's to read; so is an index yet to be made or
// one of no hash where git's add writes a cache, and one under feature.manyFiles yet to be made
// (in another version).
std::optional<UntrackedCachePlan> untracked_cache_plan(git_repository* repo, const git_config* config,
                                                       git_index* index, const HeldIndexFile& file,
                                                       const std::vector<std::string>& paths, bool many_files) {
    enum class Wanted { keep, make, drop } wanted = many_files ? Wanted::make : Wanted::keep;
    const auto value_of = [&](const char* key) -> std::optional<std::optional<std::string>> {
        git_config_entry* entry = nullptr;
        if (git_config_get_entry(&entry, config, key) != 0 || !entry) {
            git_error_clear();
            return std::optional<std::string>();
        }
        const std::unique_ptr<git_config_entry, decltype(&git_config_entry_free)> held(entry, git_config_entry_free);
        if (!entry->value) return std::nullopt;
        return std::optional<std::string>(entry->value);
    };
    const auto setting = value_of("core.untrackedcache");
    if (!setting) return std::nullopt;
    if (*setting) {
        int value = 0;
        if (git_config_parse_bool(&value, (*setting)->c_str()) == 0) wanted = value ? Wanted::make : Wanted::drop;
        else if (::strcasecmp((*setting)->c_str(), "keep") != 0) return std::nullopt;
        git_error_clear();
    }
    if (file.none) {
        if (many_files || wanted == Wanted::make) return std::nullopt;
        return UntrackedCachePlan{};
    }
    if (!file.readable) return std::nullopt;
    const IndexLayout::Extension* untr = file.extension("UNTR");
    if (!untr && wanted != Wanted::make) return UntrackedCachePlan{};
    if (file.layout.skip_hash) return std::nullopt;
    if (wanted == Wanted::drop) return UntrackedCachePlan{{}, true};
    const std::string_view kept = untr ? file.listing.bytes().substr(untr->at, 8 + untr->size) : std::string_view();
    if (wanted == Wanted::make) {
        struct utsname system {};
        const char* workdir = git_repository_workdir(repo);
        if (!workdir || ::uname(&system) != 0) return std::nullopt;
        const std::string ident =
            "Location " + std::string(workdir, std::strlen(workdir) - 1) + ", system " + system.sysname;
        if (untr) {
            const auto cache = parse_untracked_cache(kept.substr(8));
            if (!cache) return std::nullopt;
            if (cache->ident == ident) wanted = Wanted::keep;
        }
        if (wanted == Wanted::make) {
            const auto walk = value_of("status.showuntrackedfiles");
            if (!walk) return std::nullopt;
            std::uint32_t flags = untracked_cache_flags(false);
            if (*walk && **walk == "all") flags = untracked_cache_flags(true);
            else if (*walk && **walk != "normal" && **walk != "no") return std::nullopt;
            return UntrackedCachePlan{fresh_untracked_cache(ident, flags), true};
        }
    }
    for (const std::string& path : paths) {
        if (!git_index_get_bypath(index, path.c_str(), 0) || has_conflict(index, path.c_str())) return std::nullopt;
        auto landed = land_to_stage(repo, path);
        struct stat st {};
        if (!landed || !landed->parent_exists ||
            ::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            return std::nullopt;
    }
    return UntrackedCachePlan{std::string(kept), false};
}

// Whether an entry of `index` may be racily clean: modified, as its record says, in the second
// the index file `own` was last written or later (git's add splitting the index keeps such an
// entry in the index beside the shared one), or the index's time cannot be read to tell.
bool may_be_racily_clean(git_index* index, const std::string& own) {
    struct stat st {};
    if (::stat(own.c_str(), &st) != 0) return true;
    const std::size_t count = git_index_entrycount(index);
    for (std::size_t i = 0; i < count; ++i) {
        // Seconds as the index stores them, in 32 bits without a sign.
        const auto seconds = static_cast<std::uint32_t>(git_index_get_byindex(index, i)->mtime.seconds);
        if (seconds >= static_cast<std::uint32_t>(st.st_mtim.tv_sec)) return true;
    }
    return false;
}

// Whether the entries marked skip-worktree `index` holds, if any, are the writer's to keep beside
// a split index: marked by hand, no sparse checkout on (which git's add reads the marks against),
// and no path named standing for one (which git's add leaves as it is and tells of).
bool skip_worktree_kept(git_repository* repo, git_index* index, const std::vector<std::string>& paths) {
    bool any = false;
    for (std::size_t i = 0, count = git_index_entrycount(index); i < count && !any; ++i)
        any = git_index_get_byindex(index, i)->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE;
    if (!any) return true;
    if (sparse_checkout_on(repo)) return false;
    return std::none_of(paths.begin(), paths.end(), [&](const std::string& path) {
        const git_index_entry* entry = git_index_get_bypath(index, path.c_str(), 0);
        return entry && (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE);
    });
}

// Index order: by name, its bytes as unsigned, a name before those it begins; then by stage.
int index_order(std::string_view a, std::uint32_t a_stage, std::string_view b, std::uint32_t b_stage) {
    if (const int c = a.compare(b); c != 0) return c;
    return a_stage < b_stage ? -1 : a_stage > b_stage ? 1 : 0;
}

// The shared index git's add goes on with where the index `file` (of the file `own`) is split:
// "sharedindex.<id>" beside it, named by its link; empty where only git's add tells. That is
// where the shared index reads as a plain one of the index's version (4, or else 2 or 3), no
// entry marked skip-worktree is git's (skip_worktree_kept), each path named stands as a file or
// link for its one entry or for none, or is gone from the working tree and stands for its one
// entry, none new standing for a folder of entries or in place of one on its way, too few entries
// are replaced or deleted to fill a word of a bitmap that says which, and no path named stands for
// an entry racily clean. `anew` tells whether git's add
// makes a new shared index instead: where the entries the shared index does not hold would be
// more than `max_change` percent of them (entries it deletes weigh nothing), or always for 0.
std::string shared_index_gone_on(git_repository* repo, git_index* index, const HeldIndexFile& file,
                                 const std::string& own, const std::vector<std::string>& paths, int max_change,
                                 bool& anew) {
    const IndexLayout::Extension* link = file.extension("link");
    if (!link || link->size < 20 || file.layout.version < 2 || file.layout.version > 4 || file.extension("FSMN") ||
        !skip_worktree_kept(repo, index, paths))
        return {};
    const std::string folder = std::filesystem::path(own).parent_path().string();
    const std::string shared_path =
        folder + "/sharedindex." + digest::lower_hex(file.listing.bytes().substr(link->at + 8, 20));
    HeldIndexFile shared;
    if (read_held_index(shared_path, shared) != 0 || !shared.readable || shared.layout.version < 2 ||
        shared.layout.version > 4 || (shared.layout.version == 4) != (file.layout.version == 4) ||
        shared.layout.split || shared.layout.skip_hash || shared.layout.sparse)
        return {};
    const std::size_t count = git_index_entrycount(index), base_count = shared.listing.paths.size();
    std::size_t added = 0, deleted = 0, j = 0;
    std::set<std::string_view> in_base;  // the shared index's entries of stage 0 the index holds
    for (std::size_t i = 0; i < count;) {
        const git_index_entry* entry = git_index_get_byindex(index, i);
        const auto stage = static_cast<std::uint32_t>(git_index_entry_stage(entry));
        if ((entry->flags_extended & ~(GIT_INDEX_ENTRY_INTENT_TO_ADD | GIT_INDEX_ENTRY_SKIP_WORKTREE)) != 0) return {};
        const int order =
            j < base_count ? index_order(entry->path, stage, shared.listing.paths[j], shared.listing.stats[j].stage())
                           : -1;
        if (order > 0) {
            ++deleted, ++j;  // deleted before
            continue;
        }
        if (order == 0) {
            if (stage == 0) in_base.insert(shared.listing.paths[j]);
            ++j;
        } else {
            ++added;
        }
        ++i;
    }
    deleted += base_count - j;
    if (file.listing.paths.size() + deleted + paths.size() >= 64) return {};
    std::set<std::string> fresh, gone;
    for (const std::string& path : paths) {
        auto landed = land_to_stage(repo, path);
        if (!landed) return {};
        const bool tracked = git_index_get_bypath(index, path.c_str(), 0) && !has_conflict(index, path.c_str());
        struct stat st {};
        if (!landed->parent_exists ||
            ::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (landed->parent_exists && errno != ENOENT && errno != ENOTDIR) return {};
            if (!tracked) return {};
            gone.insert(path);
            continue;
        }
        if (!(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) return {};
        if (tracked) continue;
        if (has_any_entry(index, path.c_str())) return {};
        for (std::size_t i = 0; i < count; ++i) {
            const std::string_view name = git_index_get_byindex(index, i)->path;
            const bool under = name.size() > path.size() && name.starts_with(path) && name[path.size()] == '/';
            const bool on_way = path.size() > name.size() && std::string_view(path).starts_with(name) &&
                                path[name.size()] == '/';
            if (under || on_way) return {};
        }
        fresh.insert(path);
    }
    // An entry deleted now that the shared index does not hold is one fewer beside it.
    for (const std::string& path : gone) {
        if (!in_base.contains(path)) --added;
    }
    added += fresh.size();
    // An entry racily clean (modified in the second the index was written or later) that git's
    // add keeps goes in the index beside its shared one, weighing nothing toward a new shared
    // index; named, git's add stages it anew, which only it tells.
    struct stat st {};
    if (::stat(own.c_str(), &st) != 0) return {};
    const auto racy = [&](const git_index_entry* entry) {
        return entry && static_cast<std::uint32_t>(entry->mtime.seconds) >= static_cast<std::uint32_t>(st.st_mtime);
    };
    for (const std::string& path : paths) {
        if (racy(git_index_get_bypath(index, path.c_str(), 0))) return {};
    }
    std::size_t racy_count = 0;
    for (std::size_t i = 0; i < count; ++i) racy_count += racy(git_index_get_byindex(index, i)) ? 1 : 0;
    if (file.listing.paths.size() + deleted + paths.size() + racy_count >= 64) return {};
    anew = max_change == 0 || added * 100 > (count - gone.size() + fresh.size()) * static_cast<std::size_t>(max_change);
    return shared_path;
}

// The time at or before which another shared index last touched goes under a
// splitIndex.sharedIndexExpire of `value`, git's add reading it at `now`: `now` itself under "now",
// "yesterday" a day before, and "<n>.<unit>.ago" (<n> of one to six digits, a 0 before it only
// where it is of two, a space for either dot, the words in any case and ".ago" there or not) <n>
// units before, a second, minute, hour, day or week (or their plural)
// counted in seconds as git counts them, in 32 bits that wrap (100000 weeks are 350457856 seconds),
// a month or year (or their plural) as the calendar of the local time zone counts it, the month's
// day and the time of day kept where they are real (the 31st of a month that has 30 days being the
// 1st of the next) and the hour of the offset from UTC kept as it is now across a change of
// summer time; and a day of the calendar, at a time of it or not (below). None for any other
// value, and for a time not before `now` or before the start of 1970, of which git's add dies.
std::optional<std::time_t> expiry_cutoff(std::string_view value, std::time_t now) {
    if (value == "now") return now;
    // git reads the words in any case, and "ago" after the unit or not.
    const std::string lower = folded(value);
    if (lower == "yesterday") return now - 24 * 60 * 60;
    // A time of the local calendar the writer reads as git does only where the offset from UTC is
    // the same a day before and after it: near a change of it, a time held twice or never is read
    // by git as its earlier reckonings in the same run lead it.
    const auto steady = [](std::optional<std::time_t> at) -> std::optional<std::time_t> {
        if (!at || *at == static_cast<std::time_t>(-1)) return {};
        struct tm before {}, then {}, after {};
        const std::time_t earlier = *at - 86400, later = *at + 86400;
        if (!::localtime_r(&earlier, &before) || !::localtime_r(&*at, &then) || !::localtime_r(&later, &after) ||
            before.tm_gmtoff != then.tm_gmtoff || after.tm_gmtoff != then.tm_gmtoff)
            return {};
        return at;
    };
    // "YYYY-MM-DD", the time of day taken from now, as its offset from UTC too; "YYYY-MM-DD HH:MM"
    // and "YYYY-MM-DD HH:MM:SS", the offset that of the time named. A day past the month's last
    // is one in the next, as git reads it; a year before 1970 git reads otherwise.
    const std::string_view shape = std::string_view("dddd-dd-dd dd:dd:dd").substr(0, value.size());
    const auto dated = [&] {
        for (std::size_t i = 0; i < shape.size(); ++i) {
            if (shape[i] == 'd' ? value[i] < '0' || value[i] > '9' : value[i] != shape[i]) return false;
        }
        return true;
    };
    if ((value.size() == 10 || value.size() == 16 || value.size() == 19) && dated()) {
        const auto field = [&](std::size_t at, std::size_t length, int low, int high) -> std::optional<int> {
            int read = 0;
            for (std::size_t i = at; i < at + length; ++i) read = read * 10 + (value[i] - '0');
            if (read < low || read > high) return {};
            return read;
        };
        const auto year = field(0, 4, 1970, 9999), month = field(5, 2, 1, 12), day = field(8, 2, 1, 31);
        if (!year || !month || !day) return {};
        struct tm local {};
        if (!::localtime_r(&now, &local)) return {};
        local.tm_year = *year - 1900;
        local.tm_mon = *month - 1;
        local.tm_mday = *day;
        if (value.size() > 10) {
            const auto hour = field(11, 2, 0, 23), minute = field(14, 2, 0, 59);
            const auto second = value.size() > 16 ? field(17, 2, 0, 59) : std::optional<int>(0);
            if (!hour || !minute || !second) return {};
            local.tm_hour = *hour;
            local.tm_min = *minute;
            local.tm_sec = *second;
            local.tm_isdst = -1;
        }
        const std::optional<std::time_t> cutoff = steady(::mktime(&local));
        if (!cutoff || *cutoff >= now || *cutoff < 0) return {};
        return cutoff;
    }
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    if (digits == 0 || digits > 6 || (value[0] == '0' && digits > 2) || digits + 1 >= value.size() ||
        (value[digits] != '.' && value[digits] != ' '))
        return {};
    std::string_view unit = std::string_view(lower).substr(digits + 1);
    if (unit.size() > 4 && (unit.ends_with(".ago") || unit.ends_with(" ago"))) unit.remove_suffix(4);
    if (unit.ends_with('s')) unit.remove_suffix(1);
    const int count = std::stoi(std::string(value.substr(0, digits)));
    std::optional<std::time_t> cutoff;
    for (const auto& [name, length] : {std::pair{"second", 1}, std::pair{"minute", 60}, std::pair{"hour", 3600},
                                       std::pair{"day", 86400}, std::pair{"week", 7 * 86400}}) {
        if (unit == name)
            cutoff = now - static_cast<std::int32_t>(static_cast<std::uint32_t>(length) * static_cast<std::uint32_t>(count));
    }
    if (unit == "month" || unit == "year") {
        struct tm local {};
        if (!::localtime_r(&now, &local)) return {};
        if (unit == "year") {
            local.tm_year -= count;
        } else {
            local.tm_year -= count / 12;
            local.tm_mon -= count % 12;
            if (local.tm_mon < 0) {
                local.tm_mon += 12;
                local.tm_year -= 1;
            }
        }
        // tm_isdst is left as it is now: the offset from UTC of the time of year now.
        cutoff = steady(::mktime(&local));
        if (!cutoff) return {};
    }
    if (!cutoff || *cutoff >= now || *cutoff < 0) return {};
    return cutoff;
}

// How git reads a value as a boolean: `plain`, one it reads (a word of its own for one in any
// case, none, an empty one or a number of a few digits); `not_one`, printable text without a digit
// that is none of those, which it dies on; `unclear`, anything else (a number with a unit, in hex
// or too large), which only git's own reading tells.
enum class BooleanText { plain, not_one, unclear };

BooleanText boolean_text(const char* value) {
    if (!value) return BooleanText::plain;
    const std::string_view text = value;
    for (const char* word : {"", "true", "yes", "on", "false", "no", "off"}) {
        if (text.size() == std::strlen(word) && ::strncasecmp(value, word, text.size()) == 0) return BooleanText::plain;
    }
    if (text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos) return BooleanText::plain;
    const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    return printable && text.find_first_of("0123456789") == std::string_view::npos ? BooleanText::not_one
                                                                                  : BooleanText::unclear;
}

// Whether git's add reads a configuration entry without dying of it: only those a repository
// and a user's own settings commonly hold, each with a value git reads. Any other is left to git.
bool read_without_dying(const git_config_entry& entry) {
    const std::string_view name = entry.name;
    for (const char* key : {"core.filemode", "core.bare", "core.symlinks", "core.ignorecase", "core.trustctime",
                            "core.ignorestat", "commit.gpgsign"}) {
        if (name == key) return boolean_text(entry.value) == BooleanText::plain;
    }
    if (name == "core.logallrefupdates")
        return boolean_text(entry.value) == BooleanText::plain || (entry.value && ::strcasecmp(entry.value, "always") == 0);
    if (name == "core.repositoryformatversion")
        return entry.value && *entry.value && std::string_view(entry.value).find_first_not_of("0123456789") == std::string_view::npos;
    return entry.value && (name == "core.checkstat" || name == "user.name" || name == "user.email" ||
                           name == "init.defaultbranch");
}

// Whether each entry of the configuration file at `path` is one git's add reads without dying of
// (or there is no such file): git reads the user's and the system's files before the repository's.
bool file_read_without_dying(const std::string& path) {
    const std::optional<ConfigFile> file = open_config_file(path);
    if (!file) return false;
    if (file->missing) return true;
    git_config_iterator* it = nullptr;
    if (git_config_iterator_new(&it, file->config.get()) != 0) {
        git_error_clear();
        return false;
    }
    bool fine = true;
    for (git_config_entry* entry = nullptr; fine && git_config_next(&entry, it) == 0;) fine = read_without_dying(*entry);
    git_config_iterator_free(it);
    git_error_clear();
    return fine;
}

// The words git's add dies in where the first value of core.trustCtime, core.ignoreStat or
// core.ignoreCase it reads no boolean of stands in the repository's own configuration, and each
// entry git reads before it (the system's and the user's files first, then the repository's in
// its order) is one it reads without dying of: none where that is unclear, git's add then handed
// the paths to refuse in its own words.
std::optional<std::string> refusal_of_no_boolean(git_config* config) {
    const auto env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    std::vector<std::string> before;
    const auto nosystem = env("GIT_CONFIG_NOSYSTEM");
    if (nosystem && boolean_text(nosystem->c_str()) != BooleanText::plain) return std::nullopt;
    int no_system = 0;
    if (nosystem && git_config_parse_bool(&no_system, nosystem->c_str()) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    if (!no_system) before.push_back(env("GIT_CONFIG_SYSTEM").value_or("/etc/gitconfig"));
    if (const auto global = env("GIT_CONFIG_GLOBAL")) {
        if (global->empty()) return std::nullopt;
        before.push_back(*global);
    } else {
        const auto home = env("HOME");
        const auto xdg = env("XDG_CONFIG_HOME");
        if (!home || home->empty()) return std::nullopt;
        before.push_back((xdg && !xdg->empty() ? *xdg : *home + "/.config") + "/git/config");
        before.push_back(*home + "/.gitconfig");
    }
    if (!std::all_of(before.begin(), before.end(), file_read_without_dying)) return std::nullopt;
    git_config_iterator* it = nullptr;
    if (git_config_iterator_new(&it, config) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    std::optional<std::string> words;
    bool unclear = false, found = false;
    for (git_config_entry* entry = nullptr; git_config_next(&entry, it) == 0;) {
        const std::string_view name = entry->name;
        // An included file is read where it is included, which the library's order may not show.
        if (name.starts_with("include.") || name.starts_with("includeif.")) unclear = true;
        if (found || unclear || entry->level != GIT_CONFIG_LEVEL_LOCAL) continue;
        if (name == "core.trustctime" || name == "core.ignorestat" || name == "core.ignorecase") {
            const BooleanText text = boolean_text(entry->value);
            if (text == BooleanText::plain) continue;
            if (text == BooleanText::unclear) unclear = true;
            else words = fmt::format("fatal: bad boolean config value '{}' for '{}'", entry->value, name);
            found = true;
        } else if (!read_without_dying(*entry)) {
            unclear = true;
        }
    }
    git_config_iterator_free(it);
    git_error_clear();
    if (unclear) return std::nullopt;
    return words;
}

// Where a value of core.trustCtime, core.ignoreStat or core.ignoreCase is no boolean git reads
// (one a later value overrides too, as git dies of the first it cannot read), which git's add and
// git's reset die of as they start, writing nothing: the words they die in where those are known
// (refusal_of_no_boolean), empty where only git tells them; none where every value reads.
std::optional<std::string> no_boolean_refusal(git_config* config) {
    bool every_value = true;
    for (const char* key : {"core.trustctime", "core.ignorestat", "core.ignorecase"}) {
        git_config_get_multivar_foreach(config, key, nullptr, [](const git_config_entry* entry, void* fine) {
            int value = 0;
            if (entry->value && git_config_parse_bool(&value, entry->value) != 0) *static_cast<bool*>(fine) = false;
            return 0;
        }, &every_value);
        git_error_clear();
    }
    if (every_value) return std::nullopt;
    return refusal_of_no_boolean(config).value_or("");
}

// Whether a value of core.checkStat is given none, which git's add, reset and checkout crash
// reading as they start, writing nothing.
bool check_stat_valueless(git_config* config) {
    bool valueless = false;
    git_config_get_multivar_foreach(config, "core.checkstat", nullptr, [](const git_config_entry* entry, void* into) {
        if (!entry->value) *static_cast<bool*>(into) = true;
        return 0;
    }, &valueless);
    git_error_clear();
    return valueless;
}

// What git's add or reset dies of in the repository's configuration as it starts, writing
// nothing: a core.checkStat of no value, refused in words of the program's own as the staging
// refuses it, or no_boolean_refusal's; none where the configuration cannot be read.
std::optional<std::string> refusal_as_git_starts(git_repository* repo) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    if (check_stat_valueless(config.get())) return "missing value for 'core.checkstat'";
    return no_boolean_refusal(config.get());
}

AddStatRules add_stat_rules(git_repository* repo, const LockedIndex& index, OwnIndexFile& own_file,
                            const std::vector<std::string>& paths) {
    AddStatRules rules;
    rules.trusted = trusted_modes(repo);
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return rules;
    }
    const auto is_set = [&](const char* key) { return setting_given(config.get(), key); };
    const auto boolean = [&](const char* key, bool fallback) -> std::optional<bool> {
        if (!is_set(key)) return fallback;
        int value = 0;
        if (git_config_get_bool(&value, config.get(), key) != 0) {
            git_error_clear();
            return std::nullopt;
        }
        return value != 0;
    };
    // Each value of core.checkStat in the order git reads them, the last "default" or "minimal"
    // deciding (git passes over any other).
    struct CheckStat {
        bool check = true;
        bool valueless = false;
    } check_stat;
    git_config_get_multivar_foreach(config.get(), "core.checkstat", nullptr, [](const git_config_entry* entry, void* into) {
        auto& said = *static_cast<CheckStat*>(into);
        if (!entry->value) said.valueless = true;
        else if (::strcasecmp(entry->value, "minimal") == 0) said.check = false;
        else if (::strcasecmp(entry->value, "default") == 0) said.check = true;
        return 0;
    }, &check_stat);
    git_error_clear();
    if (check_stat.valueless) {
        rules.check_stat_valueless = true;
        return rules;
    }
    if (const auto words = no_boolean_refusal(config.get())) {
        rules.refused = true;
        rules.refusal = *words;
        return rules;
    }
    const std::optional<bool> trust_ctime = boolean("core.trustctime", true);
    const std::optional<bool> ignore_case = boolean("core.ignorecase", false);
    if (!trust_ctime || !ignore_case) {
        rules.refused = true;
        return rules;
    }
    // The index itself, which the held lock keeps as it is.
    const std::string& own = own_file.path();
    const HeldIndexFile& file = own_file.get();
    const IndexLayout::Extension* link = file.readable ? file.extension("link") : nullptr;
    if (link && link->size >= 20) {
        rules.shared_index = std::filesystem::path(own).parent_path().string() + "/sharedindex." +
                             digest::lower_hex(file.listing.bytes().substr(link->at + 8, 20));
    }
    // splitIndex.sharedIndexExpire, which git's add reads only once it has made a new shared
    // index (refusing then a value it cannot read, the shared index left made): "never" and the
    // forms expiry_cutoff reads are the writer's, any other date is git's add's to read.
    bool expiry_known = true;
    if (git_config_entry* entry = nullptr;
        git_config_get_entry(&entry, config.get(), "splitindex.sharedindexexpire") == 0 && entry) {
        const std::string_view value = entry->value ? entry->value : "";
        // "never" in any case, but "now" in its own alone (another case of it git's add dies of).
        const bool never = folded(value) == "never";
        expiry_known = entry->value && (never || expiry_cutoff(value, std::time(nullptr)));
        rules.shared_index_expiry = never ? std::nullopt : std::optional<std::string>(std::string(value));
        git_config_entry_free(entry);
    }
    git_error_clear();
    // core.sharedRepository, whose modes a new shared index gets as the index does, told only
    // where git's reading of it is.
    const bool sharing_told =
        !is_set("core.sharedrepository") || repository_sharing(git_repository_path(repo)).has_value();
    // core.fsmonitor or core.splitIndex false or unset is the writer's: git's add drops a file
    // system monitor's token under either and a split under false, writing the index whatever the
    // paths hold, as the writer does (drops_extension); it goes on with a split index it finds
    // where core.splitIndex is unset, which only git's add writes.
    {
        const std::optional<bool> on = boolean("core.splitindex", false);
        rules.split_weighed = !(on && !*on &&
                                (file.none || (file.readable && !file.extension("link")) ||
                                 (!is_set("core.splitindex") && !file.readable)));
    }
    for (const auto& [key, tag] : {std::pair{"core.fsmonitor", "FSMN"}, std::pair{"core.splitindex", "link"}}) {
        const bool set = is_set(key);
        const std::optional<bool> on = boolean(key, false);
        if (on && !*on && (file.none || (file.readable && !file.extension(tag)) || (!set && !file.readable))) continue;
        if (on && !*on && file.readable && !file.layout.skip_hash && (set || std::string_view(tag) == "FSMN")) {
            rules.drops_extension = true;
            continue;
        }
        // Going on with the shared index of a split index, under core.splitIndex true or unset,
        // where git's add would not weigh a new one.
        // splitIndex.maxPercentChange out of 0 to 100 git's add warns of, going on with 20.
        std::int32_t max_change = 20;
        if (is_set("splitindex.maxpercentchange") &&
            (git_config_get_int32(&max_change, config.get(), "splitindex.maxpercentchange") != 0 || max_change < 0 ||
             max_change > 100)) {
            git_error_clear();
            max_change = -1;
        }
        if ((!set || (on && *on)) && std::string_view(tag) == "link" && file.readable && file.layout.split &&
            !file.layout.skip_hash && !file.layout.sparse && sharing_told && max_change >= 0) {
            bool anew = false;
            rules.goes_on = shared_index_gone_on(repo, index.get(), file, own, paths, max_change, anew);
            if (anew) rules.goes_on.clear();
            rules.splits = anew && expiry_known && !may_be_racily_clean(index.get(), own);
            if (rules.splits || !rules.goes_on.empty()) continue;
        }
        // Split anew where no entry needs more flags than one meant to be added or marked
        // skip-worktree does, and no entry is racily clean.
        if (on && *on && std::string_view(tag) == "link" && file.readable && !file.layout.skip_hash &&
            !file.layout.split && !file.layout.sparse && file.layout.version >= 2 && file.layout.version <= 4 &&
            std::none_of(file.listing.stats.begin(), file.listing.stats.end(),
                         [](const auto& entry) { return (entry.extended & ~0x6000u) != 0; }) &&
            sharing_told && skip_worktree_kept(repo, index.get(), paths) &&
            !is_set("splitindex.maxpercentchange") && expiry_known && !may_be_racily_clean(index.get(), own)) {
            rules.splits = true;
            continue;
        }
        rules.extensions_by_git = true;
        return rules;
    }
    // feature.manyFiles: a cache of untracked files made unless core.untrackedCache says
    // otherwise, and an index yet to be made in version 4.
    const std::optional<bool> many_files = boolean("feature.manyfiles", false);
    if (!many_files) {
        rules.extensions_by_git = true;
        return rules;
    }
    auto untracked = untracked_cache_plan(repo, config.get(), index.get(), file, paths, *many_files);
    // A cache of untracked files kept or made beside a token or split dropped, or an index split
    // anew, is git's add's to write.
    if (!untracked ||
        ((rules.drops_extension || rules.splits || !rules.goes_on.empty()) && !untracked->extension.empty())) {
        rules.extensions_by_git = true;
        return rules;
    }
    rules.untracked_cache = std::move(*untracked);
    if (*ignore_case) {
        const auto reading = spelled_as_an_entry(repo, index.get(), paths);
        const std::vector<Spelled>* marks = reading ? &reading->marks : nullptr;
        const auto has = [&](Spelled what) { return marks && std::find(marks->begin(), marks->end(), what) != marks->end(); };
        // Beside an index git's add writes for more than its entries (or a shared index it touches
        // reading it), what it makes of a path it takes for another is its own to tell; and so is
        // the content of a file staged under another name, where attributes may tell them apart.
        const bool extensions = !rules.untracked_cache.extension.empty() || rules.untracked_cache.rewrite ||
                                rules.drops_extension || rules.splits || !rules.goes_on.empty();
        bool attributes_differ = false;
        if (has(Spelled::respelled)) {
            FilterFiles filters(repo);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                // git's add takes out entries gone before it adds new ones, a folder the index
                // then holds no more spelled as named: what else is named is a file or a link.
                if ((*marks)[i] == Spelled::as_named || (*marks)[i] == Spelled::held) {
                    const std::optional<mode_t> there = standing_at(repo, paths[i]);
                    attributes_differ = attributes_differ || !there || (*there != S_IFREG && *there != S_IFLNK);
                }
                if ((*marks)[i] != Spelled::respelled) continue;
                const auto named = content_attributes(repo, paths[i]);
                const auto taken = content_attributes(repo, reading->names[i]);
                attributes_differ = attributes_differ || filters.applies(paths[i]) ||
                                    filters.applies(reading->names[i]) || !named || !taken || *named != *taken;
            }
        }
        if (!marks ||
            ((has(Spelled::kept) || has(Spelled::gone) || has(Spelled::respelled) || has(Spelled::alias)) && extensions) ||
            (has(Spelled::gone) && !rules.shared_index.empty()) || attributes_differ) {
            rules.case_by_git = true;
            return rules;
        }
        if (has(Spelled::alias)) {
            // git's add dies of the first new file it meets, in the order of their names, spelled
            // otherwise than one added before it but for case, once every path named is found.
            if (has(Spelled::kept) || has(Spelled::gone) || has(Spelled::respelled) || !rules.shared_index.empty()) {
                rules.case_by_git = true;
                return rules;
            }
            std::vector<std::string> aliases;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if ((*marks)[i] == Spelled::alias) aliases.push_back(paths[i]);
                if ((*marks)[i] != Spelled::as_named) continue;
                const std::optional<mode_t> there = standing_at(repo, paths[i]);
                if (!there || (*there != S_IFREG && *there != S_IFLNK)) {
                    rules.case_by_git = true;
                    return rules;
                }
            }
            std::sort(aliases.begin(), aliases.end());
            std::unordered_map<std::string, std::string> added;  // by the name folded
            for (const std::string& path : aliases) {
                const auto [at, fresh] = added.try_emplace(folded(path), path);
                if (fresh || at->second == path) continue;
                rules.refused = true;
                rules.refusal = fmt::format("fatal: will not add file alias '{}' ('{}' already exists in index)", path,
                                            at->second);
                return rules;
            }
        }
        if (has(Spelled::gone)) {
            // git's add dies of the first path named it finds nothing of: where every other is a
            // file or a link standing there or one the index holds, that is the first gone.
            std::size_t first = paths.size();
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if ((*marks)[i] == Spelled::gone) first = std::min(first, i);
                if ((*marks)[i] != Spelled::as_named) continue;
                const std::optional<mode_t> there = standing_at(repo, paths[i]);
                if (!there || (*there != S_IFREG && *there != S_IFLNK)) {
                    rules.case_by_git = true;
                    return rules;
                }
            }
            rules.refused = true;
            rules.refusal = fmt::format("fatal: pathspec '{}' did not match any files", paths[first]);
            return rules;
        }
        if (has(Spelled::kept)) {
            for (const Spelled mark : *marks) rules.spelled_as_entry.push_back(mark == Spelled::kept);
        }
        for (std::size_t i = 0; i < paths.size() && has(Spelled::respelled); ++i)
            rules.entry_names.push_back((*marks)[i] == Spelled::respelled ? reading->names[i] : std::string());
    }
    rules.trust_ctime = *trust_ctime;
    rules.check_stat = check_stat.check;
    rules.submodules_read = !is_set("diff.ignoresubmodules") && !submodule_ignore_set(repo, config.get(), index.get());
    struct stat st {};
    if (::stat(own.c_str(), &st) == 0) rules.index_seconds = static_cast<std::uint32_t>(st.st_mtime);
    else if (errno != ENOENT) return rules;
    rules.exact = true;
    return rules;
}

// What git's add does with the index's cache of untracked files where no post-index-change hook
// stands, as beside one (untracked_cache_plan), or nothing where only git's add tells: so too
// where it keeps or makes one beside a split index or a file system monitor's token, or a setting
// of either, which the library's writer drops or does not make. With neither core.untrackedCache
// nor feature.manyFiles set and no cache in the index the plan is empty, the staging the writer's.
std::optional<UntrackedCachePlan> untracked_cache_without_hook(git_repository* repo, const LockedIndex& index,
                                                               OwnIndexFile& own_file,
                                                               const std::vector<std::string>& paths) {
    Config config;
    if (git_repository_config_snapshot(out(config), repo) != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const auto is_set = [&](const char* key) { return setting_given(config.get(), key); };
    int many_files = 0;
    if (is_set("feature.manyfiles") && git_config_get_bool(&many_files, config.get(), "feature.manyfiles") != 0) {
        git_error_clear();
        return std::nullopt;
    }
    const HeldIndexFile& file = own_file.get();
    auto plan = untracked_cache_plan(repo, config.get(), index.get(), file, paths, many_files != 0);
    if (plan && !plan->extension.empty() &&
        (is_set("core.splitindex") || is_set("core.fsmonitor") || file.extension("link") || file.extension("FSMN")))
        return std::nullopt;
    return plan;
}

// What git's add of `file` finds of the path. `change`: the path is new to the index, in
// conflict, only meant to be added (and not marked unchanged by hand), or a tracked one gone from
// disk (that the sparse checkout does not leave out), or what stands there differs from the
// entry's record as git's add reads it (type, executable bit, times and identity as
// core.checkStat and core.trustCtime choose, size, an entry whose size was cleared as racily
// clean, a submodule's commit) or is racily clean itself: git's add stages it anew (content
// unchanged or not) and writes the index. `unchanged`: git's add keeps the entry (one marked
// unchanged by hand too) and, where every path named is so, writes no index. `kept`: a
// submodule's entry git's add keeps as `unchanged`, once a `git status` in the repository there
// has told it whether that repository holds changes (which may refresh that repository's own
// index). `unknown`: only git's own add tells.
enum class AddFinds { change, unchanged, kept, unknown };

// What git's add finds of a folder at a path the index holds as a submodule's commit (`entry`),
// or not at all: it reads no stat data of it, only the commit the repository there has checked
// out, and stages that where the entry records another or there is none. A folder without a
// `.git`, as a submodule not checked out leaves, is kept as its entry records it, and so is one
// whose repository has the entry's commit checked out or none yet, after git's status there.
// `folder` names the folder from the tree's top, for the library to open the repository inside.
AddFinds what_add_finds_of_folder(const confine::Landing& landed, const std::string& folder,
                                  const git_index_entry* entry) {
    struct stat dot_git {};
    if (::fstatat(landed.parent.get(), (landed.leaf + "/.git").c_str(), &dot_git, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || !entry) return AddFinds::unknown;
        return AddFinds::unchanged;
    }
    refuse_irregular_nested_references(folder);
    if (!is_nested_repository(folder)) return AddFinds::unknown;
    Repository nested;
    if (git_repository_open_ext(out(nested), folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0) {
        git_error_clear();
        return AddFinds::unknown;
    }
    if (git_repository_head_unborn(nested.get()) == 1) return entry ? AddFinds::kept : AddFinds::unknown;
    git_error_clear();
    git_oid head;
    if (git_reference_name_to_id(&head, nested.get(), "HEAD") != 0) {
        git_error_clear();
        return AddFinds::unknown;
    }
    if (!entry || !git_oid_equal(&head, &entry->id)) return AddFinds::change;
    return AddFinds::kept;
}

// The staging walk's landing of each path staged, walked at the first reading that asks and
// handed to the others: the folder it holds is the one the walk judged, and each reading looks
// at the name in it again.
class StagingLandings {
public:
    using Landed = std::expected<confine::Landing, std::string>;
    StagingLandings(git_repository* repo, const std::vector<std::string>& files)
        : repo_(repo), files_(files), landed_(files.size()) {}
    const Landed& of(std::size_t i) {
        if (!landed_[i]) landed_[i].emplace(land_to_stage(repo_, files_[i]));
        return *landed_[i];
    }

private:
    git_repository* repo_;
    const std::vector<std::string>& files_;
    std::vector<std::optional<Landed>> landed_;
};

AddFinds what_add_finds(git_repository* repo, git_index* index, const std::string& file, const AddStatRules& rules,
                        const std::expected<confine::Landing, std::string>& landed) {
    if (!landed) return AddFinds::unknown;
    struct stat st {};
    if (!landed->parent_exists || ::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (landed->parent_exists && errno != ENOENT && errno != ENOTDIR) return AddFinds::unknown;
        return has_any_entry(index, file.c_str()) && !outside_sparse_checkout(index, file) ? AddFinds::change
                                                                                          : AddFinds::unknown;
    }
    const git_index_entry* entry = git_index_get_bypath(index, file.c_str(), 0);
    if (S_ISDIR(st.st_mode)) {
        if (has_conflict(index, file.c_str()) || !rules.exact || !rules.submodules_read) return AddFinds::unknown;
        if (entry && (entry->mode != GIT_FILEMODE_COMMIT || (entry->flags & GIT_INDEX_ENTRY_VALID) ||
                      outside_sparse_checkout(index, file)))
            return AddFinds::unknown;
        return what_add_finds_of_folder(*landed, git_repository_workdir(repo) + file, entry);
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return AddFinds::unknown;
    if (!entry) return AddFinds::change;
    // Only meant to be added, it is new to git's add, but for one also marked unchanged by hand,
    // which git's add does not read against its file either (below).
    if ((entry->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) && !(entry->flags & GIT_INDEX_ENTRY_VALID))
        return AddFinds::change;
    if (outside_sparse_checkout(index, file)) return AddFinds::unknown;
    // An entry marked unchanged by hand is not read against its file, which git's add leaves
    // unstaged whatever it holds.
    if (entry->flags & GIT_INDEX_ENTRY_VALID) return rules.exact ? AddFinds::unchanged : AddFinds::unknown;
    const auto u32 = [](auto v) { return static_cast<std::uint32_t>(v); };
    // Size and the second of modification: what every core.checkStat compares.
    if (entry->file_size != u32(st.st_size) || u32(entry->mtime.seconds) != u32(st.st_mtim.tv_sec))
        return AddFinds::change;
    if (!rules.exact) return AddFinds::unknown;
    if (entry->mode == GIT_FILEMODE_BLOB || entry->mode == GIT_FILEMODE_BLOB_EXECUTABLE) {
        if (!S_ISREG(st.st_mode)) return AddFinds::change;
        if (rules.trusted.executable_bit && ((entry->mode ^ st.st_mode) & S_IXUSR)) return AddFinds::change;
    } else if (entry->mode == GIT_FILEMODE_LINK) {
        // Where links are off, a link checked out as a plain file holding its target is the link.
        if (!S_ISLNK(st.st_mode) && (rules.trusted.links || !S_ISREG(st.st_mode))) return AddFinds::change;
    } else if (entry->mode == GIT_FILEMODE_COMMIT) {
        // A file or a link where a submodule's commit is recorded: git's add stages it in the
        // commit's place, whatever its status.
        return AddFinds::change;
    } else {
        return AddFinds::unknown;
    }
    // git compares no times below the second, and no device: a file on another device than its
    // entry records, its identity otherwise the same, is one git's add keeps as it is.
    if (rules.check_stat) {
        if (rules.trust_ctime && u32(entry->ctime.seconds) != u32(st.st_ctim.tv_sec)) return AddFinds::change;
        if (entry->uid != u32(st.st_uid) || entry->gid != u32(st.st_gid) || entry->ino != u32(st.st_ino))
            return AddFinds::change;
    }
    static const git_oid empty_blob = [] {
        git_oid id;
        git_oid_fromstr(&id, "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
        return id;
    }();
    if (entry->file_size == 0 && !git_oid_equal(&entry->id, &empty_blob)) return AddFinds::change;
    if (rules.index_seconds != 0 && rules.index_seconds <= u32(entry->mtime.seconds)) return AddFinds::change;
    return AddFinds::unchanged;
}

// The `git status` git's add runs in a submodule whose entry it keeps, to tell whether that
// repository holds changes: in the repository's folder and on its own Git folder, taking the
// locks a status takes (so it refreshes that repository's index where it finds it stale, as git's
// add leaves it). What it says is not needed.
void submodule_status(const std::string& folder) {
    (void)run_git(folder, {"status", "--porcelain=2", "-uno"},
                  {.env = {{"GIT_DIR", ".git"}, {"GIT_OPTIONAL_LOCKS", "1"}}});
}

// Where the cache of trees `nodes` keeps the folder `path` names: the node of the folder it is in
// and its place among that node's sub-folders; none where the cache keeps no such folder.
std::optional<std::pair<std::size_t, std::size_t>> cached_folder(const std::vector<CacheTreeNode>& nodes,
                                                                 std::string_view path) {
    std::size_t at = 0;
    while (!nodes.empty() && !path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        const auto& children = nodes[at].children;
        const auto child =
            std::find_if(children.begin(), children.end(), [&](std::size_t c) { return nodes[c].name == name; });
        if (child == children.end()) break;
        if (slash == std::string_view::npos) return std::pair{at, static_cast<std::size_t>(child - children.begin())};
        at = *child;
        path.remove_prefix(slash + 1);
    }
    return std::nullopt;
}

// Writes `bytes` over the held lock file, by its name, as one step against an ending on a signal.
void write_held_index(const IndexLock& lock, std::string_view bytes) {
    int err = 0;
    lock.write_by_name([&] {
        if (auto written = files::write_file(lock.index_file(), bytes, 0644, O_NOFOLLOW); !written) err = written.error();
    });
    if (err != 0) throw AppError::io_errno(err);
}

// The cache of trees as git's staging leaves it: git takes out the folder a staged path names
// (a file stands where it was now), where the library only marks that folder's tree changed and
// keeps it. Rewrites the index the library wrote to the held lock so, leaving it as written
// where no staged path names a folder the cache keeps. The library keeps every folder of the
// cache it read, so where it read the index file `before` as it stands beside the lock (a plain
// index whose cache of trees reads, or none at all), that is told without reading back what it
// wrote.
void drop_folders_staged_over(const LockedIndex& index, const std::vector<std::string>& paths,
                              const HeldIndexFile* before) {
    if (before && (before->none || (before->readable && !before->layout.split && !before->layout.skip_hash &&
                                    !before->layout.sparse && !before->listing.cache_tree_damaged))) {
        const std::optional<CacheTree>& cache = before->listing.cache_tree;
        if (!cache || std::none_of(paths.begin(), paths.end(),
                                   [&](const std::string& path) { return cached_folder(cache->nodes, path); }))
            return;
    }
    const std::string& held = index.lock().index_file();
    HeldIndexFile file;
    if (const int error = read_held_index(held, file)) throw AppError::io_errno(error);
    IndexListing& listing = file.listing;
    const IndexLayout& layout = file.layout;
    if (!file.readable || !listing.cache_tree || layout.skip_hash) return;
    std::vector<CacheTreeNode>& nodes = listing.cache_tree->nodes;
    bool dropped = false;
    for (const std::string& path : paths) {
        const auto found = cached_folder(nodes, path);
        if (!found) continue;
        auto& [at, place] = *found;
        nodes[at].entries = -1;
        nodes[at].id.reset();
        nodes[at].children.erase(nodes[at].children.begin() + static_cast<std::ptrdiff_t>(place));
        dropped = true;
    }
    if (!dropped) return;
    std::string tree;
    const std::function<void(std::size_t)> put = [&](std::size_t at) {
        const CacheTreeNode& node = nodes[at];
        tree += node.name;
        tree += '\0';
        tree += fmt::format("{} {}\n", node.entries, node.children.size());
        if (node.id) tree.append(reinterpret_cast<const char*>(node.id->data()), node.id->size());
        for (std::size_t child : node.children) put(child);
    };
    put(0);
    const std::string_view bytes = listing.bytes();
    std::string out(bytes.substr(0, layout.extensions_at));
    for (const IndexLayout::Extension& ext : layout.extensions) {
        if (ext.tag != "TREE") {
            out.append(bytes.substr(ext.at, 8 + ext.size));
            continue;
        }
        out += "TREE";
        const auto size = static_cast<std::uint32_t>(tree.size());
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((size >> shift) & 0xff);
        out += tree;
    }
    out += digest::sha1(out);
    write_held_index(index.lock(), out);
}

// Puts the extension `kept` (its header included) of the index read back into the index the
// library wrote to the held lock, which dropped it, after the library's own extensions (the cache
// of trees, the resolve-undo record), where git writes a cache of untracked files.
void carry_extension(const LockedIndex& index, std::string_view kept) {
    const std::string& held = index.lock().index_file();
    HeldIndexFile file;
    if (const int error = read_held_index(held, file)) throw AppError::io_errno(error);
    if (!file.readable || file.layout.skip_hash)
        throw AppError::io("the index written does not read back as an index");
    const std::string_view bytes = file.listing.bytes();
    std::string out(bytes.substr(0, bytes.size() - 20));
    out += kept;
    out += digest::sha1(out);
    write_held_index(index.lock(), out);
}

// Git's bitmap of entry positions as it stores it (EWAH, 64 bits a word): the number of bits (one
// past the last set), the number of words, the words (each run-length word, counting the empty
// words before its literal words and how many of those follow, then those literal words) and the
// place of the last run-length word. `positions` ascending; no literal word may be full.
std::string ewah_bitmap(const std::vector<std::size_t>& positions) {
    std::vector<std::uint64_t> words{0};
    std::size_t rlw = 0, run = 0, literals = 0, next_word = 0;
    const auto close = [&] {
        words[rlw] = (static_cast<std::uint64_t>(literals) << 33) | (static_cast<std::uint64_t>(run) << 1);
    };
    for (std::size_t at = 0; at < positions.size();) {
        const std::size_t word = positions[at] / 64;
        std::uint64_t literal = 0;
        for (; at < positions.size() && positions[at] / 64 == word; ++at)
            literal |= std::uint64_t{1} << (positions[at] % 64);
        if (word > next_word) {
            if (literals == 0) {
                run += word - next_word;
            } else {
                close();
                words.push_back(0);
                rlw = words.size() - 1;
                run = word - next_word;
                literals = 0;
            }
        }
        words.push_back(literal);
        ++literals;
        next_word = word + 1;
    }
    close();
    std::string out = be32(static_cast<std::uint32_t>(positions.empty() ? 0 : positions.back() + 1));
    out += be32(static_cast<std::uint32_t>(words.size()));
    for (std::uint64_t w : words)
        out += be32(static_cast<std::uint32_t>(w >> 32)) + be32(static_cast<std::uint32_t>(w));
    out += be32(static_cast<std::uint32_t>(rlw));
    return out;
}

// The version git gives an index of the entries `file` holds: 4 where it is of version 4 (its
// paths told by what they share with the one before), else 3 where one needs more flags.
std::uint32_t needed_version(const HeldIndexFile& file) {
    if (file.layout.version == 4) return 4;
    const bool extended = std::any_of(file.listing.stats.begin(), file.listing.stats.end(),
                                      [](const IndexEntryStat& entry) { return (entry.flags & 0x4000) != 0; });
    return extended ? 3 : 2;
}

// Splits the index the library wrote to the held lock as git's add splits an index anew: every
// entry goes to a shared index "sharedindex.<id>" in the Git folder `git_dir` (a linked working
// tree's own, beside its index, as git's add keeps it there), named by its hash
// (the header and the entries, no extension), and the index keeps no entry of its own, but a link
// naming that shared index, with nothing to delete from it nor replace, before its extensions.
// The shared index gets the mode git's write gives it under core.sharedRepository, as the index
// does. Other shared indexes last touched at or before the cut-off `expiry` reads (expiry_cutoff) go
// (none where it is none).
void split_held_index(const LockedIndex& index, const std::string& git_dir, const std::optional<std::string>& expiry) {
    const std::string& held = index.lock().index_file();
    HeldIndexFile file;
    if (const int error = read_held_index(held, file)) throw AppError::io_errno(error);
    if (!file.readable || file.layout.skip_hash || file.layout.split || file.layout.version < 2 ||
        file.layout.version > 4)
        throw AppError::io("the index written does not read back as a plain index");
    const std::string_view bytes = file.listing.bytes();
    std::string shared(bytes.substr(0, file.layout.extensions_at));
    shared.replace(4, 4, be32(needed_version(file)));
    const std::string id = digest::sha1(shared);
    shared += id;
    std::string folder = git_dir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // Written whole under a name of its own, then put in place as git puts it: a name no reader of
    // shared indexes takes for one, as git's own.
    const std::string name = folder + "/sharedindex." + digest::lower_hex(id);
    // Listed for the ending on a signal until it is in place, so that a run told to end leaves no
    // part behind.
    std::string part;
    termination::HeldLockFile listed;
    {
        files::UniqueFd fd;
        int failed = EEXIST;
        std::random_device random;
        for (int attempt = 0; attempt < 16 && !fd.valid() && failed == EEXIST; ++attempt) {
            part = fmt::format("{}/sharedindex_{:08x}", folder, random());
            auto made = termination::HeldLockFile::make(listed, AT_FDCWD, part, O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (made) fd = std::move(*made);
            else failed = made.error();
        }
        if (!fd.valid()) throw AppError::io_errno(failed);
        const auto drop = [&] { listed.release([&] { ::unlink(part.c_str()); }); };
        if (auto written = files::write_all(fd.get(), shared); !written) {
            drop();
            throw AppError::io_errno(written.error());
        }
        if (!share_as_git_does(fd.get(), index.lock().sharing())) {
            const int err = errno;
            drop();
            throw AppError::io(
                fmt::format("the new shared index cannot be given its shared mode: {}", os_error_text(err)));
        }
    }
    if (auto put = confine::put_listed_in_place(listed, AT_FDCWD, part, AT_FDCWD, name); !put)
        throw AppError::io_errno(put.error());
    // Every other shared index last touched that long ago or before goes, as git's add removes
    // them once it has made one (a shared index in use is touched at each reading of its index).
    struct CloseDir {
        void operator()(DIR* d) const noexcept { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(expiry ? ::opendir(folder.c_str()) : nullptr);
    if (dir) {
        // The clock read finely, as git reads it: a file touched just before (the shared index the
        // index was split on, touched as it was read) is never dated after it, as it may be after
        // the coarser clock of time().
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::time_t before = expiry_cutoff(*expiry, now.tv_sec).value_or(0);
        // A cut-off at the start of 1970 removes none, as git's add reads it as "never"; a file
        // dated before 1970 is never old enough for git's add, which reads its time unsigned.
        while (const dirent* entry = before > 0 ? ::readdir(dir.get()) : nullptr) {
            const std::string_view other = entry->d_name;
            struct stat st {};
            if (!other.starts_with("sharedindex.") || folder + "/" + std::string(other) == name ||
                ::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_mtime < 0 || st.st_mtime > before)
                continue;
            (void)::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
        }
    }
    const std::string link = id + ewah_bitmap({}) + ewah_bitmap({});
    std::string out = std::string("DIRC", 4) + be32(file.layout.version == 4 ? 4 : 2) + be32(0);
    out += "link" + be32(static_cast<std::uint32_t>(link.size())) + link;
    for (const IndexLayout::Extension& ext : file.layout.extensions) out.append(bytes.substr(ext.at, 8 + ext.size));
    out += digest::sha1(out);
    write_held_index(index.lock(), out);
}

// Writes the index the library wrote to the held lock as git's add writes a split index going on
// with its shared index `shared_path` (shared_index_gone_on): each entry that differs from the
// shared index's in its place, or is racily clean (modified in the second the index `own` was
// last written or later), goes in the index, in that order and its name left out (the shared
// one names it), marked in the bitmap of entries replaced, then each entry the shared index does
// not hold, whole, and each of its entries the index lacks is marked in the bitmap of entries
// deleted; the extensions follow.
void write_on_shared_index(const LockedIndex& index, const std::string& shared_path) {
    const std::string& held = index.lock().index_file();
    const std::string own = held.substr(0, held.size() - std::string_view(".lock").size());
    struct stat written_at {};
    if (::stat(own.c_str(), &written_at) != 0) throw AppError::io_errno(errno);
    const auto racy_from = static_cast<std::uint32_t>(written_at.st_mtime);
    HeldIndexFile file, shared;
    if (const int error = read_held_index(held, file)) throw AppError::io_errno(error);
    if (const int error = read_held_index(shared_path, shared)) throw AppError::io_errno(error);
    if (!file.readable || file.layout.skip_hash || file.layout.split || file.layout.version < 2 ||
        file.layout.version > 4 || !shared.readable)
        throw AppError::io("the index written does not read back as a plain index");
    // Version 4 tells each path by what it shares with the one written before (none before the
    // first, nor after an entry whose name is left out), and pads no entry.
    const bool v4 = file.layout.version == 4;
    std::string previous;
    const std::string_view bytes = file.listing.bytes(), base = shared.listing.bytes();
    // Stat data, id and flags, and the flags of an entry that needs more.
    const auto fixed = [](const IndexEntryStat& entry) -> std::size_t { return entry.flags & 0x4000 ? 64 : 62; };
    bool extended = false;  // an entry written needs more flags: version 3
    std::vector<std::size_t> replaced, deleted;
    std::string entries, added;
    std::size_t j = 0, added_count = 0;
    const std::size_t ours_count = file.listing.paths.size(), base_count = shared.listing.paths.size();
    for (std::size_t i = 0; i < ours_count;) {
        const int order = j < base_count ? index_order(file.listing.paths[i], file.listing.stats[i].stage(),
                                                       shared.listing.paths[j], shared.listing.stats[j].stage())
                                         : -1;
        if (order > 0) {
            deleted.push_back(j++);
            continue;
        }
        const std::size_t at = file.layout.offsets[i];
        if (order < 0) {
            // New to the shared index: the entry whole, its name too, after those replaced.
            const std::size_t end = i + 1 < ours_count ? file.layout.offsets[i + 1] : file.layout.extensions_at;
            if (v4) {
                const std::string_view path = file.listing.paths[i];
                std::size_t common = 0;
                while (common < previous.size() && common < path.size() && path[common] == previous[common]) ++common;
                added.append(bytes.substr(at, fixed(file.listing.stats[i])));
                added += varint(previous.size() - common);
                added.append(path.substr(common));
                added += '\0';
                previous.assign(path);
            } else {
                added.append(bytes.substr(at, end - at));
            }
            extended = extended || (file.listing.stats[i].flags & 0x4000);
            ++added_count;
            ++i;
            continue;
        }
        const std::string_view ours = bytes.substr(at, fixed(file.listing.stats[i]));
        if (ours != base.substr(shared.layout.offsets[j], fixed(shared.listing.stats[j])) ||
            file.listing.stats[i].mtime_s >= racy_from) {
            replaced.push_back(j);
            std::string entry(ours);
            entry[60] = static_cast<char>(entry[60] & 0xf0);  // no name: its length none
            entry[61] = 0;
            if (v4) entry += std::string(2, '\0');  // nothing shared, nothing of its own
            else entry.append(8 - ours.size() % 8, '\0');  // its name's end, padded to eight bytes
            entries += entry;
            extended = extended || ours.size() == 64;
        }
        ++i, ++j;
    }
    while (j < base_count) deleted.push_back(j++);
    entries += added;
    const std::size_t written_count = replaced.size() + added_count;
    if (replaced.size() >= 64 || deleted.size() >= 64)
        throw AppError::io("too many entries replaced in the shared index");
    const std::string link = std::string(base.substr(base.size() - 20)) + ewah_bitmap(deleted) + ewah_bitmap(replaced);
    std::string out =
        std::string("DIRC", 4) + be32(v4 ? 4 : extended ? 3 : 2) + be32(static_cast<std::uint32_t>(written_count)) + entries;
    out += "link" + be32(static_cast<std::uint32_t>(link.size())) + link;
    for (const IndexLayout::Extension& ext : file.layout.extensions) out.append(bytes.substr(ext.at, 8 + ext.size));
    out += digest::sha1(out);
    write_held_index(index.lock(), out);
}

// The hooks git's checkout of paths runs once the files are written and the index is in place:
// post-index-change, then post-checkout given HEAD's commit twice (zeros on a branch yet to be
// born) and 0 for a checkout of files. A post-checkout that fails fails the checkout, in what it
// said, with the files and the index left written.
void checkout_hooks(git_repository* repo, const std::string& workdir) {
    if (!hook_stands(workdir, {}, {"post-index-change", "post-checkout"})) return;
    (void)run_hook(workdir, "post-index-change", {"0", "0"});
    Commit head = head_commit(repo);
    char hex[GIT_OID_HEXSZ + 1] = {};
    if (head) git_oid_tostr(hex, sizeof hex, git_commit_id(head.get()));
    else std::fill(hex, hex + GIT_OID_HEXSZ, '0');
    const GitOutput run = run_hook(workdir, "post-checkout", {hex, hex, "0"});
    if (run.exit_code != 0) {
        std::string_view said = utf8::trim_white_space(run.stderr);
        if (said.starts_with("error: ")) said.remove_prefix(7);
        throw AppError::git(std::string(said.empty() ? "the post-checkout hook failed" : said));
    }
}

// ---- what git's add read by name, checked against what the staging walk reads -------------

// What the staging walk reads at `file` now, as the ids git may have stored it under: a link's
// text; a regular file's bytes as they are and as the library's filters store them (the bytes
// kept, for git's own filters where neither is what git staged). `judged` is false where the walk
// reaches nothing it can read there (a link on the way, a folder, a FIFO, a file gone).
struct GatedContent {
    bool judged = false;
    bool absent = false;  // the walk reached the path's folder, or where it ends, and nothing is there
    bool regular = false;
    std::vector<std::string> ids;
    std::string bytes;
};

std::string blob_hex(const void* data, std::size_t size) {
    git_oid id;
    check(git_odb_hash(&id, data, size, GIT_OBJECT_BLOB));
    return oid_hex(&id);
}

GatedContent gated_content(git_repository* repo, const std::string& file) {
    GatedContent read;
    auto landed = land_to_stage(repo, file);
    if (!landed) return read;
    if (!landed->parent_exists) {
        read.absent = true;
        return read;
    }
    const int dir = landed->parent.get();
    struct stat st {};
    if (::fstatat(dir, landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        read.absent = errno == ENOENT || errno == ENOTDIR;
        return read;
    }
    if (S_ISLNK(st.st_mode)) {
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
        const ssize_t n = ::readlinkat(dir, landed->leaf.c_str(), text.data(), text.size());
        if (n < 0) return read;
        text.resize(static_cast<std::size_t>(n));
        read.ids.push_back(blob_hex(text.data(), text.size()));
        read.judged = true;
        return read;
    }
    if (!S_ISREG(st.st_mode)) return read;
    auto opened = confine::open_landed_file(*landed);
    if (!opened) return read;
    auto bytes = files::read_to_end(opened->get());
    if (!bytes) return read;
    read.bytes = std::move(*bytes);
    read.ids.push_back(blob_hex(read.bytes.data(), read.bytes.size()));
    FilterList filtered;
    if (git_filter_list_load(out(filtered), repo, nullptr, file.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT) == 0 &&
        filtered) {
        git_buf converted = GIT_BUF_INIT;
        if (git_filter_list_apply_to_buffer(&converted, filtered.get(), read.bytes.data(), read.bytes.size()) == 0)
            read.ids.push_back(blob_hex(converted.ptr, converted.size));
        git_buf_dispose(&converted);
    }
    git_error_clear();
    read.regular = read.judged = true;
    return read;
}

using StagedEntries = std::map<std::string, std::pair<std::string, std::string>>;

// The index's entries of stage 0 as git reads the index file `index_file` (path to mode and id),
// or none where git cannot read it (a setting git dies of as it starts).
std::optional<StagedEntries> staged_entries(const std::string& workdir, const std::string& index_file) {
    const GitOutput run = run_git(workdir, {"ls-files", "-s", "-z"}, {.index_file = index_file});
    if (run.exit_code != 0) return std::nullopt;
    StagedEntries entries;
    std::string_view text = run.stdout;
    while (!text.empty()) {
        const std::size_t nul = text.find('\0');
        const std::string_view record = text.substr(0, nul);
        text.remove_prefix(nul == std::string_view::npos ? text.size() : nul + 1);
        // "<mode> <id> <stage>\t<path>"
        const std::size_t tab = record.find('\t');
        const std::size_t first = record.find(' ');
        const std::size_t second = first == std::string_view::npos ? first : record.find(' ', first + 1);
        if (tab == std::string_view::npos || second == std::string_view::npos || second > tab) continue;
        if (record.substr(second + 1, tab - second - 1) != "0") continue;
        entries[std::string(record.substr(tab + 1))] = {std::string(record.substr(0, first)),
                                                        std::string(record.substr(first + 1, second - first - 1))};
    }
    return entries;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// `git add -A -f` of `files` on the held index, where only git's add tells what it does. git reads
// each file by its name, so a folder swapped for a link while it reads stages what the link names:
// each entry git's add staged anew must be what the staging walk reads at the path named, before
// git ran or after (its bytes as they are, through the library's filters, or as `git hash-object
// --path` stores them, which runs a filter driver), and each deletion it staged of a path named
// one the walk finds nothing at, else nothing git wrote is kept and the call is refused naming
// the path. A submodule's commit holds nothing read from a file. Where git could not list the
// index before its add, each entry of a path named is checked; where it cannot list what its add
// wrote, nothing of it is kept.
void add_through_git(git_repository* repo, const std::string& workdir, LockedIndex& index,
                     const std::vector<std::string>& files) {
    const std::optional<StagedEntries> before = staged_entries(workdir, index.lock().index_file());
    std::vector<GatedContent> judged;
    judged.reserve(files.size());
    for (const std::string& file : files) judged.push_back(gated_content(repo, file));
    const bool icase = ignores_case(repo);
    const auto check_staged = [&] {
        const std::optional<StagedEntries> after = staged_entries(workdir, index.lock().index_file());
        if (!after) throw AppError::git("cannot stage: git cannot read the index its add wrote");
        for (const auto& [path, entry] : *after) {
            if (before) {
                const auto was = before->find(path);
                if (was != before->end() && was->second == entry) continue;
            }
            if (entry.first == "160000") continue;
            auto named = std::find(files.begin(), files.end(), path);
            if (named == files.end() && icase)
                named = std::find_if(files.begin(), files.end(),
                                     [&](const std::string& file) { return same_ignoring_case(file, path); });
            if (named == files.end() && !before) continue;
            if (named == files.end())
                throw AppError::invalid(fmt::format("cannot stage '{}': git's add staged it though it was not named", path));
            const std::size_t i = static_cast<std::size_t>(named - files.begin());
            const auto holds = [&](const GatedContent& c) {
                return c.judged && std::find(c.ids.begin(), c.ids.end(), entry.second) != c.ids.end();
            };
            if (holds(judged[i])) continue;
            const GatedContent now = gated_content(repo, *named);
            if (holds(now)) continue;
            bool stored_so = false;
            for (const GatedContent* c : std::array<const GatedContent*, 2>{&judged[i], &now}) {
                if (stored_so || !c->regular) continue;
                RunOptions options;
                options.input = c->bytes;
                const GitOutput stored = run_git(workdir, {"hash-object", "--stdin", "--path", *named}, options);
                stored_so = stored.exit_code == 0 && utf8::trim_white_space(stored.stdout) == entry.second;
            }
            if (stored_so) continue;
            throw AppError::invalid(
                fmt::format("cannot stage '{}': what git read there is not the file the working tree holds (a folder on "
                            "its way was replaced while git read it); nothing was staged",
                            *named));
        }
        // A deletion git staged of a path named is kept only where the walk found nothing there,
        // before git's add or after: elsewhere git found nothing through a folder swapped for a link.
        if (!before) return;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!before->contains(files[i]) || after->contains(files[i]) || judged[i].absent) continue;
            if (gated_content(repo, files[i]).absent) continue;
            throw AppError::invalid(
                fmt::format("cannot stage '{}': git found no file there though the working tree holds one (a folder on "
                            "its way was replaced while git read it); nothing was staged",
                            files[i]));
        }
    };
    paths_through_git(workdir, index, {"add", "-A", "-f"}, files, {"0", "0"}, check_staged);
}

}  // namespace

namespace {

// stage_worktree_file of what the staging walk landed on for `file`.
void stage_landed_file(git_repository* repo, const LockedIndex& locked, const std::string& repo_path,
                       const std::string& file, const std::string& entry_name,
                       const std::expected<confine::Landing, std::string>& landed) {
    git_index* index = locked.get();
    if (!landed) throw AppError::invalid(fmt::format("cannot stage '{}': {}", file, landed.error()));
    // lstat of the name in the held folder: a symbolic link is staged as the link it is, even
    // when its target is missing.
    struct stat st {};
    const int dir = landed->parent_exists ? landed->parent.get() : -1;
    if (dir < 0 || ::fstatat(dir, landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (dir >= 0 && errno != ENOENT && errno != ENOTDIR) throw AppError::io_errno(errno);
        // Not in the working tree because the sparse checkout leaves it out: no deletion.
        if (outside_sparse_checkout(index, file)) return;
        if (!has_any_entry(index, file.c_str())) refuse_untracked(file);
        settle_conflict(index, file.c_str());
        if (has_any_entry(index, file.c_str())) check(git_index_remove_bypath(index, file.c_str()));
        return;
    }
    refuse_special_file(file, st);
    if (S_ISDIR(st.st_mode)) {
        // A folder whose `.git` makes no repository (empty, or naming a missing folder), which the
        // list named as one: git adds its files as any others. Any other folder's name still
        // reaches nothing inside it.
        const char* workdir = git_repository_workdir(repo);
        struct stat dot_git {};
        const bool dot_git_there =
            workdir && ::fstatat(dir, (landed->leaf + "/.git").c_str(), &dot_git, AT_SYMLINK_NOFOLLOW) == 0;
        if (dot_git_there) refuse_irregular_nested_references(workdir + file);
        if (dot_git_there && !is_nested_repository(workdir + file)) {
            for (const std::string& inside : untracked_paths_in(repo, file))
                stage_worktree_file(repo, locked, repo_path, inside);
            return;
        }
        // A nested repository: what is staged is the commit its HEAD names, not bytes of a file.
        settle_conflict(index, file.c_str());
        stage_nested_repository(index, file, st, add_marks_unchanged(repo));
        return;
    }
    const std::string& name = entry_name.empty() ? file : entry_name;
    git_index_entry entry{};
    git_oid id;
    if (S_ISLNK(st.st_mode)) {
        std::string text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
        const ssize_t n = ::readlinkat(dir, landed->leaf.c_str(), text.data(), text.size());
        if (n < 0) throw AppError::io_errno(errno);
        text.resize(static_cast<std::size_t>(n));
        id = written_blob(repo, text.data(), text.size());
        entry.mode = GIT_FILEMODE_LINK;
    } else {
        // The bytes staged are read from the file the walk reached, and its status is that of
        // the open file, so what the index records is what was read.
        auto opened = confine::open_landed_file(*landed);
        if (!opened) {
            if (opened.error() == files::kNotRegularFile || opened.error() == ELOOP) {
                struct stat none {};
                none.st_mode = S_IFIFO;
                refuse_special_file(file, none);  // replaced by something else since it was looked at
            }
            throw AppError::io_errno(opened.error());
        }
        if (::fstat(opened->get(), &st) != 0) throw AppError::io_errno(errno);
        auto bytes = files::read_to_end(opened->get());
        if (!bytes) throw AppError::io_errno(bytes.error());
        FilterFiles filters(repo);
        {
            const OursForLineEndings ours_side(index, name.c_str());
            id = stored_blob(repo, repo_path, filters, file, *bytes, index, name);
        }
        entry.mode = regular_file_mode((st.st_mode & S_IXUSR) != 0, entry_for_mode(index, name.c_str()),
                                       trusted_modes(repo));
    }
    entry.ctime = index_time(st.st_ctim);
    entry.mtime = index_time(st.st_mtim);
    entry.dev = static_cast<std::uint32_t>(st.st_dev);
    entry.ino = static_cast<std::uint32_t>(st.st_ino);
    entry.uid = st.st_uid;
    entry.gid = st.st_gid;
    entry.file_size = static_cast<std::uint32_t>(st.st_size);
    entry.id = id;
    entry.path = name.c_str();
    if (add_marks_unchanged(repo)) entry.flags |= GIT_INDEX_ENTRY_VALID;
    // Staging a conflicted path settles it: its conflict entries give way to the one staged.
    settle_conflict(index, name.c_str());
    check(git_index_add(index, &entry));
}

}  // namespace

void stage_worktree_file(git_repository* repo, const LockedIndex& locked, const std::string& repo_path,
                         const std::string& file, const std::string& entry_name) {
    stage_landed_file(repo, locked, repo_path, file, entry_name, land_to_stage(repo, file));
}

void refuse_where_add_dies_starting(git_repository* repo, LockedIndex& index, const std::string& file) {
    const auto words = refusal_as_git_starts(repo);
    if (!words) return;
    if (!words->empty()) throw AppError::git(*words);
    const char* workdir = git_repository_workdir(repo);
    if (!workdir) return;
    IndexLock& lock = index.lock();
    const GitOutput run = run_git(workdir, {"--literal-pathspecs", "add", "--dry-run", "--ignore-missing", "-f", "--", file},
                                  {.config = {{"core.hooksPath", "/dev/null"}}, .index_file = lock.child_index_file()});
    lock.settle_child_index();
    if (run.exit_code != 0) {
        const std::string_view said = utf8::trim_white_space(run.stderr);
        throw AppError::git(std::string(said.empty() ? run.command + " failed" : said));
    }
}

std::optional<std::uint32_t> mode_to_stage(const std::string& repo_path, const std::string& file) {
    Repository repo = open_repo(repo_path);
    auto landed = land_to_stage(repo.get(), file);
    if (!landed || !landed->parent_exists) return std::nullopt;
    struct stat st {};
    if (::fstatat(landed->parent.get(), landed->leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return GIT_FILEMODE_LINK;
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    Index index;
    check(git_repository_index(out(index), repo.get()));
    return regular_file_mode((st.st_mode & S_IXUSR) != 0, entry_for_mode(index.get(), file.c_str()),
                             trusted_modes(repo.get()));
}

void stage_paths(const std::string& repo_path, const std::vector<std::string>& files) {
    refuse_nul(files);
    Repository repo = open_repo(repo_path);
    // The configuration as it stands as the staging starts, as git's add reads it once: each
    // reading through the handle (the library's own among them) would look at every one of its
    // files again to see whether it changed.
    {
        Config pinned;
        if (git_repository_config_snapshot(out(pinned), repo.get()) == 0) git_repository_set_config(repo.get(), pinned.get());
        git_error_clear();
    }
    for (const auto& file : files) {
        if (auto why = unstageable_reason(repo.get(), file))
            throw AppError::invalid(fmt::format("cannot stage '{}': {}", file, *why));
    }
    const char* workdir = git_repository_workdir(repo.get());
    bool index_hook = false;  // git's add writes the index, and runs the hook where one stands
    bool hook_stood = false;
    {
        // Held from the read to the write: a writer beside this one, in this process or another,
        // waits for it instead of writing an index that lacks this change (or this one lacking its).
        LockedIndex index(repo.get());
        OwnIndexFile own_file(index);
        StagingLandings landings(repo.get(), files);
        std::vector<bool> tracked;
        tracked.reserve(files.size());
        for (const auto& file : files) tracked.push_back(has_any_entry(index.get(), file.c_str()));
        // git's add runs the post-index-change hook once it has put a new index in place, which
        // it does where it finds a path named changed (what_add_finds): the writer then stages
        // those paths, leaving the entries git keeps as they are, and runs the hook as git's add
        // runs it; where git finds every path unchanged it writes nothing, and nor does the
        // writer (a submodule's entry it keeps, once the status git's add runs there has run),
        // but where git's add makes or drops its cache of untracked files (untracked_cache_plan)
        // or drops a file system monitor's token or a split, writing the index for it alone.
        // Where only git's own reading of the index tells, git's add writes extensions of the
        // index the library's writer drops, or it spells a path named as it finds it spelled
        // otherwise in case, the files are git's to add (an ignored one named too, as the writer
        // stages it), where each path is a file or a link, or a tracked one gone that the sparse
        // checkout does not leave out (git's pathspec takes in what a folder holds otherwise than
        // here, and git refuses the rest); and so is every staging under a setting git's add
        // refuses, but where its words are known, in which the staging refuses it. A
        // core.checkStat given no value, which git's add crashes reading, is refused.
        std::vector<AddFinds> finds;
        UntrackedCachePlan untracked_cache;  // as git's add leaves it
        bool splits = false;                 // git's add splits the index anew
        std::optional<std::string> expiry;   // and removes other shared indexes untouched so long
        std::string goes_on;                 // the shared index git's add goes on with
        std::vector<std::string> entry_names;  // the name each path's entry takes, where not its own
        // Whether git's add may be handed the paths: each a file or a link, or a tracked one gone
        // that the sparse checkout does not leave out (a submodule's entry kept aside).
        const auto git_takes = [&](const std::vector<AddFinds>& found) {
            for (std::size_t i = 0; i < files.size(); ++i) {
                if (!found.empty() && found[i] == AddFinds::kept) continue;  // a submodule's entry, which its path names alone
                struct stat st {};
                if (::lstat((std::string(workdir) + files[i]).c_str(), &st) == 0) {
                    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
                } else if (errno != ENOENT && errno != ENOTDIR) {
                    return false;
                } else if (!tracked[i]) {
                    refuse_untracked(files[i]);
                }
                if (outside_sparse_checkout(index.get(), files[i])) return false;
            }
            return true;
        };
        const bool index_hook_stands = workdir && !files.empty() && hook_stands(workdir, {}, {"post-index-change"});
        hook_stood = index_hook_stands;
        std::vector<bool> spelled_as_entry;  // paths git's add takes for an entry it keeps as it is
        if (!index_hook_stands && workdir && !files.empty() && ignores_case(repo.get())) {
            // Where the repository ignores letter case, git's add finds nothing of a path named in
            // another case than its entry where nothing stands, and refuses a new file spelled as
            // one added before it but for case, dying before it writes anything, hook or none:
            // the staging refuses so in its words, and hands the paths to git's add where only it
            // tells them. A file whose last name alone is spelled otherwise than its entry's is
            // taken for that entry, which git's add keeps, and a new file in a folder the index
            // spells otherwise takes the index's spelling, hook or none, as the reading beside a
            // hook tells; the shapes only git's add tells are handed to it.
            const auto reading = spelled_as_an_entry(repo.get(), index.get(), files);
            const auto marked = [&](Spelled what) {
                return reading && std::find(reading->marks.begin(), reading->marks.end(), what) != reading->marks.end();
            };
            if (!reading || marked(Spelled::gone) || marked(Spelled::alias) || marked(Spelled::kept) ||
                marked(Spelled::respelled)) {
                const AddStatRules rules = add_stat_rules(repo.get(), index, own_file, files);
                if (rules.check_stat_valueless) throw AppError::git("missing value for 'core.checkstat'");
                if (!rules.refusal.empty()) throw AppError::git(rules.refusal);
                if ((rules.refused || rules.extensions_by_git || rules.case_by_git || !reading ||
                     marked(Spelled::gone) || marked(Spelled::alias)) &&
                    git_takes({})) {
                    add_through_git(repo.get(), workdir, index, files);
                    return;
                }
                if (reading && !rules.refused && !rules.extensions_by_git && !rules.case_by_git) {
                    spelled_as_entry = rules.spelled_as_entry;
                    entry_names = rules.entry_names;
                    // Every path taken for an entry kept: git's add writes no index.
                    if (std::all_of(reading->marks.begin(), reading->marks.end(),
                                    [](Spelled mark) { return mark == Spelled::kept; }))
                        return;
                }
            }
        }
        // Without the hook, the reading of an index git's add splits, writes on its shared index
        // or writes whole for a split or a token it drops: the staging then goes as beside one.
        std::optional<AddStatRules> form_rules;
        if (!index_hook_stands && workdir && !files.empty()) {
            // Without the hook, git's add keeps, makes or drops its cache of untracked files as
            // beside one: the writer leaves the cache so, and hands the paths to git's add where
            // only it tells.
            auto plan = untracked_cache_without_hook(repo.get(), index, own_file, files);
            if (!plan && git_takes({})) {
                add_through_git(repo.get(), workdir, index, files);
                return;
            }
            if (plan) untracked_cache = std::move(*plan);
            // git's add keeps an entry it finds unchanged as it stands, its folders' cached trees
            // valid, and writes no index where every path named is so (but for its cache of
            // untracked files), read as beside the hook; where that reading is not exact for every
            // path, each is staged as before.
            if (spelled_as_entry.empty() && entry_names.empty()) {
                AddStatRules rules = add_stat_rules(repo.get(), index, own_file, files);
                // git's add leaves the index split, split anew or written whole as beside the
                // hook (which it runs only where one stands): so does the staging, reading the
                // index's form as beside one (the library's writer alone leaves every index
                // unsplit and stages anew a file git's add keeps as it is).
                if (rules.split_weighed || rules.drops_extension) {
                    form_rules = std::move(rules);
                } else if (rules.exact && !rules.refused && rules.refusal.empty() && !rules.check_stat_valueless &&
                           !rules.extensions_by_git && !rules.case_by_git && rules.spelled_as_entry.empty() &&
                           rules.entry_names.empty() && !rules.splits && rules.goes_on.empty() &&
                           rules.shared_index.empty()) {
                    std::vector<AddFinds> found;
                    for (std::size_t i = 0; i < files.size(); ++i)
                        found.push_back(what_add_finds(repo.get(), index.get(), files[i], rules, landings.of(i)));
                    if (std::all_of(found.begin(), found.end(),
                                    [](AddFinds f) { return f == AddFinds::change || f == AddFinds::unchanged; })) {
                        if (!untracked_cache.rewrite &&
                            std::none_of(found.begin(), found.end(), [](AddFinds f) { return f == AddFinds::change; }))
                            return;
                        finds = std::move(found);
                    }
                }
            }
        }
        if (index_hook_stands || form_rules) {
            AddStatRules rules =
                form_rules ? std::move(*form_rules) : add_stat_rules(repo.get(), index, own_file, files);
            untracked_cache = std::move(rules.untracked_cache);
            if (rules.check_stat_valueless) throw AppError::git("missing value for 'core.checkstat'");
            if (!rules.refusal.empty()) throw AppError::git(rules.refusal);
            if (rules.refused) {
                add_through_git(repo.get(), workdir, index, files);
                return;
            }
            if (!rules.shared_index.empty())
                (void)::utimensat(AT_FDCWD, rules.shared_index.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
            for (std::size_t i = 0; i < files.size(); ++i) {
                const bool spelled_otherwise = !rules.spelled_as_entry.empty() && rules.spelled_as_entry[i];
                finds.push_back(spelled_otherwise ? AddFinds::unchanged
                                                  : what_add_finds(repo.get(), index.get(), files[i], rules, landings.of(i)));
            }
            const auto any = [&](AddFinds what) { return std::find(finds.begin(), finds.end(), what) != finds.end(); };
            splits = rules.splits;
            expiry = rules.shared_index_expiry;
            goes_on = rules.goes_on;
            entry_names = rules.entry_names;
            const bool rewrite = untracked_cache.rewrite || rules.drops_extension || splits;
            index_hook = any(AddFinds::change) || rewrite;
            if (index_hook || !any(AddFinds::unknown)) {
                for (std::size_t i = 0; i < files.size(); ++i) {
                    if (finds[i] == AddFinds::kept) submodule_status(workdir + files[i]);
                }
            }
            if (!index_hook && !any(AddFinds::unknown)) return;
            // git's add writing the index for its cache of untracked files, a token or a split
            // dropped alone, a path only git tells of is git's whatever the others hold.
            const bool by_git = !index_hook || (rewrite && any(AddFinds::unknown)) ||
                                rules.extensions_by_git || rules.case_by_git;
            if (by_git && git_takes(finds)) {
                add_through_git(repo.get(), workdir, index, files);
                return;
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            if ((index_hook || !index_hook_stands) && !finds.empty() &&
                (finds[i] == AddFinds::unchanged || finds[i] == AddFinds::kept)) continue;
            if (!spelled_as_entry.empty() && spelled_as_entry[i]) continue;
            // A file staged where its folder was took the folder's entries out of the index, as
            // git does: such an entry, gone from disk too, has nothing more to stage.
            if (tracked[i] && !has_any_entry(index.get(), files[i].c_str()) && gone_from_disk(repo.get(), files[i]))
                continue;
            stage_landed_file(repo.get(), index, repo_path, files[i], entry_names.empty() ? std::string() : entry_names[i],
                              landings.of(i));
        }
        index.save();
        drop_folders_staged_over(index, files, own_file.read());
        if (!untracked_cache.extension.empty()) carry_extension(index, untracked_cache.extension);
        if (splits) split_held_index(index, git_repository_path(repo.get()), expiry);
        if (!goes_on.empty() && index_hook) write_on_shared_index(index, goes_on);
        index.commit();
    }
    if (index_hook && hook_stood) (void)run_hook(workdir, "post-index-change", {"0", "0"});
}

void unstage_paths(const std::string& repo_path, const std::vector<std::string>& files) {
    refuse_nul(files);
    Repository repo = open_repo(repo_path);
    Commit head = head_commit(repo.get());
    // git's reset of paths runs the post-index-change hook once it has put the new index in
    // place, telling it the skip-worktree bits may have changed: the writer runs it so too.
    const char* workdir = git_repository_workdir(repo.get());
    // git's reset dies as it starts of a value of core.trustCtime, core.ignoreStat or
    // core.ignoreCase it reads no boolean of, writing nothing: the unstaging refuses so in its
    // words, and is git's reset's where only it tells them. It crashes of a core.checkStat of no
    // value, which the unstaging refuses in words of its own.
    if (const auto words = refusal_as_git_starts(repo.get()); words && workdir && !files.empty()) {
        if (!words->empty()) throw AppError::git(*words);
        LockedIndex index(repo.get());
        paths_through_git(workdir, index, {"reset", "-q"}, files, {"0", "1"});
        return;
    }
    const bool hook = workdir && !files.empty() && hook_stands(workdir, {}, {"post-index-change"});
    if (!head) {
        LockedIndex index(repo.get());
        for (const auto& file : files) {
            if (git_index_remove_bypath(index.get(), file.c_str()) < 0) git_error_clear();
        }
        index.write();
        if (hook) (void)run_hook(workdir, "post-index-change", {"0", "1"});
        return;
    }
    if (files.empty()) throw AppError::git("cannot unstage an empty list of paths");
    Tree tree;
    check(git_commit_tree(out(tree), head.get()));
    LockedIndex index(repo.get());
    for (const auto& file : files) reset_path(index.get(), tree.get(), file);
    index.save();
    // The entries just reset carry no record of their files' time and size, and for a file under
    // a filter libgit2 cannot tell by content that it is unchanged: Git records them again
    // (running no hook on the held lock; the hook's turn comes once the index is in place).
    FilterFiles filters(repo.get());
    if (std::any_of(files.begin(), files.end(), [&](const std::string& file) { return filters.applies(file); }))
        refresh_index_through_git(git_folder(repo.get(), repo_path), index.lock());
    index.commit();
    if (hook) (void)run_hook(workdir, "post-index-change", {"0", "1"});
}

void discard_paths(const std::string& repo_path, const std::vector<std::string>& files) {
    refuse_nul(files);
    Repository repo = open_repo(repo_path);
    LockedIndex index(repo.get());
    // git's checkout of paths dies as it starts of a value of core.trustCtime, core.ignoreStat or
    // core.ignoreCase it reads no boolean of, as git's add does, in the same words, and crashes of
    // a core.checkStat of no value: the discard refuses so before it writes a file or runs a hook.
    if (!files.empty()) refuse_where_add_dies_starting(repo.get(), index, files.front());
    // Only names the index holds: a folder's name never takes in the files under it.
    std::vector<std::string> tracked;
    for (const auto& file : files) {
        if (!has_any_entry(index.get(), file.c_str())) continue;
        if (!git_index_get_bypath(index.get(), file.c_str(), 0))
            throw AppError::git(fmt::format("path '{}' is unmerged", file));
        tracked.push_back(file);
    }
    if (tracked.empty()) return;
    const char* workdir = git_repository_workdir(repo.get());
    WorktreeWriter writer(repo.get());
    bool written = false;  // a file the checkout of the paths writes: git's would run its hooks
    for (const auto& file : tracked) {
        const git_index_entry* entry = git_index_get_bypath(index.get(), file.c_str(), 0);
        // A file the sparse checkout leaves out stays out, as git leaves it.
        if (entry->flags_extended & GIT_INDEX_ENTRY_SKIP_WORKTREE) continue;
        const struct stat st = writer.write(*entry);
        written = true;
        // An entry only meant to be added keeps that mark and its record, as git keeps them.
        if (entry->flags_extended & GIT_INDEX_ENTRY_INTENT_TO_ADD) continue;
        record_written(index.get(), *entry, st);
    }
    index.write();
    if (written && workdir) checkout_hooks(repo.get(), workdir);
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

    // The user's own file, rewritten in place through the folder the gate held, so its mode,
    // owner and hard links stay as they are; one that is also a file of Git's folder (a hard
    // link to info/exclude, say) is refused, as is anything but a regular file, without waiting.
    const confine::Landing ignore_file = ignore_file_of(repo.get());
    if (!ignore_file.parent_exists) throw AppError::io_errno(ENOENT);
    auto opened = confine::open_to_rewrite(ignore_file, 0666);
    if (!opened) {
        if (opened.error().why == confine::Refusal::GitFolder)
            throw AppError::invalid("the .gitignore file is also a file of the Git folder");
        throw AppError::io_errno(opened.error().code);
    }
    auto read = files::read_to_end(opened->get());
    if (!read) throw AppError::io_errno(read.error());
    const std::string& content = *read;
    if (!utf8::is_valid(content)) throw AppError::io(".gitignore is not valid UTF-8 text");

    if (has_line(content, entry)) return false;
    const std::string_view eol = content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string updated = content;
    if (!updated.empty() && updated.back() != '\n') updated += eol;
    updated += entry;
    updated += eol;
    if (auto written = confine::rewrite_open_file(opened->get(), updated); !written)
        throw AppError::io_errno(written.error());
    if (opened->close() != 0) throw AppError::io_errno(errno);
    return true;
}

}  // namespace qm::git
