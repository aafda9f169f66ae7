// The route table and the router behind the guard: every route registered once with its method,
// exact paths only, 405 with Allow, HEAD, the input read (and refused) before a route runs, and
// 200 clients at once against one rate-limited route.
#include "features/bridge/server/router.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/config/app_config.hpp"
#include "cred_env.hpp"
#include "features/bridge/body_records.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/server/guard.hpp"
#include "features/bridge/server/http_server.hpp"
#include "git_repo.hpp"
#include "raw_client.hpp"
#include "recording_app.hpp"

namespace qm::bridge {
namespace {
using nlohmann::json;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr std::uint16_t kPort = 28765;

TEST(RouteTable, HoldsEveryRouteOnceWithItsMethod) {
    const std::vector<RouteRow> table = bridge_route_table();
    EXPECT_EQ(table.size(), 170u);
    std::set<std::string> paths;
    int gets = 0;
    std::vector<std::string> built;
    for (const RouteRow& row : table) {
        EXPECT_TRUE(paths.insert(row.path).second) << "twice: " << row.path;
        EXPECT_TRUE(row.path.starts_with('/') && !row.path.ends_with('/')) << row.path;
        EXPECT_EQ(row.path.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ?"), std::string::npos) << row.path;
        if (row.method == RouteMethod::Get) ++gets;
        if (row.built) built.push_back(row.path);
    }
    EXPECT_EQ(gets, 34);
    EXPECT_EQ(table.size() - gets, 136u);
    std::sort(built.begin(), built.end());
    // The integration, multi-forge and AI read routes answer; they are taken out of `built` so
    // that the list below names the rest.
    for (const std::string path : {"/ai/eod", "/ai/qna", "/ai/release_blockers", "/ai/search", "/ai/semantic_refresh",
                                   "/ai/semantic_search", "/ai/standup", "/ai/stash_name", "/ai/tutor",
                                   "/int2/deploy/providers",
                                   "/int2/knowledge/providers", "/int2/observability/providers",
                                   "/int2/registry/detect", "/int2/secrets/providers", "/int2/settings",
                                   "/multiforge/accounts", "/multiforge/expiring", "/multiforge/forgejo_detect",
                                   "/multiforge/remote_scheme_recommend", "/multiforge/templates/gitignore",
                                   "/multiforge/templates/license", "/multiforge/templates/readme",
                                   "/multiforge/unified/issues", "/multiforge/unified/prs",
                                   "/multiforge/unified/releases"}) {
        const auto it = std::find(built.begin(), built.end(), path);
        EXPECT_NE(it, built.end()) << path << " does not answer";
        if (it != built.end()) built.erase(it);
    }
    // The rest of the routes; every route answers.
    std::vector<std::string> want{
        "/activity/feed", "/ai/commit/generate", "/ai/commit/inline", "/ai/commit/variants",
        "/ai/lmstudio_detect", "/ai/routing/get", "/ai/routing/resolve", "/audit/recent",
        "/autostart/status", "/blame", "/branches", "/branches/create_at_head", "/branches/push",
        "/branches/reset_to_upstream", "/browse_dir", "/clone", "/commit", "/config/add_path",
        "/config/load", "/conflict/files", "/conflict/resolve_with",
        "/conflict/resolve_with_content", "/conflict/versions", "/discard", "/drop_detect", "/eod_report", "/fetch",
        "/file/at_revision", "/file/diff_at_commit", "/file/history", "/focus/get", "/focus/set", "/forge/for_repo",
        "/forge/kind_detect", "/forge_hosts/list", "/git_creds/list", "/health", "/identity", "/init", "/lfs/pull",
        "/lfs/status", "/log", "/merge/state", "/mrs/approvals", "/mrs/comments", "/mrs/list", "/mrs/merge",
        "/mrs/pipeline", "/notifications/list", "/op/abort", "/op/continue", "/open_repo", "/open_tab", "/pull", "/push", "/rebase/abort", "/rebase/plan", "/rebase/run",
        "/recent_actions", "/refs", "/repos", "/run_batch", "/run_scripts/detect", "/screenshot",
        "/security/audit/dates", "/security/policy", "/security/ssh", "/set_filter", "/shell_ext/install", "/shell_ext/status",
        "/shell_ext/uninstall", "/smart_push", "/stage", "/standup", "/stash/apply", "/stash/drop", "/stash/list", "/stash/pop",
        "/stash/push", "/stash/show", "/stash/to_branch", "/state", "/streak",
        "/submodules/list", "/switch_branch", "/sync/destinations/check", "/sync/destinations/remove", "/sync/destinations/upsert",
        "/sync/run", "/tags/create", "/tags/delete", "/tags/delete_remote", "/tags/list",
        "/tags/push", "/tray/badge", "/unstage", "/view_file", "/workspace/list",
        "/workspace/store"};
    // The changing routes of the repository's submodules, large files, ...
    for (const char* path : {"/lfs/fetch", "/lfs/fetch_all", "/lfs/install", "/lfs/migrate/export", "/lfs/migrate/import",
                             "/lfs/prune", "/lfs/track", "/lfs/uninstall", "/lfs/untrack", "/submodules/add",
                             "/submodules/deinit", "/submodules/set_branch", "/submodules/sync", "/submodules/update",
                             // ... the workspace store ...
                             "/recent_action/push", "/repo_meta/tag_add", "/repo_meta/tag_remove", "/workspace/delete",
                             "/workspace/save", "/workspace/set_active",
                             // ... the AI commit tools ...
                             "/ai/commit/bulk_reword", "/ai/commit/from_issue", "/ai/commit/lint", "/ai/commit/reword",
                             "/ai/commit/smart_stage", "/ai/commit/split",
                             // ... merge requests ...
                             "/mrs/approve", "/mrs/comment", "/mrs/create",
                             // ... digests ...
                             "/ai/weekly",
                             // ... app settings ...
                             "/autostart/set", "/config/remove_path", "/forge_hosts/add", "/forge_hosts/remove",
                             "/git_creds/add", "/git_creds/remove", "/open_in_shell",
                             // ... several clones at once ...
                             "/multi_clone",
                             // ... integrations ...
                             "/int2/deploy/bind", "/int2/deploy/list", "/int2/knowledge/export",
                             "/int2/observability/link", "/int2/registry/latest", "/int2/secrets/pull",
                             // ... the secret scan and repository templates
                             "/multiforge/templates/write", "/security/secrets/scan_repo"})
        want.push_back(path);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(built, want);
    EXPECT_EQ(build_mcp_router().size(), 170u);
}

class Routed : public ::testing::Test {
protected:
    Routed() {
        env_.keyring_unreachable();
        access_->read_token = std::make_shared<const std::string>(read_);
        access_->write_token = std::make_shared<const std::string>(write_);
        access_->generation = 1;
        state_->app_handle = app_;
    }

    // Through the guard and the router, as the server hands a request on.
    BridgeHttpReply send(std::string method, std::string target, Headers extra = {}, std::string body = "") {
        BridgeRequest r;
        r.method = std::move(method);
        const auto q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) r.query = target.substr(q + 1);
        r.headers = {{"Host", "127.0.0.1:28765"}, {"Authorization", "Bearer " + read_}, {"x-qvx-capability", write_}};
        for (auto& h : extra) r.headers.push_back(std::move(h));
        r.body = std::make_shared<RequestBody>(RequestBody::of(std::move(body)));
        McpGuard guard{access_, state_, kPort, [](std::string_view) {}};
        return guard(r, [&](const BridgeRequest& passed) { return router_.dispatch(*state_, access_, passed); });
    }
    // The same with an approval that matches any request, as the smoke directory issues one.
    BridgeHttpReply approved(std::string method, std::string target, Headers extra = {}, std::string body = "") {
        const std::string token = new_capability_token();
        access_->approval = McpApproval{std::nullopt, std::make_shared<const std::string>(token),
                                        std::chrono::system_clock::now() + std::chrono::seconds(60)};
        extra.emplace_back("x-qvx-user-approval", token);
        return send(std::move(method), std::move(target), std::move(extra), std::move(body));
    }

    test::CredEnv env_;
    std::string read_ = new_capability_token();
    std::string write_ = new_capability_token();
    std::shared_ptr<McpAccessState> access_ = new_mcp_access_state();
    std::shared_ptr<McpStateInner> state_ = std::make_shared<McpStateInner>();
    std::shared_ptr<test::RecordingApp> app_ = std::make_shared<test::RecordingApp>();
    BridgeRouter router_ = build_mcp_router();
};

TEST_F(Routed, PathsMatchExactlyAndMethodsAreTheRoutesOwn) {
    const Headers json_type = {{"Content-Type", "application/json"}};
    struct Row {
        const char* what;
        bool approve;  // the request is destructive: sent with an approval
        std::string method;
        std::string target;
        int status;
        std::string allow;
    };
    const Row rows[] = {
        {"a trailing slash has no route", true, "POST", "/fetch/", 404, ""},
        {"capitals have no route", true, "POST", "/FETCH", 404, ""},
        {"a POST route asked with GET", false, "GET", "/fetch", 405, "POST"},
        {"a GET route asked with POST needs approval first", false, "POST", "/health", 428, ""},
        {"... then is refused for its method", true, "POST", "/health", 405, "GET,HEAD"},
        {"an unknown method", true, "FOO", "/health", 405, "GET,HEAD"},
        {"OPTIONS is a method like any other", false, "OPTIONS", "/refs", 405, "POST"},
        {"no route at all", false, "GET", "/nothing", 404, ""},
    };
    for (const Row& r : rows) {
        BridgeHttpReply reply = r.approve ? approved(r.method, r.target, json_type, "{}") : send(r.method, r.target, json_type, "{}");
        EXPECT_EQ(reply.status, r.status) << r.what << ": " << reply.body;
        std::string allow;
        for (const auto& [k, v] : reply.headers)
            if (k == "Allow") allow = v;
        EXPECT_EQ(allow, r.allow) << r.what;
        if (r.status == 404 || r.status == 405) {
            EXPECT_EQ(reply.body, "") << r.what;
        }
    }

    // HEAD gets GET's status without the body.
    BridgeHttpReply head = send("HEAD", "/health");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_TRUE(send("GET", "/health").body.starts_with(R"({"ok":true,"name":"quillmoor","version":"1.0.0",)"))
        << "the health record keeps its member order";
}

TEST_F(Routed, TheInputIsReadAndRefusedBeforeARouteRunsBuiltOrNot) {
    const Headers json_type = {{"Content-Type", "application/json"}};
    struct Row {
        const char* what;
        std::string method;
        std::string target;
        Headers headers;
        std::string body;
        int status;
        std::string reply;  // whole, or its beginning when it ends in "*"
    };
    const Row rows[] = {
        {"plain text is not JSON", "POST", "/stage", {{"Content-Type", "text/plain"}}, R"({"path":"/r","files":[]})", 415,
         "Expected request with `Content-Type: application/json`"},
        {"no content type", "POST", "/stage", {}, "{}", 415, "Expected request with `Content-Type: application/json`"},
        {"not well-formed", "POST", "/stage", json_type, "{", 400, "Failed to parse the request body as JSON: *"},
        {"a list element of the wrong type", "POST", "/stage", json_type, R"({"path":"/r","files":["a","b",3]})", 422,
         "Failed to deserialize the JSON body into the target type: files[2]: *"},
        {"a missing key", "POST", "/stage", json_type, R"({"path":"/r"})", 422,
         "Failed to deserialize the JSON body into the target type: missing field `files`*"},
        {"past the route's limit", "POST", "/stage", json_type, R"({"pad":")" + std::string(2 * 1024 * 1024, 'x') + "\"}", 413,
         "Failed to buffer the request body: length limit exceeded"},
        {"a route once its body is read", "POST", "/ai/tutor", json_type, R"({"command":"git log"})", 200,
         R"({"ok":true,"result":*)"},
        {"a GET route ignores any body", "GET", "/int2/deploy/providers", {}, "not json", 200,
         R"({"ok":true,"providers":[{"configured_locator":null,"display":"Vercel",*)"},
        {"a query that does not fit", "GET", "/identity", {}, "", 400, "Failed to deserialize query string: missing field `nonce`"},
        {"a second nonce", "GET", "/identity?nonce=a&nonce=b", {}, "", 400,
         "Failed to deserialize query string: duplicate field `nonce`"},
        {"a query of the wrong type", "GET", "/multiforge/expiring?windowDays=soon", {}, "", 400,
         "Failed to deserialize query string: invalid digit found in string"},
        {"... and when it fits", "GET", "/multiforge/expiring?windowDays=7", {}, "", 200, R"({"ok":true,"result":[]})"},
    };
    for (const Row& r : rows) {
        BridgeHttpReply reply = send(r.method, r.target, r.headers, r.body);
        EXPECT_EQ(reply.status, r.status) << r.what << ": " << reply.body.substr(0, 200);
        if (r.reply.ends_with('*')) {
            EXPECT_TRUE(reply.body.starts_with(r.reply.substr(0, r.reply.size() - 1))) << r.what << ": " << reply.body;
        } else {
            EXPECT_EQ(reply.body, r.reply) << r.what;
        }
        if (r.status == 415 || r.status == 413 || r.status == 422) {
            EXPECT_EQ(reply.content_type, "text/plain; charset=utf-8") << r.what;
        }
    }
    EXPECT_TRUE(state_->audit_ring.empty());
    EXPECT_TRUE(state_->rate_window.empty());
    // A route that reads no body takes any, or none.
    EXPECT_EQ(approved("POST", "/shell_ext/install", {}, "\xff not json").body,
              R"({"error":"Shell extension is Windows-only","ok":false})");
}

TEST_F(Routed, ARepositoryOutsideTheTrackedFoldersIsRefusedBeforeTheRouteRuns) {
    test::TempDir dir("qm-routed");
    test::GitRepo tracked(dir.path() / "code" / "app"), other(dir.path() / "elsewhere" / "x");
    state::AppConfig config;
    config.roots = {(dir.path() / "code").string()};
    state::write_config_file(config);
    const Headers json_type = {{"Content-Type", "application/json"}};
    const json body = {{"op", {{"kind", "fetch"}}}, {"paths", {tracked.path().string(), other.path().string()}}};
    BridgeHttpReply refused = approved("POST", "/run_batch", json_type, body.dump());
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, R"({"error":"That folder is not one of the repositories Quillmoor tracks.","ok":false})");
    EXPECT_TRUE(state_->op_log.empty()) << "nothing ran for either";
}

