// The bridge server for real: on a loopback port, with its tokens in a private desktop keyring
// (this binary runs inside tests/support/with_keyring.sh), the guard in front of the router,
// /run_batch run against real repositories once the user approved it, and the start-up failures
// that leave the program without a bridge.
#include "features/bridge/server/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "core/config/app_config.hpp"
#include "core/config/vault.hpp"
#include "cred_env.hpp"
#include "features/bridge/approval.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/routes/status_routes.hpp"
#include "git_repo.hpp"
#include "log_capture.hpp"
#include "offline_scope.hpp"
#include "recording_app.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::GitRepo;

std::optional<std::string> vault_item(std::string_view name) { return credentials::vault_get(name, std::nullopt); }

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class BridgeServerTest : public ::testing::Test {
protected:
    BridgeServerTest() { state_->app_handle = app_; }

    // The user's grant of the waiting request, as the window gives it; the approval as the client
    // reads it from the keyring, with both tokens.
    httplib::Headers approve_pending() {
        std::string id;
        {
            std::shared_lock lock(access_->lock);
            id = access_->pending ? access_->pending->id : "";
        }
        grant_destructive_approval(*access_, true, id);
        httplib::Headers approved = tokens();
        approved.emplace("x-qvx-user-approval", vault_item(kApprovalTokenItem).value_or(""));
        return approved;
    }

    // The folder whose repositories the user tracks (config.toml's roots).
    void track(const fs::path& root, std::uint32_t depth = 3) {
        state::AppConfig config;
        config.roots = {root.string()};
        config.max_depth = depth;
        state::write_config_file(config);
    }

    httplib::Headers tokens(bool write = true) const {
        httplib::Headers h{{"Authorization", "Bearer " + *access_->read_token}};
        if (write) h.emplace("x-qvx-capability", *access_->write_token);
        return h;
    }

    test::CredEnv env_;
    test::LogCapture log_;
    std::shared_ptr<McpStateInner> state_ = std::make_shared<McpStateInner>();
    std::shared_ptr<McpAccessState> access_ = new_mcp_access_state();
    std::shared_ptr<test::RecordingApp> app_ = std::make_shared<test::RecordingApp>();
};

TEST_F(BridgeServerTest, StartIssuesFreshTokensIntoTheKeyringAndListens) {
    credentials::vault_set(kApprovalTokenItem, std::nullopt, "left by an earlier run");
    const std::string placeholder = *access_->read_token;
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    EXPECT_EQ(access_->generation, 1u);
    EXPECT_NE(*access_->read_token, placeholder);
    EXPECT_EQ(vault_item(kReadTokenItem), *access_->read_token);
    EXPECT_EQ(vault_item(kWriteTokenItem), *access_->write_token);
    EXPECT_FALSE(vault_item(kApprovalTokenItem)) << "a stale approval is removed";
    EXPECT_TRUE(has_line(log_.messages(spdlog::level::info), "mcp bridge listening on " + bridge.host()));

    // Every start issues new ones.
    auto again = new_mcp_access_state();
    test::RunningBridge second(std::make_shared<McpStateInner>(), again);
    ASSERT_TRUE(second.start());
    EXPECT_NE(*again->read_token, *access_->read_token);
    EXPECT_NE(*again->write_token, *access_->write_token);
    EXPECT_EQ(vault_item(kReadTokenItem), *again->read_token);
}

