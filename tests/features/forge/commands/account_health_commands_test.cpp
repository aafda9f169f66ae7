// The browser sign-in and the account health list as the front end runs them: through the
// headless driver, a fake OAuth server on 127.0.0.1 under the forge's host name, tokens in a
// real keyring (tests/support/with_keyring.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"
#include "core/platform/time_text.hpp"
#include "cred_env.hpp"
#include "fake_oauth_server.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/multiforge.hpp"
#include "invoke.hpp"
#include "serve_session.hpp"

namespace qm::forge {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

constexpr const char* kClientId = "qm client";

class AccountHealthCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ca_.write_pem(dir_.path() / "ca.pem");
        const std::string port = std::to_string(server_.port());
        no_proxy_.env.set(http::kTestExtraCaVar, (dir_.path() / "ca.pem").string());
        no_proxy_.env.set(http::kTestHostMapVar, "github.com=127.0.0.1:" + port + ",gitlab.test=127.0.0.1:" + port);
    }

    // Plays the browser: opens the authorize URL and follows its redirect to the listener.
    void browse(const std::string& authorize_url) {
        const http::Client browser;
        http::Request req;
        req.url = authorize_url;
        req.follow_redirects = false;
        const http::Response answer = browser.send(req);
        ASSERT_EQ(answer.status, 302) << answer.body;
        const http::Response page = browser.get(answer.header("Location").value_or(""));
        EXPECT_EQ(page.status, 200);
    }

    static Json complete_req(const Json& begun, const std::string& host) {
        return {{"provider", "gitlab"},       {"host", host},
                {"client_id", kClientId},     {"client_secret", nullptr},
                {"redirect_uri", begun["redirect_uri"]}, {"code_verifier", begun["code_verifier"]},
                {"port", begun["port"]},      {"account_id", "Acct-1"},
                {"label", "work"},            {"username", "ada"},
                {"timeout_secs", 5}};
    }

    test::CredEnv cred_;
    test::NoProxy no_proxy_;
    test::TempDir dir_;
    test::TestCa ca_;
    test::FakeOAuthServer server_{ca_, {"github.com", "gitlab.test"}, kClientId};
};

TEST_F(AccountHealthCommands, SignsInThroughTheDriverAndListsTheAccountAsHealthy) {
    test::ServeSession driver;
    const Json begun = driver.call("forge_oauth_flow_begin",
                                   {{"req", {{"provider", "gitlab"}, {"host", " GitLab.Test "},
                                             {"client_id", kClientId}, {"scopes", "api"}}}});
    ASSERT_TRUE(begun["ok"]) << begun.dump();
    const Json& b = begun["value"];
    std::vector<std::string> keys;
    for (const auto& [key, _] : b.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"state", "authorize_url", "redirect_uri", "port", "code_verifier"}));
    EXPECT_EQ(b["redirect_uri"], "http://127.0.0.1:" + std::to_string(b["port"].get<int>()) + "/callback");
    EXPECT_EQ(b["authorize_url"].get<std::string>().rfind("https://gitlab.test/oauth/authorize?client_id=qm+client&", 0),
              0u)
        << b.dump();

    browse(b["authorize_url"]);
    const Json done = driver.call("forge_oauth_flow_complete", {{"req", complete_req(b, " GitLab.TEST ")}});
    ASSERT_TRUE(done["ok"]) << done.dump();
    EXPECT_EQ(done["value"].dump(),
              R"({"exchanged":true,"timed_out":false,"state_ok":true,)"
              R"("account":{"account_id":"Acct-1","host":"gitlab.test","provider":"gitlab","username":"ada"},)"
              R"("message":null})");

    // The same process lists the account; the token is in the keyring, never in a reply or file.
    const Json listed = driver.call("forge_account_list_with_health");
    ASSERT_TRUE(listed["ok"]) << listed.dump();
    ASSERT_EQ(listed["value"].size(), 1u);
    Json entry = listed["value"][0];
    const std::string expires = entry["account"]["expires_at"];
    EXPECT_TRUE(time_text::parse_rfc3339(expires).has_value()) << expires;
    entry["account"]["expires_at"] = "X";
    EXPECT_EQ(entry.dump(),
              R"({"account":{"id":"Acct-1","provider":"gitlab","host":"gitlab.test","username":"ada","label":"work",)"
              R"("note":null,"expires_at":"X","oauth":true},"token_present":true,"is_active_for_host":true,)"
              R"("days_until_expiry":0,"repo_override_count":0})");
    EXPECT_EQ(listed.dump().find("tok-oauth-1"), std::string::npos);
    EXPECT_EQ(test::read_file(multiforge_config_path()).find("tok-oauth-1"), std::string::npos);
    EXPECT_EQ(forge_account_token_get(ForgeKind::gitlab, "gitlab.test", "Acct-1"), "tok-oauth-1");
    EXPECT_EQ(driver.finish(), 0);
}

