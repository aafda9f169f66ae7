// The forge power tools as the front end runs them (through the headless driver), with account
// tokens in a real keyring (tests/support/with_keyring.sh), against the fake forges on 127.0.0.1;
// the proxy through a tinyproxy of the test's own, and a TLS server whose certificate no trusted
// authority issued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "core/config/os_store.hpp"
#include "core/platform/process.hpp"
#include "cred_env.hpp"
#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/power_tools_store.hpp"
#include "features/forge/webhooks.hpp"
#include "files.hpp"
#include "invoke.hpp"
#include "local_server.hpp"
#include "test_ca.hpp"
#include "tinyproxy.hpp"

namespace qm::forge {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using test::FakeForge;
using test::ForgeReply;
using test::invoke_text;
using test::SeenRequest;

forge::ForgeAccount account(std::string id, ForgeKind kind, std::string host) {
    forge::ForgeAccount a;
    a.id = std::move(id);
    a.provider = kind;
    a.host = std::move(host);
    a.username = "me";
    a.label = "Label " + a.id;
    return a;
}

// What one request must look like: where it went, and its headers and body.
struct Shape {
    FakeForge* forge;
    std::string method;
    std::string target;
    // Tokens are stored with a leading blank, which the wire form of a header value drops but a
    // "Bearer" or "token" prefix keeps. A "" value: the header must be absent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

void expect_shape(const std::vector<SeenRequest>& seen, const Shape& want, const std::string& what) {
    ASSERT_EQ(seen.size(), 1u) << what;
    EXPECT_EQ(seen[0].method, want.method) << what;
    EXPECT_EQ(seen[0].target, want.target) << what;
    for (const auto& [name, value] : want.headers) {
        if (value.empty())
            EXPECT_FALSE(seen[0].has_header(name)) << what << ": " << name;
        else
            EXPECT_EQ(seen[0].header(name), value) << what << ": " << name;
    }
    EXPECT_EQ(seen[0].body, want.body) << what;
}

class PowerToolCommands : public ::testing::Test {
protected:
    void SetUp() override {
        forge::MultiForgeConfig config;
        config.accounts = {account("gh", ForgeKind::github, "github.com"),
                           account("ghe", ForgeKind::github, "ghe.test"),
                           account("gl", ForgeKind::gitlab, "gitlab.test"),
                           account("gt", ForgeKind::gitea, "gitea.test"),
                           account("bb", ForgeKind::bitbucket, "bitbucket.test"),
                           account("notoken", ForgeKind::github, "github.com")};
        forge::multiforge_config_save(config);
        for (const auto& a : config.accounts)
            if (a.id != "notoken") forge::forge_account_token_store(a.provider, a.host, a.id, " tok-" + a.id);
    }
    void TearDown() override {
        for (const auto& a : forge::multiforge_config_snapshot().accounts)
            forge::forge_account_token_erase(a.provider, a.host, a.id);
        forge::multiforge_config_save({});
    }

    std::vector<FakeForge*> fakes() {
        return {&forges_.github(), &forges_.github_enterprise(), &forges_.gitlab(), &forges_.gitea()};
    }
    // How many requests each fake has seen so far.
    std::vector<std::size_t> marks() {
        std::vector<std::size_t> out;
        for (FakeForge* f : fakes()) out.push_back(f->requests().size());
        return out;
    }
    // The requests that arrived at `forge` after `mark` (from marks()), and the number that
    // arrived anywhere.
    std::vector<SeenRequest> since(const std::vector<std::size_t>& mark, FakeForge* forge, std::size_t* total) {
        std::vector<SeenRequest> out;
        *total = 0;
        auto all = fakes();
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto got = all[i]->requests();
            *total += got.size() - mark[i];
            if (all[i] == forge) out.assign(got.begin() + static_cast<std::ptrdiff_t>(mark[i]), got.end());
        }
        return out;
    }

    // Runs one command and checks its exit, its answer as written, and the one request it sent
    // (or that it sent none).
    void check(const std::string& command, const Json& req, int exit_code, const std::string& answer,
               const std::optional<Shape>& shape);