// The window issues the tokens only once its first screen is shown (two keyring writes, which may
// start the keyring daemon): until then the port is held and a client that connects waits in the
// listener's queue, to be answered once the bridge serves.
TEST_F(BridgeServerTest, TokensWaitForTheStartHookWhileAnEarlyClientIsQueued) {
    credentials::vault_set(kReadTokenItem, std::nullopt, "left by an earlier run");
    test::RunningBridge bridge(state_, access_);
    int early = -1;
    std::optional<std::string> item_meanwhile;
    std::uint64_t generation_meanwhile = 99;
    ASSERT_TRUE(bridge.start([&] {
        item_meanwhile = vault_item(kReadTokenItem);
        generation_meanwhile = access_->generation;
        early = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(bridge.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(early, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << "the port is held before the tokens";
        const std::string request = "GET /nothing/here HTTP/1.1\r\nHost: " + bridge.host() + "\r\nConnection: close\r\n\r\n";
        ASSERT_EQ(::send(early, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    }));
    EXPECT_EQ(item_meanwhile, "left by an earlier run") << "no token was issued before the hook returned";
    EXPECT_EQ(generation_meanwhile, 0u);
    EXPECT_EQ(access_->generation, 1u);
    EXPECT_EQ(vault_item(kReadTokenItem), *access_->read_token);
    EXPECT_EQ(vault_item(kWriteTokenItem), *access_->write_token);

    // The early client is answered (it sent no token), not dropped.
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(early, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    ::close(early);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 401")) << reply;
}

TEST_F(BridgeServerTest, EveryRequestPassesTheGuardBeforeTheRouter) {
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();

    auto unknown = c.Get("/nothing/here", tokens(false));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(unknown->body, "");
    // Without a token the refusal comes first, route or not.
    auto refused = c.Get("/nothing/here");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(refused->body, R"({"error":"authenticated MCP capability required"})");
    EXPECT_EQ(refused->get_header_value("Content-Type"), "application/json");

    auto browser = c.Get("/nothing/here", {{"Origin", "null"}, {"Authorization", "Bearer " + *access_->read_token}});
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->status, 403);
    EXPECT_EQ(browser->body, R"({"error":"browser access is not allowed"})");

    // A write route asked with the read token alone.
    auto write = c.Post("/fetch", tokens(false), "{}", "application/json");
    ASSERT_TRUE(write);
    EXPECT_EQ(write->status, 403);
    EXPECT_EQ(write->body, R"({"error":"write MCP capability required"})");

    // A route asked with the wrong method, once let through.
    auto wrong_method = c.Get("/run_batch", tokens(false));
    ASSERT_TRUE(wrong_method);
    EXPECT_EQ(wrong_method->status, 405);
    EXPECT_EQ(wrong_method->get_header_value("Allow"), "POST");

    // A path without a route is destructive: approval first, not 404.
    auto destructive = c.Post("/nothing/here", tokens(), R"({"repo":"/r/x"})", "application/json");
    ASSERT_TRUE(destructive);
    EXPECT_EQ(destructive->status, 428);
    EXPECT_EQ(json::parse(destructive->body)["action"],
              "Approve this request in Quillmoor under Settings > Account: nothing here, in x. Then send the same request "
              "again.");
}

TEST_F(BridgeServerTest, RunBatchRunsOnceTheUserApprovedExactlyThatRequest) {
    test::TempDir dir("qm-bridge-batch");
    auto cloned = [&](const std::string& name) {
        GitRepo origin(dir.path() / "remotes" / (name + ".git"), true);
        GitRepo work(dir.path() / "code" / name);
        work.commit_file("README", name + "\n", "first");
        work.git({"remote", "add", "origin", origin.path().string()});
        work.git({"push", "-q", "-u", "origin", "main"});
        return work;
    };
    GitRepo a = cloned("a"), b = cloned("b");
    track(dir.path() / "code");
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();
    const std::string body =
        json{{"op", {{"kind", "fetch"}}}, {"paths", {a.path().string(), b.path().string()}}}.dump();

    auto first = c.Post("/run_batch", tokens(), body, "application/json");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 428) << first->body;
    EXPECT_TRUE(state_->op_log.empty()) << "nothing ran";
    ASSERT_EQ(app_->event_names(), (std::vector<std::string>{"mcp::approval-required"}));
    EXPECT_EQ(app_->events()[0].second,
              (json{{"path", "/run_batch"},
                    {"summary", "run batch"},
                    {"details",
                     {{{"name", "op.kind"}, {"value", "fetch"}},
                      {{"name", "paths[0]"}, {"value", fs::canonical(a.path()).string()}},
                      {{"name", "paths[1]"}, {"value", fs::canonical(b.path()).string()}}}}}));

    // The window's grant for the request it was shown.
    McpSecurityStatus status;
    {
        std::shared_lock lock(access_->lock);
        status = mcp_security_status_snapshot(*access_);
    }
    ASSERT_TRUE(status.pending_action);
    McpSecurityStatus granted = grant_destructive_approval(*access_, true, status.pending_action->id);
    EXPECT_FALSE(granted.pending_action);
    EXPECT_TRUE(granted.approval_expires_at);
    const auto approval = vault_item(kApprovalTokenItem);
    ASSERT_TRUE(approval) << "the client reads the approval from the keyring";

    httplib::Headers approved = tokens();
    approved.emplace("x-qvx-user-approval", *approval);
    // The same path with another body is not what the user approved.
    auto other = c.Post("/run_batch", approved, R"({"op":{"kind":"pull"}})", "application/json");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 428);

    auto run = c.Post("/run_batch", approved, body, "application/json");
    ASSERT_TRUE(run);
    ASSERT_EQ(run->status, 200) << run->body;
    const json reply = json::parse(run->body);
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["total"], 2);
    EXPECT_EQ(reply["succeeded"], 2);
    EXPECT_EQ(reply["results"][0]["name"], "a");
    EXPECT_TRUE(run->body.starts_with(R"({"ok":true,"op":"fetch","results":[{"command":)")) << "keys in order";
    EXPECT_EQ(state_->op_log.size(), 2u);
    EXPECT_FALSE(vault_item(kApprovalTokenItem)) << "the approval is used up";

    // Once only.
    auto replay = c.Post("/run_batch", approved, body, "application/json");
    ASSERT_TRUE(replay);
    EXPECT_EQ(replay->status, 428);
    EXPECT_EQ(state_->op_log.size(), 2u);
}

TEST_F(BridgeServerTest, ARouteBodyPastTheRouteLimitIsRefusedAfterApproval) {
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();
    const std::string body = R"({"op":{"kind":"fetch"},"pad":")" + std::string(3 * 1024 * 1024, 'x') + "\"}";
    ASSERT_EQ(c.Post("/run_batch", tokens(), body, "application/json")->status, 428);
    auto reply = c.Post("/run_batch", approve_pending(), body, "application/json");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_EQ(reply->body, "Failed to buffer the request body: length limit exceeded");
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
}

