// The branch push routes through a real server and client: pushes to bare remotes judged by the
// push gate, a remote whose pre-receive hook refuses as a protected branch, and the upstream and
// remote refs compared with what git says.
#include <sys/stat.h>

#include <fstream>

#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

class BridgeBranchRoutes : public BridgeRepoRoutes {
protected:
    fs::path origin_of(const std::string& name) const { return env_.root() / "remotes" / (name + ".git"); }
    static std::string remote_main(const GitRepo& work) { return work.git({"ls-remote", "origin", "refs/heads/main"}); }
    void protect_main(const GitRepo& work) {
        security::RepoPolicy policy = security::standard_repo_policy();
        policy.block_push_to_main = true;
        security::update_repo_policy(work.path().string(), policy);
    }
    // The remote refuses every push as a hosting service's protected-branch rule does.
    void refuse_as_protected(const std::string& name) const {
        const fs::path hook = origin_of(name) / "hooks" / "pre-receive";
        std::ofstream(hook) << "#!/bin/sh\necho 'GH006: Protected branch update failed for refs/heads/main.' >&2\nexit 1\n";
        ::chmod(hook.c_str(), 0755);
    }
};

TEST_F(BridgeBranchRoutes, BranchPushSetsTheUpstreamAndTheGateJudgesWhatIsWritten) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    work.git({"switch", "-q", "-c", "topic"});
    work.commit_file("t.txt", "t\n", "topic");

    // Refused before the rate check: nothing counted or recorded.
    for (const auto& [branch, text] : std::vector<std::pair<std::string, std::string>>{
             {"  ", "branch name is empty"},
             {"+main", "'+main' is not a valid branch name"},
             {"HEAD:main", "'HEAD:main' is not a valid branch name"},
             {"a..b", "'a..b' is not a valid branch name"}}) {
        Reply r = post("/branches/push", {{"path", repo}, {"branch", branch}});
        EXPECT_EQ(r.status, 400) << branch;
        EXPECT_EQ(r.body, (json{{"error", text}, {"ok", false}})) << branch;
    }
    EXPECT_TRUE(state_->audit_ring.empty());

    // An option-like branch fails in the push library's words, audited only.
    Reply option = post("/branches/push", {{"path", repo}, {"branch", " -f"}});
    EXPECT_EQ(option.status, 500);
    EXPECT_EQ(option.body["error"], "invalid argument: the branch cannot start with -") << option.body;
    ASSERT_EQ(state_->audit_ring.size(), 1u);
    EXPECT_FALSE(state_->audit_ring.front().ok);
    EXPECT_TRUE(state_->op_log.empty());

    Reply pushed = post("/branches/push", {{"path", repo}, {"branch", "topic"}, {"set_upstream", true}});
    ASSERT_EQ(pushed.status, 200) << pushed.body;
    EXPECT_EQ(pushed.body["ok"], true) << pushed.body;
    EXPECT_EQ(pushed.body["command"], "git push -u origin topic");
    EXPECT_EQ(work.git({"rev-parse", "--abbrev-ref", "topic@{u}"}), "origin/topic\n");
    EXPECT_EQ(state_->op_log.front().op, "push_branch");
    EXPECT_EQ(state_->op_log.front().stage, "done");

    // Under a policy that keeps pushes off main, a push of main is refused by the gate and the
    // remote is unchanged.
    work.git({"switch", "-q", "main"});
    work.commit_file("m.txt", "m\n", "on main");
    const std::string before = remote_main(work);
    protect_main(work);
    const std::size_t logged = state_->op_log.size();
    Reply refused = post("/branches/push", {{"path", repo}, {"branch", "main"}});
    EXPECT_EQ(refused.status, 500);
    EXPECT_TRUE(refused.body["error"].get<std::string>().starts_with("push blocked by security policy: ")) << refused.body;
    EXPECT_EQ(remote_main(work), before);
    EXPECT_EQ(state_->op_log.size(), logged) << "no git run was recorded";
    EXPECT_FALSE(state_->audit_ring.front().ok);
}

TEST_F(BridgeBranchRoutes, SmartPushSetsTheFirstUpstreamAndExplainsAProtectedBranchRefusal) {
    GitRepo work = cloned("app");
    GitRepo backup(env_.root() / "remotes" / "backup.git", true);
    work.git({"remote", "add", "backup", backup.path().string()});
    const std::string repo = work.path().string();
    work.git({"switch", "-q", "-c", "topic"});
    work.commit_file("t.txt", "t\n", "topic");

    Reply first = post("/smart_push", {{"path", repo}});
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.body["ok"], true) << first.body;
    EXPECT_EQ(first.body["protected_branch_detected"], false);
    EXPECT_TRUE(first.body["detection_reason"].is_null()) << first.body;
    EXPECT_EQ(first.body["current_branch"], "topic");
    EXPECT_FALSE(first.body.contains("command"));
    EXPECT_EQ(work.git({"rev-parse", "--abbrev-ref", "topic@{u}"}), "origin/topic\n") << "origin, not backup";

    refuse_as_protected("app");
    work.git({"switch", "-q", "main"});
    work.commit_file("m.txt", "m\n", "on main");
    const std::string before = remote_main(work);
    Reply refused = post("/smart_push", {{"path", repo}});
    ASSERT_EQ(refused.status, 200) << refused.body;
    EXPECT_EQ(refused.body["ok"], false);
    EXPECT_EQ(refused.body["protected_branch_detected"], true) << refused.body;
    EXPECT_EQ(refused.body["detection_reason"], "GitHub: protected branch rejected the push");
    EXPECT_NE(refused.body["exit_code"], 0);
    EXPECT_EQ(refused.body["current_branch"], "main");
    EXPECT_EQ(remote_main(work), before);
    EXPECT_EQ(state_->op_log.front().op, "smart_push");
    EXPECT_EQ(state_->op_log.front().stage, "error");
    EXPECT_FALSE(state_->audit_ring.front().ok);

    // A detached HEAD pushes plainly and says so.
    work.git({"switch", "-q", "--detach"});
    Reply detached = post("/smart_push", {{"path", repo}});
    ASSERT_EQ(detached.status, 200) << detached.body;
    EXPECT_EQ(detached.body["current_branch"], "HEAD");
    EXPECT_EQ(approvals_, 3) << "every smart push is destructive";
}

