// The bridge's /run_batch without the HTTP server: the repositories it chooses, its replies, the
// log and audit entries it writes, and the rate limit it shares with every route.
#include "features/bridge/routes/run_batch_route.hpp"

#include <gtest/gtest.h>

#include "core/config/app_config.hpp"
#include "features/security/enforce/enforce.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/security/policy_set.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using repo_batch::RunBatchBody;
using test::GitRepo;
using test::TempDir;

class RunBatchRoute : public ::testing::Test {
protected:
    RunBatchRoute() { reset(); }
    ~RunBatchRoute() override { reset(); }
    static void reset() {
        security::reset_policy_cache_for_tests();
        security::reset_enforce_cache_for_tests();
        security::reset_push_confirmations_for_tests();
    }
    GitRepo cloned(const std::string& name) {
        GitRepo origin(dir_.path() / "remotes" / (name + ".git"), true);
        GitRepo work(dir_.path() / "code" / name);
        work.commit_file("README", name + "\n", "first");
        work.git({"remote", "add", "origin", origin.path().string()});
        work.git({"push", "-q", "-u", "origin", "main"});
        return work;
    }
    void configure_roots() {
        state::AppConfig config;
        config.roots = {(dir_.path() / "code").string()};
        config.max_depth = 2;
        state::write_config_file(config);
    }

    // The route as the frame calls it: the body's paths already confined.
    BridgeReply run(McpStateInner& state, RunBatchBody body) {
        RouteCall call{state, new_mcp_access_state(), "", {}};
        if (body.paths)
            for (const std::string& p : *body.paths) call.repos.push_back(TrackedRepo{p, p});
        return run_batch_route(call, body);
    }

    TempDir dir_{"qm-run-batch"};
    test::ScopedVar config_{"XDG_CONFIG_HOME", (dir_.path() / "config").string()};
    McpStateInner state_;
};

TEST_F(RunBatchRoute, WithoutPathsItWorksOnTheDiscoveredRepositoriesInOrder) {
    GitRepo c = cloned("c"), a = cloned("a"), b = cloned("b");
    configure_roots();
    BridgeReply reply = run(state_, RunBatchBody{repo_batch::BatchFetch{}, std::nullopt});
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    EXPECT_EQ(reply.body["ok"], true);
    EXPECT_EQ(reply.body["op"], "fetch");
    EXPECT_EQ(reply.body["total"], 3);
    EXPECT_EQ(reply.body["succeeded"], 3);
    std::vector<std::string> names;
    for (const json& r : reply.body["results"]) {
        names.push_back(r["name"]);
        EXPECT_EQ(r["command"], "git fetch --all --prune");
        EXPECT_EQ(r["exit_code"], 0);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(state_.op_log.size(), 3u);
    EXPECT_EQ(state_.op_log.front().op, "fetch");
    EXPECT_EQ(state_.op_log.front().stage, "done");
    EXPECT_TRUE(state_.op_log.front().id.starts_with("bridge-fetch-"));
    EXPECT_EQ(state_.audit_ring.size(), 3u);

    // An empty list is no list to discover from.
    BridgeReply empty = run(state_, RunBatchBody{repo_batch::BatchFetch{}, std::vector<std::string>{}});
    EXPECT_EQ(empty.status, 400);
    EXPECT_EQ(empty.body, (json{{"ok", false}, {"error", "no paths to run batch op against"}}));
}

TEST_F(RunBatchRoute, EachRepositorysOutcomeIsItsOwnAndTheRequestSucceeds) {
    GitRepo good = cloned("good");
    GitRepo rewritten = cloned("rewritten");
    rewritten.git({"commit", "-q", "--amend", "-m", "rewritten"});
    const std::vector<std::string> paths{good.path().string(), rewritten.path().string(), "/"};

    // A force-push of main is refused by the gate; in "/" git fails.
    BridgeReply push = run(state_, RunBatchBody{repo_batch::BatchPush{true, false}, paths});
    ASSERT_EQ(push.status, 200);
    EXPECT_EQ(push.body["total"], 3);
    const json& results = push.body["results"];
    EXPECT_EQ(results[0]["ok"], true) << results[0].dump();
    EXPECT_EQ(results[1]["ok"], false);
    EXPECT_EQ(results[1].size(), 4u);  // error, name, ok, path
    EXPECT_TRUE(results[1]["error"].get<std::string>().starts_with("push blocked by security policy")) << results[1];
    EXPECT_EQ(results[2]["name"], "/");
    EXPECT_EQ(results[2]["ok"], false);
    EXPECT_NE(results[2]["exit_code"], 0);
    EXPECT_EQ(push.body["succeeded"], 1);
    ASSERT_EQ(state_.op_log.size(), 3u);
    EXPECT_EQ(state_.op_log[0].stage, "error");
    EXPECT_EQ(state_.audit_ring[0].error, state_.op_log[0].stderr_text);
    const LogEntry& last = state_.op_log[1];
    EXPECT_EQ(last.op, "push");
    EXPECT_EQ(last.stage, "error");
    EXPECT_EQ(last.exit_code, 1);
    EXPECT_TRUE(last.error.has_value());
    EXPECT_EQ(last.stderr_text, *last.error);
    EXPECT_EQ(state_.audit_ring[1].tool, "push");
    EXPECT_FALSE(state_.audit_ring[1].ok);
    EXPECT_EQ(state_.audit_ring[1].error, last.error);

    // A refused custom command: its entry carries the sanitised text.
    BridgeReply custom = run(
        state_, RunBatchBody{repo_batch::BatchCustom{{"--upload-pack=touch PWNED", "fetch"}}, std::vector{paths[0]}});
    EXPECT_EQ(custom.body["results"][0]["error"],
              "invalid argument: start with the git command itself; options before it are not allowed here");
    EXPECT_EQ(custom.body["succeeded"], 0);
    EXPECT_FALSE(fs::exists(good.path() / "PWNED"));
}

TEST_F(RunBatchRoute, TheRateLimitCountsPerToolAndInTotal) {
    const std::int64_t now = 1'000'000;
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(mcp_rate_limit_check(state_, "run_batch", now + i)) << i;
    // The oldest request leaves the window 60 s after it came: 59.99 s from now, announced
    // rounded down.
    EXPECT_EQ(mcp_rate_limit_check(state_, "run_batch", now + 10), std::optional<std::uint64_t>(59));
    EXPECT_EQ(mcp_rate_limit_check(state_, "run_batch", now + 59'500), std::optional<std::uint64_t>(1));
    EXPECT_FALSE(mcp_rate_limit_check(state_, "run_batch", now + 60'001));
    // Another tool has a minute of its own until the total is used up.
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(mcp_rate_limit_check(state_, "other", now + 60'001));

    McpStateInner busy;
    for (int i = 0; i < 60; ++i) mcp_rate_limit_check(busy, "run_batch");
    BridgeReply refused = run(busy, RunBatchBody{repo_batch::BatchFetch{}, std::vector<std::string>{"/x"}});
    EXPECT_EQ(refused.status, 429);
    const std::string wait = std::to_string(refused.body["retry_after_secs"].get<int>());
    EXPECT_EQ(refused.body["error"], "rate limit exceeded for tool 'run_batch'. Retry in " + wait +
                                         "s. Per-tool cap is 60/min, total cap is 600/min.");
    EXPECT_TRUE(busy.op_log.empty());
}

}  // namespace
}  // namespace qm::bridge
