// Remote addresses made web addresses, over real repositories, and the fork plan: no credential
// ever comes back or reaches the store.
#include <gtest/gtest.h>

#include "git_repo.hpp"
#include "suite_driver.hpp"

namespace qm::test {
namespace {

using DragOut = SuiteDriver;
namespace fs = std::filesystem;

TEST_F(DragOut, RemoteAddressesBecomeWebAddressesWithoutCredentials) {
    const fs::path root = fs::canonical(env_.root());
    const struct {
        const char* origin;
        const char* web;
    } cases[] = {
        {"git@github.com:owner/repo.git", "https://github.com/owner/repo"},
        {"git@github.com:owner/repo.git.git", "https://github.com/owner/repo"},
        {"https://github.com/owner/repo.git.git", "https://github.com/owner/repo.git"},
        {"https://user:s3cr3t-token@github.com/owner/repo.git", "https://github.com/owner/repo"},
        {"ssh://git@host.example/owner/repo.git", "ssh://host.example/owner/repo"},
        {"https://h/x.GIT", "https://h/x.GIT"},
        {"/srv/git/repo.git", "/srv/git/repo"},
        {"a.g", "a.g"},
    };
    int n = 0;
    for (const auto& c : cases) {
        GitRepo repo(root / ("r" + std::to_string(n++)));
        repo.git({"remote", "add", "origin", c.origin});
        Json got = value("drag_out_url", {{"repoPath", repo.path().string()}});
        EXPECT_EQ(got, c.web) << c.origin;
        EXPECT_EQ(suite()["last_drag_out_url"], c.web);
    }
    EXPECT_EQ(read_file(suite_file()).find("s3cr3t"), std::string::npos);

    // Without "origin" the first remote by name; without remotes, or a push URL only, an error.
    GitRepo others(root / "others");
    others.git({"remote", "add", "b", "https://h/b.git"});
    others.git({"remote", "add", "a", "https://h/a.git"});
    EXPECT_EQ(value("drag_out_url", {{"repoPath", others.path().string()}}), "https://h/a");
    GitRepo none(root / "none");
    EXPECT_EQ(error("drag_out_url", {{"repoPath", none.path().string()}}), "find remote: no remotes");
    GitRepo push_only(root / "push-only");
    push_only.git({"config", "remote.origin.pushurl", "https://h/p.git"});
    EXPECT_EQ(error("drag_out_url", {{"repoPath", push_only.path().string()}}), "invalid argument: remote has no url");
    fs::create_directories(root / "others" / "sub");
    std::string err = error("drag_out_url", {{"repoPath", (root / "others" / "sub").string()}});
    EXPECT_TRUE(err.starts_with("open repo: ")) << err;
    EXPECT_EQ(suite()["last_drag_out_url"], "https://h/a");  // errors leave it as it was
}

TEST_F(DragOut, ForkPlanRowsByForgeKind) {
    Json got = value("multi_fork_plan", {{"urls",
                                          {" https://github.com/o/r.git ", "   ", "https://github.com/o/r/",
                                           "https://GITLAB.corp.example/g/p.git", "https://codeberg.org/o/r",
                                           "https://gitea.example/o/r", "https://bitbucket.org/o/r.git",
                                           "https://forge.example/o/r.GIT", "git@github.com:o/r.git",
                                           "https://tok3n@github.com/o/r.git"}}});
    std::vector<std::string> rows;
    for (const auto& r : got)
        rows.push_back(r["upstream"].get<std::string>() + " | " + r["provider"].get<std::string>() + " | " +
                       r["fork_url"].get<std::string>());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "https://github.com/o/r | github | https://github.com/o/r/fork",
                        "https://github.com/o/r/ | github | https://github.com/o/r/fork",
                        "https://GITLAB.corp.example/g/p | gitlab | https://GITLAB.corp.example/g/p/-/forks/new",
                        "https://codeberg.org/o/r | gitea | https://codeberg.org/o/r/fork",
                        "https://gitea.example/o/r | gitea | https://gitea.example/o/r/fork",
                        "https://bitbucket.org/o/r | bitbucket | https://bitbucket.org/o/r",
                        "https://forge.example/o/r.GIT | custom | https://forge.example/o/r.GIT",
                        "git@github.com:o/r | github | git@github.com:o/r/fork",
                        "https://github.com/o/r | github | https://github.com/o/r/fork",
                    }));
}

}  // namespace
}  // namespace qm::test
