// The request guard without the server: which requests it lets through and in what order it
// checks them, the single-use approval of destructive requests, and the scrubbing of the replies
// it lets out.
#include "features/bridge/server/guard.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/platform/digest.hpp"
#include "features/bridge/approval.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/routes/replies.hpp"
#include "cred_env.hpp"
#include "recording_app.hpp"

namespace qm::bridge {
namespace {
using nlohmann::json;

constexpr std::uint16_t kPort = 28765;

class Guard : public ::testing::Test {
protected:
    Guard() {
        // A consumed approval is erased from the keyring: never from the machine's own.
        env_.keyring_unreachable();
        access_->read_token = std::make_shared<const std::string>(read_);
        access_->write_token = std::make_shared<const std::string>(write_);
        access_->generation = 1;
        state_->app_handle = app_;
    }

    McpGuard guard() {
        return McpGuard{access_, state_, kPort, [this](std::string_view reason) { refusals.emplace_back(reason); }};
    }

    BridgeRequest request(std::string method, std::string path, std::vector<std::pair<std::string, std::string>> extra = {},
                          std::string body = "") {
        BridgeRequest r;
        r.method = std::move(method);
        r.path = std::move(path);
        r.headers = {{"Host", "127.0.0.1:28765"}};
        for (auto& h : extra) r.headers.push_back(std::move(h));
        r.body = std::make_shared<RequestBody>(RequestBody::of(std::move(body)));
        return r;
    }
    std::vector<std::pair<std::string, std::string>> both_tokens() const {
        return {{"Authorization", "Bearer " + read_}, {"x-qvx-capability", write_}};
    }

    // The guard's reply; `reached` counts the requests that got past it.
    BridgeHttpReply send(const BridgeRequest& r, BridgeHttpReply route_reply = {200, "application/json", R"({"ok":true})", {}}) {
        return guard()(r, [&](const BridgeRequest& passed) {
            ++reached;
            seen_body = passed.body->read(SIZE_MAX) == RequestBody::Outcome::Read ? passed.body->bytes() : "<unread>";
            return route_reply;
        });
    }

