#pragma once
// A directory-tree walk that never follows a symbolic link: depth first, each folder reported
// before what it holds, the entries of a folder in the order the file system lists them (no
// sorting), down to a chosen depth, with the visitor deciding which folders are entered. An entry
// that cannot be read (a folder without permission, something that vanished) is reported as a
// failure and the walk goes on.
#include <functional>
#include <string>
#include <string_view>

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
};

using Visitor = std::function<Visit(const Entry&)>;
using FailureVisitor = std::function<Visit(const Failure&)>;

// Walks `root` (reported first, at depth 0, when it can be read). Returns false when a visitor
// stopped the walk.
bool walk_tree(const std::string& root, const Options& options, const Visitor& on_entry,
               const FailureVisitor& on_failure);

}  // namespace qm::walk