    test::CredEnv cred_;
    test::FakeForges forges_;
};

void PowerToolCommands::check(const std::string& command, const Json& req, int exit_code, const std::string& answer,
                              const std::optional<Shape>& shape) {
    const std::string what = command + " " + req.dump();
    auto mark = marks();
    auto a = invoke_text(command, Json{{"req", req}});
    EXPECT_EQ(a.exit_code, exit_code) << what;
    EXPECT_EQ(a.text, answer) << what;
    std::size_t total = 0;
    auto seen = since(mark, shape ? shape->forge : nullptr, &total);
    if (!shape) {
        EXPECT_EQ(total, 0u) << what;
        return;
    }
    EXPECT_EQ(total, 1u) << what;
    expect_shape(seen, *shape, what);
}

const std::vector<std::pair<std::string, std::string>> kGithubHeaders = {
    {"Authorization", "Bearer  tok-gh"}, {"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", "2022-11-28"}};

TEST_F(PowerToolCommands, WebhooksOfEachForge) {
    const std::string gh_hooks = R"([{"id":1,"config":{"url":"https://ci/a"},"events":["push"],"active":true,)"
                                 R"("last_response":{"code":500},"created_at":"t1"},"odd"])";
    forges_.github().on("GET", "/repos/octo/app/hooks?per_page=50", {200, gh_hooks});
    forges_.github_enterprise().on("GET", "/api/v3/repos/corp/app/hooks?per_page=50", {200, "[]"});
    forges_.gitlab().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/hooks?per_page=50",
                        {200, R"([{"id":2,"url":"https://ci/b","push_events":true,"note_events":true}])"});
    forges_.github().on("GET", "/repos/octo/app/hooks/77/deliveries?per_page=30",
                        {200, R"([{"id":5,"event":"push","status":"OK","status_code":200,"duration":0.5}])"});
    struct Case {
        std::string command;
        Json req;
        std::string answer;
        std::optional<Shape> shape;
    } cases[] = {
        {"forge_webhooks_list", {{"account_id", "gh"}, {"repo", "octo/app"}},
         R"([{"id":"1","url":"https://ci/a","events":["push"],"active":true,"last_response_status":500,"created_at":"t1"},)"
         R"({"id":"0","url":"","events":[],"active":false,"last_response_status":null,"created_at":""}])",
         Shape{&forges_.github(), "GET", "/repos/octo/app/hooks?per_page=50", kGithubHeaders, ""}},
        {"forge_webhooks_list", {{"account_id", "ghe"}, {"repo", "corp/app"}}, "[]",
         Shape{&forges_.github_enterprise(), "GET", "/api/v3/repos/corp/app/hooks?per_page=50",
               {{"Authorization", "Bearer  tok-ghe"}}, ""}},
        {"forge_webhooks_list", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}},
         R"([{"id":"2","url":"https://ci/b","events":["push","note"],"active":true,"last_response_status":null,"created_at":""}])",
         Shape{&forges_.gitlab(), "GET", "/api/v4/projects/grp%2Fsub%2Fproj/hooks?per_page=50",
               {{"PRIVATE-TOKEN", "tok-gl"}, {"Authorization", ""}, {"X-GitHub-Api-Version", ""}}, ""}},
        {"forge_webhooks_list", {{"account_id", "gt"}, {"repo", "o/r"}}, "[]", std::nullopt},
        {"forge_webhooks_list", {{"account_id", "bb"}, {"repo", "o/r"}}, "[]", std::nullopt},
        {"forge_webhook_deliveries", {{"account_id", "gh"}, {"repo", "octo/app"}, {"hook_id", "77"}},
         R"([{"id":"5","event":"push","status":"OK","status_code":200,"delivered_at":"","duration_ms":500}])",
         Shape{&forges_.github(), "GET", "/repos/octo/app/hooks/77/deliveries?per_page=30", kGithubHeaders, ""}},
        {"forge_webhook_deliveries", {{"account_id", "gl"}, {"repo", "g/p"}, {"hook_id", "77"}}, "[]", std::nullopt},
    };
    for (const auto& c : cases) check(c.command, c.req, 0, c.answer, c.shape);
}

// Best-effort lists: a refused answer or one of the wrong shape is an empty list, not an error.
TEST_F(PowerToolCommands, WebhookAnswersOfTheWrongKindGiveEmptyLists) {
    const Json req = {{"account_id", "gh"}, {"repo", "octo/app"}};
    const Shape shape{&forges_.github(), "GET", "/repos/octo/app/hooks?per_page=50", {}, ""};
    for (const ForgeReply& reply : {ForgeReply{404, R"({"message":"Not Found"})"}, ForgeReply{200, R"({"id":1})"},
                                    ForgeReply{200, "<html>[]</html>", "text/html"}, ForgeReply{500, "[]"},
                                    ForgeReply{200, "[] x"}}) {
        forges_.github().on("GET", "/repos/octo/app/hooks?per_page=50", reply);
        check("forge_webhooks_list", req, 0, "[]", shape);
    }
    // A hook id given as a number is refused before anything is sent.
    auto mark = marks();
    auto a = invoke_text("forge_webhook_deliveries", Json{{"req", {{"account_id", "gh"}, {"repo", "o/r"}, {"hook_id", 7}}}});
    EXPECT_EQ(a.exit_code, 1);
    std::size_t total = 0;
    (void)since(mark, nullptr, &total);
    EXPECT_EQ(total, 0u);
}

