// The bridge's status and identity routes as their handlers answer: the health record in its own
// order, the identity proof against OpenSSL's HMAC, the view state and operation log as kept,
// the audit ring, and the tracked repositories with their status.
#include "features/bridge/routes/status_routes.hpp"

#include <gtest/gtest.h>

#include "core/config/app_config.hpp"
#include "core/platform/app_version.hpp"
#include "features/bridge/publish.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;

// The route functions are called directly, with no server between. Every call() in a test is built
// on the same state_ and access_, so what record_tool_result or publish_ui_state puts in the state
// is what the next route call answers with. Replies whose member order matters carry ready text in
// record_text; the others carry a JSON body.
class StatusRoutes : public ::testing::Test {
protected:
    // A known token, so that the identity test can give openssl the same key.
    StatusRoutes() { access_->read_token = std::make_shared<const std::string>(std::string(64, 'a')); }
    RouteCall call() { return RouteCall{state_, access_, "", {}}; }

    // Declared first, so the temporary environment is set up before the state and access objects
    // and outlives them.
    test::TempEnv env_;
    McpStateInner state_;
    std::shared_ptr<McpAccessState> access_ = new_mcp_access_state();
};

TEST_F(StatusRoutes, HealthIsTheBridgeInfoInItsOwnOrder) {
    auto c = call();
    const BridgeReply reply = health_route(c);
    EXPECT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.record_text);
    // Compared as text, because a parsed nlohmann::json object sorts its members and would hide
    // their order. The doubled braces are fmt's way to write single ones.
    EXPECT_EQ(*reply.record_text, fmt::format(R"({{"ok":true,"name":"quillmoor","version":"1.0.0","app_version":"{}","pid":{}}})",
                                              app_version(), ::getpid()));
}

TEST_F(StatusRoutes, TheIdentityProofIsOpensslsHmacOverTheLabelAndTheNonce) {
    struct Row {
        std::string nonce;
        bool accepted;
    };
    // Lengths 31 and 32, then 128 and 129, stand on both sides of each limit. The last two rows
    // have a permitted length, 20 + 1 + 19 = 40 and 31 + 2 = 33 bytes, so only the hyphen and the
    // non-ASCII letter can be the cause of the refusal.
    const Row rows[] = {
        {std::string(31, 'n'), false},
        {std::string(32, 'n'), true},
        {std::string(128, 'Z'), true},
        {std::string(129, 'n'), false},
        {std::string(20, 'a') + "-" + std::string(19, 'b'), false},
        {std::string(31, 'a') + "\xc3\xa9", false},
    };
    for (const Row& r : rows) {
        IdentityQuery q{r.nonce};
        auto c = call();
        const BridgeReply reply = identity_route(c, q);
        if (!r.accepted) {
            EXPECT_EQ(reply, (BridgeReply{400, {{"error", "the nonce must be 32 to 128 letters or digits"}, {"ok", false}}}))
                << r.nonce;
            continue;
        }
        ASSERT_EQ(reply.status, 200) << r.nonce;
        const std::string proof = reply.body["proof"];
        // The key is the token's text as it stands, not bytes decoded from it, and the message on
        // standard input is the label followed directly by the nonce, with no separator or
        // newline. A change to either gives a different proof.
        const auto openssl = test::run_command({"openssl", "dgst", "-sha256", "-mac", "HMAC", "-macopt", "key:" + *access_->read_token},
                                               {}, std::string(kIdentityProofLabel) + r.nonce);
        ASSERT_EQ(openssl.exit_code, 0) << openssl.err;
        // openssl prints a label, a space and then the digest, so what follows the last space is
        // the hex text and its newline.
        EXPECT_EQ(openssl.out.substr(openssl.out.rfind(' ') + 1), proof + "\n") << r.nonce;
        // SHA-256 gives 32 bytes, which are 64 hex digits.
        EXPECT_EQ(proof.size(), 64u);
    }
    EXPECT_EQ(kIdentityProofLabel.size(), 27u);
    // Another capability gives another proof for the same nonce.
    const std::string nonce(40, 'q');
    const std::string before = identity_proof(*access_->read_token, nonce);
    // The proof depends on the token and nonce alone: no time or random part enters it.
    EXPECT_EQ(identity_proof(*access_->read_token, nonce), before);
    EXPECT_NE(identity_proof(std::string(64, 'b'), nonce), before);
}

