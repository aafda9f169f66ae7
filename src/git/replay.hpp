#pragma once
// Replaying commits in objects: a commit's change put onto another tree by git's own merge, with
// nothing of the work tree or the index touched. git 2.39 has no `merge-tree --merge-base`, so
// the base is chosen through commits made for the occasion: a scratch commit holds a side's tree
// on the base commit, `git merge-tree --write-tree` then finds that base as the only merge base,
// and renames are found as git's ort merge finds them in a cherry-pick. Scratch commits are never
// referenced; git's garbage collection takes them away.
//
// The operations that land a replay (cherry-pick, revert, rebase) are in git/replay_ops.hpp.
// Part of the Git engine: includes <git2.h>.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "git/libgit2.hpp"

namespace qm::git {

// A commit object written for a merge to find its base through: `tree` on `parents`, by "stash
// <stash@localhost>" at the epoch, with `message`. Answers its id. Throws AppError Git when the
// object store refuses it.
std::string scratch_commit(git_repository* repo, const std::string& tree, const std::vector<std::string>& parents,
                           const std::string& message = "stash merge");

enum class ReplayKind { pick, revert };

// The change of `commit` (against its parent number `mainline`, 1 for the first) put onto
// `onto_tree` as git's cherry-pick puts it (base the parent, theirs the commit), or taken back as
// git's revert takes it (base the commit, theirs the parent): the resulting tree, or none when it
// conflicts. Throws AppError Invalid for a commit without that parent, Git when git's merge fails.
// `attributes`, when given, holds the .gitattributes the merge reads in place of the work tree's.
struct AttributeFolder;
std::optional<std::string> replay_commit(git_repository* repo, const std::string& commit, const std::string& onto_tree,
                                         ReplayKind kind, unsigned mainline = 1,
                                         const AttributeFolder* attributes = nullptr);

// A commit as the replay reads it: its tree, parents and raw author line, its message as git's
// sequencer takes it (the header's blank lines skipped), and whether its header carries anything
// the replay does not reproduce (an encoding).
struct CommitFacts {
    std::string id, tree;
    std::vector<std::string> parents;
    std::string author;   // "Name <email> 1700000000 +0000", as the commit holds it
    std::string message;  // from the first line that is not blank
    bool foreign_encoding = false;
};
CommitFacts read_commit(git_repository* repo, const std::string& id);

// Whether putting `commit` onto `onto_tree` (as replay_commit puts it) merges files through git's
// merge, which reads the attributes, rather than keeping one side whole.
bool replay_merges_files(git_repository* repo, const CommitFacts& commit, const std::string& onto_tree, ReplayKind kind,
                         unsigned mainline = 1);

// Whether two trees hold the same .gitattributes files, at every depth. git's merge reads the
// attributes of the work tree as it stands, while git's own replay has moved the work tree to the
// step's tree first: the two merge alike only where these agree.
bool same_attribute_files(git_repository* repo, const std::string& a, const std::string& b);

// A folder of its own (under the temporary folder) holding the .gitattributes files of a tree
// alone, as a checkout of that tree writes them, for git's merge to read in place of the work
// tree's: git's own replay merges each step by the attributes the step before it checked out.
// Removed with this.
struct AttributeFolder {
    std::string path;               // the folder
    std::vector<std::string> made;  // what was made in it (relative), each folder before what it holds
    AttributeFolder() = default;
    AttributeFolder(const AttributeFolder&) = delete;
    AttributeFolder& operator=(const AttributeFolder&) = delete;
    ~AttributeFolder();
};

// The attribute files of `tree` written out as AttributeFolder says. None where a checkout would
// not write them as they are stored, or git reads attributes the folder cannot stand in for: a
// .gitattributes that is a link or a folder, one in a folder git's checkout would not write, one whose own
// attributes filter it, expand an ident or give it an encoding, or attributes from the Git
// folder's info/attributes or a core.attributesFile beside them. Throws AppError Io when the folder
// cannot be written.
std::unique_ptr<AttributeFolder> attribute_folder(git_repository* repo, const std::string& tree);

// Writes a commit object of exactly these lines: tree, parents, author and committer as given
// (ident lines without the keyword), then the message. Answers its id.
std::string write_commit(git_repository* repo, const std::string& tree, const std::vector<std::string>& parents,
                         const std::string& author, const std::string& committer, const std::string& message);

// git's message clean-up (`git stripspace`, with `--strip-comments` when `strip_comments`): the
// trailing white space of each line removed, runs of empty lines made one, empty lines at the
// start and the end removed, comment lines ("#" first) left out.
std::string clean_message(std::string_view text, bool strip_comments);

// The message's first line, as a reflog entry quotes it.
std::string first_line(std::string_view message);

}  // namespace qm::git