    test::CredEnv env_;
    std::string read_ = new_capability_token();
    std::string write_ = new_capability_token();
    std::shared_ptr<McpAccessState> access_ = new_mcp_access_state();
    std::shared_ptr<McpStateInner> state_ = std::make_shared<McpStateInner>();
    std::shared_ptr<test::RecordingApp> app_ = std::make_shared<test::RecordingApp>();
    int reached = 0;
    std::string seen_body;
    std::vector<std::string> refusals;  // reason codes, in order
};

TEST(AccessClass, ScreenshotIsDestructiveGetsAreReadAndUnknownPostsAreDestructive) {
    struct Row {
        const char* method;
        const char* path;
        McpAccessClass want;
    };
    const Row rows[] = {
        {"GET", "/screenshot", McpAccessClass::Destructive},
        {"HEAD", "/screenshot", McpAccessClass::Destructive},
        {"GET", "/fetch", McpAccessClass::Read},
        {"HEAD", "/anything", McpAccessClass::Read},
        {"POST", "/refs", McpAccessClass::Read},
        {"POST", "/view_file", McpAccessClass::Read},
        {"POST", "/fetch", McpAccessClass::Write},
        {"PUT", "/workspace/set_active", McpAccessClass::Write},
        {"POST", "/run_batch", McpAccessClass::Destructive},
        {"POST", "/push", McpAccessClass::Destructive},
        // Both change the user's global Git configuration.
        {"POST", "/lfs/install", McpAccessClass::Destructive},
        {"POST", "/lfs/uninstall", McpAccessClass::Destructive},
        {"POST", "/fetch/", McpAccessClass::Destructive},  // exact paths only
        {"POST", "/FETCH", McpAccessClass::Destructive},
        {"OPTIONS", "/refs", McpAccessClass::Read},
        {"DELETE", "/nothing", McpAccessClass::Destructive},
    };
    for (const Row& r : rows) EXPECT_EQ(mcp_access_class(r.method, r.path), r.want) << r.method << " " << r.path;
}

// The changing routes (and the three reads among them) each in the class that decides what the
// guard asks of a client; installing LFS joins its removal as destructive, since both change the
// user's global Git configuration.
TEST(AccessClass, EveryChangingRouteHasItsClass) {
    const struct {
        McpAccessClass want;
        std::vector<const char*> paths;
    } classes[] = {
        {McpAccessClass::Read, {
            "/ai/weekly", "/ai/standup", "/security/secrets/scan_repo"}},
        {McpAccessClass::Write, {
            "/stash/push", "/stash/apply", "/tags/create", "/op/continue", "/lfs/fetch", "/lfs/fetch_all", "/lfs/track",
            "/lfs/untrack", "/submodules/sync", "/submodules/update", "/submodules/set_branch", "/switch_branch",
            "/branches/create_at_head", "/workspace/save", "/workspace/set_active", "/repo_meta/tag_add",
            "/recent_action/push", "/open_repo", "/set_filter", "/focus/set", "/ai/semantic_refresh",
            "/int2/deploy/bind", "/int2/deploy/list", "/int2/registry/latest", "/int2/observability/link",
            "/ai/commit/generate", "/ai/commit/variants", "/ai/commit/inline", "/ai/commit/reword",
            "/ai/commit/from_issue", "/ai/commit/split", "/ai/commit/smart_stage", "/ai/commit/bulk_reword",
            "/ai/commit/lint"}},
        {McpAccessClass::Destructive, {
            "/stash/pop", "/stash/drop", "/stash/to_branch", "/tags/delete", "/tags/delete_remote", "/rebase/run",
            "/rebase/abort", "/lfs/prune", "/lfs/install", "/lfs/uninstall", "/lfs/migrate/import",
            "/lfs/migrate/export", "/run_batch", "/multi_clone", "/submodules/add", "/submodules/deinit",
            "/branches/push", "/smart_push", "/branches/reset_to_upstream", "/workspace/delete", "/repo_meta/tag_remove",
            "/autostart/set", "/git_creds/add", "/git_creds/remove", "/config/remove_path", "/forge_hosts/add",
            "/forge_hosts/remove", "/open_in_shell", "/mrs/create", "/mrs/approve", "/mrs/comment", "/int2/secrets/pull",
            "/int2/knowledge/export", "/conflict/resolve_with", "/conflict/resolve_with_content",
            "/multiforge/templates/write"}},
    };
    std::size_t count = 0;
    for (const auto& c : classes)
        for (const char* path : c.paths) {
            EXPECT_EQ(mcp_access_class("POST", path), c.want) << path;
            ++count;
        }
    EXPECT_EQ(count, 73u);
}

TEST_F(Guard, BrowserRequestsAreRefusedBeforeAnyTokenIsLookedAt) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> headers;  // replacing the Host header
        bool hostile;
    };
    const Row rows[] = {
        {{{"Host", "127.0.0.1:28765"}}, false},
        {{{"Host", "localhost:28765"}}, false},
        {{{"Host", "localhost:28765"}, {"Origin", "null"}}, true},
        {{{"Host", "127.0.0.1:28765"}, {"origin", ""}}, true},
        {{{"Host", "127.0.0.1:28765"}, {"Sec-Fetch-Site", "same-origin"}}, true},
        {{{"Host", "127.0.0.1:28765"}, {"sec-fetch-dest", "document"}}, true},
        {{{"Host", "LOCALHOST:28765"}}, true},
        {{{"Host", "localhost"}}, true},
        {{{"Host", "127.0.0.1:28766"}}, true},
        {{{"Host", "127.0.0.1:28765\x01"}}, true},  // unreadable
        {{}, true},                                  // no Host at all
    };
    for (const Row& r : rows) {
        BridgeRequest req = request("GET", "/identity");
        req.headers = r.headers;
        EXPECT_EQ(is_hostile_origin(req, kPort), r.hostile) << json(r.headers).dump();
    }
    // The refusal comes first: even the right tokens do not help.
    BridgeRequest req = request("POST", "/fetch", both_tokens());
    req.headers.emplace_back("Origin", "http://evil.example");
    BridgeHttpReply reply = send(req);
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, R"({"error":"browser access is not allowed"})");
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(refusals, (std::vector<std::string>{"hostile_origin"}));
}

