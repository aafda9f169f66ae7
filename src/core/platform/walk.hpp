#pragma once
// A directory-tree walk that follows no symbolic link unless asked to: depth first, each folder
// reported before what it holds, the entries of a folder in the order the file system lists them
// (no sorting), down to a chosen depth, with the visitor deciding which folders are entered. An
// entry that cannot be read (a folder without permission, something that vanished) is reported as
// a failure and the walk goes on.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

struct stat;

namespace qm::walk {

enum class Kind {
    File,       // a regular file
    Directory,  // a folder (never a link to one)
    Symlink,    // a symbolic link, whatever it points to
    Other,      // a device, pipe or socket
};

struct Entry {
    const std::string& path;  // the root as given joined with the names below it by "/"
    std::string_view name;    // the last component (the root's path for the root itself)
    Kind kind;                // as listed, links not followed
    // What the entry leads to with links followed, when Options::follow_links is set: the kind of
    // a link's target, Symlink for a link that leads nowhere (broken, or a loop of links). Without
    // follow_links, and for every entry that is no link, the same as `kind`.
    Kind target;
    int depth;                // 0 for the root, 1 for what it holds, ...
    // The open folder that holds the entry, for reading it with openat() without resolving the
    // path again; -1 for the root. Valid only during the visit.
    int dir_fd;
};

struct Failure {
    const std::string& path;  // what could not be read or listed
    int depth;
    int code;  // errno
};

enum class Visit {
    Continue,  // go on (and into the entry, when it is a folder within the depth limit)
    Prune,     // go on, but not into this folder
    Stop,      // end the walk now
};

struct Options {
    // Folders at this depth are reported but not entered; a negative value sets no limit.
    int max_depth = -1;
    // Links to folders are entered as the folders they lead to. Every folder (the root too) is
    // entered at most once per walk, known by its device and inode, so a link back up the tree
    // cannot make the walk loop and two ways into one folder do not list it twice.
    bool follow_links = false;
};

using Visitor = std::function<Visit(const Entry&)>;
using FailureVisitor = std::function<Visit(const Failure&)>;

// Walks `root` (reported first, at depth 0, when it can be read). Returns false when a visitor
// stopped the walk.
bool walk_tree(const std::string& root, const Options& options, const Visitor& on_entry,
               const FailureVisitor& on_failure);

// The regular files of a tree, for the scans that read them, on top of walk_tree: entries that
// cannot be read are passed over without a word.
struct FileWalk {
    // The deepest entry visited (the root is depth 0, its entries depth 1); negative: no limit.
    int max_depth = -1;
    // Entries whose own name (invalid UTF-8 replaced) is one of these are passed over with all
    // they hold; this holds for the root too.
    std::span<const std::string_view> skipped_names;
    // A folder for which this answers true is passed over with all it holds: none of its files is
    // handed over or counted against the budget.
    std::function<bool(const Entry&)> skip_folder;
    // The walk ends once this many regular files have been handed over; 0: no budget.
    std::size_t max_files = 0;
};

enum class FileStep { go_on, stop };

// Hands every regular file of the walk to `on_file`: links, folders and special files are not
// handed over, but a root that is a regular file (a link to one followed) is. True when the walk
// ended early (`on_file` stopped it or the budget was spent) while entries of any kind were left
// to visit, skipped ones aside.
bool walk_regular_files(const std::string& root, const FileWalk& walk,
                        const std::function<FileStep(const Entry&)>& on_file);

// Opens a file entry for reading during its visit: through its folder's descriptor, never through
// a link, and without waiting should a FIFO have taken its place. The descriptor, or -errno;
// `status`, when given, receives what the open file says of itself (its size, say).
int open_for_reading(const Entry& entry, struct stat* status = nullptr);

// The entry's path below `root` (the root walk_tree was given): the root's text and the "/" after
// it taken off; "" for the root itself.
std::string_view relative_path(const std::string& root, const Entry& entry);

}  // namespace qm::walk
