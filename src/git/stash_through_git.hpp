#pragma once
// A stash made as `git stash push` makes it, on the held index: git's plumbing builds its commits
// (the index's tree, the work tree's, the untracked files') and stores it, and the work tree's one
// writer (git/worktree_writer.hpp) then puts the tree back to HEAD: the untracked files taken
// away, every changed file given HEAD's version, nothing written beyond a link. As git's reset
// there, a sparse checkout's patterns are applied (an entry outside them keeps its skip-worktree
// bit and loses its file, one inside them left out gets its file back) and skip-worktree bits set
// by hand stay on the entries left as they are. For the engine's stash and switch operations only.
//
// Part of the Git engine: includes <git2.h> through git/libgit2.hpp.
#include <string>

#include "git/libgit2.hpp"

namespace qm::git {

// The stash "On <branch>: <message>" of the work tree's edits (and its untracked files when asked).
// Throws AppError Git with git's error, "You do not have the initial commit yet" without a
// commit, "<path>: needs merge" (a line a path) for an unmerged index, or "cannot stash changes -
// there is nothing to stash." (a submodule's commit staged alone is nothing, as to git); Io when a file cannot be written. Where git's reset reads the
// checkout otherwise (a sparse checkout switched on without its patterns file, a bit set by hand
// on an entry the index changed that its read refuses otherwise than as not up to date), `git
// stash push` itself runs on the held index, and so it does beside a `post-index-change` hook
// where git finds its hooks (which git's push runs) in a sparse index, beside a skip-worktree bit
// on an entry the index changed in a sparse checkout, or one whose file git's reset would judge
// by when the index was written or that lies beyond a link or a file, an entry only meant to be
// added whose path lies beyond a link or a file, a submodule whose path holds one or lies beyond
// one, or a Git folder that is not the work tree's `.git`; where it stores nothing, that is "there is nothing to stash" all the same.
// A submodule whose folder is gone is taken out of the stash and its folder made again, empty,
// and a repository nested in the work tree stays whole, as git's push leaves them. Elsewhere
// beside that hook the push runs it where git's push
// writes an index, as git's, its temporary index named `.git/index.stash.<number>` as git names
// its own, a `reference-transaction` hook beside it run between those runs as git's store and
// reset run it, a failure then said after every word the hooks said before; entries only meant to
// be added there fail it as they fail git's push, as it would write the index of the work tree's
// changes (Git: the hooks' words, then "error: Entry '<the first>' not uptodate. Cannot merge."),
// nothing stored, and a HEAD naming no commit fails it once the index is written twice, as git's
// refreshes write it (the hooks' words, then "You do not have the initial commit yet"). Once the
// tree is back at HEAD,
// ORIG_HEAD and HEAD move as git's reset there moves them ("reset: moving to HEAD"). Beside a
// `reference-transaction` hook the stash is stored as git's push stores it, the refreshed index
// written and no lock held, the hook seeing that store and the moves of ORIG_HEAD and HEAD as
// git's push has it see them; one refusing the store refuses the push in git's words.
void stash_through_git(const std::string& path, const std::string& message, bool include_untracked);

// The name of a stash's temporary index beside the repository's own: `index.stash.` and a
// number in the Git folder, as git's stash names its own by its process id (a hook is handed it):
// this process's id, or the next number no other holder in this process has.
class StashIndexName {
public:
    // `folder` the Git folder with its trailing slash: `.git/` at the work tree's top, or the full
    // path of the one a `.git` file names.
    explicit StashIndexName(std::string folder);
    ~StashIndexName();
    StashIndexName(const StashIndexName&) = delete;
    StashIndexName& operator=(const StashIndexName&) = delete;
    // The name git hands on, relative to the work tree's top where its Git folder is there.
    std::string name() const { return folder_ + "index.stash." + std::to_string(number_); }
    std::string file(const std::string& workdir) const { return folder_.starts_with('/') ? name() : workdir + name(); }

private:
    std::string folder_;
    unsigned long number_ = 0;
};

}  // namespace qm::git
