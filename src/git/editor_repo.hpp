#pragma once
// The small reads of one repository the IDE's Git editor is built from: a file's mode in HEAD's
// tree and in the index (to tell whether a hunk creates or removes the whole file), the status
// flags of one file, HEAD's branch with its upstream and distance, and the names of the local
// branches and tags a diff can be taken against (these three with one open).
//
// Every call is blocking (run it on the blocking pool), opens the repository at exactly
// `repo_path` itself (no upward search) and releases every handle before it returns. Opening
// failures are AppError Git (not RepoNotFound: the editor checked the folder before).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::git {

// The file mode (e.g. 0100644, 0100755, 0120000) of `rel_path` in the index; none when the index
// has no entry for it or only an intent-to-add one (which holds no content yet, so Git treats the
// file as new).
// Throws AppError Git when the repository or its index cannot be read.
std::optional<std::uint32_t> index_entry_mode(const std::string& repo_path, const std::string& rel_path);

// The file modes of `rel_path` in HEAD's tree (none when HEAD has no tree, an unborn branch, or
// the tree has no such path) and in the index (as index_entry_mode), with one open.
struct HeadAndIndexModes {
    std::optional<std::uint32_t> head;
    std::optional<std::uint32_t> index;
};
// Throws AppError Git when the repository or its index cannot be read.
HeadAndIndexModes head_and_index_modes(const std::string& repo_path, const std::string& rel_path);

// The status flags of one path, bit for bit as Git's status walk reports them.
namespace status_flag {
inline constexpr unsigned index_new = 1u << 0;
inline constexpr unsigned index_modified = 1u << 1;
inline constexpr unsigned index_deleted = 1u << 2;
inline constexpr unsigned index_renamed = 1u << 3;
inline constexpr unsigned index_typechange = 1u << 4;
inline constexpr unsigned wt_new = 1u << 7;
inline constexpr unsigned wt_modified = 1u << 8;
inline constexpr unsigned wt_deleted = 1u << 9;
inline constexpr unsigned wt_typechange = 1u << 10;
inline constexpr unsigned wt_renamed = 1u << 11;
inline constexpr unsigned wt_unreadable = 1u << 12;
inline constexpr unsigned ignored = 1u << 14;
inline constexpr unsigned conflicted = 1u << 15;
}  // namespace status_flag

// The status flags of the first entry of one walk of index and working tree limited to
// `rel_path` (taken as a pathspec), untracked files listed also inside untracked folders (else a
// new file in a new folder would be listed only as its folder, which the path does not match),
// renames detected from HEAD to the index and from the index to the working tree; 0 when the walk
// lists nothing (a clean file). A file under a filter driver is modified only when Git's clean
// step says so (git/filter_drivers.hpp).
// Throws AppError Git when the repository cannot be opened or the walk fails.
unsigned path_status_flags(const std::string& repo_path, const std::string& rel_path);

// The same for a path the work tree's writer has just written: `bytes` and `mode` (0100644,
// 0100755 or 0120000) what it left there, none where it removed the file. The index's side is
// read as above; the work tree's is judged from what was written, never from the name again (a
// folder on the way swapped for a link meanwhile would show another file): removed is
// WT_DELETED, a file where the index holds a link (or the reverse) WT_TYPECHANGE, and a changed
// executable bit (where core.fileMode believes it) or content stored otherwise than the index's
// blob (`git hash-object --path`, its filters run) WT_MODIFIED. A path the index does not hold
// as one plain stage-0 entry, or whose stored form git cannot give, is read as above.
unsigned written_path_status_flags(const std::string& repo_path, const std::string& rel_path,
                                   const std::optional<std::string>& bytes, std::uint32_t mode);

// The flags' names in increasing bit order joined by " | ", any unnamed rest in hexadecimal,
// inside "Status(...)": "Status(INDEX_MODIFIED | WT_MODIFIED)", "Status(0x0)" for none.
std::string status_flags_text(unsigned flags);

// HEAD's branch and where it stands against its upstream.
struct HeadTracking {
    // HEAD's short name ("HEAD" when detached); none for an unborn branch or a name that is not
    // UTF-8.
    std::optional<std::string> branch;
    // The upstream's short name ("remote/branch"); none without a local branch, an upstream, or a
    // UTF-8 name.
    std::optional<std::string> upstream;
    std::uint32_t ahead = 0;   // commits on the branch and not on the upstream
    std::uint32_t behind = 0;  // commits on the upstream and not on the branch

    bool operator==(const HeadTracking&) const = default;
};

// What the editor's context shows of the repository's references, read with one open: HEAD's
// tracking, the local branches' short names in the library's listing order and the tags' names in
// the library's listing order (by name), each list without names that are not UTF-8.
struct EditorRefs {
    HeadTracking head;
    std::vector<std::string> branches;
    std::vector<std::string> tags;
};

// Throws AppError Git when the repository cannot be opened, the distance cannot be counted or the
// branches or tags cannot be listed.
EditorRefs editor_refs(const std::string& repo_path);

}  // namespace qm::git