TEST_F(Routed, ARoutesReplyIsScrubbedToItsNestedTextsAndWrittenOnce) {
    test::TempDir dir("qm-routed");
    test::GitRepo repo(dir.path() / "code" / "app");
    const std::string pat = "ghp_" + std::string(36, 'd');
    repo.commit_file("notes.txt", "one\n", "first");
    const std::string oid = repo.commit_file("notes.txt", "two\n", "rotate " + pat + " from https://bob:pw@h.example/x");
    state::AppConfig config;
    config.roots = {(dir.path() / "code").string()};
    state::write_config_file(config);
    const json body = {{"path", repo.path().string()}, {"file", "notes.txt"}};

    // The route hands the guard its value, not text to be read back.
    BridgeRequest r;
    r.method = "POST";
    r.path = "/file/history";
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::make_shared<RequestBody>(RequestBody::of(body.dump()));
    const BridgeHttpReply unwritten = router_.dispatch(*state_, access_, r);
    ASSERT_TRUE(unwritten.value);
    EXPECT_EQ(unwritten.body, "");

    const BridgeHttpReply reply = send("POST", "/file/history", {{"Content-Type", "application/json"}}, body.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_FALSE(reply.value);
    const json history = json::parse(reply.body)["history"];
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0]["commit"]["oid"], oid);
    EXPECT_EQ(history[0]["commit"]["summary"], "rotate [REDACTED:GITHUB_PAT] from https://h.example/x");
    EXPECT_EQ(history[1]["commit"]["summary"], "first");
    // Written compact with sorted keys, as every reply.
    EXPECT_EQ(reply.body, json::parse(reply.body).dump());
}

