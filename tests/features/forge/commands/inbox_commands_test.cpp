// Runs inside tests/support/with_keyring.sh: the unified inbox commands as the front end runs
// them (through the headless driver), a stored GitLab account with its token in a real keyring,
// and the fake GitLab on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/list_request_records.hpp"
#include "features/forge/unified_inbox.hpp"
#include "invoke.hpp"

namespace qm::forge {
namespace {
using Json = nlohmann::ordered_json;
using test::invoke_text;

// The prefix ends right after `state=`, so each case appends the state and the page size, as in
// `closed&per_page=7`. Targets are compared as whole strings, so the order of the query parameters
// counts.
const std::string kIssues = "/api/v4/issues?scope=assigned_to_me&state=";

// Each test stores one GitLab account, sends commands through invoke_text and then compares what
// the fake forge recorded. cred_ is declared before forges_, so the credential environment is
// built first and torn down last.
class InboxCommands : public ::testing::Test {
protected:
    void SetUp() override {
        forge::ForgeAccount gl{"gl", state::ForgeKind::gitlab, "gitlab.test", "me", "GL", {}, {}, false};
        forge::multiforge_account_upsert_body(gl, std::string("glpat-inbox"));
    }
    // Reading also empties the record, so a second call returns only what was sent in between. The
    // comparisons below depend on this.
    std::vector<std::string> targets() {
        std::vector<std::string> out;
        for (const auto& r : forges_.gitlab().requests()) out.push_back(r.target);
        forges_.gitlab().reset();
        return out;
    }

