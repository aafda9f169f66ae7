#pragma once
// The tree-entry paths Git refuses to put in its index or on disk, as its own check does with its
// protection for NTFS and HFS+ both on, whatever the platform: a repository made elsewhere may hold
// a name that one of those file systems takes for ".git" (".GIT", ".git.", "git~1", ".g\u200cit",
// "a\\.git\\hooks" read with "\\" as a separator), which would put files in Git's folder there
// and must not be checked out here either.
#include <string_view>

#include <git2.h>

namespace qm::git {

// Whether Git would accept `path` ("/"-separated, a tree entry's full path) with the file mode
// `mode` (a link is held to the ".gitmodules" spellings too).
bool verify_path(std::string_view path, unsigned mode);

// The first path of the tree (walked whole) that verify_path refuses; "" when there is none.
// Throws AppError Git when the walk fails.
std::string first_invalid_path(git_tree* tree);

}  // namespace qm::git