TEST_F(StatusRoutes, StateLogAndAuditAsTheBridgeKeepsThem) {
    auto c = call();
    // Until a view state is published, each field is present as null rather than left out.
    EXPECT_EQ(*state_route(c).record_text,
              R"({"view":null,"selected_repo":null,"selected_repo_name":null,"current_tab":null,"search":null,)"
              R"("status_filter":null,"log_open":null,"settings_open":null,"help_open":null,"palette_open":null,)"
              R"("batch_running":null,"last_updated":null})");
    EXPECT_EQ(*log_route(c).record_text, "[]");
    EXPECT_EQ(audit_recent_route(c).body, (json{{"count", 0}, {"entries", json::array()}, {"ok", true}}));

    // The log keeps the newest 100 of these 150: "staged 149" comes first and "staged 50" last, as
    // 149 - 99 = 50.
    for (int i = 0; i < 150; ++i) record_tool_result(state_, "stage", "/home/u/src/app", std::string("staged ") + std::to_string(i));
    const json log = json::parse(*log_route(c).record_text);
    ASSERT_EQ(log.size(), 100u);
    EXPECT_EQ(log[0]["stdout"], "staged 149");
    EXPECT_EQ(log[99]["stdout"], "staged 50");
    // Checked on the raw text, since the parsed log above has lost the member order.
    EXPECT_TRUE(log_route(c).record_text->starts_with(R"([{"id":"bridge-stage-)")) << "each entry in its own order";
    EXPECT_EQ(log[0]["repo"], "app");

    const json audit = audit_recent_route(c).body;
    EXPECT_EQ(audit["count"], 100);
    // One call to record_tool_result fills both records: the audit entry has the whole path, the
    // log entry only its last part.
    EXPECT_EQ(audit["entries"][0]["repo"], "/home/u/src/app");
    EXPECT_TRUE(audit["entries"][0]["error"].is_null());
    // The nine characters {"error": open the entry because "error" sorts before its other members.
    EXPECT_EQ(audit["entries"][0].dump().substr(0, 9), R"({"error":)") << "members sorted";

    McpUiState ui;
    ui.view = "repo";
    publish_ui_state(state_, ui);
    EXPECT_EQ(json::parse(*state_route(c).record_text)["view"], "repo");
}

TEST_F(StatusRoutes, ReposListsEveryTrackedRepositoryThatCanBeRead) {
    const fs::path code = env_.home() / "code";
    test::GitRepo a(code / "alpha"), b(code / "beta"), broken(code / "broken");
    a.commit_file("f", "1\n", "first");
    // With no object store and an unreadable HEAD, the folder is still found under the root but
    // cannot be opened as a repository. It is left out of the list, and the request still
    // succeeds.
    fs::remove_all(broken.path() / ".git" / "objects");
    test::write_file(broken.path() / ".git" / "HEAD", "garbage");
    state::AppConfig config;
    // Only the parent folder is configured, so the repositories are found by searching it.
    config.roots = {code.string()};
    state::write_config_file(config);
    auto c = call();
    const BridgeReply reply = repos_route(c);
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    std::vector<std::string> names;
    for (const json& r : reply.body["repos"]) names.push_back(r["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));

    // The route reads the configuration on each call, so a bad value written after a good answer
    // takes effect at once. The reply has a fixed text and none of the parser's details.
    test::write_file(env_.program_config_dir() / "config.toml", "max_depth = \"deep\"");
    EXPECT_EQ(repos_route(c), (BridgeReply{500, {{"error", "config load failed"}, {"ok", false}}}));
}

}  // namespace
}  // namespace qm::bridge
