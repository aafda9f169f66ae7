#pragma once
// A bare remote with a clone the test pushes from, and clones of it wherever a test wants them:
// repositories that really are ahead of or behind their upstream.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "git_repo.hpp"

namespace qm::test {

class UpstreamRepos {
public:
    explicit UpstreamRepos(const std::filesystem::path& root)
        : remote_(root / "remote.git", true), pusher_(root / "pusher") {
        pusher_.commit_file("a.txt", "a", "first");
        pusher_.git({"remote", "add", "origin", remote_.path().string()});
        pusher_.git({"push", "-q", "-u", "origin", "main"});
    }

    const GitRepo& remote() const { return remote_; }
    const GitRepo& pusher() const { return pusher_; }

    // A clone of the remote at `to`, with the test identity.
    GitRepo clone(const std::filesystem::path& to) const {
        std::filesystem::create_directories(to.parent_path());
        auto r = run_command({"git", "clone", "-q", remote_.path().string(), to.string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return GitRepo(to);
    }

    // Pushes `n` new commits to the remote.
    void push_commits(int n) {
        for (int i = 0; i < n; ++i) pusher_.commit_file("a.txt", std::to_string(++pushed_), "more");
        pusher_.git({"push", "-q", "origin", "main"});
    }

private:
    GitRepo remote_;
    GitRepo pusher_;
    int pushed_ = 0;
};

}  // namespace qm::test