TEST_F(PowerToolCommands, NamesThatCouldLeaveTheirPathAreRefusedBeforeAnyRequest) {
    struct Case {
        std::string command;
        Json req;
    } cases[] = {
        {"forge_webhooks_list", {{"account_id", "gh"}, {"repo", "octo/../admin"}}},
        {"forge_webhooks_list", {{"account_id", "gl"}, {"repo", "grp/proj?private_token=x"}}},
        {"forge_webhook_deliveries", {{"account_id", "gh"}, {"repo", "octo/app"}, {"hook_id", "1#x"}}},
        {"forge_webhook_deliveries", {{"account_id", "gh"}, {"repo", "octo/app"}, {"hook_id", ".."}}},
        {"forge_star_set", {{"account_id", "gt"}, {"repo", "o/r/../../x"}, {"starred", true}}},
        {"forge_watch_set", {{"account_id", "gh"}, {"repo", "o/r?x"}, {"state", "subscribed"}}},
        // Refused even for an account that does not exist: the name is looked at first.
        {"forge_star_set", {{"account_id", "nobody"}, {"repo", "o/.."}, {"starred", false}}},
    };
    for (const auto& c : cases) {
        auto mark = marks();
        auto a = invoke_text(c.command, Json{{"req", c.req}});
        EXPECT_EQ(a.exit_code, 1) << c.req.dump();
        EXPECT_TRUE(a.value().get<std::string>().starts_with("invalid argument: invalid forge name")) << a.text;
        std::size_t total = 0;
        (void)since(mark, nullptr, &total);
        EXPECT_EQ(total, 0u) << c.req.dump();
    }
}

TEST_F(PowerToolCommands, WatchAndStarSendOneRequestEach) {
    forges_.github().on("PUT", "/repos/octo/app/subscription", {200, "{}"});
    forges_.github().on("DELETE", "/repos/octo/app/subscription", {204, ""});
    forges_.github().on("PUT", "/user/starred/octo/app", {204, ""});
    forges_.github().on("DELETE", "/user/starred/octo/app", {304, ""});
    forges_.gitea().on("PUT", "/api/v1/user/starred/o/r", {204, ""});
    forges_.gitea().on("DELETE", "/api/v1/user/starred/o/r", {599, ""});
    forges_.gitlab().on("POST", "/api/v4/projects/grp%2Fsub%2Fproj/star", {201, "{}"});
    forges_.gitlab().on("POST", "/api/v4/projects/grp%2Fsub%2Fproj/unstar", {200, "{}"});
    const std::vector<std::pair<std::string, std::string>> watch_headers = {
        {"Authorization", "Bearer  tok-gh"}, {"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", ""},
        {"Content-Type", "application/json"}};
    auto with = [](auto base, std::pair<std::string, std::string> more) {
        base.push_back(std::move(more));
        return base;
    };
    struct Case {
        std::string command;
        Json req;
        int exit_code;
        std::string answer;
        std::optional<Shape> shape;
    } cases[] = {
        {"forge_watch_set", {{"account_id", "gh"}, {"repo", "octo/app"}, {"state", "subscribed"}}, 0, R"("subscribed")",
         Shape{&forges_.github(), "PUT", "/repos/octo/app/subscription", watch_headers,
               R"({"ignored":false,"subscribed":true})"}},
        {"forge_watch_set", {{"account_id", "gh"}, {"repo", "octo/app"}, {"state", "ignored"}}, 0, R"("ignored")",
         Shape{&forges_.github(), "PUT", "/repos/octo/app/subscription", watch_headers,
               R"({"ignored":true,"subscribed":false})"}},
        {"forge_watch_set", {{"account_id", "gh"}, {"repo", "octo/app"}, {"state", "Subscribed"}}, 0, R"("Subscribed")",
         Shape{&forges_.github(), "DELETE", "/repos/octo/app/subscription",
               {{"X-GitHub-Api-Version", ""}, {"Content-Type", ""}}, ""}},
        {"forge_watch_set", {{"account_id", "gl"}, {"repo", "g/p"}, {"state", "subscribed"}}, 1,
         R"("invalid argument: watch toggle only supported on GitHub")", std::nullopt},
        {"forge_star_set", {{"account_id", "gh"}, {"repo", "octo/app"}, {"starred", true}}, 0, "true",
         Shape{&forges_.github(), "PUT", "/user/starred/octo/app", with(kGithubHeaders, {"Content-Length", "0"}), ""}},
        {"forge_star_set", {{"account_id", "gh"}, {"repo", "octo/app"}, {"starred", false}}, 1,
         R"("github star toggle failed: 304 Not Modified")",
         Shape{&forges_.github(), "DELETE", "/user/starred/octo/app", {{"Content-Length", ""}}, ""}},
        {"forge_star_set", {{"account_id", "gt"}, {"repo", "o/r"}, {"starred", true}}, 0, "true",
         Shape{&forges_.gitea(), "PUT", "/api/v1/user/starred/o/r",
               {{"Authorization", "token  tok-gt"}, {"Content-Length", "0"}, {"Accept", "*/*"}}, ""}},
        {"forge_star_set", {{"account_id", "gt"}, {"repo", "o/r"}, {"starred", false}}, 1,
         R"("gitea star toggle failed: 599 <unknown status code>")",
         Shape{&forges_.gitea(), "DELETE", "/api/v1/user/starred/o/r", {}, ""}},
        {"forge_star_set", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}, {"starred", true}}, 0, "true",
         Shape{&forges_.gitlab(), "POST", "/api/v4/projects/grp%2Fsub%2Fproj/star",
               {{"PRIVATE-TOKEN", "tok-gl"}, {"Authorization", ""}}, ""}},
        {"forge_star_set", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}, {"starred", false}}, 0, "false",
         Shape{&forges_.gitlab(), "POST", "/api/v4/projects/grp%2Fsub%2Fproj/unstar", {}, ""}},
        {"forge_star_set", {{"account_id", "bb"}, {"repo", "o/r"}, {"starred", true}}, 1,
         R"("invalid argument: star not supported on this provider")", std::nullopt},
        // The account comes first: its errors win over an unserved forge kind.
        {"forge_star_set", {{"account_id", "notoken"}, {"repo", "o/r"}, {"starred", true}}, 1,
         R"("invalid argument: no stored token for account")", std::nullopt},
    };
    for (const auto& c : cases) check(c.command, c.req, c.exit_code, c.answer, c.shape);

    // A flag given as 1 is refused before the body runs.
    auto a = invoke_text("forge_star_set", Json{{"req", {{"account_id", "gh"}, {"repo", "o/r"}, {"starred", 1}}}});
    EXPECT_EQ(a.exit_code, 1);
}

