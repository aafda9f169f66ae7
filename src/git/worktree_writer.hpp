#pragma once
// The one writer of the work tree: every file a tree or the index puts there (a switch, a discard)
// is written, and every file a switch takes away is removed, by this writer.
//
// Each target's folders are walked by the path gate's own walk (confine::HeldFolders) from the work
// tree's top, one name at a time without letting the system follow a link, and held across the
// writer's life: a file is created, replaced and removed relative to its held folder, never
// through the joined name. What stands where a folder belongs
// but is none (a symbolic link, a file) is removed and a folder made in its place, as git replaces
// it, so nothing is ever written beyond a link, whether the link was there before or swapped in
// while the writer runs. A path with a ".git" part (in any letter case) is refused, and so is a
// folder that is the Git folder or the common folder, reached any way.
//
// A file's bytes are the blob converted for the work tree as git converts them: line endings and
// ident by the library's filters, a file under a filter driver, in a `working-tree-encoding` or
// holding an ident keyword to expand through git (only git runs the driver's smudge step and
// changes the character set, and the library expands only a file's first keyword): one
// `git cat-file --batch --filters` child for all of them while the writer lives
// (git/filtered_blobs.hpp). A link is written as a link, or as a file holding its
// text where core.symlinks is off; a submodule's folder is made, empty, when it is missing.
//
// Take the index lock (git/locked_index.hpp) before planning what to write, and keep it until the
// index records what was written. Part of the Git engine: includes <git2.h>.
#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/confine.hpp"
#include "core/platform/files.hpp"
#include "git/libgit2.hpp"

namespace qm::git {

class FilterFiles;
class FilteredBlobs;

class WorktreeWriter {
public:
    // Throws AppError Invalid for a repository without a work tree, Io when its top cannot be
    // opened.
    explicit WorktreeWriter(git_repository* repo);
    ~WorktreeWriter();
    WorktreeWriter(const WorktreeWriter&) = delete;
    WorktreeWriter& operator=(const WorktreeWriter&) = delete;

    // Puts the entry's content at its path, replacing whatever stands there (a folder with all it
    // holds, as a forced checkout replaces it; a submodule's folder stays). Answers the status of
    // what was written, for the index's record of it. Throws AppError Invalid for a path with a
    // ".git" part or one reaching the Git folder, Io when a step fails, Git when the blob cannot
    // be read or converted.
    struct stat write(const git_index_entry& entry);

    // Puts `bytes`, exactly as given (no conversion), at `path`: a file (executable for
    // GIT_FILEMODE_BLOB_EXECUTABLE) or, for GIT_FILEMODE_LINK, a link saying them. A file or link
    // standing there is replaced and an empty folder taken away; a folder that holds anything
    // stays, and the call fails (Io, EISDIR). The folders on the way are walked and made as
    // write() makes them, those already held used as they are. Answers the status of what was
    // written. Throws write()'s errors.
    struct stat put(const std::string& path, const std::string& bytes, std::uint32_t mode);

    // Removes the file or link at `path` (a folder there stays), then each folder above it that is
    // left empty. Nothing to remove is no failure. Throws AppError Io when a removal fails.
    // With `empty_folder_too` (a submodule's folder) a folder at `path` that holds nothing goes
    // as well, and the empty ones above it after it; one that holds anything stays with them.
    void remove(const std::string& path, bool empty_folder_too = false);

    // Removes the folder at `path` if it is empty (a submodule's folder, which git takes away only
    // when nothing is in it), then each folder above it that is left empty. Whatever else stands
    // there (a folder holding anything, a file, a link) stays. True when nothing stands at `path`
    // afterwards.
    bool remove_empty_folder(const std::string& path);

    // What stands at `path`, walked as write() walks it but changing nothing: Missing when a folder
    // on the way is missing or is no folder (`blocked_at` then names the part in the way when it is
    // no folder). A folder's `holds_anything` tells whether it is empty.
    enum class Kind { Missing, File, Link, Folder, Other };
    struct Found {
        Kind kind = Kind::Missing;
        std::string blocked_at;        // the folder path where a file or link stands instead
        bool holds_anything = false;   // for a folder
        struct stat st {};
    };
    Found look(const std::string& path);

    // The names a work-tree folder holds, read from its held descriptor (none when it is missing).
    std::vector<std::string> names_in(const std::string& folder);
    // The bytes of the regular file at `path`, opened in its held folder without following a link
    // and without waiting; none for anything else.
    std::optional<std::string> read_file(const std::string& path);
    // The text of the symbolic link at `path`, read in its held folder; none for anything else.
    std::optional<std::string> read_link(const std::string& path);

    // The bytes `write` would put in the file for a blob at `path`.
    std::string work_tree_bytes(const std::string& path, const git_oid& id);

private:
    // Makes the file or link at `path` in the held folder `dir`, after taking away what stands
    // there (a folder with all it holds where `whole_folder`, else only an empty one).
    struct stat place(int dir, const std::string& path, const std::string& bytes, std::uint32_t mode, bool as_link,
                      bool whole_folder);
    // Takes away `parent` and each folder above it while they are left empty, innermost first.
    void remove_empty_folders_from(std::string parent);
    // The held folder at `folder` ("" for the top); made (replacing what stands in the way) when
    // `make`. -1 with errno set when it is missing (or no folder) and not made.
    int folder(const std::string& folder, bool make);
    void forget_folders_under(const std::string& folder);

    git_repository* repo_;
    confine::HeldFolders held_;
    bool symlinks_ = true;
    std::unique_ptr<FilterFiles> filters_;
    std::unique_ptr<FilteredBlobs> by_git_;  // one git child converting the files only git converts
};

// Whether `bytes` at `path` hold an ident keyword git converts (its `ident` attribute set, the
// working tree's attribute files first, then the index's). The library converts only the first
// keyword of a file, so such a file is written and stored through git.
bool ident_expands(git_repository* repo, const std::string& path, std::string_view bytes);

// Records in the index that `entry`'s file was just written with the status `st`: the entry as it
// is, with the file's time, size and identity, so git and the library take the file for unchanged.
void record_written(git_index* index, const git_index_entry& entry, const struct stat& st);

// The index's record of a submodule whose folder was just made: the folder's status, its size as
// the system gives it, as git records it.
void record_made_folder(git_index* index, const git_index_entry& entry, const struct stat& st);

}  // namespace qm::git