// 200 clients at once, each on a connection of its own, against one changing route: exactly 60
// get through in the minute, and exactly those are audited.
TEST(RouteLoad, TwoHundredCallsAtOnceLetSixtyThrough) {
    test::CredEnv env;
    env.keyring_unreachable();
    test::TempDir dir("qm-route-load");
    test::GitRepo repo(dir.path() / "code" / "app");
    state::AppConfig config;
    config.roots = {(dir.path() / "code").string()};
    state::write_config_file(config);

    auto state = std::make_shared<McpStateInner>();
    auto access = new_mcp_access_state();
    const std::string read = new_capability_token(), write = new_capability_token();
    access->read_token = std::make_shared<const std::string>(read);
    access->write_token = std::make_shared<const std::string>(write);
    BridgeRouter router;
    router.route(post<PathBody>("/stage", [](RouteCall& call, PathBody&) {
        return run_changing(call, {"stage", call.repo().as_sent}, [] {
            return WorkResult{"staged", BridgeReply{200, {{"ok", true}}}};
        });
    }));
    HttpServer server([&](const BridgeRequest& r) {
        McpGuard guard{access, state, 0, [](std::string_view) {}};
        guard.port = server.port();
        return guard(r, [&](const BridgeRequest& passed) { return router.dispatch(*state, access, passed); });
    });
    ASSERT_TRUE(server.bind(0));
    std::thread serving([&] { server.serve(); });
    while (!server.running()) std::this_thread::yield();

    const std::string body = json{{"path", repo.path().string()}}.dump();
    const std::string request = fmt::format(
        "POST /stage HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nx-qvx-capability: {}\r\n"
        "Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
        server.port(), read, write, body.size(), body);
    std::atomic<int> passed = 0, limited = 0, other = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> clients;
    for (int i = 0; i < 200; ++i) {
        clients.emplace_back([&] {
            test::RawClient c(server.port());
            go.wait(false);
            c.send(request);
            auto reply = c.reply();
            if (reply && reply->status == 200) ++passed;
            else if (reply && reply->status == 429) ++limited;
            else ++other;
        });
    }
    go = true;
    go.notify_all();
    for (auto& t : clients) t.join();
    server.stop();
    serving.join();
    EXPECT_EQ(passed, 60);
    EXPECT_EQ(limited, 140);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(state->audit_ring.size(), 60u);
    EXPECT_EQ(state->op_log.size(), 60u);
}

}  // namespace
}  // namespace qm::bridge