TEST_F(BridgeServerTest, WhatARouteAnswersLeavesWithoutCredentialsOrSecrets) {
    test::TempDir dir("qm-bridge-scrub");
    GitRepo repo(dir.path() / "leaky");
    const std::string pat = "ghp_" + std::string(36, 'Q');
    repo.commit_file("deploy.sh", "x\n", "first");
    repo.write("deploy.sh", "deploy with " + pat + " via https://deploy:hunter2@ci.example.com/hook\n");
    track(dir.path());
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();
    const std::string body =
        json{{"op", {{"kind", "custom"}, {"args", {"diff"}}}}, {"paths", {repo.path().string()}}}.dump();
    ASSERT_EQ(c.Post("/run_batch", tokens(), body, "application/json")->status, 428);
    auto reply = c.Post("/run_batch", approve_pending(), body, "application/json");
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    const json result = json::parse(reply->body)["results"][0];
    ASSERT_TRUE(result["stdout"].is_string()) << reply->body;
    const std::string out = result["stdout"];
    EXPECT_NE(out.find("+deploy with [REDACTED:GITHUB_PAT] via https://ci.example.com/hook\n"), std::string::npos) << out;
    EXPECT_EQ(reply->body.find("hunter2"), std::string::npos);
    EXPECT_EQ(reply->body.find(pat), std::string::npos);
}

