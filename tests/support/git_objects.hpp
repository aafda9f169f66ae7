#pragma once
// Git objects and commands for fixtures, run by git itself: hostile trees are built from blobs and
// tree listings (`git hash-object`, `git mktree`) that no checkout would make.
#include <filesystem>
#include <string>
#include <vector>

#include "git_repo.hpp"
#include "text.hpp"

namespace qm::test {

// The id of a blob of `content`, written to the repository's object store.
inline std::string hashed(const GitRepo& repo, const std::string& content) {
    return trimmed(run_command({"git", "hash-object", "-w", "--stdin"}, repo.path(), content).out);
}

// The id of the tree `git mktree` makes of `listing` ("<mode> <type> <id>\t<name>" lines).
inline std::string tree_from(const GitRepo& repo, const std::string& listing) {
    return trimmed(run_command({"git", "mktree"}, repo.path(), listing).out);
}

// A commit on `parent` whose tree is the parent's with "a" named twice beside its entries, as a
// link saying `target` and as a folder holding "inside": a pair no checkout makes, of which git's
// index holds the folder's file alone. Nothing moves to it.
inline std::string commit_naming_a_twice(const GitRepo& repo, const std::string& target,
                                         const std::string& parent = "HEAD") {
    const std::string inside = tree_from(repo, "100644 blob " + hashed(repo, "inside\n") + "\tinside\n");
    const std::string listing = run_command({"git", "ls-tree", parent}, repo.path()).out + "120000 blob " +
                                hashed(repo, target) + "\ta\n040000 tree " + inside + "\ta\n";
    return trimmed(
        run_command({"git", "commit-tree", tree_from(repo, listing), "-p", parent, "-m", "name a twice"}, repo.path()).out);
}

// `git <args>` run in the folder `p`, failed or not.
inline CommandResult in(const std::filesystem::path& p, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"git"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, p);
}

}  // namespace qm::test
