// The bridge's workspace and productivity reads through a real server and client: what a tool
// reads is what the window's store and views hold. The store is the process's own, so this binary
// holds one test of it; the others read repositories and files only.
#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "core/config/app_config.hpp"
#include "cred_env.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/recent_actions.hpp"
#include "features/workspace/store.hpp"
#include "git_repo.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::GitRepo;

// The first case puts notifications, a recent action and repositories in place, starts a bridge,
// and compares what its GET routes answer with what was set up. The other cases go through
// ReadClient, which writes a config with one root and posts JSON to a bridge of its own. They
// create their repositories under that root after the bridge has started, so the routes must look
// at the disk when asked. Expected counts depend on exactly which repositories and commits a case
// makes.
TEST(BridgeWorkspaceRoutes, AToolReadsTheWorkspaceStateTheWindowShows) {
    test::CredEnv env;
    const fs::path code = env.root() / "code";
    // It lies outside the code folder, so it serves as a push target without being counted among
    // the tracked repositories.
    GitRepo origin(env.root() / "remotes" / "busy.git", true);
    GitRepo clean(code / "clean");
    clean.commit_file("README", "c\n", "first");
    GitRepo busy(code / "busy");
    busy.commit_file("README", "b\n", "first");
    busy.git({"remote", "add", "origin", origin.path().string()});
    busy.git({"push", "-q", "-u", "origin", "main"});
    // The push above set the upstream, so these two commits put busy ahead of it. The badge counts
    // repositories, not commits, and therefore shows 1.
    busy.commit_file("a", "a\n", "one ahead");
    busy.commit_file("b", "b\n", "two ahead");
    // One untracked file is enough to make the repository count as dirty.
    busy.write("untracked.txt", "u\n");
    state::AppConfig config;
    config.roots = {code.string()};
    config.max_depth = 2;
    state::write_config_file(config);

    // Three notifications: one active, one dismissed, one older than a week.
    const auto kept = workspace::push_workspace_notification("success", "kept", "", std::nullopt, std::nullopt);
    const auto dismissed = workspace::push_workspace_notification("warning", "dismissed", "", std::nullopt, std::nullopt);
    const auto old = workspace::push_workspace_notification("error", "old", "", std::nullopt, std::nullopt);
    workspace::notification_dismiss(dismissed.id);
    {
        // The returned object lives only to the end of this block, so the lock does not reach into
        // the push and the requests that follow.
        auto w = workspace::lock_workspace_store();
        // Times are in milliseconds: 604,800,000 is seven days, and the extra 60,000 puts the
        // entry a full minute past the limit, so the result does not hang on how fast the test
        // runs.
        for (auto& n : w.store.notifications)
            if (n.id == old.id) n.created_ts -= 604'800'000 + 60'000;
    }
    workspace::push_recent_action({.ts = 1, .op = "commit", .repo = busy.path().string(), .detail = "two ahead"});

    auto state = std::make_shared<McpStateInner>();
    auto access = new_mcp_access_state();
    test::RunningBridge bridge(state, access);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();
    // Only the read token is sent, so these routes have to answer without the write capability.
    const httplib::Headers read{{"Authorization", "Bearer " + *access->read_token}};
    // A missing reply or wrong status is recorded and the test goes on. A body that is not JSON
    // throws, which fails the test at that request.
    auto get = [&](const std::string& target) {
        auto r = c.Get(target, read);
        EXPECT_TRUE(r && r->status == 200) << target << (r ? r->body : " no reply");
        return r ? json::parse(r->body) : json();
    };

    auto titles = [](const json& reply) {
        std::vector<std::string> out;
        for (const json& n : reply["notifications"]) out.push_back(n["title"]);
        return out;
    };
    EXPECT_EQ(titles(get("/notifications/list")), (std::vector<std::string>{"kept"}));
    // "yes" does not count as true and leaves the filter on; the accepted forms tried below are
    // "TRUE" and "1".
    EXPECT_EQ(titles(get("/notifications/list?include_dismissed=yes")), (std::vector<std::string>{"kept"}));
    // The expected order is the one they were pushed in, although "old" now carries the earliest
    // time.
    for (const char* all : {"/notifications/list?include_dismissed=TRUE", "/notifications/list?include_dismissed=1"})
        EXPECT_EQ(titles(get(all)), (std::vector<std::string>{"kept", "dismissed", "old"})) << all;
    EXPECT_EQ(get("/notifications/list")["notifications"][0]["id"], kept.id);

    const json store = get("/workspace/store");
    EXPECT_EQ(store["ok"], true);
    // The store route hands out all three entries, without the filter that the list route applies.
    EXPECT_EQ(store["store"]["notifications"].size(), 3u);
    const json list = get("/workspace/list");
    EXPECT_EQ(list["workspaces"], store["store"]["workspaces"]);
    const json recent = get("/recent_actions");
    ASSERT_FALSE(recent["result"].empty());
    EXPECT_EQ(recent["result"].back()["detail"], "two ahead");
    // With no focus session both fields are present as null, not left out.
    EXPECT_EQ(get("/focus/get"), (json{{"focus", {{"repo", nullptr}, {"started_ts", nullptr}}}, {"ok", true}}));
    EXPECT_EQ(get("/streak")["streak"]["longest_streak_days"], 0);

    const json badge = get("/tray/badge");
    // The whole object is compared, so an added or missing key fails too. The two repositories are
    // clean and busy, busy is both the ahead and the dirty one, and only "kept" is unseen.
    EXPECT_EQ(badge, (json{{"ok", true},
                           {"result",
                            {{"ahead_repos", 1},
                             {"behind_repos", 0},
                             {"conflicted_repos", 0},
                             {"dirty_repos", 1},
                             {"total_repos", 2},
                             {"unseen_notifications", 1},
                             {"update_available", false}}}}));
    EXPECT_TRUE(state->audit_ring.empty()) << "reads leave no trace";
}