TEST_F(BridgeServerTest, ATakenPortLeavesTheProgramWithoutABridgeAndWithoutTokens) {
    const std::uint16_t port = static_cast<std::uint16_t>(test::free_port());
    int taker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(taker, 4), 0);
    for (auto item : {kReadTokenItem, kWriteTokenItem, kApprovalTokenItem})
        credentials::vault_set(item, std::nullopt, "from an earlier run");

    BridgeServer server(state_, access_, port);
    EXPECT_FALSE(server.start());
    ::close(taker);
    EXPECT_EQ(access_->generation, 0u);
    for (auto item : {kReadTokenItem, kWriteTokenItem, kApprovalTokenItem}) EXPECT_FALSE(vault_item(item)) << item;
    EXPECT_TRUE(has_line(log_.messages(spdlog::level::warn),
                         "mcp bridge failed to bind 127.0.0.1:" + std::to_string(port) +
                             " (port in use? another QVX instance?): Address already in use (os error 98)"))
        << json(log_.messages(spdlog::level::warn)).dump();

    // The task itself ends quietly and the program goes on.
    test::ScopedVar port_var(kTestBridgePortVar, std::to_string(port));
    taker = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(taker, 4), 0);
    serve_mcp_bridge(state_, access_);
    ::close(taker);
    EXPECT_EQ(access_->generation, 0u);
}

TEST_F(BridgeServerTest, AKeyringThatCannotStoreTheTokensLeavesNoBridge) {
    env_.keyring_unreachable();
    test::RunningBridge bridge(state_, access_);
    EXPECT_FALSE(bridge.start());
    EXPECT_EQ(access_->generation, 0u);
    const auto errors = log_.messages(spdlog::level::err);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("mcp bridge capability initialization failed: ")) << errors[0];
    // The listener is closed: nothing answers on the port.
    httplib::Client c = bridge.client();
    c.set_connection_timeout(2, 0);
    EXPECT_FALSE(c.Get("/identity"));
}

