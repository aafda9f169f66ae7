// The approval flow's own rules, apart from the guard: the summaries the user is asked about,
// when a pending request is still offered, the status the window shows, and the grant's refusals.
#include "features/bridge/approval.hpp"

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/bridge/capabilities.hpp"
#include "features/bridge/port.hpp"
#include "offline_scope.hpp"
#include "temp_env.hpp"

namespace qm::bridge {
namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Only the id, the summary and the creation time vary. Method, path and digest are fixed fillers,
// since the tests here compare none of them.
McpPendingRequest waiting(std::string id, std::string summary, Clock::time_point created) {
    return McpPendingRequest{.id = std::move(id), .method = "POST", .path = "/push", .body_digest = "d",
                             .summary = std::move(summary), .created_at = created};
}

TEST(PendingSummary, NamesTheActionTheTargetAndForce) {
    struct Row {
        const char* path;
        const char* body;
        const char* summary;
    };
    // The action is the path with slashes and underscores turned into spaces, so "//multi_clone"
    // gives "multi clone". The target is the last folder name: "/home/u/src/app/" gives "app"
    // despite its trailing slash, and backslashes split too. A value that is not text is passed
    // over, so with path 5 the repo names "x", and destination goes before dest. An empty path
    // still writes "in " with nothing after it. Force counts as the boolean true, not the text
    // "yes", and a body that is no JSON object leaves the bare action.
    const Row rows[] = {
        {"/branches/reset_to_upstream", R"({"path":"/home/u/src/app/","force":true})", "branches reset to upstream, in app, forced"},
        {"/stash/drop", R"({"repo":"C:\\work\\proj","index":0})", "stash drop, in proj"},
        {"/push", R"({"path":5,"repo":"/r/x"})", "push, in x"},
        {"/push", "not json", "push"},
        {"/push", R"(["/r/x"])", "push"},
        {"/init", R"({"path":""})", "init, in "},
        {"/clone", R"({"dest":"/a/b","destination":"/c/d"})", "clone, in d"},
        {"/push", R"({"force":"yes"})", "push"},
        {"//multi_clone", R"({"force":true})", "multi clone, forced"},
    };
    for (const Row& r : rows) EXPECT_EQ(describe_pending_action(r.path, r.body), r.summary) << r.path << " " << r.body;
}

TEST(PendingFreshness, AnsweredForUnderThreeHundredSeconds) {
    const auto now = Clock::now();
    // Ages are taken from the same `now` that is handed to the check, so the border is met to the
    // millisecond however long the test runs.
    auto pending = [&](std::chrono::milliseconds age) {
        return std::optional<McpPendingRequest>(waiting("id1", "push", now - age));
    };
    EXPECT_FALSE(pending_action_if_fresh(std::nullopt, now));
    ASSERT_TRUE(pending_action_if_fresh(pending(299'999ms), now));
    EXPECT_EQ(pending_action_if_fresh(pending(299'999ms), now)->summary, "push");
    // The limit itself is already too old: 299,999 ms is still offered, 300 s is not.
    EXPECT_FALSE(pending_action_if_fresh(pending(300s), now));
}

TEST(SecurityStatus, WrittenAsTheWindowReadsIt) {
    test::TempEnv env;
    // The port is set from the start, yet the first status below has a null address. The address
    // appears only after the generation leaves zero.
    env.set(kTestBridgePortVar, "40123");
    auto access = new_mcp_access_state();
    // The token places are always there; they are looked at on their own below.
    const auto without_places = [&] {
        McpSecurityStatus status = mcp_security_status_snapshot(*access);
        EXPECT_EQ(status.tokens.size(), 3u);
        status.tokens.clear();
        return records::to_json(status);
    };
    EXPECT_EQ(without_places(),
              R"({"authenticated":false,"browser_access":false,"generation":0,"approval_expires_at":null,"pending_action":null,)"
              R"("smoke_mode":false,"address":null,"tokens":[]})");

    access->generation = 1;
    // A fixed date far ahead keeps the approval unexpired and its text predictable. The 120 ms
    // check that milliseconds are written with three digits, as ".120".
    const auto expires = Clock::time_point(std::chrono::sys_days(std::chrono::year(2199) / 1 / 2).time_since_epoch()) +
                         3h + 4min + 5s + 120ms;
    access->approval = McpApproval{std::nullopt, std::make_shared<const std::string>("t"), expires};
    // Created now, because a request past the freshness limit is no longer offered.
    access->pending = waiting("abc", "push, in x", Clock::now());
    access->pending->details = {{"path", "/r/x"}};
    EXPECT_EQ(without_places(),
              R"({"authenticated":true,"browser_access":false,"generation":1,)"
              R"("approval_expires_at":"2199-01-02T03:04:05.120+00:00","pending_action":{"id":"abc","summary":"push, in x",)"
              R"("details":[{"name":"path","value":"/r/x"}]},"smoke_mode":false,"address":"127.0.0.1:40123","tokens":[]})");
    // An expired approval is not shown.
    access->approval->expires_at = Clock::now() - 1s;
    // The approval object is still held in the state; the snapshot leaves its expiry out because
    // the time has passed.
    EXPECT_FALSE(mcp_security_status_snapshot(*access).approval_expires_at);
}

// Each class of access with the header a client sends it in and the keyring item holding its
// token: what a user needs to set a client up, and never the token itself.
TEST(SecurityStatus, NamesEachTokensHeaderAndKeyringPlace) {
    auto access = new_mcp_access_state();
    access->generation = 1;
    // Three different texts, so that the search through the written JSON at the end can tell which
    // token had leaked.
    access->read_token = std::make_shared<const std::string>("read-secret");
    access->write_token = std::make_shared<const std::string>("write-secret");
    access->approval = McpApproval{std::nullopt, std::make_shared<const std::string>("approval-secret"), Clock::now() + 1min};
    const McpSecurityStatus status = mcp_security_status_snapshot(*access);
    struct Row {
        const char *access, *header, *item;
    } rows[] = {
        {"read", "Authorization: Bearer", "mcp-session-read"},
        {"write", "x-qvx-capability:", "mcp-session-write"},
        {"approval", "x-qvx-user-approval:", "mcp-single-use-approval"},
    };
    // Must stop the test on a mismatch, because the loop indexes status.tokens by the rows'
    // positions.
    ASSERT_EQ(status.tokens.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const McpTokenPlace& p = status.tokens[i];
        SCOPED_TRACE(rows[i].access);
        EXPECT_EQ(p.access, rows[i].access);
        EXPECT_EQ(p.header, rows[i].header);
        EXPECT_EQ(p.vault_item, rows[i].item);
        std::string attributes;
        for (const auto& a : p.keyring_attributes) attributes += a.name + "=" + a.value + " ";
        // The attributes are joined in the order they are listed, each followed by a space, so
        // their order and number are checked along with their values.
        EXPECT_EQ(attributes, std::string("protocol=qvx-sec host=vault path=") + rows[i].item + " user=quillmoor ");
    }
    const std::string json = records::to_json(status);
    for (const char* secret : {"read-secret", "write-secret", "approval-secret"}) EXPECT_FALSE(json.contains(secret)) << json;
}

TEST(ApprovalGrant, RefusesWithoutConfirmationARunningBridgeOrAWaitingRequest) {
    auto access = new_mcp_access_state();
    const char* kGone = "invalid argument: That AI tool request is no longer waiting. Ask the tool to send it again, then "
                        "approve it here.";
    auto grant = [&](bool confirmed, const std::string& id) {
        return test::error_of([&] { grant_destructive_approval(*access, confirmed, id); });
    };
    // The generation is still zero here, so this text also shows that the confirmation is checked
    // before the bridge's state.
    EXPECT_EQ(grant(false, "x"), "invalid argument: Sensitive MCP approval requires an explicit user confirmation.");
    EXPECT_EQ(grant(true, "x"), "invalid argument: The MCP bridge is not running, so there is no MCP action to approve.");

    access->generation = 1;
    EXPECT_EQ(grant(true, "x"), kGone);
    // Exactly 300 s old, which is stale by the same limit the pending offer uses, so even the
    // right id is refused.
    access->pending = waiting("id-1", "push", Clock::now() - 300s);
    EXPECT_EQ(grant(true, "id-1"), kGone) << "stale";
    // Makes the request fresh again, so that the id is the only reason left for the next two
    // refusals.
    access->pending->created_at = Clock::now();
    EXPECT_EQ(grant(true, "id-2"), kGone) << "another id";
    EXPECT_EQ(grant(true, "ID-1"), kGone) << "ids compare exactly";
    // A refused grant changes nothing: no approval comes into being, and the request keeps waiting
    // for a proper answer.
    EXPECT_FALSE(access->approval);
    EXPECT_TRUE(access->pending);
}

// Tokens written where others can read them would hand out the bridge: only a folder of the
// user's own with mode 0700 (or one still to be made so) is used.
TEST(SmokeDirectory, OnlyTheUsersOwnPrivateFolderIsUsed) {
    if (!smoke_mode_compiled()) GTEST_SKIP() << "this build has no smoke mode";
    test::TempDir dir("qm-smoke");
    auto used = [&](const std::filesystem::path& p) {
        test::ScopedVar var(kSmokeCapDirVar, p.string());
        return capability_export_dir().has_value();
    };
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "private");
    // Replacing the mode gives exactly 0700; the mode of a newly made folder depends on the
    // process's umask.
    fs::permissions(dir.path() / "private", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(dir.path() / "shared");
    // Mode 0750: the group may list and enter the folder but not write to it, and that is enough
    // to refuse it.
    fs::permissions(dir.path() / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    // The link leads to the folder that is accepted under its own path, so its refusal comes from
    // being a link.
    fs::create_directory_symlink(dir.path() / "private", dir.path() / "link");
    test::write_file(dir.path() / "file", "x");
    EXPECT_TRUE(used(dir.path() / "private"));
    EXPECT_TRUE(used(dir.path() / "not-yet"));
    EXPECT_FALSE(used(dir.path() / "shared"));
    EXPECT_FALSE(used(dir.path() / "link"));
    EXPECT_FALSE(used(dir.path() / "file"));
    // A variable that is set but empty gives no folder.
    test::ScopedVar empty(kSmokeCapDirVar, "");
    EXPECT_FALSE(capability_export_dir());
}

TEST(CapabilityTokens, FormAndComparison) {
    for (int i = 0; i < 20; ++i) {
        const std::string t = new_capability_token();
        ASSERT_EQ(t.size(), 64u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
        // The token has the form of two version 4 UUIDs without hyphens, 32 digits each. The
        // version digit is at 12 of each half, so at 12 and 32 + 12 = 44.
        EXPECT_EQ(t[12], '4') << t;
        EXPECT_EQ(t[44], '4') << t;
        // The variant digit is at 16 of each half, so at 16 and 32 + 16 = 48. Its top two bits are
        // 1 and 0, which leaves 8, 9, a or b.
        EXPECT_NE(std::string_view("89ab").find(t[16]), std::string_view::npos) << t;
        EXPECT_NE(std::string_view("89ab").find(t[48]), std::string_view::npos) << t;
    }
    const std::string token = new_capability_token();
    std::string upper = token;
    // The cast to unsigned char is needed because std::toupper is undefined for negative values
    // other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(mcp_capability_matches(token, token));
    EXPECT_FALSE(mcp_capability_matches(token, upper));
    EXPECT_FALSE(mcp_capability_matches(token, token + " "));
    // A prefix that is one digit short is refused like an empty one: the whole length has to
    // match.
    EXPECT_FALSE(mcp_capability_matches(token, token.substr(0, 63)));
    EXPECT_FALSE(mcp_capability_matches(token, ""));
    EXPECT_NE(new_capability_token(), new_capability_token());
}

}  // namespace
}  // namespace qm::bridge