TEST_F(PowerToolCommands, GraphqlGoesToEachForgesEndpointAndPassesEveryStatus) {
    forges_.github().on("POST", "/graphql", {200, R"({"data":{"viewer":{"login":"me"}},"errors":[{"message":"x"}]})"});
    forges_.github_enterprise().on("POST", "/api/graphql", {401, R"({"message":"Bad credentials"})"});
    forges_.gitlab().on("POST", "/api/graphql", {502, "<html>bad gateway</html>", "text/html"});
    const std::vector<std::pair<std::string, std::string>> headers = {{"Authorization", "Bearer  tok-gh"},
                                                                      {"Content-Type", "application/json"},
                                                                      {"Accept", "*/*"},
                                                                      {"X-GitHub-Api-Version", ""}};
    struct Case {
        Json req;
        int exit_code;
        std::string answer;
        std::optional<Shape> shape;
    } cases[] = {
        {{{"account_id", "gh"}, {"query", "{ viewer { login } }"}, {"variables", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}}},
         0, R"({"status":200,"data":{"viewer":{"login":"me"}},"errors":[{"message":"x"}]})",
         Shape{&forges_.github(), "POST", "/graphql", headers,
               R"({"query":"{ viewer { login } }","variables":{"a":{"b":3,"y":2},"z":1}})"}},
        {{{"account_id", "ghe"}, {"query", "q"}, {"variables", "{\"n\":1}"}}, 0,
         R"({"status":401,"data":null,"errors":null})",
         Shape{&forges_.github_enterprise(), "POST", "/api/graphql", {{"Authorization", "Bearer  tok-ghe"}},
               R"({"query":"q","variables":"{\"n\":1}"})"}},
        {{{"account_id", "gl"}, {"query", "q"}}, 0, R"({"status":502,"data":null,"errors":null})",
         Shape{&forges_.gitlab(), "POST", "/api/graphql", {{"Authorization", "Bearer  tok-gl"}, {"PRIVATE-TOKEN", ""}},
               R"({"query":"q","variables":null})"}},
        {{{"account_id", "gt"}, {"query", "q"}}, 1, R"("invalid argument: GraphQL only on GitHub and GitLab")",
         std::nullopt},
        {{{"account_id", "notoken"}, {"query", "q"}}, 1, R"("invalid argument: no stored token for account")",
         std::nullopt},
    };
    for (const auto& c : cases) check("forge_graphql_run", c.req, c.exit_code, c.answer, c.shape);
}

