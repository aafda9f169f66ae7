// The bridge's multi-forge routes through a real server and client: the stored accounts and
// their tokens in a real keyring (this binary runs inside tests/support/with_keyring.sh), the
// unified lists against a fake GitHub and a fake GitLab, the Forgejo probe against a fake
// Forgejo, all TLS on 127.0.0.1 under their host names.
#include <gtest/gtest.h>

#include <chrono>

#include <fmt/chrono.h>

#include "bridge_client.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"

namespace qm::bridge {
namespace {
using multiforge::ForgeAccount;
using nlohmann::json;
using state::ForgeKind;

// An RFC 3339 time `offset` from now.
std::string from_now(std::chrono::seconds offset) {
    // The Z at the end of the format says UTC, so the time must go through gmtime; local time
    // would shift each expiry by the zone's offset and could change the day counts the tests
    // expect.
    const auto t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + offset);
    return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(t));
}

// The expiry is taken as it comes, without a check, which lets a test store an unreadable one such
// as "next tuesday".
ForgeAccount account(std::string id, ForgeKind kind, std::string host, std::optional<std::string> expires_at) {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = kind;
    a.host = std::move(host);
    a.username = "me";
    a.label = "Me " + a.id;
    a.expires_at = std::move(expires_at);
    return a;
}

// The order of the list is kept, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::string> ids(const json& list, const char* key) {
    std::vector<std::string> out;
    for (const json& e : list) out.push_back(e[key]);
    return out;
}

// Accounts and keyring tokens are kept outside the fixture, so each test stores what it needs and
// the destructor clears it away for the next one.
class BridgeMultiforge : public test::BridgeClientTest {
protected:
    ~BridgeMultiforge() override {
        // The tokens go first, because the saved account list is what tells which ones to erase;
        // emptying the list before this loop would leave them in the keyring. The loop also covers
        // accounts for which no token was stored.
        for (const auto& a : multiforge::multiforge_config_snapshot().accounts)
            multiforge::forge_account_token_erase(a.provider, a.host, a.id);
        multiforge::multiforge_config_save({});
    }

    test::FakeForges forges_;
};

