#pragma once
// The one path gate for paths under a root (a front-end argument, a bridge request, a file a
// repository names): its text normalised to plain components, then walked from the root one
// folder at a time without letting the system follow a link, every link met judged by where it
// leads. A link that leads out makes every path through it leave; one way for every writer to
// refuse Git's folder and the common folder (land_to_write), and one entry for the few that must
// write there (land_to_write_in_git_folder). The gate hands out the folders it opened: writers
// create, rename and remove relative to them, never through the joined name. Callers word the
// refusals themselves.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/files.hpp"
#include "core/platform/termination.hpp"

struct stat;

namespace qm::confine {

enum class RelRefusal {
    Empty,    // nothing but blanks, "." or "/" separators
    Escapes,  // begins at "/" or holds a ".." part (wherever it stands, also in a/../b)
};

struct NormalizeRules {
    // Blanks (Unicode white space) at both ends are not part of the path.
    bool trim = true;
    // An empty path (or "."), the folder itself, is accepted as "".
    bool allow_empty = false;
    // "\" is read as "/" (a name from a user who may type either); off for the names Git keeps,
    // where "\" is a letter of a file name.
    bool backslash_separates = true;
};

// The relative text as plain components joined by "/": every "\" read as "/" (see the rules),
// repeated "/" and
// "." parts dropped. No file system access.
std::expected<std::string, RelRefusal> normalize_relative(std::string_view rel, NormalizeRules rules = {});

// True when `inner` is `outer` or lies below it, compared part by part, so "/repo-x" is not
// inside "/repo". Both are taken as written (no resolution).
bool is_within(const std::filesystem::path& outer, const std::filesystem::path& inner);

// The real path (every link, "." and ".." resolved) of an existing path; the errno otherwise.
std::expected<std::filesystem::path, int> real_path(const std::filesystem::path& path);

// True when one path component is ".git" in any letter case (a case-insensitive file system
// takes ".GIT" for Git's folder).
bool is_git_folder_name(std::string_view part);

// True when a component of the "/"-joined text is ".git" in any letter case: Git's folder of
// this repository or of one nested in it (a case-insensitive file system takes ".GIT" for it).
bool names_git_folder(std::string_view normalised);

// Git's folder and the common folder of the repository at `root`, found as git finds them: the
// ".git" folder, or the folder a ".git" file names ("gitdir: ..."), or `root` itself when it is a
// bare repository; and the folder that folder's "commondir" file names (the Git folder itself
// when it has none). Empty paths when `root` holds no repository.
struct GitFolders {
    std::filesystem::path git_dir;
    std::filesystem::path common_dir;
    bool work_tree = false;  // found through a ".git" entry of `root`
};
GitFolders git_folders(const std::filesystem::path& root);

// True when `folder` is a Git folder as git tells one: a HEAD beside an object store and a refs
// folder, or beside the "commondir" file of a linked work tree's folder.
bool is_git_directory(const std::filesystem::path& folder);

// True when `path`, judged by its real path (the part that exists resolved, the names still
// missing taken as written), is or lies inside a Git folder or a common folder: a part named
// ".git" in any letter case, or a folder git takes for one (is_git_directory) and holds no ".git"
// of its own (which makes it a work tree to git).
bool lies_in_git_folder(const std::filesystem::path& path);

// What stands at a target, its own entry (a link is not followed).
enum class TargetKind { Missing, File, Directory, Link, Other };

// Where a target under a root lands. Every folder on the way is opened by this walk one name at a
// time without letting the system follow a link: a link met is read and its text walked the same
// way, so each folder the path really passes through is seen and judged, also those a link leads
// to. A link at the target itself is judged by where it leads too (its kind stays Link).
struct Landing {
    std::filesystem::path root;  // the root's real path
    // The folder holding the target's name, opened (O_PATH) as the walk reached it: writes made
    // relative to it land where the walk judged. Not valid when that folder does not exist yet.
    files::UniqueFd parent;
    // The real path of that folder; when folders on the way are missing, the deepest existing one
    // joined with the missing names.
    std::filesystem::path parent_path;
    bool parent_exists = false;
    std::string leaf;  // the target's own name ("" for the root itself)
    TargetKind kind = TargetKind::Missing;
    // Where the target lands, relative to the root and "/"-joined: the real folder path, the
    // name, and for a link at the target the place it leads to. "" is the root.
    std::string resolved;
    bool escapes = false;  // a link on the way, or at the target, leads out of the root
    // The target is, or lies in, Git's folder or its common folder (a linked work tree's shared
    // one), reached by name or through a link; any folder named ".git" counts, as does a root
    // that itself lies in one.
    bool git_folder = false;
    // The deepest folder of the way that exists, opened as the walk reached it (the same folder as
    // `parent` when that exists), and the names missing below it down to the target's folder:
    // what make_parent_folders makes. Not valid when the walk escaped.
    files::UniqueFd deepest;
    std::vector<std::string> missing;
    // Walked with follow_links off: the first folder of the way that is a link ("/"-joined, as
    // written); the walk ended there and nothing else here is filled in. "" when there is none.
    std::string link_on_way;
    // Walked with clear_in_way: make_parent_folders replaces what stands where a folder belongs.
    bool clear_in_way = false;
    // Where the target itself stands, a link at it followed as the walk followed it: the folder
    // holding it, opened as the walk reached it, and its name there ("." when the target is a
    // folder: `target_dir` is then that folder itself). A link at the target that the walk did not
    // follow stays its own name in `parent`. Not valid when the target (or its folder) is missing.
    files::UniqueFd target_dir;
    std::string target_name;
};

struct LandOptions {
    // Links on the way are followed and judged where they lead; without it, the first one ends
    // the walk (Landing::link_on_way) and a link at the target is not followed.
    bool follow_links = true;
    // With follow_links off: a link or a file standing where a folder of the way belongs does not
    // end the walk. It and the names below it count as missing, and make_parent_folders removes
    // it and makes a folder in its place (as a checkout replaces a link where a folder belongs).
    bool clear_in_way = false;
};

// Walks a normalised relative path (normalize_relative's result; "" is the root) under `root`.
// Folders that are missing, or that a file stands in place of, end the walk: the rest is judged
// by its names. The errno when the root cannot be opened, a link chain is too long (ELOOP) or a
// folder cannot be opened for another reason than its absence or its permissions.
std::expected<Landing, int> land_beneath(const std::filesystem::path& root, std::string_view normalised,
                                         LandOptions options = {});

// Why the gate refuses a path: it is empty, it leaves the root (by its text or through a link),
// it lies in Git's folder or the common folder (by name, through a link, or by being one of
// them), or the walk itself failed (`code` holds its errno then).
enum class Refusal { Empty, Escapes, GitFolder, Unreachable };
struct Refused {
    Refusal why;
    int code = 0;
};

// The gate of every writer beneath a root: the text normalised (`rules`), walked by land_beneath,
// and refused as above. What it answers is what the writer uses: the held `parent` (or `deepest`
// with make_parent_folders) and the leaf, never the joined name again.
// With follow_links off, a link on the way refuses as Escapes (and a link at the target is not
// followed).
std::expected<Landing, Refused> land_to_write(const std::filesystem::path& root, std::string_view rel,
                                              NormalizeRules rules = {}, LandOptions options = {});

// The same for the few writers whose file belongs to Git's folder (the hooks the program manages,
// the exclude file): nothing but the Git-folder refusal is left out. `root` may be Git's folder
// itself.
std::expected<Landing, Refused> land_to_write_in_git_folder(const std::filesystem::path& root, std::string_view rel,
                                                            NormalizeRules rules = {}, LandOptions options = {});

// A folder make_parent_folders made: its name in the folder `in`.
struct MadeFolder {
    files::UniqueFd in;
    std::string name;
};

// Makes the folders `landing.missing` names, one at a time under the held `deepest` descriptor
// (mkdirat with `mode`, less the file-creation mask), each opened without following a link, and
// sets `parent` to the last. A landing walked with clear_in_way has what stands in a folder's
// place (a link, a file) removed first. Appends what it made to `made` (when given), outermost first. The
// errno of the step that failed (ELOOP or ENOTDIR when a link or a file stands where a folder
// belongs); the folders made before it stay, listed in `made`.
std::expected<void, int> make_parent_folders(Landing& landing, mode_t mode = 0777,
                                             std::vector<MadeFolder>* made = nullptr);

// The folders beneath one root that a writer of many files holds across all of them (the work
// tree's writer, across a whole switch): each walked by land_beneath's own walk with follow_links
// off, from the deepest folder already held, and kept by its "/"-joined path. The root's real
// path, Git's folder and the common folder are told once.
class HeldFolders {
public:
    // Opens the root (the errno when it cannot be opened).
    static std::expected<HeldFolders, int> open(const std::filesystem::path& root);
    HeldFolders(HeldFolders&&) noexcept;
    HeldFolders& operator=(HeldFolders&&) noexcept;
    ~HeldFolders();

