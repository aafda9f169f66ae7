#pragma once
// The one gate every IDE path passes. A repository text becomes a canonical root folder; a
// relative text becomes a normalised "/"-separated path that is proved to stay inside that root
// even through symbolic links; the folders the IDE keeps for itself (".git", ".qvx-trash" and
// ".qvx", in any letter case) are refused; existing entries are classified without following
// links; and files are read the way the editor may open them.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::confine {
struct Landing;
}

namespace qm::ide {

// A relative path proved to stay inside the root. `abs_path` is the root joined with `rel_path`
// exactly as joined: symbolic links inside it are not resolved, and it is for replies only.
// `landing` is what the path gate judged: the held folder and the leaf every write, read and
// rename of the path goes through.
struct ResolvedRepoPath {
    std::filesystem::path abs_path;
    std::string rel_path;
    std::shared_ptr<confine::Landing> landing;
};

// An existing entry: "file" or "directory".
struct ResolvedRepoEntry {
    std::filesystem::path abs_path;
    std::string rel_path;
    std::string kind;
    std::shared_ptr<confine::Landing> landing;
};

// A file the editor may open and change: regular (not a link), at most kEditableFileLimit
// bytes, no NUL among its first kNulProbeBytes bytes, UTF-8 after an optional byte-order mark.
struct EditableTextFile {
    std::uint64_t size = 0;
    mode_t mode = 0;  // its permission bits, for a rewrite that keeps them
    std::string text;  // without the byte-order mark
    bool had_bom = false;
};

inline constexpr std::uint64_t kEditableFileLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kNulProbeBytes = 8192;

// The repository text trimmed and resolved to its real path, which must be a folder.
// Throws AppError: Invalid "repo_path is required" (blank); Other "cannot canonicalize repo path
// '{}': {}" (the text as received, the system's error); RepoNotFound (the text as received) when
// it is not a folder.
std::filesystem::path ide_resolve_repo_root(std::string_view repo_path);

// The relative text as plain components joined by "/" ("\" read as "/", blanks at both ends,
// repeated "/" and "." parts dropped). Throws AppError Invalid: "rel_path is required"; "path
// '{}' escapes the repo root" (the text as received) for a leading "/" or any ".." part.
std::string normalize_rel_path(std::string_view rel);

// Normalises `rel` and proves, through the path gate's own walk of every link on the way (and of
// one at the target), that it stays inside `root` (a canonical root) and out of the reserved
// folders: a committed link "g -> .git" makes "g/hooks/x" as reserved as ".git/hooks/x", and
// so does any way into Git's folder or its common folder. The path need not exist. Throws
// normalize_rel_path's errors, Invalid "path '{}' escapes the repo root" or "path '{}' targets a
// reserved IDE directory" (the text as received), or Io.
ResolvedRepoPath ide_resolve_repo_path(const std::filesystem::path& root, std::string_view rel);

// Throws normalize_rel_path's errors, or Invalid "path '{}' targets a reserved IDE directory"
// (the text as received) when a component is ".git", ".qvx-trash" or ".qvx", ignoring ASCII case.
void reject_reserved_ide_path(std::string_view rel);

// The refusal above, and also for a path that leads into a reserved folder through links (what
// ide_resolve_repo_path refuses as reserved), for a preview that shows it as a blocker.
// ide_path_is_reserved: whether it refuses (a path normalize_rel_path refuses counts as one).
void reject_reserved_ide_path(const std::filesystem::path& root, std::string_view rel);
bool ide_path_is_reserved(const std::filesystem::path& root, std::string_view rel);

// The resolution before creating or overwriting: reserved paths refused, confined, and an
// existing symbolic link refused with Invalid "path '{}' is a symlink and cannot be edited". A
// link whose target does not exist counts as a path that does not exist.
ResolvedRepoPath reject_symlink_path(const std::filesystem::path& root, std::string_view rel);

// The resolution before acting on an existing entry: reserved paths refused, confined, then the
// entry's own status without following links. Throws AppError: Other "path '{}' not found or
// unreadable: {}"; Invalid "path '{}' is a symlink and cannot be edited"; Invalid "path '{}' is
// not a file or directory" (device, pipe, socket); each with the normalised path.
ResolvedRepoEntry ide_path_kind(const std::filesystem::path& root, std::string_view rel);

// The file when the editor may open it, read through the path gate's held folder (the entry's
// landing), never by its name; nothing when it may not (missing, not a regular file, too large, a
// NUL near its start, not UTF-8). Throws AppError Io when an existing regular file cannot be read.
std::optional<EditableTextFile> read_editable_text_file(const ResolvedRepoEntry& entry);
std::optional<EditableTextFile> read_editable_text_file(const ResolvedRepoPath& path);
// The same read of the file `rel_path` ("/"-joined) below the folder `root` (or below the open
// folder `root_fd`), no link followed anywhere on its way: for the files a walk listed, read
// after the walk has moved on.
std::optional<EditableTextFile> read_editable_text_file(const std::filesystem::path& root, std::string_view rel_path);
std::optional<EditableTextFile> read_editable_text_file(int root_fd, std::string_view rel_path);

// Where `rel` lands for a write, judged again now, as ide_resolve_repo_path judges it (confined,
// the reserved folders refused, also through links); the landing holds the folder the write goes
// through. Throws ide_resolve_repo_path's errors.
confine::Landing ide_land_for_write(const std::filesystem::path& root, std::string_view rel);

// The path relative to `root` as "/"-joined text ("" for the root itself); a path outside the
// root whole, as text. Invalid UTF-8 becomes U+FFFD.
std::string to_repo_rel_path(const std::filesystem::path& root, const std::filesystem::path& path);

// The path as text, each invalid UTF-8 sequence replaced by U+FFFD.
std::string path_to_lossy_string(const std::filesystem::path& path);

// "path '{}' is not an editable UTF-8 file", the words callers use for read_editable_text_file's
// refusal.
std::string not_editable_message(std::string_view rel_path);

}  // namespace qm::ide