// A client of the bridge's read routes, with a tracked folder of repositories.
class ReadClient {
public:
    // Members are built before this body runs, so the environment exists when the config is
    // written, and the config is on disk before the bridge starts. The check is an EXPECT because
    // an ASSERT returns from the function, which a constructor does not allow.
    ReadClient() {
        state::AppConfig config;
        config.roots = {code().string()};
        config.max_depth = 2;
        state::write_config_file(config);
        EXPECT_TRUE(bridge_.start());
    }
    fs::path code() const { return env_.root() / "code"; }
    // Parsing runs with exceptions off, so a refusal whose body is not JSON gives a discarded
    // value and does not end the test. No reply at all gives null.
    json post(const std::string& path, const json& body, int status = 200) {
        httplib::Client c = bridge_.client();
        // Both tokens: the stand-up and the end-of-day report are read routes that need the write token.
        const httplib::Headers tokens{{"Authorization", "Bearer " + *access_->read_token},
                                      {"x-qvx-capability", *access_->write_token}};
        auto r = c.Post(path, tokens, body.dump(), "application/json");
        EXPECT_TRUE(r && r->status == status) << path << (r ? " " + std::to_string(r->status) + " " + r->body : " no reply");
        return r ? json::parse(r->body, nullptr, false) : json();
    }

private:
    // The order of these members matters: bridge_ is built from access_, and destruction in
    // reverse removes the bridge while the tokens and the environment still exist.
    test::CredEnv env_;
    std::shared_ptr<McpAccessState> access_ = new_mcp_access_state();
    test::RunningBridge bridge_{std::make_shared<McpStateInner>(), access_};
};

TEST(BridgeActivityRoutes, FeedStandUpAndEndOfDayCoverTheTrackedRepositories) {
    ReadClient client;
    GitRepo a(client.code() / "a");
    a.commit_file("x", "1\n", "first in a");
    a.commit_file("y", "2\n", "second in a");
    GitRepo b(client.code() / "b");
    // The identity is set in this repository's own config and before its commit; the stand-up
    // filter below relies on this author differing from the one in a.
    b.git({"config", "user.name", "Other Person"});
    b.git({"config", "user.email", "other@example.com"});
    b.commit_file("z", "3\n", "first in b");

    const json feed = client.post("/activity/feed", json::object());
    std::vector<std::string> summaries;
    for (const json& e : feed["feed"]["events"]) summaries.push_back(e["summary"]);
    EXPECT_EQ(summaries.size(), 3u);
    EXPECT_EQ(client.post("/activity/feed", {{"limit", 1}})["feed"]["events"].size(), 1u);

    const json standup = client.post("/standup", {{"author", "OTHER@"}});
    ASSERT_EQ(standup["standup"]["buckets"].size(), 1u);
    EXPECT_EQ(standup["standup"]["buckets"]["Other Person <other@example.com>"][0]["summary"], "first in b");

    // The commits were made moments ago, so a window of two hours covers all three, from two
    // repositories.
    const json eod = client.post("/eod_report", {{"hours", 2}});
    EXPECT_EQ(eod["result"]["commit_count"], 3);
    EXPECT_EQ(eod["result"]["repo_count"], 2);
    EXPECT_TRUE(eod["result"]["markdown"].get<std::string>().starts_with("# End-of-day report\n\n## ")) << eod;
}

TEST(BridgeActivityRoutes, DroppedTextAndRunScriptsAreClassifiedAsTheWindowDoes) {
    ReadClient client;
    const fs::path folder = client.code() / "folder";
    fs::create_directories(folder);
    // The lines end in both CRLF and LF, and the folder that does not exist is dropped without an
    // error. One URL together with one folder makes the kind "multi".
    const json drop = client.post(
        "/drop_detect", {{"payload", "git@example.com:team/app.git\r\n" + folder.string() + "\r\n/no/such/folder\n"}});
    EXPECT_EQ(drop["result"]["kind"], "multi");
    // Braces around a single string build an array of one element, so this compares lists, not
    // texts.
    EXPECT_EQ(drop["result"]["urls"], (json{"git@example.com:team/app.git"}));
    EXPECT_EQ(drop["result"]["folders"], (json{folder.string()}));
    EXPECT_EQ(drop["result"]["parsed"][0]["host"], "example.com");
    EXPECT_EQ(drop["result"]["parsed"][0]["owner"], "team");
    EXPECT_EQ(drop["result"]["parsed"][0]["repo"], "app");

    GitRepo app(client.code() / "app");
    app.commit_file("package.json", R"({"scripts": {"lint": "x", "a-task": "y", "dev": "z"}})", "scripts");
    // An empty lock file, not even committed, is enough for the commands to use yarn.
    app.write("yarn.lock", "");
    const json scripts = client.post("/run_scripts/detect", {{"repo", app.path().string()}});
    std::vector<std::string> commands;
    for (const json& s : scripts["result"]) commands.push_back(s["command"]);
    // dev and lint come before a-task, which is neither the order in the file (lint, a-task, dev)
    // nor the alphabetical one.
    EXPECT_EQ(commands, (std::vector<std::string>{"yarn run dev", "yarn run lint", "yarn run a-task"}));
    // A folder the user does not track is not looked into.
    client.post("/run_scripts/detect", {{"repo", "/etc"}}, 403);
}

}  // namespace
}  // namespace qm::bridge