TEST_F(BridgeMultiforge, AccountsExpiriesAndTheUnifiedListsOfEveryAccount) {
    using namespace std::chrono_literals;
    multiforge::MultiForgeConfig config;
    // The odd hours keep the day counts away from a boundary while the test runs. 36 hours is one
    // and a half days and counts as 1; 73 hours ago counts as -3, since the fraction is cut
    // towards zero and not rounded down to -4. The third lies 15 days and an hour ahead, beyond
    // the default window but within one of 20 days.
    config.accounts = {account("gh", ForgeKind::github, "github.com", from_now(36h)),
                       account("gl", ForgeKind::gitlab, "gitlab.test", from_now(-3 * 24h - 1h)),
                       account("far", ForgeKind::gitlab, "gitlab.test", from_now(15 * 24h + 1h)),
                       account("odd", ForgeKind::github, "github.com", "next tuesday")};
    multiforge::multiforge_config_save(config);
    // Only gh and gl get a token. The accounts far and odd stay without one on the same two hosts,
    // which the request counts below rely on.
    multiforge::forge_account_token_store(ForgeKind::github, "github.com", "gh", "ghp-route-secret");
    multiforge::forge_account_token_store(ForgeKind::gitlab, "gitlab.test", "gl", "glpat-route-secret");

    const auto accounts = get("/multiforge/accounts");
    ASSERT_EQ(accounts.status, 200) << accounts.body;
    EXPECT_EQ(accounts.body["ok"], true);
    // The plain list keeps the saved order and includes the account with the unreadable expiry.
    EXPECT_EQ(ids(accounts.body["result"]["accounts"], "id"), (std::vector<std::string>{"gh", "gl", "far", "odd"}));

    // Soonest first, the expired one with a negative count; unreadable expiries left out.
    const auto soon = get("/multiforge/expiring");
    ASSERT_EQ(soon.status, 200) << soon.body;
    EXPECT_EQ(ids(soon.body["result"], "account_id"), (std::vector<std::string>{"gl", "gh"}));
    EXPECT_EQ(soon.body["result"][0]["days_until_expiry"], -3);
    EXPECT_EQ(soon.body["result"][1]["days_until_expiry"], 1);
    // A wider window lets far in, and it comes last because it expires latest.
    EXPECT_EQ(ids(get("/multiforge/expiring?windowDays=20").body["result"], "account_id"),
              (std::vector<std::string>{"gl", "gh", "far"}));
    const auto bad = get("/multiforge/expiring?windowDays=soon");
    // A window that is not a number is refused, not replaced by the default.
    EXPECT_EQ(bad.status, 400);

    // Each forge is asked with its own account's token, at most 100 a page, and only titles
    // holding the query stay.
    forges_.github().on("GET", "/search/issues?q=author:@me+is:pr+is:open&per_page=100",
                        {200, json{{"items", {{{"number", 7},
                                               {"title", "Hotfix login"},
                                               {"updated_at", "2026-01-02T00:00:00Z"},
                                               {"repository_url", "https://api.github.com/repos/octo/app"}}}}}
                                  .dump()});
    forges_.gitlab().on("GET", "/api/v4/merge_requests?scope=created_by_me&state=opened&per_page=100",
                        {200, json::array({{{"iid", 3}, {"title", "Other work"}, {"updated_at", "2026-01-03T00:00:00Z"}},
                                           {{"iid", 4}, {"title", "fix the build"}, {"updated_at", "2026-01-01T00:00:00Z"}}})
                                  .dump()});
    // The query matches anywhere in the title and ignores case: FIX keeps "Hotfix login" and "fix
    // the build" and drops "Other work". The limit of 500 is cut down to the per_page=100 seen in
    // both targets.
    const auto prs = post("/multiforge/unified/prs", {{"opts", {{"limit_per_account", 500}, {"query", "FIX"}}}});
    ASSERT_EQ(prs.status, 200) << prs.body;
    EXPECT_EQ(ids(prs.body["result"], "account_id"), (std::vector<std::string>{"gh", "gl"}));
    EXPECT_EQ(prs.body["result"][0]["title"], "Hotfix login");
    // The account odd is on github.com too, so a single request shows that it was passed over for
    // want of a token.
    ASSERT_EQ(forges_.github().requests().size(), 1u);
    EXPECT_EQ(forges_.github().requests()[0].header("Authorization"), "Bearer ghp-route-secret");
    ASSERT_EQ(forges_.gitlab().requests().size(), 1u) << "the account without a token sends nothing";
    EXPECT_EQ(forges_.gitlab().requests()[0].header("PRIVATE-TOKEN"), "glpat-route-secret");
    // Both tokens end in route-secret, so one search covers the two of them.
    EXPECT_EQ(prs.body.dump().find("route-secret"), std::string::npos);

    // An account filter naming nobody asks nobody.
    forges_.github().reset();
    forges_.gitlab().reset();
    for (const char* path : {"/multiforge/unified/issues", "/multiforge/unified/releases", "/multiforge/unified/prs"}) {
        // The accounts and their tokens are still stored at this point, so the empty result comes
        // from the filter alone.
        const auto none = post(path, {{"opts", {{"account_ids", {"nobody"}}}}});
        EXPECT_EQ(none.status, 200) << path << none.body;
        EXPECT_EQ(none.body["result"], json::array()) << path;
    }
    EXPECT_TRUE(forges_.github().requests().empty());
    EXPECT_TRUE(forges_.gitlab().requests().empty());
    EXPECT_TRUE(state_->audit_ring.empty()) << "reads leave no trace";
}

