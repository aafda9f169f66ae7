// Whether a remote-tracking branch of a short name exists, on real repositories.
#include <gtest/gtest.h>

#include "git/branches.hpp"
#include "git/libgit2.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::git {
namespace {

TEST(RemoteTrackingBranch, LooksUpOnlyRemoteTrackingReferences) {
    test::TempDir dir;
    test::GitRepo origin(dir.path() / "origin");
    origin.commit_file("a.txt", "a\n", "first");
    origin.git({"branch", "feature/x"});
    test::GitRepo clone(dir.path() / "clone");
    clone.git({"remote", "add", "origin", origin.path().string()});
    clone.git({"fetch", "-q", "origin"});
    clone.git({"remote", "set-head", "origin", "main"});  // refs/remotes/origin/HEAD, symbolic
    clone.git({"branch", "origin/local-only", "origin/main"});  // refs/heads/origin/local-only

    Repository repo = open_repo(clone.path().string());
    struct Case {
        std::string name;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"origin/main", true},
        {"origin/feature/x", true},
        {"origin/HEAD", true},
        {"origin/local-only", false},  // a local branch that looks like one
        {"origin/missing", false},
        {"origin/has space", false},  // not a valid reference name
        {"origin/..", false},
        {"", false},
        {std::string("origin/main\0x", 13), false},
    };
    for (const auto& c : cases) EXPECT_EQ(remote_tracking_branch_exists(repo.get(), c.name), c.exists) << c.name;
}

}  // namespace
}  // namespace qm::git