TEST_F(AccountHealthCommands, RefusalsFailTheCallAndWriteNothing) {
    // Port 1 is never one a sign-in gets, so no flow is pending there in a fresh driver.
    Json no_flow = complete_req({{"redirect_uri", "http://127.0.0.1:1/callback"}, {"code_verifier", "v"}, {"port", 1}},
                                "gitlab.test");
    struct Case {
        const char* what;
        std::string cmd;
        Json args;
        std::string error;
    } cases[] = {
        {"blank client id", "forge_oauth_flow_begin",
         {{"req", {{"provider", "gitlab"}, {"host", "gitlab.test"}, {"client_id", "  "}}}},
         "invalid argument: client_id is required"},
        {"host that is no host", "forge_oauth_flow_begin",
         {{"req", {{"provider", "gitlab"}, {"host", "git lab"}, {"client_id", "c"}}}},
         "invalid argument: invalid forge host: git lab"},
        {"no sign-in on the port", "forge_oauth_flow_complete", {{"req", no_flow}},
         "invalid argument: no pending oauth flow on port 1"},
        {"negative time limit", "forge_oauth_flow_complete",
         {{"req", [&] { Json r = no_flow; r["timeout_secs"] = -1; return r; }()}},
         "invalid args `req` for command `forge_oauth_flow_complete`: "},
    };
    for (const auto& c : cases) {
        const auto a = test::invoke(c.cmd, c.args);
        EXPECT_EQ(a.exit_code, 1) << c.what << ": " << a.value.dump();
        ASSERT_TRUE(a.value.is_string()) << c.what;
        EXPECT_EQ(a.value.get<std::string>().rfind(c.error, 0), 0u) << c.what << ": " << a.value.dump();
    }
    EXPECT_TRUE(server_.seen().empty());
    EXPECT_FALSE(std::filesystem::exists(multiforge_config_path()));
}

TEST_F(AccountHealthCommands, ListsEveryAccountSortedWithItsHealth) {
    const auto in_hours = [](int hours) {
        return time_text::utc_offset_text(
            std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) +
            std::chrono::hours(hours));
    };
    {
        const auto empty = test::invoke("forge_account_list_with_health");
        EXPECT_EQ(empty.exit_code, 0);
        EXPECT_EQ(empty.value, Json::array());
        EXPECT_FALSE(std::filesystem::exists(multiforge_config_path()));  // listing creates no file
    }
    // Stored out of order: a GitHub account with a token, two Gitea accounts on one host.
    multiforge_account_upsert_body({"hub", ForgeKind::github, "github.com", "u", "z", std::nullopt, in_hours(36), false},
                                   "ghp-1");
    multiforge_account_upsert_body({"tea-b", ForgeKind::gitea, "gitea.test", "u", "b", std::nullopt, in_hours(-36), false},
                                   std::nullopt);
    multiforge_account_upsert_body({"tea-a", ForgeKind::gitea, "gitea.test", "u", "a", std::nullopt, "not a date", false},
                                   std::nullopt);
    MultiForgeConfig config = multiforge_config_load();
    config.repo_identities = {{"/r/1", "tea-a"}, {"/r/2", "tea-a"}, {"/r/3", "hub"}};
    multiforge_config_save(config);

    const auto listed = test::invoke("forge_account_list_with_health");
    ASSERT_EQ(listed.exit_code, 0) << listed.value.dump();
    struct Row {
        std::string id;
        bool token_present;
        bool active;
        Json days;
        int overrides;
    } rows[] = {
        {"tea-a", false, false, nullptr, 2},
        {"tea-b", false, true, -1, 0},  // first on its host, so it stays the active one
        {"hub", true, true, 1, 1},
    };
    ASSERT_EQ(listed.value.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Json& e = listed.value[i];
        EXPECT_EQ(e["account"]["id"], rows[i].id) << i;
        EXPECT_EQ(e["token_present"], rows[i].token_present) << rows[i].id;
        EXPECT_EQ(e["is_active_for_host"], rows[i].active) << rows[i].id;
        EXPECT_EQ(e["days_until_expiry"], rows[i].days) << rows[i].id;
        EXPECT_EQ(e["repo_override_count"], rows[i].overrides) << rows[i].id;
    }

    // A keyring that cannot be reached makes every token absent; the list still answers.
    cred_.keyring_unreachable();
    const auto blind = test::invoke("forge_account_list_with_health");
    ASSERT_EQ(blind.exit_code, 0) << blind.value.dump();
    for (const auto& e : blind.value) EXPECT_FALSE(e["token_present"].get<bool>()) << e.dump();
    cred_.keyring_back();
}

}  // namespace
}  // namespace qm::forge