TEST_F(PowerToolCommands, RateLimitsOfEveryAccountInFileOrder) {
    forges_.github().on("GET", "/rate_limit", {200, R"({"resources":{"core":{"limit":5000,"remaining":4990,"used":10,"reset":1738324800}}})"});
    forges_.github_enterprise().on("GET", "/api/v3/rate_limit", {401, R"({"message":"Bad credentials"})"});
    forges_.gitlab().on("GET", "/api/v4/user", {401, R"({"message":"401 Unauthorized"})", "application/json",
                                                 {{"RateLimit-Limit", "600"}, {"RateLimit-Remaining", "598"},
                                                  {"RateLimit-Observed", "2"}, {"RateLimit-Reset", "0"}}});
    auto a = invoke_text("forge_rate_limits", Json::object());
    ASSERT_EQ(a.exit_code, 0) << a.text;
    auto rows = a.value();
    ASSERT_EQ(rows.size(), 10u) << a.text;
    const char* categories[] = {"core", "search", "graphql", "integration_manifest", "source_import",
                                "code_scanning_upload", "actions_runner_registration", "scim", "dependency_snapshots"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rows[i]["category"], categories[i]);
        EXPECT_EQ(rows[i]["account_id"], "gh");
    }
    EXPECT_EQ(rows[0].dump(), R"({"provider":"github","host":"github.com","account_id":"gh","account_label":"Label gh",)"
                              R"("category":"core","limit":5000,"remaining":4990,"used":10,"reset_at":"2025-01-31T12:00:00+00:00"})");
    EXPECT_EQ(rows[1].dump(), R"({"provider":"github","host":"github.com","account_id":"gh","account_label":"Label gh",)"
                              R"("category":"search","limit":0,"remaining":0,"used":0,"reset_at":null})");
    EXPECT_EQ(rows[9].dump(), R"({"provider":"gitlab","host":"gitlab.test","account_id":"gl","account_label":"Label gl",)"
                              R"("category":"api","limit":600,"remaining":598,"used":2,"reset_at":"1970-01-01T00:00:00+00:00"})");
    auto gl = forges_.gitlab().requests();
    ASSERT_EQ(gl.size(), 1u);
    EXPECT_EQ(gl[0].header("PRIVATE-TOKEN"), "tok-gl");
    EXPECT_EQ(gl[0].header("Accept"), "*/*");  // the client's own, none of ours
    EXPECT_EQ(forges_.github().requests().size(), 1u);  // the account without a token sent nothing
    EXPECT_TRUE(forges_.gitea().requests().empty());
}

TEST_F(PowerToolCommands, AccountLookupErrors) {
    auto a = invoke_text("forge_webhooks_list", Json{{"req", {{"account_id", " gh"}, {"repo", "o/r"}}}});
    EXPECT_EQ(a.exit_code, 1);
    EXPECT_EQ(test::error_of([] { forge_webhooks_list_body({" gh", "o/r"}); }), "invalid argument: no such account ` gh`");

    // A keyring that cannot be read fails the whole table, and every tool before it sends
    // anything.
    forges_.github().on("GET", "/rate_limit", {200, "{}"});
    cred_.keyring_unreachable();
    const std::string unreachable = Json(test::kUnreachable).dump();
    EXPECT_EQ(invoke_text("forge_rate_limits", Json::object()).text, unreachable);
    EXPECT_EQ(invoke_text("forge_graphql_run", Json{{"req", {{"account_id", "gh"}, {"query", "q"}}}}).text, unreachable);
    cred_.keyring_back();
    std::size_t total = 0;
    (void)since(std::vector<std::size_t>(4, 0), nullptr, &total);
    EXPECT_EQ(total, 0u);
}

