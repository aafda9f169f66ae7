#pragma once
// Taking a patch's changes back out of the work tree, as `git apply --reverse` takes them, with
// the result written by the work tree's one writer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::git {

// Applies `patch` in reverse to the work tree of the repository at exactly `repo_path`, with
// git's own result (`git apply --reverse --unidiff-zero`: line endings, attributes and filter
// drivers as git applies them, a mode kept, a file made or removed where the patch says so) and
// git's words where it does not apply. git never touches the work tree: each path the patch names
// is read through the folders the work tree's writer walks (git/worktree_writer.hpp), git applies
// the patch to a copy of what stands there (and of the attribute files on the way) in a private
// folder (its filter drivers' commands run in the work tree's top folder, as git runs them), and
// what it leaves there is written back by the writer, into the folders the files were read from,
// under the index lock. Nothing is written when anything read changed, or a link came
// to stand on the way, before the writing starts.
// Throws AppError: RepoNotFound / Git from opening; Invalid for a repository without a work tree,
// a path in the Git folder, or one where something other than a file, a link or a folder stands;
// Other "git apply failed: {git's words}" where git refuses the patch; Other "'{path}' changed in
// the work tree while the patch was applied: nothing was written"; the index lock's and the
// writer's errors.
// Answers what it left at each path the patch names, in the patch's order: the bytes and mode
// (0100644, 0100755 or 0120000) written, none where nothing stands there now; `folder` where git
// left a folder, which is not written.
struct DiscardedPath {
    std::string path;
    std::optional<std::string> bytes;
    std::uint32_t mode = 0;
    bool folder = false;
};
std::vector<DiscardedPath> discard_patch(const std::string& repo_path, const std::string& patch);

}  // namespace qm::git
