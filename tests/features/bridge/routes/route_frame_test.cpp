// The frame every route runs in: the rate windows to the millisecond, what a changing route
// leaves in the operation log and the audit ring for each way its work can end, and what the
// user is shown of a request before approving it.
#include "features/bridge/routes/route_frame.hpp"

#include <gtest/gtest.h>

#include "features/bridge/routes/approval_details.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

TEST(RateLimit, WindowsEdgesAndWaitsToTheMillisecond) {
    McpStateInner state;
    const std::int64_t t0 = 5'000'000;
    for (int i = 0; i < 60; ++i) ASSERT_FALSE(mcp_rate_limit_check(state, "pull", t0)) << i;
    struct Row {
        std::int64_t at;
        std::optional<std::uint64_t> wait;  // nothing: accepted
    };
    // The wait is the time until the oldest counted call leaves, rounded down, at least 1 s;
    // a call exactly a window old still counts.
    const Row rows[] = {
        {t0 + 1, 59},           // 59.999 s
        {t0 + 59'001, 1},       // 999 ms
        {t0 + 58'001, 1},       // 1999 ms
        {t0 + 500, 59},         // 59.5 s
        {t0 + 60'000, 1},       // exactly a window old: still counted
        {t0 + 60'001, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(mcp_rate_limit_check(state, "pull", r.at), r.wait) << r.at - t0;
    // "Pull" is another tool.
    EXPECT_FALSE(mcp_rate_limit_check(state, "Pull", t0 + 60'001));

    // The total: the 601st call within a minute is refused whatever its tool, and a tool refused
    // by its own cap takes no slot of the total.
    McpStateInner busy;
    for (int tool = 0; tool < 10; ++tool)
        for (int i = 0; i < 60; ++i) ASSERT_FALSE(mcp_rate_limit_check(busy, "t" + std::to_string(tool), t0 + tool));
    EXPECT_EQ(mcp_rate_limit_check(busy, "fresh", t0 + 100), std::optional<std::uint64_t>(59));
    EXPECT_EQ(busy.tool_rate_windows.count("fresh"), 0u) << "the total refuses before the tool is looked at";
    McpStateInner one;
    for (int i = 0; i < 60; ++i) mcp_rate_limit_check(one, "a", t0);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(mcp_rate_limit_check(one, "a", t0 + 1));
    EXPECT_EQ(one.rate_window.size(), 60u);
}

TEST(OperationLog, ShowsARepositoryByItsLastName) {
    struct Row {
        const char* path;
        const char* shown;
    };
    const Row rows[] = {
        {"/home/u/src/app", "app"}, {"/home/u/src/app/", "app"}, {"/home/u/src/app//", "app"},
        {"/home/u/src/app/.", "app"}, {"(system)", "(system)"},   {"(ui)", "(ui)"},
        {"/", "/"},                   {"", ""},                   {"/home/u/..", "/home/u/.."},
        {"/r/bad\xff", "/r/bad\xff"},
    };
    for (const Row& r : rows) EXPECT_EQ(op_log_repo_name(r.path), r.shown) << r.path;
}

class Frame : public ::testing::Test {
protected:
    RouteCall call() { return RouteCall{state_, new_mcp_access_state(), "", {}}; }
    McpStateInner state_;
};

TEST_F(Frame, AChangingRouteRecordsHowItsWorkEnded) {
    auto c = call();
    const std::string repo = "/home/u/src/app/";
    BridgeReply ok = run_changing(c, {"stage", repo}, [] {
        return WorkResult{"staged 2 file(s)", BridgeReply{200, {{"ok", true}, {"staged", 2}}}};
    });
    EXPECT_EQ(ok.body, (json{{"ok", true}, {"staged", 2}}));
    ASSERT_EQ(state_.op_log.size(), 1u);
    const LogEntry& done = state_.op_log[0];
    EXPECT_EQ(done.repo, "app");
    EXPECT_EQ(done.stage, "done");
    EXPECT_EQ(done.stdout_text, "staged 2 file(s)");
    EXPECT_EQ(done.exit_code, 0);
    EXPECT_EQ(state_.audit_ring[0].repo, repo) << "the audit ring keeps the text as sent";
    EXPECT_TRUE(state_.audit_ring[0].ok);

    // An AppError: the raw text in both records, the cleaned text in the reply.
    const std::string raw = "git error: fetch https://alice:hunter2@h.example/r.git failed";
    BridgeReply failed = run_changing(c, {"stage", repo}, [&]() -> WorkResult { throw AppError::git("fetch https://alice:hunter2@h.example/r.git failed"); });
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body["error"].get<std::string>().find("hunter2"), std::string::npos);
    const LogEntry& error = state_.op_log[0];
    EXPECT_EQ(error.stage, "error");
    EXPECT_EQ(error.exit_code, 1);
    EXPECT_EQ(error.stdout_text, "");
    EXPECT_EQ(error.stderr_text, raw);
    EXPECT_EQ(error.error, raw);
    EXPECT_EQ(state_.audit_ring[0].error, raw);
    EXPECT_FALSE(state_.audit_ring[0].ok);

    // An Invalid error where the route answers it as a bad request.
    BridgeReply invalid = run_changing(c, {"tag_create", repo, ErrorReply::InvalidAs400},
                                       []() -> WorkResult { throw AppError::invalid("tag name is empty"); });
    EXPECT_EQ(invalid, (BridgeReply{400, {{"error", "tag name is empty"}, {"ok", false}}}));

    // Work that ends otherwise: the audit ring alone.
    const std::size_t logged = state_.op_log.size();
    BridgeReply crashed = run_changing(c, {"stage", repo}, []() -> WorkResult { throw std::runtime_error("boom"); });
    EXPECT_EQ(crashed.status, 500);
    EXPECT_EQ(state_.op_log.size(), logged);
    EXPECT_EQ(state_.audit_ring[0].error, "task failed: boom");
}

TEST_F(Frame, AGitRouteAnswersGitsOutcomeWhateverItsExitCode) {
    test::TempDir dir("qm-frame-git");
    auto c = call();
    BridgeReply reply = run_git_route(c, "fetch", dir.path().string(), [&] { return git::run_git(dir.path().string(), {"fetch"}); });
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body["ok"], false);
    EXPECT_EQ(reply.body["exit_code"], 128);
    EXPECT_EQ(reply.body["command"], "git fetch");
    EXPECT_EQ(state_.op_log[0].stage, "error");
    EXPECT_EQ(state_.audit_ring[0].error, reply.body["stderr"].get<std::string>());

    // The 61st call of a tool in a minute runs nothing and is recorded nowhere.
    for (int i = 0; i < 59; ++i) ASSERT_FALSE(mcp_rate_limit_check(state_, "fetch"));
    int runs = 0;
    BridgeReply refused = run_git_route(c, "fetch", "/r", [&] {
        ++runs;
        return git::GitOutput{};
    });
    EXPECT_EQ(refused.status, 429);
    EXPECT_GE(refused.body["retry_after_secs"].get<int>(), 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(state_.audit_ring.size(), 1u);
}

TEST(ApprovalDetails, TheUserSeesTheWholeRequestMadeSafeToShow) {
    test::TempDir dir("qm-details");
    const fs::path real = dir.path() / "code" / "app, in other";
    fs::create_directories(real);
    fs::create_symlink(real, dir.path() / "short");
    const std::string pat = "ghp_" + std::string(36, 'x');
    const json body = {
        {"repo", (dir.path() / "short").string()},
        {"url", "https://alice:hunter2@git.example.com/r.git"},
        {"password", "p4ss"},
        {"note", "see " + pat + "\n\x1b[31mred\u202e txt"},
        {"op", {{"kind", "custom"}, {"args", {"gc", "--prune=now"}}}},
        {"paths", {(dir.path() / "code" / "app, in other" / ".").string()}},
        {"force", true},
        {"message", std::string(250, 'm')},
    };
    const auto details = describe_pending_details("window=all", body.dump());
    const fs::path canonical = fs::canonical(real);
    const std::vector<McpActionDetail> want = {
        {"window", "all"},
        {"force", "true"},
        {"message", std::string(200, 'm') + "…"},
        {"note", "see [REDACTED:GITHUB_PAT][31mred txt"},
        {"op.args[0]", "gc"},
        {"op.args[1]", "--prune=now"},
        {"op.kind", "custom"},
        {"password", "(hidden)"},
        {"paths[0]", canonical.string()},
        {"repo", canonical.string()},
        {"url", "https://git.example.com/r.git"},
    };
    EXPECT_EQ(details, want);

    // A body in the client's own order stays so; one that is not JSON is shown as text.
    EXPECT_EQ(describe_pending_details("", R"({"b":1,"a":2})"), (std::vector<McpActionDetail>{{"b", "1"}, {"a", "2"}}));
    EXPECT_EQ(describe_pending_details("", "not json\x07"), (std::vector<McpActionDetail>{{"body", "not json"}}));
    EXPECT_EQ(describe_pending_details("", R"(["/r/x"])"), (std::vector<McpActionDetail>{{"[0]", "/r/x"}}));
    EXPECT_TRUE(describe_pending_details("", "").empty());
    // Too many members: the rest is counted, not listed.
    json many = json::object();
    for (int i = 0; i < 50; ++i) many["k" + std::to_string(100 + i)] = i;
    const auto listed = describe_pending_details("", many.dump());
    ASSERT_EQ(listed.size(), kDetailLimit + 1);
    EXPECT_EQ(listed.back(), (McpActionDetail{"…", "10 more not shown"}));
}

}  // namespace
}  // namespace qm::bridge
