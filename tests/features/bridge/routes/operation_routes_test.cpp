// The rebase and operation routes through a real server and client: an interactive rebase from
// the client's plan against `git log base..HEAD`, a stop on a conflict continued, and plans that
// try to slip a line of their own into the to-do list.
#include <fstream>
#include <sstream>

#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

class BridgeOperationRoutes : public BridgeRepoRoutes {
protected:
    GitRepo work_ = cloned("app");
    std::string repo_ = work_.path().string();
    std::string base_ = trim(work_.git({"rev-parse", "HEAD"}));

    json step(const std::string& action, const std::string& rev, const std::string& summary) const {
        const std::string oid = trim(work_.git({"rev-parse", rev}));
        return {{"oid", oid}, {"short_oid", oid.substr(0, 7)}, {"action", action}, {"summary", summary}, {"body", ""}};
    }
    std::string subjects() const { return work_.git({"log", "--format=%s", base_ + "..HEAD"}); }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(BridgeOperationRoutes, APlanIsRunAsWrittenAndNoSummaryAddsALine) {
    work_.commit_file("a.txt", "a\n", "a");
    work_.commit_file("b.txt", "b\n", "b");
    work_.commit_file("c.txt", "c\n", "c");
    const fs::path marker = env_.root() / "p";
    const json plan = json::array({step("pick", "HEAD~2", "a\nexec touch " + marker.string()), step("drop", "HEAD~1", "b"),
                                   step("fixup", "HEAD", "c")});

    Reply ran = post("/rebase/run", {{"path", repo_}, {"base", base_}, {"plan", plan}});
    ASSERT_EQ(ran.status, 200) << ran.body;
    EXPECT_EQ(ran.body["ok"], true) << ran.body;
    EXPECT_EQ(ran.body["command"], "git rebase --interactive " + base_);
    EXPECT_EQ(subjects(), "a\n");
    EXPECT_TRUE(fs::exists(work_.path() / "c.txt"));
    EXPECT_FALSE(fs::exists(work_.path() / "b.txt"));
    EXPECT_FALSE(fs::exists(marker)) << "a line break in a summary ran a command";
    const std::string todo = read(work_.path() / ".git" / "qvx-rebase-todo.txt");
    EXPECT_EQ(std::count(todo.begin(), todo.end(), '\n'), 3) << todo;
    EXPECT_NE(todo.find("\n# drop " + plan[1]["oid"].get<std::string>() + " b\n"), std::string::npos) << todo;
    EXPECT_EQ(state_->op_log.front().op, "rebase_run");

    // Refused in the engine's words, audited only; the repository is untouched.
    const std::string head = work_.git({"rev-parse", "HEAD"});
    const std::size_t logged = state_->op_log.size();
    for (const auto& [body, text] : std::vector<std::pair<json, std::string>>{
             {{{"base", "--exec=touch x"}, {"plan", plan}}, "invalid argument: the base cannot start with -"},
             {{{"base", base_}, {"plan", json::array()}}, "invalid argument: rebase plan is empty"},
             {{{"base", base_}, {"plan", json::array({step("Pick", "HEAD", "a")})}},
              "invalid argument: invalid rebase action: 'Pick'"},
             {{{"base", base_}, {"plan", json::array({step("drop", "HEAD", "a")})}},
              "invalid argument: every step in the plan is set to 'drop'; refusing to run an empty rebase"}}) {
        json request = body;
        request["path"] = repo_;
        Reply r = post("/rebase/run", request);
        EXPECT_EQ(r.status, 500) << body;
        EXPECT_EQ(r.body["error"], text);
        EXPECT_EQ(state_->audit_ring.front().tool, "rebase_run");
        EXPECT_FALSE(state_->audit_ring.front().ok);
    }
    EXPECT_EQ(state_->op_log.size(), logged);
    EXPECT_EQ(work_.git({"rev-parse", "HEAD"}), head);
}

TEST_F(BridgeOperationRoutes, AStopOnAConflictIsContinuedOrAborted) {
    work_.commit_file("README", "one\n", "one");
    work_.commit_file("README", "two\n", "two");
    const json plan = json::array({step("drop", "HEAD~1", "one"), step("pick", "HEAD", "two")});

    Reply stopped = post("/rebase/run", {{"path", repo_}, {"base", base_}, {"plan", plan}});
    ASSERT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_EQ(stopped.body["ok"], false);
    EXPECT_NE(stopped.body["exit_code"], 0) << stopped.body;
    EXPECT_EQ(work_.git({"diff", "--name-only", "--diff-filter=U"}), "README\n") << stopped.body;

    Reply unknown = post("/op/continue", {{"path", repo_}, {"op", "commit"}});
    EXPECT_EQ(unknown.status, 500);
    EXPECT_EQ(unknown.body["error"], "invalid argument: cannot continue: unknown op 'commit'");
    EXPECT_EQ(state_->audit_ring.front().tool, "continue_op");

    work_.write("README", "two\n");
    work_.git({"add", "README"});
    Reply continued = post("/op/continue", {{"path", repo_}, {"op", "rebase"}});
    ASSERT_EQ(continued.status, 200) << continued.body;
    EXPECT_EQ(continued.body["ok"], true) << continued.body;
    EXPECT_EQ(subjects(), "two\n");
    EXPECT_EQ(state_->op_log.front().op, "continue_rebase");
    EXPECT_EQ(state_->audit_ring.front().tool, "continue_rebase");

    Reply nothing = post("/rebase/abort", {{"path", repo_}});
    ASSERT_EQ(nothing.status, 200) << nothing.body;
    EXPECT_EQ(nothing.body["ok"], false) << "no rebase in progress";
    EXPECT_EQ(nothing.body["command"], "git rebase --abort");
    EXPECT_EQ(state_->op_log.front().op, "rebase_abort");
}

TEST_F(BridgeOperationRoutes, AConflictIsResolvedWithASideOrContentNeverIntoTheGitFolder) {
    work_.git({"switch", "-q", "-c", "other"});
    work_.commit_file("f.txt", "theirs\n", "theirs");
    work_.commit_file("g.txt", "theirs g\n", "theirs g");
    work_.git({"switch", "-q", "main"});
    work_.commit_file("f.txt", "ours\n", "ours");
    work_.commit_file("g.txt", "ours g\n", "ours g");
    work_.git_result({"merge", "-q", "other"});
    ASSERT_NE(work_.git({"ls-files", "-u"}), "");

    Reply capital = post("/conflict/resolve_with", {{"path", repo_}, {"file", "f.txt"}, {"source", "Theirs"}});
    EXPECT_EQ(capital.status, 400);
    EXPECT_EQ(capital.body["error"], "source must be one of: ours, theirs, base");
    EXPECT_TRUE(state_->audit_ring.empty());

    Reply theirs = post("/conflict/resolve_with", {{"path", repo_}, {"file", "f.txt"}, {"source", "theirs"}});
    ASSERT_EQ(theirs.status, 200) << theirs.body;
    EXPECT_EQ(work_.git({"show", ":0:f.txt"}), work_.git({"show", "MERGE_HEAD:f.txt"}));
    EXPECT_EQ(work_.git({"ls-files", "-u", "f.txt"}), "");
    EXPECT_EQ(state_->op_log.front().stdout_text, "resolved f.txt with theirs");
    Reply no_base = post("/conflict/resolve_with", {{"path", repo_}, {"file", "g.txt"}, {"source", "base"}});
    EXPECT_EQ(no_base.status, 500);
    EXPECT_EQ(no_base.body["error"], "invalid argument: no 'base' version available for g.txt");

    const std::string config = read(work_.path() / ".git" / "config");
    for (const std::string& file : {".git/config", ".GIT/config", "../x"}) {
        Reply refused = post("/conflict/resolve_with_content", {{"path", repo_}, {"file", file}, {"content", "[core]\n"}});
        EXPECT_EQ(refused.status, 500) << file;
        EXPECT_FALSE(refused.body["ok"].get<bool>());
    }
    EXPECT_EQ(read(work_.path() / ".git" / "config"), config);

    Reply merged = post("/conflict/resolve_with_content", {{"path", repo_}, {"file", "g.txt"}, {"content", "both\n"}});
    ASSERT_EQ(merged.status, 200) << merged.body;
    EXPECT_EQ(work_.git({"show", ":0:g.txt"}), "both\n");
    EXPECT_EQ(work_.git({"ls-files", "-u"}), "");
    EXPECT_EQ(state_->op_log.front().stdout_text, "wrote and staged g.txt");
}

}  // namespace
}  // namespace qm::bridge