// The settings commands, each run in a process of its own as after a restart.
TEST_F(PowerToolCommands, SettingsPersistAcrossRunsInAPrivateFile) {
    const fs::path file = forges_.env().program_config_dir() / "forge-tools.toml";
    // The file of an older version is taken over on first use.
    test::write_file(file.parent_path() / "d9o_forge.toml", "trusted_hosts = [\"old.test\"]\n[proxy]\nno_proxy = \"x\"\n");
    EXPECT_EQ(invoke_text("forge_cert_trust_get", Json::object()).text, R"(["old.test"])");
    EXPECT_EQ(invoke_text("forge_proxy_get", Json::object()).text,
              R"({"http_proxy":"","https_proxy":"","no_proxy":"x","pac_url":""})");
    EXPECT_FALSE(fs::exists(file.parent_path() / "d9o_forge.toml"));
    EXPECT_EQ(invoke_text("forge_cert_trust_set", Json{{"req", {{"host", "Old.Test"}, {"trusted", false}}}}).text, "[]");

    // The proxy's password goes to the credential store: neither the file nor any answer holds it.
    auto set = invoke_text("forge_proxy_set", Json{{"cfg", {{"https_proxy", "http://u:pr0xy-pw@proxy.test:3128"}, {"pac_url", "http://pac"}}}});
    EXPECT_EQ(set.text, R"({"http_proxy":"","https_proxy":"http://u@proxy.test:3128","no_proxy":"","pac_url":"http://pac"})");
    EXPECT_EQ(test::mode_of(file), 0600u);
    EXPECT_EQ(test::read_file(file).find("pr0xy-pw"), std::string::npos) << test::read_file(file);
    EXPECT_EQ(invoke_text("forge_proxy_get", Json::object()).text, set.text);
    auto filed = credentials::os_credential_get("qvx-proxy://proxy.test:3128", "u");
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->password, "pr0xy-pw");
    // A file an older build wrote with the password in it loses the password on the next read.
    test::write_file(file, "[proxy]\nhttp_proxy = \"http://old:0ld-pw@legacy.test:8080\"\n");
    EXPECT_EQ(invoke_text("forge_proxy_get", Json::object()).text,
              R"({"http_proxy":"http://old@legacy.test:8080","https_proxy":"","no_proxy":"","pac_url":""})");
    EXPECT_EQ(test::read_file(file).find("0ld-pw"), std::string::npos) << test::read_file(file);
    EXPECT_EQ(credentials::os_credential_get("qvx-proxy://legacy.test:8080", "old")->password, "0ld-pw");
    credentials::os_credential_erase("qvx-proxy://legacy.test:8080", "old");
    set = invoke_text("forge_proxy_set", Json{{"cfg", {{"https_proxy", "http://u@proxy.test:3128"}, {"pac_url", "http://pac"}}}});

    // A NUL is one of the control characters the settings cannot hold, refused in those words,
    // the password the address carries in none of them.
    const struct {
        const char* field;
        std::string text;
        std::string refusal;
    } nuls[] = {
        {"http_proxy", std::string("http://u\0x:pr0xy-pw@proxy.test:3128", 35),
         "invalid argument: HTTP proxy address cannot contain control characters"},
        {"https_proxy", std::string("http://u:pr0xy-pw@proxy.test:3128/\0", 35),
         "invalid argument: HTTPS proxy address cannot contain control characters"},
        {"no_proxy", std::string("a\0b", 3), "invalid argument: proxy settings must not contain NUL, CR or LF"},
        {"pac_url", std::string("http://pac\0", 11), "invalid argument: proxy settings must not contain NUL, CR or LF"},
    };
    for (const auto& n : nuls) {
        auto bad = invoke_text("forge_proxy_set", Json{{"cfg", {{n.field, n.text}}}});
        EXPECT_EQ(bad.exit_code, 1) << n.field;
        EXPECT_EQ(bad.text, Json(n.refusal).dump()) << n.field;
    }
    EXPECT_EQ(invoke_text("forge_proxy_get", Json::object()).text, set.text);
    // A user and a password, an IPv6 host and a port, the password filed apart.
    set = invoke_text("forge_proxy_set", Json{{"cfg", {{"http_proxy", "socks5://v:s0cks-pw@[::1]:1080"}}}});
    EXPECT_EQ(set.text, R"({"http_proxy":"socks5://v@[::1]:1080","https_proxy":"","no_proxy":"","pac_url":""})");
    EXPECT_EQ(credentials::os_credential_get("qvx-proxy://[::1]:1080", "v")->password, "s0cks-pw");
    EXPECT_EQ(invoke_text("forge_proxy_set", Json{{"cfg", Json::object()}}).text,
              R"({"http_proxy":"","https_proxy":"","no_proxy":"","pac_url":""})");
    EXPECT_EQ(invoke_text("forge_proxy_get", Json::object()).text,
              R"({"http_proxy":"","https_proxy":"","no_proxy":"","pac_url":""})");

    EXPECT_EQ(invoke_text("forge_cert_trust_set", Json{{"req", {{"host", " GHE.Test "}, {"trusted", true}}}}).text,
              R"(["ghe.test"])");
    EXPECT_EQ(invoke_text("forge_cert_trust_get", Json::object()).text, R"(["ghe.test"])");
    auto blank = invoke_text("forge_cert_trust_set", Json{{"req", Json::array({"  ", true})}});
    EXPECT_EQ(blank.text, R"("invalid argument: host is required")");

    auto saved = invoke_text("forge_graphql_save", Json{{"req", {{"name", "n"}, {"query", "{ a }"}, {"provider", "gitlab"}}}});
    ASSERT_EQ(saved.exit_code, 0) << saved.text;
    const std::string id = saved.value()["id"];
    EXPECT_EQ(saved.text, R"({"id":")" + id + R"(","name":"n","query":"{ a }","variables":"","provider":"gitlab"})");
    EXPECT_EQ(invoke_text("forge_graphql_saved_list", Json::object()).text, "[" + saved.text + "]");
    EXPECT_EQ(invoke_text("forge_graphql_delete", Json{{"id", id}}).text, "null");
    EXPECT_EQ(invoke_text("forge_graphql_saved_list", Json::object()).text, "[]");
    EXPECT_EQ(test::mode_of(file), 0600u);
}

class VpnCommand : public PowerToolCommands {
protected:
    void stub(const std::string& name, const std::string& script) {
        fs::create_directories(bin_);
        test::write_file(bin_ / name, "#!/bin/sh\n" + script);
        fs::permissions(bin_ / name, fs::perms::owner_all);
    }
    fs::path bin_ = cred_.root() / "vpn-bin";
};

TEST_F(VpnCommand, AnswersFromTheProgramsOnThePath) {
    fs::create_directories(bin_);
    // Nothing on the path: the defaults.
    {
        test::TempEnv path_only;
        path_only.set("PATH", bin_.string());
        auto r = test::run_command({test::invoke_program().string(), "forge_vpn_status", "{}"}, {}, "");
        EXPECT_EQ(test::chomp(r.out),
                  R"({"tailscale_running":false,"tailscale_ip":null,"wireguard_interfaces":[],"generic_vpn_routes":[]})");
    }
    stub("tailscale", "echo '{\"TailscaleIPs\":[\"100.64.0.1\"],\"Self\":{\"TailscaleIPs\":[\"100.64.0.2\"]}}'\n");
    stub("wg", "printf 'wg0 wg1\\nwg2\\n'\n");
    stub("ip", "echo 'default via 10.0.0.1 dev eth0'; echo ' 10.6.0.0/24 dev wg0 scope link '\n");
    {
        test::TempEnv path_only;
        path_only.set("PATH", bin_.string());
        auto r = test::run_command({test::invoke_program().string(), "forge_vpn_status", "{}"}, {}, "");
        EXPECT_EQ(test::chomp(r.out), R"({"tailscale_running":true,"tailscale_ip":"100.64.0.2",)"
                                      R"("wireguard_interfaces":["wg0","wg1","wg2"],"generic_vpn_routes":["10.6.0.0/24 dev wg0 scope link"]})");
    }
    // A program that never ends is killed after five seconds and counted missing.
    stub("tailscale", "exec /bin/sleep 60\n");
    {
        test::TempEnv path_only;
        path_only.set("PATH", bin_.string());
        const auto start = std::chrono::steady_clock::now();
        auto r = test::run_command({test::invoke_program().string(), "forge_vpn_status", "{}"}, {}, "");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::milliseconds(6500));
        EXPECT_GE(took, std::chrono::milliseconds(4900));
        EXPECT_EQ(test::chomp(r.out), R"({"tailscale_running":false,"tailscale_ip":null,)"
                                      R"("wireguard_interfaces":["wg0","wg1","wg2"],"generic_vpn_routes":["10.6.0.0/24 dev wg0 scope link"]})");
    }
}

// ---- the proxy and trusted hosts, in one process --------------------------------------------

// A forge reached by name through a proxy (not through the test's host map, which connects
// directly), with a certificate from an authority of the test, under the account "via".
struct ForgeBehindAProxy {
    ForgeBehindAProxy() : forge((ca.write_pem(dir.path() / "ca.pem"), ca), {"localhost"}) {
        local.set(http::kTestExtraCaVar, (dir.path() / "ca.pem").string());
        host = "localhost:" + std::to_string(forge.port());
        forge::multiforge_account_upsert_body(account("via", ForgeKind::github, host), "tok-via");
        forge.on("GET", "/api/v3/repos/o/r/hooks?per_page=50", {200, R"([{"id":9}])"});
    }
    test::TempDir dir{"qm-proxy-ca"};
    test::TestCa ca;
    test::TempEnv local;
    FakeForge forge;
    std::string host;
};

TEST_F(PowerToolCommands, AfterAProxyIsSetRequestsAndChildrenGoThroughIt) {
    ForgeBehindAProxy behind;
    FakeForge& forge = behind.forge;
    const std::string& host = behind.host;

    test::Tinyproxy proxy;
    forget_forge_tools_store();
    forge_proxy_set_body({"", proxy.url(), "", ""});
    auto hooks = forge_webhooks_list_body({"via", "o/r"});
    ASSERT_EQ(hooks.size(), 1u);
    EXPECT_EQ(hooks[0].id, "9");
    EXPECT_NE(proxy.log().find("CONNECT " + host), std::string::npos) << proxy.log();

    auto child = process::run({.program = "env"});
    ASSERT_TRUE(child && child->success());
    EXPECT_NE(child->out.find("HTTPS_PROXY=" + proxy.url() + "\n"), std::string::npos);
    EXPECT_NE(child->out.find("https_proxy=" + proxy.url() + "\n"), std::string::npos);
    EXPECT_EQ(child->out.find("no_proxy="), std::string::npos);  // the inherited one is gone too

    // Removed: the next request goes straight to the forge.
    forge_proxy_set_body({});
    const std::string before = proxy.log();
    ASSERT_EQ(forge_webhooks_list_body({"via", "o/r"}).size(), 1u);
    EXPECT_EQ(proxy.log(), before);
    EXPECT_EQ(forge.requests().size(), 2u);
    forget_forge_tools_store();
}

// A proxy that asks for a password: the program's own requests and the children that talk
// through the proxy get it; the file, the answers and every other child never see it.
TEST_F(PowerToolCommands, AProxyPasswordReachesOnlyWhatTalksThroughTheProxy) {
    ForgeBehindAProxy behind;
    const std::string& host = behind.host;

    test::Tinyproxy proxy("alice", "pr0xy-pw");
    const std::string address = "127.0.0.1:" + std::to_string(proxy.port());
    forget_forge_tools_store();
    const ProxyConfig kept = forge_proxy_set_body({"", "http://alice:pr0xy-pw@" + address, "", ""});
    EXPECT_EQ(kept.https_proxy, "http://alice@" + address);
    EXPECT_EQ(forge_proxy_get_body(), kept);
    EXPECT_EQ(test::read_file(forge_tools_store_path()).find("pr0xy-pw"), std::string::npos);
    ASSERT_EQ(forge_webhooks_list_body({"via", "o/r"}).size(), 1u) << proxy.log();
    EXPECT_NE(proxy.log().find("CONNECT " + host), std::string::npos) << proxy.log();

    auto plain = process::run({.program = "env"});
    ASSERT_TRUE(plain && plain->success());
    EXPECT_NE(plain->out.find("HTTPS_PROXY=http://" + address + "\n"), std::string::npos) << plain->out;
    EXPECT_EQ(plain->out.find("pr0xy-pw"), std::string::npos);
    auto through = process::run({.program = "env", .proxy_credentials = true});
    ASSERT_TRUE(through && through->success());
    EXPECT_NE(through->out.find("HTTPS_PROXY=http://alice:pr0xy-pw@" + address + "\n"), std::string::npos);

    // After a restart the window sends the address back as it was shown: the filed password serves.
    forget_forge_tools_store();
    forge_proxy_set_body({});
    forge_proxy_set_body(kept);
    const std::string before = proxy.log();
    ASSERT_EQ(forge_webhooks_list_body({"via", "o/r"}).size(), 1u);
    EXPECT_NE(proxy.log(), before);

    forge_proxy_set_body({});
    credentials::os_credential_erase("qvx-proxy://" + address, "alice");
    forget_forge_tools_store();
}

// Once the current file has lived (here: set aside as damaged), a stale file of an older version
// never moves into its place.
TEST_F(PowerToolCommands, ALegacyFileStaysPutOnceTheCurrentNameWasUsed) {
    const fs::path file = forges_.env().program_config_dir() / "forge-tools.toml";
    fs::create_directories(file.parent_path());
    test::write_file(file, "trusted_hosts = [\"mine.test\"\n");  // damaged
    test::write_file(file.parent_path() / "d9o_forge.toml", "trusted_hosts = [\"stale.test\"]\n");
    EXPECT_EQ(invoke_text("forge_cert_trust_get", Json::object()).text, "[]");
    EXPECT_TRUE(fs::exists(file.parent_path() / "forge-tools.toml.invalid"));
    EXPECT_EQ(invoke_text("forge_cert_trust_get", Json::object()).text, "[]");
    EXPECT_TRUE(fs::exists(file.parent_path() / "d9o_forge.toml"));
    EXPECT_FALSE(fs::exists(file) && test::read_file(file).find("stale.test") != std::string::npos);
}

TEST_F(PowerToolCommands, ATrustedHostWithASelfSignedCertificateStillFails) {
    test::TestCa outside;  // no authority the program trusts
    auto cert = outside.issue({"localhost"});
    std::atomic<int> served{0};
    test::LocalServer server([&](httplib::Server& s) { s.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
                                 ++served;
                                 res.set_content("[]", "application/json");
                             }); },
                             std::make_unique<httplib::SSLServer>(cert.cert.get(), cert.key.get()));
    const std::string host = "localhost:" + std::to_string(server.port());
    forge::multiforge_account_upsert_body(account("self", ForgeKind::github, host), "tok-self");
    forget_forge_tools_store();
    EXPECT_EQ(forge_cert_trust_set_body({host, true}), std::vector<std::string>{host});
    auto err = test::app_error_of([] { forge_webhooks_list_body({"self", "o/r"}); });
    EXPECT_EQ(err.kind(), ErrorKind::Other);
    EXPECT_TRUE(err.text().starts_with("The secure connection to " + host)) << err.text();
    EXPECT_EQ(served.load(), 0);
    forget_forge_tools_store();
}

}  // namespace
}  // namespace qm::forge