    test::CredEnv cred_;
    test::FakeForges forges_;
};

// The table pairs each form of `opts` with the requests it causes or the error it gives. A null
// `state`, `query` or `limit_per_account` counts as absent, but a null `account_ids` is refused.
// An unknown account id is no error: it selects nothing, so the reply is an empty list and nothing
// is sent.
TEST_F(InboxCommands, OptionsAreReadWholeBeforeAnyRequest) {
    using V = std::vector<std::string>;
    const V open50{kIssues + "opened&per_page=50"};
    // The limits cover both edges: 0 becomes `per_page=1` and 500 becomes `per_page=100`, while
    // 4294967296 is one more than an unsigned 32-bit number can hold and is refused instead of
    // bounded.
    struct Case {
        const char* name;
        Json args;
        V requests;         // what reached the forge
        std::string error;  // "" when answered
    } cases[] = {
        {"no arguments", Json::object(), open50, ""},
        {"null", {{"opts", nullptr}}, open50, ""},
        {"empty object", {{"opts", Json::object()}}, open50, ""},
        {"state and limit", {{"opts", {{"state", "closed"}, {"limit_per_account", 7}}}}, V{kIssues + "closed&per_page=7"}, ""},
        {"limit 0 counts as 1", {{"opts", {{"limit_per_account", 0}}}}, V{kIssues + "opened&per_page=1"}, ""},
        {"limit 500 is bounded", {{"opts", {{"limit_per_account", 500}}}}, V{kIssues + "opened&per_page=100"}, ""},
        {"null members are none", {{"opts", {{"state", nullptr}, {"query", nullptr}, {"limit_per_account", nullptr}}}},
         open50, ""},
        {"unknown keys ignored", {{"opts", {{"other", 1}}}}, open50, ""},
        {"unknown account id", {{"opts", {{"account_ids", {"nobody"}}}}}, V{}, ""},
        {"fraction", {{"opts", {{"limit_per_account", 1.5}}}}, V{}, "invalid type"},
        {"negative", {{"opts", {{"limit_per_account", -1}}}}, V{}, "invalid value"},
        {"above u32", {{"opts", {{"limit_per_account", 4294967296LL}}}}, V{}, "invalid value"},
        {"account_ids null", {{"opts", {{"account_ids", nullptr}}}}, V{}, "invalid type"},
        {"account id not text", {{"opts", {{"account_ids", {1}}}}}, V{}, "invalid type"},
        {"state not text", {{"opts", {{"state", 5}}}}, V{}, "invalid type"},
        {"opts not an object", {{"opts", "open"}}, V{}, "invalid type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = invoke_text("multiforge_unified_issues", c.args);
        if (c.error.empty()) {
            EXPECT_EQ(reply.exit_code, 0) << reply.text;
            EXPECT_EQ(reply.text, "[]");  // the fake forge answers 404: that account gives nothing
        } else {
            EXPECT_EQ(reply.exit_code, 1);
            EXPECT_NE(reply.text.find(c.error), std::string::npos) << reply.text;
        }
        // This runs for refused cases too, where the expected list is empty: a bad option must
        // stop the call before the forge is asked. It also clears the record for the next case.
        EXPECT_EQ(targets(), c.requests);
    }
    // The bound the lists apply to what was read.
    auto read = [](const char* text) {
        return effective_limit_per_account(records::from_json<UnifiedListOptions>(text));
    };
    // The list bound is separate from the page size: 500 gives 200 here, though the request above
    // asked for 100 per page.
    EXPECT_EQ(read(R"({"limit_per_account":500})"), 200u);
    EXPECT_EQ(read(R"({"limit_per_account":0})"), 1u);
    EXPECT_EQ(read("{}"), 50u);
    EXPECT_EQ(effective_limit_per_account(std::nullopt), 50u);
}

TEST_F(InboxCommands, EachListAnswersItsArrayAndAnUnreadableTokenFailsTheWholeCall) {
    forges_.gitlab().on("GET", kIssues + "opened&per_page=50",
                        {200, R"([{"iid":3,"title":"Bug","state":"opened","updated_at":"2026-01-02T00:00:00Z"}])"});
    auto issues = invoke_text("multiforge_unified_issues", Json::object()).value();
    ASSERT_EQ(issues.size(), 1u) << issues.dump();
    EXPECT_EQ(issues[0]["account_id"], "gl");
    EXPECT_EQ(issues[0]["title"], "Bug");
    EXPECT_EQ(issues[0]["number"], 3);
    EXPECT_EQ(forges_.gitlab().requests().at(0).header("PRIVATE-TOKEN"), "glpat-inbox");
    // Without this reset the issues request would still be in the record when targets() is
    // compared after the merge-request call.
    forges_.gitlab().reset();

    EXPECT_EQ(invoke_text("multiforge_unified_prs", {{"opts", {{"state", "merged"}}}}).text, "[]");
    EXPECT_EQ(targets(), std::vector<std::string>{"/api/v4/merge_requests?scope=created_by_me&state=merged&per_page=50"});

    // The release list asks the same whatever the state.
    EXPECT_EQ(invoke_text("multiforge_unified_releases", Json::object()).text, "[]");
    // The first answer serves as the reference for the second call. The check that it is not empty
    // matters, since two calls that sent nothing would also compare equal.
    auto plain = targets();
    EXPECT_FALSE(plain.empty());
    EXPECT_EQ(invoke_text("multiforge_unified_releases", {{"opts", {{"state", "closed"}}}}).text, "[]");
    EXPECT_EQ(targets(), plain);

    // A forge that answers 404 just yields an empty list, but a keyring that cannot be read must
    // fail the call, or the user would see an empty inbox instead of the error.
    cred_.keyring_unreachable();
    for (const char* name : {"multiforge_unified_issues", "multiforge_unified_prs", "multiforge_unified_releases"}) {
        auto failed = invoke_text(name, Json::object());
        EXPECT_EQ(failed.exit_code, 1) << name;
        // The reply text is raw JSON, so the expected message is dumped to get the same quotes and
        // escapes.
        EXPECT_EQ(failed.text, Json(test::kUnreachable).dump()) << name;
    }
    cred_.keyring_back();
    // The record was last emptied before the keyring went away, so this covers all three failed
    // calls: none reached GitLab.
    EXPECT_TRUE(targets().empty());
}

}  // namespace
}  // namespace qm::forge