TEST_F(Guard, TokensAreCheckedByAccessClass) {
    struct Row {
        const char* method;
        const char* path;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;  // 200: it reached the route
        const char* body;
    };
    const std::string bearer = "Bearer " + read_;
    const Row rows[] = {
        {"GET", "/identity", {}, 200, nullptr},  // the identity probe needs no token
        {"HEAD", "/identity", {}, 401, R"({"error":"authenticated MCP capability required"})"},
        {"GET", "/repos", {}, 401, R"({"error":"authenticated MCP capability required"})"},
        {"GET", "/repos", {{"Authorization", "bearer " + read_}}, 401, R"({"error":"authenticated MCP capability required"})"},
        {"GET", "/repos", {{"Authorization", "Bearer "}}, 401, R"({"error":"authenticated MCP capability required"})"},
        {"GET", "/repos", {{"Authorization", "Bearer " + write_}}, 401, R"({"error":"authenticated MCP capability required"})"},
        {"GET", "/repos", {{"Authorization", bearer + " "}}, 401, R"({"error":"authenticated MCP capability required"})"},
        {"GET", "/repos", {{"authorization", bearer}}, 200, nullptr},
        {"POST", "/refs", {{"Authorization", bearer}}, 200, nullptr},
        {"POST", "/fetch", {{"Authorization", bearer}}, 403, R"({"error":"write MCP capability required"})"},
        {"POST", "/fetch", {{"Authorization", bearer}, {"x-qvx-capability", read_}}, 403,
         R"({"error":"write MCP capability required"})"},
        {"POST", "/fetch", {{"Authorization", bearer}, {"X-Qvx-Capability", write_}}, 200, nullptr},
        {"POST", "/run_batch", {{"Authorization", bearer}}, 403, R"({"error":"write MCP capability required"})"},
    };
    for (const Row& r : rows) {
        reached = 0;
        refusals.clear();
        BridgeHttpReply reply = send(request(r.method, r.path, r.headers));
        EXPECT_EQ(reply.status, r.status) << r.method << " " << r.path << ": " << reply.body;
        EXPECT_EQ(refusals, r.status == 200 ? std::vector<std::string>{} : std::vector<std::string>{"mcp_capability_rejected"})
            << r.path;
        EXPECT_EQ(reached, r.status == 200 ? 1 : 0) << r.path;
        if (r.body) {
            EXPECT_EQ(reply.body, r.body) << r.path;
        }
    }
}

TEST_F(Guard, ADestructiveRequestWaitsForTheUsersApprovalOfExactlyThatRequest) {
    const std::string body = R"({"path":"/home/u/src/app/","force":true})";
    BridgeHttpReply first = send(request("POST", "/branches/reset_to_upstream", both_tokens(), body));
    EXPECT_EQ(first.status, 428);
    EXPECT_EQ(first.body,
              R"({"action":"Approve this request in Quillmoor under Settings > Account: branches reset to upstream, in )"
              R"(app, forced. Then send the same request again.","error":"one-time trusted-user approval required"})");
    EXPECT_EQ(reached, 0);
    ASSERT_TRUE(access_->pending);
    EXPECT_EQ(access_->pending->path, "/branches/reset_to_upstream");
    EXPECT_EQ(access_->pending->body_digest, digest::sha256_hex(body));
    EXPECT_EQ(access_->pending->id.size(), 32u);
    EXPECT_EQ(first.body.find(access_->pending->id), std::string::npos) << "the reply names no id";
    // The window is raised and told, in that order, with what the request would do.
    EXPECT_EQ(app_->log(), (std::vector<std::string>{"show", "mcp::approval-required"}));
    EXPECT_EQ(app_->events().at(0).second,
              (json{{"path", "/branches/reset_to_upstream"},
                    {"summary", "branches reset to upstream, in app, forced"},
                    {"details", {{{"name", "path"}, {"value", "/home/u/src/app"}}, {{"name", "force"}, {"value", "true"}}}}}));

    // The approval the user grants (as the grant command stores it, without the vault here).
    const std::string token = new_capability_token();
    access_->approval = McpApproval{McpApprovalBinding{"POST", "/branches/reset_to_upstream", "", digest::sha256_hex(body)},
                                    std::make_shared<const std::string>(token),
                                    std::chrono::system_clock::now() + kApprovalLifetime};
    auto with_approval = both_tokens();
    with_approval.emplace_back("x-qvx-user-approval", token);

    // Another body, or another path, does not match; the approval stays for the first.
    EXPECT_EQ(send(request("POST", "/branches/reset_to_upstream", with_approval, R"({"path":"/other"})")).status, 428);
    EXPECT_EQ(send(request("POST", "/push", with_approval, body)).status, 428);
    EXPECT_TRUE(access_->approval);
    // A wrong token neither.
    auto wrong = both_tokens();
    wrong.emplace_back("x-qvx-user-approval", write_);
    EXPECT_EQ(send(request("POST", "/branches/reset_to_upstream", wrong, body)).status, 428);
    EXPECT_EQ(reached, 0);

    // The same request with the approval passes once, body intact, and consumes it.
    EXPECT_EQ(send(request("POST", "/branches/reset_to_upstream", with_approval, body)).status, 200);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(seen_body, body);
    EXPECT_FALSE(access_->approval);
    EXPECT_EQ(send(request("POST", "/branches/reset_to_upstream", with_approval, body)).status, 428);
    EXPECT_EQ(reached, 1);

    // An expired approval never matches and stays stored.
    access_->approval = McpApproval{std::nullopt, std::make_shared<const std::string>(token),
                                    std::chrono::system_clock::now() - std::chrono::seconds(1)};
    EXPECT_EQ(send(request("POST", "/stash/drop", with_approval, "{}")).status, 428);
    EXPECT_TRUE(access_->approval);
    EXPECT_EQ(reached, 1);
}