TEST_F(BridgeMultiforge, ForgejoProbeSendsOnlyToAPlainHostAndTrustsOnlyAnAnswer) {
    struct Case {
        std::string name;
        test::ForgeReply reply;
        json result;
    };
    // Either the version text or the Server header is enough to name Forgejo: 1.21.0 is forgejo
    // with the header and gitea without it. The last case carries the header on a 404 page, where
    // it must not count, and the version is then empty.
    const std::vector<Case> cases = {
        {"forgejo version", {.body = R"({"version":"7.0.1+gitea-1.22.0-Forgejo"})"},
         {{"is_forgejo", true}, {"kind", "forgejo"}, {"version", "7.0.1+gitea-1.22.0-Forgejo"}}},
        {"forgejo header", {.body = R"({"version":"1.21.0"})", .headers = {{"Server", "Forgejo"}}},
         {{"is_forgejo", true}, {"kind", "forgejo"}, {"version", "1.21.0"}}},
        {"gitea", {.body = R"({"version":"1.21.0"})"}, {{"is_forgejo", false}, {"kind", "gitea"}, {"version", "1.21.0"}}},
        {"error page with a forgejo header",
         {.status = 404, .body = "<html>no</html>", .content_type = "text/html", .headers = {{"Server", "forgejo"}}},
         {{"is_forgejo", false}, {"kind", "gitea"}, {"version", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round registers the same target again, and the newer answer has to replace the one
        // before.
        forges_.forgejo().on("GET", "/api/v1/version", c.reply);
        // The blanks around the host are trimmed before it is checked and used.
        const auto got = post("/multiforge/forgejo_detect", {{"host", " forgejo.test "}});
        ASSERT_EQ(got.status, 200) << got.body;
        EXPECT_EQ(got.body, (json{{"ok", true}, {"result", c.result}}));
    }
    // The probe goes to a host the user has merely typed in, so it must not carry any credentials.
    EXPECT_FALSE(forges_.forgejo().requests().back().has_header("Authorization"));

    forges_.forgejo().reset();
    // The refused forms are a user part, a path, a scheme, port zero and an empty name. The error
    // quotes the host just as it was posted.
    for (const std::string host : {"a@forgejo.test", "forgejo.test/x", "https://forgejo.test", "forgejo.test:0", ""}) {
        const auto refused = post("/multiforge/forgejo_detect", {{"host", host}});
        EXPECT_EQ(refused.status, 400) << host;
        EXPECT_EQ(refused.body["error"], "invalid host '" + host + "'") << host;
    }
    EXPECT_TRUE(forges_.forgejo().requests().empty());
    // This name is well formed and passes the host check, so the failure comes from the connection
    // and is a 500, not a 400.
    const auto unreachable = post("/multiforge/forgejo_detect", {{"host", "closed.test"}});
    EXPECT_EQ(unreachable.status, 500);
    // A search limited to position 0 can match only at the start, so this checks the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(unreachable.body["error"].get<std::string>().rfind("forgejo detect: ", 0), 0u) << unreachable.body;
}

TEST_F(BridgeMultiforge, TemplateCataloguesAndTheRemoteSchemeThisMachineSignsInWith) {
    struct Catalogue {
        std::string kind;
        std::size_t size;
        json first;
    };
    // Each row fixes the length of a catalogue and its first entry, so adding a template or
    // putting another one in front means changing the row here.
    for (const auto& c : std::vector<Catalogue>{
             {"readme", 4, {{"category", "Generic"}, {"id", "minimal"}, {"name", "Minimal"}}},
             {"license", 8, {{"category", "Permissive"}, {"id", "mit"}, {"name", "MIT License"}}},
             {"gitignore", 11, {{"category", "JavaScript / TypeScript"}, {"id", "node"}, {"name", "Node.js"}}}}) {
        const auto got = get("/multiforge/templates/" + c.kind);
        ASSERT_EQ(got.status, 200) << c.kind;
        EXPECT_EQ(got.body["result"].size(), c.size) << c.kind;
        EXPECT_EQ(got.body["result"][0], c.first) << c.kind;
    }

    // No agent and no credential helper: stay with what the remote uses.
    env_.env().set("SSH_AUTH_SOCK", std::nullopt);
    auto advice = [&](const std::string& url) {
        const auto got = post("/multiforge/remote_scheme_recommend", {{"remote_url", url}});
        EXPECT_EQ(got.status, 200) << got.body;
        return got.body["result"];
    };
    const json none = advice("https://git.example.test/team/app.git");
    EXPECT_EQ(none["current"], "https");
    EXPECT_EQ(none["recommended"], "https");
    // The remote already uses the recommended scheme, so there is no other address to suggest.
    EXPECT_TRUE(none["suggested_url"].is_null());
    // An empty address is not an error: the route answers 200 with an unknown scheme and no
    // suggestion.
    EXPECT_EQ(advice("")["current"], "unknown");
    EXPECT_TRUE(advice("")["suggested_url"].is_null());

    // A credential helper alone makes HTTPS the advice, with the address rewritten.
    test::write_file(env_.global_config(), "[credential]\n\thelper = store\n");
    const json https = advice("git@git.example.test:team/app.git");
    EXPECT_EQ(https["current"], "ssh");
    EXPECT_EQ(https["recommended"], "https");
    // The rewrite drops the git@ user and turns the colon after the host into a slash;
    // team/app.git stays as it was.
    EXPECT_EQ(https["suggested_url"], "https://git.example.test/team/app.git");
}

}  // namespace
}  // namespace qm::bridge
