#pragma once
// Changes and old file contents read out of a repository: one file's working or staged change as
// text, the files a commit changed, one file's patch in a commit, a file's content at a revision,
// and the three versions of a file (HEAD, index, working tree) that a side-by-side view puts
// together.
//
// Every operation is a blocking call (run it on the blocking pool) that opens the repository
// itself exactly at the given path and releases every handle before it returns; only
// diff_side_in_workdir reads the file system alone. Failures are AppError: RepoNotFound or Git
// from opening, Git for every library failure, Invalid for a refused argument (checked before
// the repository is opened).
//
// Revision specs are anything the library's single-revision parser takes (an id or a prefix of
// one, a branch or tag name, "HEAD~2", ...); they are trimmed first, a blank one means "HEAD",
// and the object named is peeled to a commit. Paths are relative to the working tree with "/" as
// separator; a path holding a NUL character is refused, since the library would read it cut
// short at the NUL and answer for another file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "git/model/diff.hpp"

namespace qm::git {

// The largest version of a file shown as text (2 MiB); a NUL byte among the first
// kBinaryProbeBytes makes a version binary.
inline constexpr std::uint64_t kDiffSideMaxBytes = 2097152;
inline constexpr std::size_t kBinaryProbeBytes = 8000;

// One version of a file for the side-by-side view. `text` is empty when either flag is set.
struct DiffSide {
    std::string text;  // UTF-8, invalid sequences replaced by U+FFFD
    bool binary = false;
    bool too_large = false;

    bool operator==(const DiffSide&) const = default;
};

// The display rule for one version's bytes: binary when a NUL byte is among the first 8000
// bytes (too_large as well when there are more than 2 MiB), else the decoded text up to 2 MiB,
// else too_large with no text.
DiffSide diff_side_from_bytes(std::string_view bytes);

// The changed lines of one file, without file or hunk headers: " " + a context line, "+" + an
// added line, "-" + a deleted line, each line with its own line end. `staged`: HEAD's tree (none
// on an unborn branch) against the index; otherwise the index against the working tree. The path
// is a pathspec (a folder or a pattern selects several files). Untracked files, binary files and
// unchanged files give "". A line whose content is not UTF-8 keeps only its prefix and its line
// end. A tracked file whose place in the working tree holds a FIFO, a socket or a device is
// refused (AppError Invalid "{path} is not a regular file"), as git's diff refuses to hash it.
//
// PathMatch::literal takes the path as a name (a file, or a folder whose files all count), for
// callers that pass paths they listed themselves: a file called "[ac].txt" must not bring in
// the changes of "a.txt" and "c.txt".
// Whether git's printed patch of work-tree files (`git diff` against the work tree, its output as
// it printed it) shows of each file's work-tree side exactly what the path gate reads there: the
// file's old side (the blob its "index" line names) with the hunks applied must be what the file,
// read through the folders the gate held, is stored as (`git hash-object --path`, its filters
// run), or a link's text. git reads the work tree by name, so a folder swapped for a link while
// it compares shows what the link names; such a patch answers false, and so does one whose file
// the gate cannot read now. A file shown as binary, deleted or changed in mode alone, and a
// submodule's commit, show nothing of the work tree to check.
bool patch_shows_judged_worktree(const std::string& repo_path, std::string_view patch);

enum class PathMatch { pattern, literal };
std::string repo_file_diff(const std::string& repo_path, const std::string& file, bool staged,
                           PathMatch match = PathMatch::pattern);

// The files a commit changed against its first parent (every file "added" for a root commit),
// with renames and copies detected and submodule moves ignored, in the library's order. A binary
// file has `binary` set and no line counts.
// A revision starting with "-" is refused (AppError Invalid).
std::vector<CommitFileChange> commit_changed_files(const std::string& repo_path, std::string_view revspec);

// One file's patch in a commit against its first parent, headers included, as the library prints
// it; found by its old or its new path; "" when the commit did not touch the file.
// A revision starting with "-" is refused (AppError Invalid).
std::string file_diff_at_commit_text(const std::string& repo_path, const std::string& file,
                                     std::string_view revspec);

// A file's content at a revision, invalid UTF-8 replaced. A missing path, a folder or a
// submodule is a Git error. With `max_bytes`, a larger blob is refused before it is read: AppError
// Other "the file is larger than {} MiB" (the limit in whole MiB).
std::string read_file_at_revision(const std::string& repo_path, const std::string& file, std::string_view revspec,
                                  std::optional<std::uint64_t> max_bytes = std::nullopt);

// The three versions of a file for the side-by-side view; none when the file does not exist on
// that side. A submodule's version is "Subproject commit <id>\n".
// HEAD: fails only when the repository cannot be opened.
std::optional<DiffSide> diff_side_at_head(const std::string& repo_path, const std::string& file);
// Index (stage 0 only, so a conflicted file has none): fails when the repository or its index
// cannot be opened.
std::optional<DiffSide> diff_side_in_index(const std::string& repo_path, const std::string& file);
// Working tree: never fails. Only files of the working tree are read, as git reads them: an
// absolute path, a ".." component, a folder on the way that is a symbolic link, or a path in the
// Git folder gives none; the file is read through the folders the walk held. A symbolic link's
// version is its target text, as Git records it; a submodule folder's the commit its HEAD names,
// read beneath the held folder (its ".git" folder, or the one its ".git" file names); anything
// but a file, a link or a submodule folder gives none.
std::optional<DiffSide> diff_side_in_workdir(const std::string& repo_path, const std::string& file);
// The same for a view that shows the file as changed: a FIFO, a socket or a device standing at
// the path is refused with AppError Invalid "{file} is not a regular file" rather than shown as
// missing (git's status calls such a file modified; git's diff cannot hash it).
std::optional<DiffSide> diff_side_in_workdir_shown(const std::string& repo_path, const std::string& file);

// The bytes of a file's version, whole, for showing binary files (images) side by side. HEAD and
// index: a blob only (none for a submodule or a folder); fail as diff_side_at_head and
// diff_side_in_index do. Working tree: as diff_side_in_workdir reads it (a link's version its
// target text), never fails.
std::optional<std::string> file_bytes_at_head(const std::string& repo_path, const std::string& file);
std::optional<std::string> file_bytes_in_index(const std::string& repo_path, const std::string& file);
std::optional<std::string> file_bytes_in_workdir(const std::string& repo_path, const std::string& file);

}  // namespace qm::git
