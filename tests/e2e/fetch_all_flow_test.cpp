// "Fetch all" in the real program: one batch over every repository of the list, reported through
// its progress events. Here beta's remote has new work, gamma's remote is gone and alpha has none:
// beta is fetched, gamma's failure shows git's own words, alpha is passed over.
#include "window_fixture.hpp"

namespace qm::test {
namespace {

using json = nlohmann::json;

class FetchAllFlow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        // beta: a bare remote, one local commit not pushed yet, and two commits pushed by someone else.
        remote_ = std::make_unique<GitRepo>(env_.root() / "beta.git", true);
        beta_->git({"remote", "add", "origin", remote_->path().string()});
        beta_->git({"push", "-q", "-u", "origin", "main"});
        beta_->commit_file("local.txt", "mine\n", "Local work");
        const std::filesystem::path other = env_.root() / "other";
        ASSERT_EQ(run_command({"git", "clone", "-q", remote_->path().string(), other.string()}).exit_code, 0);
        GitRepo pusher(other);
        pusher.commit_file("upstream.txt", "1\n", "Upstream one");
        pusher.commit_file("upstream.txt", "2\n", "Upstream two");
        pusher.git({"push", "-q", "origin", "main"});
        upstream_head_ = pusher.git({"rev-parse", "HEAD"});

        // gamma: it follows a remote whose folder is gone, and has one commit of its own.
        gamma_->git({"remote", "add", "origin", (env_.root() / "gone.git").string()});
        gamma_->git({"update-ref", "refs/remotes/origin/main", "HEAD"});
        gamma_->git({"config", "branch.main.remote", "origin"});
        gamma_->git({"config", "branch.main.merge", "refs/heads/main"});
        gamma_->commit_file("local.txt", "mine\n", "Local work");
    }

    std::unique_ptr<GitRepo> remote_;
    std::string upstream_head_;
};

TEST_F(FetchAllFlow, FetchesEveryRepositoryWithARemoteAndNamesEachFailure) {
    // The list reads the new state of the repositories (their remotes and upstreams) on Refresh.
    ASSERT_TRUE(click_text(".repos-actions button", "Refresh"));
    ASSERT_TRUE(shows(repo_row(code_ / "beta"), [](const std::string& t) { return has(t, "↑1"); }));
    ASSERT_TRUE(shows(repo_row(code_ / "gamma"), [](const std::string& t) { return has(t, "↑1"); }));

    ASSERT_TRUE(click_text(".repos-actions button", "Fetch all"));
    EXPECT_TRUE(shows(".repos-fetch-line",
                      [](const std::string& t) { return has(t, "Fetched 1 of 3, 1 skipped (no remote), 1 failed"); }));
    EXPECT_TRUE(shows(".repos-fetch-failures", [&](const std::string& t) {
        return has(t, (code_ / "gamma").string()) && has(t, "does not appear to be a git repository");
    }));
    EXPECT_TRUE(shows(".repos-fetch", [](const std::string& t) { return has(t, "No remote, nothing to fetch: alpha"); }));
    // beta's row now knows of the two commits to pull.
    EXPECT_TRUE(shows(repo_row(code_ / "beta"), [](const std::string& t) { return has(t, "↓2"); }));
    EXPECT_EQ(beta_->git({"rev-parse", "origin/main"}), upstream_head_);
    screenshots_in_both_themes("repo-list-fetch-all");
}

}  // namespace
}  // namespace qm::test