// The approval binds the method, the path, the query and every byte of the body; on a clock of
// the test's own it lasts exactly 60 seconds.
TEST_F(Guard, AnApprovalLetsThroughOnlyTheRequestTheUserSawWithinAMinute) {
    auto now = std::chrono::system_clock::time_point(std::chrono::hours(500'000));
    access_->clock = [&] { return now; };
    const std::string body = R"({"path":"/r/app","force":false})";
    ASSERT_EQ(send(request("POST", "/push", both_tokens(), body)).status, 428);
    const std::string token = new_capability_token();
    access_->approval = McpApproval{McpApprovalBinding{"POST", "/push", "", digest::sha256_hex(body)},
                                    std::make_shared<const std::string>(token), now + kApprovalLifetime};
    auto approved = both_tokens();
    approved.emplace_back("x-qvx-user-approval", token);

    struct Row {
        const char* what;
        const char* method;
        std::string path;
        std::string query;
        std::string body;
    };
    std::string one_byte_off = body;
    one_byte_off[body.size() - 2] = 'E';
    const Row refused[] = {
        {"a changed byte", "POST", "/push", "", one_byte_off},
        {"a query added", "POST", "/push", "force=1", body},
        {"another method", "PUT", "/push", "", body},
        {"another path", "POST", "/smart_push", "", body},
    };
    for (const Row& r : refused) {
        BridgeRequest req = request(r.method, r.path, approved, r.body);
        req.query = r.query;
        EXPECT_EQ(send(req).status, 428) << r.what;
        EXPECT_TRUE(access_->approval) << r.what << ": the approval waits for the original";
    }
    // The last refusal is what waits now, its query among what the user is shown.
    access_->pending.reset();
    BridgeRequest with_query = request("POST", "/push", both_tokens(), body);
    with_query.query = "force=1&note=%E2%80%AEevil";
    send(with_query);
    ASSERT_TRUE(access_->pending);
    EXPECT_EQ(access_->pending->query, "force=1&note=%E2%80%AEevil");
    EXPECT_EQ(access_->pending->details.at(0), (McpActionDetail{"force", "1"}));
    EXPECT_EQ(access_->pending->details.at(1), (McpActionDetail{"note", "evil"})) << "a bidirectional override is not shown";

    now += std::chrono::seconds(59);
    EXPECT_EQ(send(request("POST", "/push", approved, body)).status, 200) << "the original passes within the minute";
    EXPECT_EQ(reached, 1);

    access_->approval = McpApproval{McpApprovalBinding{"POST", "/push", "", digest::sha256_hex(body)},
                                    std::make_shared<const std::string>(token), now + kApprovalLifetime};
    now += kApprovalLifetime;
    EXPECT_EQ(send(request("POST", "/push", approved, body)).status, 428) << "60 s later it has run out";
    EXPECT_EQ(reached, 1);
}

// A client sending refused requests in a loop cannot keep pulling the window to the front; the
// window still hears of each.
TEST_F(Guard, TheWindowIsRaisedAtMostOnceInFiveSeconds) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(send(request("POST", "/push", both_tokens(), "{}")).status, 428);
    EXPECT_EQ(app_->log(), (std::vector<std::string>{"show", "mcp::approval-required", "mcp::approval-required",
                                                     "mcp::approval-required"}));
    state_->last_window_raise_ms -= kWindowRaiseInterval.count();
    send(request("POST", "/push", both_tokens(), "{}"));
    EXPECT_EQ(app_->log().at(4), "show");
}

TEST_F(Guard, ATooLargeDestructiveBodyIsRefusedWithoutAPendingRequest) {
    BridgeHttpReply reply = send(request("POST", "/push", both_tokens(), std::string(kDestructiveBodyLimit + 1, 'x')));
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.body, R"({"error":"the request is too large"})");
    EXPECT_FALSE(access_->pending);
    EXPECT_TRUE(refusals.empty()) << "no security event for a large body";
    // At the limit it is read, and waits for approval.
    EXPECT_EQ(send(request("POST", "/push", both_tokens(), std::string(kDestructiveBodyLimit, 'x'))).status, 428);
    EXPECT_EQ(access_->pending->summary, "push");
}

