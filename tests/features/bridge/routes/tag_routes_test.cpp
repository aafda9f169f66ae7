// The tag routes through a real server and client, against `git tag -l`, `git cat-file -t` and
// the bare remote's tags; a tag deletion pushed past a policy that keeps pushes off main.
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

// Tags are made and deleted through the routes and then read back with git from the clone in work_
// or from its remote. Both the status and the records show where a request stopped: a malformed
// name gets 400 and is not counted, while an engine error gets 500 and is recorded.
class BridgeTagRoutes : public BridgeRepoRoutes {
protected:
    // Must stay above repo_, which takes its path.
    GitRepo work_ = cloned("app");
    std::string repo_ = work_.path().string();
    std::string tags() const { return work_.git({"tag", "-l"}); }
};

TEST_F(BridgeTagRoutes, CreateAndDeleteAgainstGit) {
    Reply light = post("/tags/create", {{"path", repo_}, {"name", "v1"}});
    ASSERT_EQ(light.status, 200) << light.body;
    EXPECT_EQ(light.body, (json{{"ok", true}, {"tag", "v1"}}));
    // A lightweight tag is only a ref to the commit, so git reports the commit's type; an
    // annotated one is an object of type "tag".
    EXPECT_EQ(work_.git({"cat-file", "-t", "v1"}), "commit\n");
    // With no revision given, the tag goes on HEAD.
    EXPECT_EQ(work_.git({"rev-parse", "v1"}), work_.git({"rev-parse", "HEAD"}));

    Reply annotated =
        post("/tags/create", {{"path", repo_}, {"name", "v2"}, {"annotated", true}, {"message", "  Release two \n"}});
    ASSERT_EQ(annotated.status, 200) << annotated.body;
    EXPECT_EQ(work_.git({"cat-file", "-t", "v2"}), "tag\n");
    // The message as git's `tag -m` cleans it up: trailing spaces and blank lines gone.
    EXPECT_EQ(work_.git({"tag", "-l", "--format=%(contents)", "v2"}), "  Release two\n\n");

    // Each failure is the engine's, recorded as an error; nothing is tagged.
    const std::vector<std::pair<json, std::string>> failing{
        {{{"name", "v3"}, {"annotated", true}}, "invalid argument: annotated tag requires a non-empty message"},
        {{{"name", "v3"}, {"oid_or_revspec", ""}}, "invalid argument: cannot resolve '': "},
        {{{"name", "v1"}}, "git error: "},
    };
    // Rows are copied so that the path can be added. An empty revision is not the same as a
    // missing one: it is looked up and fails instead of meaning HEAD. The last row fails because
    // v1 exists and force is not sent.
    for (auto [body, text] : failing) {
        body["path"] = repo_;
        Reply r = post("/tags/create", body);
        EXPECT_EQ(r.status, 500) << body;
        EXPECT_TRUE(r.body["error"].get<std::string>().starts_with(text)) << r.body;
        EXPECT_EQ(state_->op_log.front().stage, "error");
    }
    EXPECT_EQ(tags(), "v1\nv2\n");

    // HEAD has to move first; otherwise v1 would equal HEAD already and the check below would pass
    // with no tag moved.
    work_.commit_file("b.txt", "b\n", "second");
    Reply moved = post("/tags/create", {{"path", repo_}, {"name", "v1"}, {"force", true}});
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(work_.git({"rev-parse", "v1"}), work_.git({"rev-parse", "HEAD"}));

    // A name git would not take is refused before it counts; a blank delete is the engine's.
    Reply invalid = post("/tags/create", {{"path", repo_}, {"name", "v1..2"}});
    EXPECT_EQ(invalid.status, 400);
    EXPECT_EQ(invalid.body["error"], "'v1..2' is not a valid tag name");
    Reply blank_delete = post("/tags/delete", {{"path", repo_}, {"name", " "}});
    EXPECT_EQ(blank_delete.status, 500);
    EXPECT_EQ(blank_delete.body["error"], "invalid argument: tag name is empty");
    EXPECT_EQ(state_->op_log.front().op, "tag_delete");
    EXPECT_EQ(state_->op_log.front().stage, "error");

    Reply deleted = post("/tags/delete", {{"path", repo_}, {"name", "v2"}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(tags(), "v1\n");
    EXPECT_EQ(state_->op_log.front().stdout_text, "deleted tag v2");
    // Deleting a tag that is gone is an error, not a silent success.
    Reply gone = post("/tags/delete", {{"path", repo_}, {"name", "v2"}});
    EXPECT_EQ(gone.status, 500);
}

TEST_F(BridgeTagRoutes, ARemoteDeletionIsJudgedAsATagNotAsTheCurrentBranch) {
    work_.git({"tag", "v1"});
    // The tag must be on the remote, or the empty `ls-remote` below would prove nothing.
    work_.git({"push", "-q", "origin", "v1"});
    security::RepoPolicy policy = security::standard_repo_policy();
    // The clone is on main, so a deletion judged by the current branch would be refused under this
    // policy.
    policy.block_push_to_main = true;
    security::update_repo_policy(repo_, policy);

    // The remote is trimmed before the check, so the space does not hide the dash.
    Reply option = post("/tags/delete_remote", {{"path", repo_}, {"name", "v1"}, {"remote", " --force"}});
    EXPECT_EQ(option.status, 500);
    EXPECT_EQ(option.body["error"], "invalid argument: the remote cannot start with -");
    EXPECT_TRUE(state_->op_log.empty()) << "audited only";

    // The test means something only while main is the current branch, so this is asserted before
    // the deletion.
    ASSERT_EQ(work_.git({"branch", "--show-current"}), "main\n");
    Reply deleted = post("/tags/delete_remote", {{"path", repo_}, {"name", "v1"}, {"remote", ""}});
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.body["ok"], true) << deleted.body;
    // The blank remote became origin. A refspec with nothing before the colon deletes the ref
    // after it, and the full refs/tags/ name keeps a branch called v1 out of reach.
    EXPECT_EQ(deleted.body["command"], "git push origin :refs/tags/v1");
    EXPECT_EQ(work_.git({"ls-remote", "--tags", "origin"}), "");
    EXPECT_EQ(tags(), "v1\n") << "the local tag stays";
    EXPECT_EQ(state_->op_log.front().op, "tag_delete_remote");
    // The refused remote was approved too, so approval is asked before the remote's name is
    // checked.
    EXPECT_EQ(approvals_, 2);
}

TEST_F(BridgeTagRoutes, RefusedBlankNamesAreNotCountedTheSixtyFirstCreateIs) {
    // One more than the 60 creates allowed: if blank names counted, the limit would be used up
    // before the first real tag.
    for (int i = 0; i < 61; ++i) {
        Reply blank = post("/tags/create", {{"path", repo_}, {"name", ""}});
        ASSERT_EQ(blank.status, 400) << i;
        ASSERT_EQ(blank.body["error"], "tag name is empty");
    }
    for (int i = 0; i < 60; ++i) {
        Reply made = post("/tags/create", {{"path", repo_}, {"name", "t" + std::to_string(i)}});
        ASSERT_EQ(made.status, 200) << i << made.body;
    }
    // The name is valid and new, so only the limit can stop it.
    Reply limited = post("/tags/create", {{"path", repo_}, {"name", "t60"}});
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(limited.body["error"].get<std::string>().starts_with("rate limit exceeded for tool 'tag_create'."))
        << limited.body;
    // The exact wait depends on how long the loop took, so only the lower bound is fixed.
    EXPECT_GE(limited.body["retry_after_secs"].get<int>(), 1);
    EXPECT_EQ(work_.git({"tag", "-l", "t60"}), "");
    // One entry for each tag made: neither the 61 blank names nor the limited request is audited.
    EXPECT_EQ(state_->audit_ring.size(), 60u);
}

}  // namespace
}  // namespace qm::bridge