TEST_F(BridgeBranchRoutes, SwitchAndCreateAgainstGit) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    // A branch only the remote has.
    work.git({"switch", "-q", "-c", "remote-only"});
    work.commit_file("r.txt", "r\n", "remote work");
    work.git({"push", "-q", "origin", "remote-only"});
    work.git({"switch", "-q", "main"});
    work.git({"branch", "-q", "-D", "remote-only"});

    for (const char* route : {"/switch_branch", "/branches/reset_to_upstream"}) {
        Reply blank = post(route, {{"path", repo}, {"branch", "   "}});
        EXPECT_EQ(blank.body, (json{{"error", "branch name is empty"}, {"ok", false}})) << route;
    }
    Reply blank_name = post("/branches/create_at_head", {{"path", repo}, {"name", " "}});
    EXPECT_EQ(blank_name.status, 400);
    EXPECT_TRUE(state_->audit_ring.empty());

    Reply tracked = post("/switch_branch", {{"path", repo}, {"branch", "origin/remote-only"}});
    ASSERT_EQ(tracked.status, 200) << tracked.body;
    EXPECT_EQ(tracked.body, (json{{"branch", "remote-only"}, {"ok", true}, {"stashed", nullptr},
                                  {"tracking", "origin/remote-only"}}));
    EXPECT_EQ(work.git({"rev-parse", "--abbrev-ref", "HEAD@{u}"}), "origin/remote-only\n");
    EXPECT_EQ(state_->op_log.front().stdout_text, "checked out remote-only");

    Reply missing = post("/switch_branch", {{"path", repo}, {"branch", "nowhere"}});
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(missing.body["error"], "invalid argument: branch 'nowhere' does not exist");
    EXPECT_EQ(state_->op_log.front().stage, "error");

    // Edits the switch would overwrite are set aside in the stash list.
    work.write("r.txt", "edited\n");
    Reply aside = post("/switch_branch", {{"path", repo}, {"branch", "main"}});
    ASSERT_EQ(aside.status, 200) << aside.body;
    EXPECT_TRUE(aside.body["stashed"].get<std::string>().starts_with("Set aside before switching to main")) << aside.body;
    EXPECT_EQ(work.git({"branch", "--show-current"}), "main\n");
    EXPECT_NE(work.git({"stash", "list"}).find("Set aside before switching to main"), std::string::npos);

    const std::string head = work.git({"rev-parse", "HEAD"});
    Reply created = post("/branches/create_at_head", {{"path", repo}, {"name", "spare"}});
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.body, (json{{"branch", "spare"}, {"ok", true}}));
    EXPECT_EQ(work.git({"rev-parse", "spare"}), head);
    EXPECT_EQ(work.git({"branch", "--show-current"}), "main\n") << "not checked out";
    Reply again = post("/branches/create_at_head", {{"path", repo}, {"name", "spare"}});
    EXPECT_EQ(again.status, 500);
    EXPECT_EQ(approvals_, 1) << "switching and creating are writes; only the (blank) reset was destructive";
}

TEST_F(BridgeBranchRoutes, ResetToUpstreamOnlyForTheCheckedOutBranchWithoutEdits) {
    GitRepo work = cloned("app");
    const std::string repo = work.path().string();
    const std::string upstream = work.git({"rev-parse", "origin/main"});
    work.commit_file("local.txt", "local\n", "local only");
    const std::string local = work.git({"rev-parse", "HEAD"});

    Reply other = post("/branches/reset_to_upstream", {{"path", repo}, {"branch", "topic"}});
    EXPECT_EQ(other.status, 500);
    EXPECT_EQ(other.body["error"], "invalid argument: topic is not the branch checked out, so it was not reset");

    work.write("README", "staged\n");
    work.git({"add", "README"});
    Reply staged = post("/branches/reset_to_upstream", {{"path", repo}, {"branch", "main"}});
    EXPECT_EQ(staged.status, 500);
    EXPECT_EQ(staged.body["error"],
              "invalid argument: This folder has edits that are not committed. Commit or set them aside first, so the "
              "reset cannot erase them.");
    EXPECT_EQ(work.git({"rev-parse", "HEAD"}), local);
    EXPECT_EQ(work.git({"diff", "--cached", "--name-only"}), "README\n");
    work.git({"reset", "-q", "--hard"});

    work.write("untracked.txt", "stays\n");
    Reply reset = post("/branches/reset_to_upstream", {{"path", repo}, {"branch", "main"}});
    ASSERT_EQ(reset.status, 200) << reset.body;
    EXPECT_EQ(reset.body, (json{{"branch", "main"}, {"ok", true}}));
    EXPECT_EQ(work.git({"rev-parse", "HEAD"}), upstream);
    EXPECT_TRUE(fs::exists(work.path() / "untracked.txt"));
    EXPECT_EQ(state_->op_log.front().stdout_text, "reset main to origin/main");
    EXPECT_EQ(approvals_, 3) << "every reset is destructive";
}

}  // namespace
}  // namespace qm::bridge