TEST_F(Guard, ScreenshotNeedsApprovalEvenAsAGet) {
    EXPECT_EQ(send(request("GET", "/screenshot", both_tokens())).status, 428);
    EXPECT_EQ(access_->pending->summary, "screenshot");
}

// The request target is the client's bytes; a path that is not UTF-8 still gets its 428, and
// the window still hears of it.
TEST_F(Guard, ADestructivePathThatIsNotUtf8IsStillHeldForApproval) {
    const BridgeHttpReply reply = send(request("POST", "/stash\xff/drop", both_tokens(), "{}"));
    EXPECT_EQ(reply.status, 428);
    EXPECT_EQ(access_->pending->summary, "stash\xEF\xBF\xBD drop");
    ASSERT_EQ(app_->events().size(), 1u);
    EXPECT_EQ(reached, 0);
}

TEST_F(Guard, RepliesLeaveScrubbedAndInKeyOrder) {
    auto passed = [&](BridgeHttpReply route) { return send(request("GET", "/repos", both_tokens()), std::move(route)); };

    BridgeHttpReply json_reply = passed({200, "application/json", R"({"ok":false,"error":"x"})", {{"X-Kept", "1"}}});
    EXPECT_EQ(json_reply.body, R"({"error":"x","ok":false})");
    EXPECT_EQ(json_reply.headers, (std::vector<std::pair<std::string, std::string>>{{"X-Kept", "1"}}));

    const std::string pat = "ghp_" + std::string(36, 'a');
    BridgeHttpReply leak = passed({200, "application/json; charset=utf-8",
                                   R"({"remote":"https://alice:s3cret@git.example.com/r.git","token":"abc","note":")" +
                                       pat + R"(","nested":[{"password":"p"}]})",
                                   {}});
    const json scrubbed = json::parse(leak.body);
    EXPECT_EQ(scrubbed["remote"], "https://git.example.com/r.git");
    EXPECT_EQ(scrubbed["token"], "");
    EXPECT_EQ(scrubbed["note"], "[REDACTED:GITHUB_PAT]");
    EXPECT_EQ(scrubbed["nested"][0]["password"], "");

    // Text that only claims to be JSON is scrubbed as text; bytes that are not UTF-8 pass as
    // they are.
    EXPECT_EQ(passed({200, "application/json", "see https://bob:pw@h.example/x", {}}).body, "see https://h.example/x");
    EXPECT_EQ(passed({200, "text/plain", "token " + pat, {}}).body, "token [REDACTED:GITHUB_PAT]");
    const std::string binary = "\xff\xfe https://bob:pw@h.example/x";
    EXPECT_EQ(passed({200, "application/octet-stream", binary, {}}).body, binary);
    // A record written whole keeps its member order; its strings are scrubbed all the same.
    BridgeHttpReply whole = passed({200, "application/json", R"({"ok":true,"name":"https://u:p@h.example/"})", {}, true});
    EXPECT_EQ(whole.body, R"({"ok":true,"name":"https://h.example/"})");
    // Image data is passed whole: a window capture's and an image file's.
    const std::string image = R"({"kind":"image","data_base64":"aHR0cHM6Ly91OnBAaC8=","note":"https://u:p@h/"})";
    EXPECT_EQ(json::parse(passed({200, "application/json", image, {}}).body)["data_base64"], "aHR0cHM6Ly91OnBAaC8=");
    const std::string capture = R"({"encoding":"base64","data":"token ghp_)" + std::string(36, 'b') + R"("})";
    EXPECT_EQ(json::parse(passed({200, "application/json", capture, {}}).body)["data"],
              "token ghp_" + std::string(36, 'b'));

    // A route that fails with an exception is answered for, not passed on.
    BridgeHttpReply failed = guard()(request("GET", "/repos", both_tokens()),
                                                             [](const BridgeRequest&) -> BridgeHttpReply {
                                                                 throw std::runtime_error("boom");
                                                             });
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, R"({"error":"The bridge response could not be prepared.","ok":false})");
}

TEST_F(Guard, ARouteValueIsScrubbedWhereItStandsAndLeavesAsItsWrittenTextWould) {
    const std::string pat = "ghp_" + std::string(36, 'c');
    auto passed = [&](BridgeHttpReply route) { return send(request("GET", "/repos", both_tokens()), std::move(route)); };

    // A secret deep in the value is scrubbed; the body is written once, the value gone.
    const json nested = {{"ok", true},
                         {"history", json::array({{{"summary", "push with " + pat}},
                                                  {{"remote", {{"url", "https://alice:s3cret@h.example/r.git"}}}},
                                                  {{"password", "p"}, {"n", 3}}})}};
    BridgeHttpReply reply = passed(json_value_reply(200, nested));
    EXPECT_FALSE(reply.value);
    EXPECT_EQ(reply.body, R"({"history":[{"summary":"push with [REDACTED:GITHUB_PAT]"},)"
                          R"({"remote":{"url":"https://h.example/r.git"}},{"n":3,"password":""}],"ok":true})");

    // Whatever the value holds, it leaves as the same bytes as its text written by the route
    // (bytes that are not UTF-8 as U+FFFD) and scrubbed by the guard.
    const struct {
        const char* what;
        json value;
    } rows[] = {
        {"nested secrets", nested},
        {"numbers of every kind", {{"i", -7}, {"u", 18446744073709551615ull}, {"f", 0.1}, {"z", -0.0},
                                   {"big", 1e300}, {"nan", std::nan("")}, {"whole", 2.0}}},
        {"a string that is not UTF-8 beside a secret", {{"a", "café " + pat}, {"b", "https://u:p@h/"}}},
        {"keys that are not UTF-8 change their order once replaced",
         {{"ð", "first raw, second replaced"}, {"ï¿¾", "x"}, {"token", "t"}}},
        {"keys that become one once replaced", {{"aÿ", 1}, {"aï¿½", 2}}},
        {"image data passes whole", {{"encoding", "base64"}, {"data", "token " + pat}, {"note", pat}}},
        {"a file image", {{"kind", "image"}, {"data_base64", pat}, {"token", "t"}}},
        {"escapes and characters", {{"s", "a\"b\\c/\n\t\b\f\r\x01\x1f\x7f \xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
                                    {"k\n\"", json::array({true, false, nullptr, json::array(), json::object()})}}},
        {"bytes", json::binary({1, 2, 3})},
        {"bytes deep inside", {{"a", json::array({1, json::binary({4})})}, {"b", "x"}}},
        {"a discarded value", json::array({json(json::value_t::discarded), pat})},
        {"a bare string", "https://u:p@h.example/ " + pat},
        {"empty", json::object()},
    };
    for (const auto& row : rows) {
        const std::string as_text = row.value.dump(-1, ' ', false, json::error_handler_t::replace);
        const BridgeHttpReply from_text = passed(json_http_reply(200, as_text));
        const BridgeHttpReply from_value = passed(json_value_reply(200, row.value));
        EXPECT_EQ(from_value.body, from_text.body) << row.what;
        EXPECT_EQ(from_value.status, from_text.status) << row.what;
        EXPECT_FALSE(from_value.value) << row.what;
        // ... and both are the bytes nlohmann's own dump gives for the scrubbed value.
        json reference = json::parse(as_text, nullptr, false);
        if (!reference.is_discarded()) {
            redact_json_value(reference);
            EXPECT_EQ(from_value.body, reference.dump()) << row.what;
        }
    }
}

}  // namespace
}  // namespace qm::bridge