    // The held folder at `path` (normalised, "" for the root), an O_PATH descriptor this object
    // keeps. With clear_in_way, folders that are missing are made (mode 0777 less the mask) and
    // what stands where a folder belongs (a link, a file) is removed and a folder made in its
    // place, as make_parent_folders does for a landing walked with clear_in_way; without it, a
    // missing folder answers Unreachable ENOENT, a link ELOOP and a file ENOTDIR. A ".git" part
    // in any letter case, or a folder that is Git's folder or the common folder, refuses as
    // GitFolder. Unreachable with the errno of a step that failed otherwise.
    std::expected<int, Refused> folder(std::string_view path, bool clear_in_way);

    // Forgets `path` and every folder held below it (they were removed or replaced).
    void forget_under(std::string_view path);

    const std::filesystem::path& root() const;

private:
    struct State;
    explicit HeldFolders(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// Removes the folders listed (innermost first) while they are empty; a folder something was put
// in meanwhile stays.
void remove_made_folders(std::vector<MadeFolder>& made) noexcept;

// Creates the new file `name` in the folder `dir` (create-new, no link followed, 0666 less the
// mask), writes all of `bytes`, flushes them to disk when `flush`, and gives it `mode` when given.
// After any failure the file is removed again; the errno of the step that failed.
std::expected<void, int> write_new_file_at(int dir, const std::string& name, std::string_view bytes,
                                           std::optional<mode_t> mode, bool flush = true);

// The same for a temporary sibling that is to be renamed into place: it is listed in `listed` as
// it is made, so that an ending on a signal before the rename takes it away (and never another
// process's file of that name). Put it in place with put_listed_in_place, or remove it through
// listed.release.
std::expected<void, int> write_listed_file_at(termination::HeldLockFile& listed, int dir, const std::string& name,
                                              std::string_view bytes, std::optional<mode_t> mode, bool flush = true);

// Renames the listed temporary `name` in the folder `dir` to `target` in `to_dir` (renameat2
// `flags`, such as RENAME_NOREPLACE) and takes it off the list, in one step as far as the ending is
// concerned: the ending either finds the temporary listed and takes it away before the rename, or
// finds nothing listed once the file has landed. After a failed rename the temporary is removed.
// The errno of the rename.
std::expected<void, int> put_listed_in_place(termination::HeldLockFile& listed, int dir, const std::string& name,
                                             int to_dir, const std::string& target, unsigned flags = 0);

// The regular file at the landing, opened for reading without following a link and without
// waiting (a FIFO): files::open_regular_file_at on the held parent.
std::expected<files::UniqueFd, int> open_landed_file(const Landing& landing);

// What a reader shows or sends, opened where the walk judged it (Landing::target_dir and
// target_name), never by its name again: a regular file read-only, without following a link and
// without waiting (anything else answers files::kNotRegularFile, a folder EISDIR); a folder for
// listing from its own descriptor (anything else answers ENOTDIR). ENOENT when nothing was there,
// ELOOP when a link stands there now (or stood unfollowed).
std::expected<files::UniqueFd, int> open_judged_file(const Landing& landing);
std::expected<files::UniqueFd, int> open_judged_folder(const Landing& landing);

// The regular file at `normalised` (normalize_relative's result) below the open folder `root`,
// for a reader of many files (a search) that needs no landing: opened read-only in one walk that
// follows no symbolic link on the way or at the file and never leaves `root` (openat2 with
// RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH), without waiting. ELOOP when a link stands on the way;
// files::kNotRegularFile for what is no regular file, EISDIR for a folder. `status`, when given,
// receives what the open file says of itself (its size, say), so the reader needs no second look.
std::expected<files::UniqueFd, int> open_file_beneath(int root, std::string_view normalised,
                                                      struct stat* status = nullptr);

// Opens the file at the landing to be rewritten in place (read and write; created with `mode`,
// less the mask, when missing and `create`), never through a link at its name and without
// waiting: what is not a regular file (a FIFO, a device) refuses as Unreachable with
// files::kNotRegularFile, and so does a link (ELOOP). A file that is also a file of Git's folder
// or the common folder (a hard link in the work tree to the configuration, say) refuses as
// GitFolder: written in place, it would change what Git runs. The landing's folder must exist.
std::expected<files::UniqueFd, Refused> open_to_rewrite(const Landing& landing, mode_t mode, bool create = true);

// Makes `bytes` the whole content of the open file (truncated, then written from its start); the
// close is the caller's.
std::expected<void, int> rewrite_open_file(int fd, std::string_view bytes);

// write_file() for the file at `relative` (normalised, "/"-joined) under `root`, never through a
// symbolic link and never into Git's folder or the common folder: every folder on the way is
// opened without following one (missing ones are made, mode 0777 less the mask) and so is the
// file, rewritten in place as open_to_rewrite opens it (with its refusals). A link on the way
// refuses as Escapes; a path in Git's folder (any ".git" part, or a
// folder that is Git's folder or the common folder of `root`) as GitFolder, before anything is
// made. `root` itself is opened as given.
std::expected<void, Refused> write_file_beneath(const std::filesystem::path& root, std::string_view relative,
                                                std::string_view bytes, mode_t mode);

// Copies what can be read from `source` (a descriptor open for reading) into a fresh file at
// `relative` under `root` with exactly the permission bits `mode`, never through a symbolic link
// and never into Git's folder (refused as write_file_beneath refuses): whatever stands where a
// folder belongs but is none (a link, a file) is removed and a folder made in its place; a link or
// file already at the file's own place is removed first, so the copy replaces it and never writes
// through it. A folder at the file's place answers Unreachable with EISDIR. Answers the bytes
// copied.
std::expected<std::uint64_t, Refused> copy_file_beneath(const std::filesystem::path& root,
                                                        std::string_view relative, int source, mode_t mode);

// The device and inode of every file Git's folder and the common folder of the work tree at
// `root` hold (its configuration, hooks, info/exclude, ...): an in-place writer refuses a target
// that is one of them, which a hard link in the work tree could otherwise make it. The loose
// objects are not walked: they are many, never rewritten, and name nothing git runs.
bool is_git_folder_file(const std::filesystem::path& root, dev_t device, ino_t inode);

}  // namespace qm::confine