TEST_F(BridgeServerTest, WithTheSmokeDirectoryAClientWithoutAUserCompletesDestructiveRequests) {
    if (!smoke_mode_compiled()) GTEST_SKIP() << "this build has no smoke mode";
    env_.keyring_unreachable();
    const fs::path dir = env_.root() / "caps" / "nested";
    test::ScopedVar smoke(kSmokeCapDirVar, dir.string());
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    auto file = [&](const char* name) { return test::read_file(dir / name); };
    EXPECT_EQ(file("ready"), "vault_ok=false\ngeneration_pending=1\n");
    EXPECT_EQ(file("mcp-session-read"), *access_->read_token);
    EXPECT_EQ(file("mcp-session-write"), *access_->write_token);
    EXPECT_EQ(fs::status(dir / "mcp-session-write").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    httplib::Client c = bridge.client();
    for (int i = 0; i < 2; ++i) {
        const std::string approval = file("mcp-single-use-approval");
        ASSERT_EQ(approval.size(), 64u);
        httplib::Headers h = tokens();
        h.emplace("x-qvx-user-approval", approval);
        auto reply = c.Post("/nothing/here", h, "{}", "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << "let through, then no route";
        EXPECT_NE(file("mcp-single-use-approval"), approval) << "a fresh one replaces the used one";
    }
}

TEST_F(BridgeServerTest, TheIdentityProbeNeedsNoTokenAndProvesTheReadCapability) {
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();
    const std::string nonce = "0123456789abcdefghijABCDEFGHIJxyz";
    auto proof = c.Get("/identity?nonce=" + nonce);
    ASSERT_TRUE(proof);
    ASSERT_EQ(proof->status, 200) << proof->body;
    const json want = {{"proof", identity_proof(*access_->read_token, nonce)}};
    EXPECT_EQ(proof->body, want.dump());
    auto short_nonce = c.Get("/identity?nonce=abc");
    EXPECT_EQ(short_nonce->status, 400);
    EXPECT_EQ(short_nonce->body, R"({"error":"the nonce must be 32 to 128 letters or digits","ok":false})");
    EXPECT_EQ(c.Head("/identity?nonce=" + nonce)->status, 401) << "only GET is the probe";
}

// The user has just under five minutes to approve a waiting request (on a clock of the test's
// own), and the approval then lets exactly that request through.
TEST_F(BridgeServerTest, AWaitingRequestCanBeApprovedForJustUnderFiveMinutes) {
    test::TempDir dir("qm-bridge-fresh");
    GitRepo repo(dir.path() / "code" / "app, in other");
    repo.commit_file("f", "1\n", "first");
    track(dir.path() / "code");
    auto now = std::chrono::system_clock::now();
    access_->clock = [&] { return now; };
    test::RunningBridge bridge(state_, access_);
    ASSERT_TRUE(bridge.start());
    httplib::Client c = bridge.client();
    const std::string body = json{{"op", {{"kind", "fetch"}}}, {"paths", {repo.path().string()}}}.dump();
    auto pending_id = [&] {
        std::shared_lock lock(access_->lock);
        return access_->pending ? access_->pending->id : std::string();
    };

    ASSERT_EQ(c.Post("/run_batch", tokens(), body, "application/json")->status, 428);
    now += std::chrono::seconds(300);
    EXPECT_THROW(grant_destructive_approval(*access_, true, pending_id()), AppError);

    ASSERT_EQ(c.Post("/run_batch", tokens(), body, "application/json")->status, 428);
    now += std::chrono::seconds(299);
    const std::string id = pending_id();
    {
        std::shared_lock lock(access_->lock);
        ASSERT_EQ(access_->pending->details.at(1), (McpActionDetail{"paths[0]", fs::canonical(repo.path()).string()}))
            << "the whole path, though the summary shows only a last name";
    }
    grant_destructive_approval(*access_, true, id);
    httplib::Headers approved = tokens();
    approved.emplace("x-qvx-user-approval", vault_item(kApprovalTokenItem).value_or(""));
    auto ran = c.Post("/run_batch", approved, body, "application/json");
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->status, 200) << ran->body;
}

// Once on the bridge's own port, in a network of its own (`unshare -rn`), so that nothing else on
// the machine can hold or see it: the test runs itself again in there.
TEST(BridgeOwnPort, ListensOnLoopbackPort28765Only) {
    if (std::getenv("QM_BRIDGE_IN_NETNS")) {
        // In the private network: no keyring reaches here, the smoke folder carries the tokens.
        test::CredEnv env;
        env.keyring_unreachable();
        const fs::path caps = env.root() / "caps";
        test::ScopedVar smoke(kSmokeCapDirVar, caps.string());
        test::ScopedVar port(kTestBridgePortVar, "");
        test::LogCapture log;
        auto state = std::make_shared<McpStateInner>();
        auto access = new_mcp_access_state();
        std::thread task([&] { serve_mcp_bridge(state, access); });
        task.detach();
        httplib::Client c("127.0.0.1", kBridgePort);
        std::shared_ptr<httplib::Result> health;
        for (int i = 0; i < 200; ++i) {
            auto r = c.Get("/health", {{"Authorization", "Bearer " + test::read_file(caps / "mcp-session-read")}});
            if (r && r->status == 200) {
                health = std::make_shared<httplib::Result>(std::move(r));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ASSERT_TRUE(health) << "the bridge did not answer on 127.0.0.1:28765";
        EXPECT_TRUE(has_line(log.messages(spdlog::level::info), "mcp bridge listening on 127.0.0.1:28765"));
        // Not on the IPv6 loopback address.
        int v6 = ::socket(AF_INET6, SOCK_STREAM, 0);
        if (v6 >= 0) {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            addr.sin6_port = htons(kBridgePort);
            EXPECT_NE(::connect(v6, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            ::close(v6);
        }
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    if (!smoke_mode_compiled()) GTEST_SKIP() << "needs smoke mode to hand the tokens out of the private network";
    test::ScopedVar inner("QM_BRIDGE_IN_NETNS", "1");
    const auto self = fs::read_symlink("/proc/self/exe");
    const auto r = test::run_command(
        {"unshare", "-rn", "sh", "-c", "ip link set lo up && exec \"$0\" --gtest_filter=BridgeOwnPort.*", self.string()});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

}  // namespace
}  // namespace qm::bridge
