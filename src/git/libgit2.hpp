#pragma once
// The Git engine's layer over libgit2: one RAII handle type per libgit2 object, error
// conversion, text conversion and opening a repository.
//
// This header includes <git2.h>. Include it only from files of the Git engine (src/git): the
// layering check refuses it anywhere else. Public headers describe results with the records of
// git/model/*.hpp or plain types and never name libgit2 types.
//
// Typical use:
//
//   git::Repository repo = git::open_repo(path);          // AppError RepoNotFound / Git
//   git::Reference head;
//   git::check(git_repository_head(git::out(head), repo.get()));
//   git::Commit commit;
//   git::check(git_commit_lookup(git::out(commit), repo.get(), git_reference_target(head.get())));
//   CommitInfo info = git::commit_info(commit.get());
//
// Every handle frees its object when it goes; a handle never outlives the repository it came from
// (declare the repository first so that it is destroyed last).
#include <git2.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/platform/handle.hpp"
#include "core/platform/termination.hpp"
#include "git/model/commit.hpp"

namespace qm::git {

// Initialises libgit2 once per process and makes its process-wide settings (thread-safe; later
// calls return at once). Every function of this header calls it where needed; call it yourself
// before using libgit2 functions that take no repository.
void ensure_libgit2();

// The largest tree the library's object cache keeps (the settings made by ensure_libgit2).
inline constexpr std::size_t kTreeCacheLimit = std::size_t{1} << 20;

// The handle of one libgit2 object type: core's Handle with that type's free function.
template <class T, auto Free>
using Handle = platform::Handle<T, Free>;

using Repository = Handle<git_repository, &git_repository_free>;
using Reference = Handle<git_reference, &git_reference_free>;
using ReferenceIterator = Handle<git_reference_iterator, &git_reference_iterator_free>;
using BranchIterator = Handle<git_branch_iterator, &git_branch_iterator_free>;
using Object = Handle<git_object, &git_object_free>;
using Commit = Handle<git_commit, &git_commit_free>;
using Tree = Handle<git_tree, &git_tree_free>;
using TreeEntry = Handle<git_tree_entry, &git_tree_entry_free>;  // only entries the caller owns (bypath, dup)
using Blob = Handle<git_blob, &git_blob_free>;
using Tag = Handle<git_tag, &git_tag_free>;
using Index = Handle<git_index, &git_index_free>;
using StatusList = Handle<git_status_list, &git_status_list_free>;
using Diff = Handle<git_diff, &git_diff_free>;
using Patch = Handle<git_patch, &git_patch_free>;
using Revwalk = Handle<git_revwalk, &git_revwalk_free>;
using Config = Handle<git_config, &git_config_free>;
using Remote = Handle<git_remote, &git_remote_free>;
using Submodule = Handle<git_submodule, &git_submodule_free>;
using Blame = Handle<git_blame, &git_blame_free>;
using Signature = Handle<git_signature, &git_signature_free>;

// The library's type code of a tree, commit, blob or tag handle type.
template <class T>
constexpr git_object_t object_type_of() {
    if constexpr (std::is_same_v<T, git_tree>) return GIT_OBJECT_TREE;
    else if constexpr (std::is_same_v<T, git_commit>) return GIT_OBJECT_COMMIT;
    else if constexpr (std::is_same_v<T, git_blob>) return GIT_OBJECT_BLOB;
    else if constexpr (std::is_same_v<T, git_tag>) return GIT_OBJECT_TAG;
    else static_assert(sizeof(T) == 0, "a tree, commit, blob or tag");
}

// The object as the type it is, or null when it is of another type. A revision can name any kind
// of object (a name cut short, or a peel that was left out, gives a commit where a tree was
// meant): a git_object is used as a tree, commit, blob or tag only through this or require_as.
template <class T>
T* object_as(git_object* object) {
    if (!object || git_object_type(object) != object_type_of<T>()) return nullptr;
    return reinterpret_cast<T*>(object);
}

// object_as where another type is a failure: throws AppError Git "object {id} is a {type}, not a
// {wanted}".
[[noreturn]] void throw_wrong_type(const git_object* object, git_object_t wanted);
template <class T>
T* require_as(git_object* object) {
    if (T* typed = object_as<T>(object)) return typed;
    throw_wrong_type(object, object_type_of<T>());
}

// The object handed over to a handle of its own type (Tree, Commit, Blob, Tag); throws as
// require_as, and the object then stays where it was.
template <class Typed>
Typed take_as(Object& object) {
    auto* typed = require_as<typename Typed::element_type>(object.get());
    (void)object.release();
    return Typed(typed);
}

// Adapts a handle to a libgit2 out-parameter: `git_x(out(handle), ...)`. Whatever libgit2 stored
// is owned by the handle once the full expression ends (an older object is freed).
using platform::out;

// A git_buf freed when it goes.
struct Buf {
    git_buf buf = GIT_BUF_INIT;
    Buf() = default;
    Buf(const Buf&) = delete;
    Buf& operator=(const Buf&) = delete;
    ~Buf() { git_buf_dispose(&buf); }
    git_buf* get() { return &buf; }
    std::string_view view() const { return buf.ptr ? std::string_view(buf.ptr, buf.size) : std::string_view(); }
};

// A git_strarray filled by libgit2 (remote names, tag names), freed when it goes.
struct StrArray {
    git_strarray array{};
    StrArray() = default;
    StrArray(const StrArray&) = delete;
    StrArray& operator=(const StrArray&) = delete;
    ~StrArray() { git_strarray_dispose(&array); }
    git_strarray* get() { return &array; }
};

// libgit2's message for the failure that just happened on this thread ("libgit2 error {code}"
// when it left none).
std::string last_error_message(int code);

// AppError Git with libgit2's message.
[[noreturn]] void throw_git(int code);

// Throws AppError Git when a libgit2 call failed (a negative result); returns the result.
inline int check(int code) {
    if (code < 0) throw_git(code);
    return code;
}

// Runs `write`, a library call that makes and lets go a lock file of its own as it writes (a
// reference through "<ref>.lock", a configuration through "config.lock"), as one step against the
// ending on a signal: the ending waits for the write to have put its lock file in place or taken
// it away, and a write asked for once the ending has begun waits for the end instead, so that no
// run told to end leaves the library's lock behind for every later git to refuse on. `write` must
// wait on nothing but the file system (no hook, no child): the library's own writes run none.
template <class Write>
decltype(auto) library_write(Write&& write) {
    return termination::HeldLockFile::by_name(std::forward<Write>(write));
}

// A configuration file as git's read of it would find it: `missing` where none stands at `path`
// (git reads none); no value where only git can tell what it makes of it (no regular file, or
// one the library cannot read).
struct ConfigFile {
    bool missing = false;
    Config config;  // empty where missing
};
std::optional<ConfigFile> open_config_file(const std::string& path);

// Opens the repository exactly at `path` (a working-tree top, a Git folder, a bare repository, or
// a folder whose ".git" file points to the Git folder); a subfolder of a working tree is not
// found. Never searches upward and never relaxes libgit2's repository-ownership check.
// Throws AppError RepoNotFound (the path as given) when libgit2 finds no repository there; Git
// "Git refuses to open {path} because the folder belongs to another user. ..." (with the
// safe.directory command that allows it) when the repository belongs to another user; else
// AppError Git.
Repository open_repo(const std::string& path);

// The words refusing the repository at `path` where its HEAD, a reference HEAD names in turn or
// packed-refs is a named pipe, a socket or a device, as open_repo refuses it; nothing otherwise.
// None of them is opened before it is judged a plain file. `repo` is the library's open of `path`,
// or null where it failed (as it does where HEAD is no plain file): the folders are then found as
// git finds them. For every open that goes on to read HEAD or to run git there.
std::optional<std::string> irregular_reference_file(git_repository* repo, const std::string& path);

// A linked work tree stands where the ".git" file naming its Git folder is, as git finds it. The
// library takes it from the place the Git folder recorded when the tree was added, which is
// another folder once the tree was moved: when `path` holds a ".git" file naming `repo`'s Git
// folder, the repository's work tree becomes `path`. Nothing changes otherwise.
void follow_worktree_file(git_repository* repo, const std::string& path);

// The rule files `repo`'s configuration names (core.excludesFile, core.attributesFile,
// mailmap.file) are followed where they are links when the library reads them, as git follows
// them, even where they lie in a work tree (a home folder kept in Git); a work tree's own
// ".gitignore" that is a link stays unread. For every open whose handle reads ignore rules,
// attributes or the mailmap.
void follow_configured_rule_files(git_repository* repo);

// Ids compared and made from their bytes without calling into the library: a first call of any of
// its functions loads it, which a reader of the repository's files alone need not pay for.
inline bool same_oid(const git_oid& a, const git_oid& b) { return std::memcmp(a.id, b.id, GIT_OID_RAWSZ) == 0; }
inline git_oid raw_oid(const unsigned char* bytes) {
    git_oid id;
    std::memcpy(id.id, bytes, GIT_OID_RAWSZ);
    return id;
}
// The id that 40 hexadecimal digits (either case) spell; false for anything else.
bool parse_oid_hex(std::string_view hex, git_oid& id);

// The 40 lower-case hexadecimal digits of an object id.
std::string oid_hex(const git_oid* oid);
// The first 8 characters of an id text.
std::string short_oid(std::string_view oid);

// Text that came from Git as bytes: the text when it is valid UTF-8, else nothing (also for a
// null pointer).
std::optional<std::string> utf8_text(const char* bytes);
// Text that came from Git as bytes: valid UTF-8 as is, anything else "" (the data model's rule
// for names, e-mail addresses and summaries).
std::string text_or_empty(const char* bytes);
// Bytes as text with every invalid sequence replaced by U+FFFD (paths, blob contents).
std::string lossy_text(const char* bytes);

// A commit's author or committer as git log shows them (see person_as_git_logs in
// plain_log.hpp), read from the commit's own header rather than the library's signature, which
// trims spaces and punctuation git keeps: each as UTF-8 text, nothing where it is not valid
// UTF-8; both empty where the line is missing or does not read.
struct ShownPerson {
    std::optional<std::string> name;
    std::optional<std::string> email;
};
ShownPerson commit_author_as_git_logs(const git_commit* commit);
ShownPerson commit_committer_as_git_logs(const git_commit* commit);
// Its author as git blame shows it (commit_author_as_git_blames in plain_log.hpp).
ShownPerson commit_author_as_git_blames(const git_commit* commit);

// The data model's CommitInfo of one commit: id, short id, summary (the first paragraph with its
// white space trimmed and squashed), author name and e-mail, committer time, parent ids.
CommitInfo commit_info(const git_commit* commit);

}  // namespace qm::git
