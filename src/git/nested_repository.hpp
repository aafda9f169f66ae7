#pragma once
// Which folders of a working tree git takes for repositories of their own, the untracked files
// git lists inside a folder it does not take for one although it holds a `.git`, and the names
// the library takes for ignored where git lists them as untracked.
#include <string>
#include <vector>

struct git_repository;

namespace qm::git {

// Whether git takes the folder at `folder` (a path ending or not in "/") for a repository of its
// own: its `.git` is a Git folder (a HEAD naming a reference or a commit, beside an objects and a
// refs folder, its own or those of the common folder its "commondir" names), a file
// "gitdir: PATH" naming one, or a file git cannot read. An empty `.git` file, or one naming a
// missing folder, makes no repository: git lists the folder's files as any others.
bool is_nested_repository(const std::string& folder);

// The untracked paths git lists inside the working-tree folder `folder` (relative to the tree's top,
// "/"-separated, with or without a trailing "/"), for a folder it does not take for a repository,
// in path order: each file and link not ignored, the folders inside looked into the same way, and
// a nested repository among them as one entry "name/". A `.git` entry, an ignored folder, and what
// is no file, link or folder (a FIFO) are passed over. Folders are opened from the tree's top
// without following a link. Nothing when the folder cannot be opened so.
std::vector<std::string> untracked_paths_in(git_repository* repo, const std::string& folder);

// Of the names a status walk of the library took for ignored (relative to the tree's top, a
// folder's with or without its trailing "/"), what git lists as untracked, in path order: a
// nested repository without files (the library passes over a folder it finds empty, its `.git`
// not counted) as "name/", and a link under a pattern for folders only (the library follows the
// link to judge it a folder; git asks what the name itself is, through `git check-ignore` in the
// repository at `repo_path`), also inside a folder the library took for ignored because nothing
// else in it counts. A folder ignored by a pattern is passed over. With `each_file` (untracked
// files listed one by one) each is listed itself; else a folder among `ignored` is listed once,
// as "name/", when anything inside it counts. Folders are opened from the tree's top without
// following a link, and what is found is only looked at.
std::vector<std::string> untracked_among_ignored(git_repository* repo, const std::string& repo_path,
                                                 const std::vector<std::string>& ignored, bool each_file);

}  // namespace qm::git
