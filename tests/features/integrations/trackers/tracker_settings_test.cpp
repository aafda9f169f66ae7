// The trackers' settings commands in a real keyring: the three identifiers and nothing else, what
// is stored (trimmed, only when given) and shown, a locked vault, the base addresses a token may
// be sent to, and how a list's query is read.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/call/sanitize.hpp"
#include "core/config/bound_secret.hpp"
#include "../team_services.hpp"

namespace qm::integrations {

using test::kGithubToken;
using test::kGitlabToken;
using test::kLinearKey;
using test::kSlackBotToken;
namespace {

using nlohmann::json;

// Drives the settings commands by name through test::call and then looks at both sides of each
// one: the JSON text that comes back and the items left in the keyring, read with stored(). The
// tests build on that state in order, so a value written by one call is expected in the reply of a
// later call. The last test turns to github_list_issues, where the stored token and project serve
// as defaults and the fake forge records which request was sent.
class TrackerSettings : public test::TeamServicesTest {
protected:
    // Returns the raw reply text, so the comparisons also pin the key order and the explicit
    // nulls.
    std::string status(const std::string& provider) { return test::call("issue_tracker_status", {{"provider", provider}}).text; }
    // The values are json rather than strings so that a test can pass an explicit null, which is a
    // different input from a blank string or an omitted key.
    test::Wire set_config(const std::string& provider, const json& project, const json& base_url) {
        return test::call("issue_tracker_set_config", {{"provider", provider}, {"project", project}, {"baseUrl", base_url}});
    }
};

TEST_F(TrackerSettings, OnlyTheThreeIdentifiersExactlyAsWritten) {
    // Each entry is a near miss: other capitals, a short form, a trailing space, nothing at all,
    // an underscore for the hyphen. Values are trimmed, but identifiers are not.
    for (const char* provider : {"GitHub-issues", "github", "linear ", "", "gitlab_issues"}) {
        SCOPED_TRACE(provider);
        const std::string refusal = std::string("invalid argument: unknown tracker provider: ") + provider;
        EXPECT_EQ(test::failure("issue_tracker_status", {{"provider", provider}}), sanitize_user_error(refusal));
        EXPECT_EQ(test::failure("issue_tracker_set_config", {{"provider", provider}, {"project", "a/b"}, {"baseUrl", nullptr}}),
                  sanitize_user_error(refusal));
        EXPECT_EQ(test::failure("issue_tracker_set_token", {{"provider", provider}, {"token", "t"}}), sanitize_user_error(refusal));
    }
    // Checked after all the refused calls, so a command that wrote first and validated later would
    // show up here.
    for (const auto& item : test::kTeamServiceItems) EXPECT_EQ(stored(item), std::nullopt) << item;
    for (const char* provider : {"github-issues", "gitlab-issues", "linear"})
        EXPECT_EQ(status(provider), R"({"project":null,"base_url":null,"configured":false})") << provider;
}

TEST_F(TrackerSettings, ValuesAreStoredTrimmedOnlyWhenGivenAndTheTokenMakesItConfigured) {
    // A project alone leaves configured false; only a stored token turns it true.
    EXPECT_EQ(set_config("github-issues", "  acme/web \t", nullptr).text, R"({"project":"acme/web","base_url":null,"configured":false})");
    EXPECT_EQ(stored("tracker-github-project"), "acme/web");
    // Only the surrounding blanks go. The trailing slash stays, and the project from the call
    // before is still in the reply.
    EXPECT_EQ(set_config("github-issues", nullptr, " https://ghe.test/api/v3/ ").text,
              R"({"project":"acme/web","base_url":"https://ghe.test/api/v3/","configured":false})");
    // Blank or absent values change nothing; there is no way to clear one.
    EXPECT_EQ(set_config("github-issues", "", "   ").text, R"({"project":"acme/web","base_url":"https://ghe.test/api/v3/","configured":false})");
    EXPECT_EQ(test::call("issue_tracker_set_config", {{"provider", "github-issues"}}).text,
              R"({"project":"acme/web","base_url":"https://ghe.test/api/v3/","configured":false})");

    // A blank token is refused, whereas a blank project or address is silently ignored.
    EXPECT_EQ(test::failure("issue_tracker_set_token", {{"provider", "github-issues"}, {"token", " \n "}}), "invalid argument: token is empty");
    EXPECT_EQ(stored("github-issues"), std::nullopt);
    EXPECT_EQ(test::call("issue_tracker_set_token", {{"provider", "github-issues"}, {"token", "  " + kGithubToken + "\n"}}).text, "null");
    // Kept byte for byte, with the origin it was saved for (the stored base address's) beside it.
    EXPECT_EQ(stored("github-issues"), kGithubToken);
    // Asserted first because the next line dereferences the optional.
    ASSERT_TRUE(bound("github-issues"));
    EXPECT_EQ(credentials::unbind_secret(*bound("github-issues"), "https://ghe.test"), kGithubToken);
    EXPECT_EQ(status("github-issues"), R"({"project":"acme/web","base_url":"https://ghe.test/api/v3/","configured":true})");
    // Each tracker keeps its own items; a token alone configures one.
    ASSERT_EQ(test::call("issue_tracker_set_token", {{"provider", "linear"}, {"token", kLinearKey}}).text, "null");
    EXPECT_EQ(status("linear"), R"({"project":null,"base_url":null,"configured":true})");
    EXPECT_EQ(status("gitlab-issues"), R"({"project":null,"base_url":null,"configured":false})");
    EXPECT_EQ(requests_anywhere(), 0u) << "no setting is tried against the tracker";
}

TEST_F(TrackerSettings, ALockedVaultHidesTheSettingsButNotThatATokenIsStored) {
    store("tracker-gitlab-project", "grp/app");
    store("tracker-gitlab-baseurl", "https://gitlab.test");
    store("gitlab-issues", kGitlabToken);
    // Locked only once the three items are in place, so the nulls below come from the lock and not
    // from missing items. The address reappears after the next store, which shows it was hidden
    // and not lost.
    credentials::process_vault().mark_locked_for_tests();
    EXPECT_EQ(status("gitlab-issues"), R"({"project":null,"base_url":null,"configured":true})");
    // Storing unlocks.
    EXPECT_EQ(set_config("gitlab-issues", "grp/other", nullptr).text,
              R"({"project":"grp/other","base_url":"https://gitlab.test","configured":true})");
}

TEST_F(TrackerSettings, ABaseAddressMustBeHttpsWithoutLoginQueryOrFragment) {
    const std::string refusal = "invalid argument: tracker base url must be an https address without login, query or fragment";
    // Besides wrong schemes and logins, the list holds a bare "?" with no query after it, raw
    // whitespace and control characters, the two-byte UTF-8 forms of U+00A0 and U+0085, an empty
    // host, and a byte that is not valid UTF-8.
    for (const char* bad : {"http://ghe.test/api/v3", "https://ann:pw@ghe.test", "https://ann@ghe.test", "https://ghe.test/api?x=1",
                            "https://ghe.test/api?", "https://ghe.test/#top", "https://ghe.test/a b", "https://ghe.test/a\tb",
                            "https://ghe.test/a\x01", "https://ghe.test/a\xc2\xa0b", "https://ghe.test/a\xc2\x85b", "ftp://ghe.test",
                            "ghe.test/api", "https://", "not a url", "https://ghe.test/\xff"}) {
        SCOPED_TRACE(bad);
        // The project is valid on purpose: if it were written before the address is checked, the
        // last expectation of this loop would fail.
        const auto got = set_config("github-issues", "acme/web", bad);
        ASSERT_FALSE(got.ok);
        EXPECT_EQ(got.value().get<std::string>(), refusal);
        EXPECT_EQ(stored("tracker-github-baseurl"), std::nullopt);
        EXPECT_EQ(stored("tracker-github-project"), std::nullopt) << "a refused call stores nothing";
    }
    // A port, doubled trailing slashes, capitals in the host and a percent-encoded space are all
    // accepted, and the address is stored without being normalised.
    for (const char* good : {"https://ghe.test", "https://ghe.test:8443/api/v3//", "https://GHE.test/x%20y"}) {
        SCOPED_TRACE(good);
        EXPECT_TRUE(set_config("gitlab-issues", nullptr, good).ok);
        EXPECT_EQ(stored("tracker-gitlab-baseurl"), good);
    }
}

TEST_F(TrackerSettings, AListsQueryIsReadByNameOrPosition) {
    store("github-issues", kGithubToken);
    store("tracker-github-project", "acme/web");
    forges_.github().on("GET", "/repos/acme/web/issues?per_page=50", {200, "[]"});
    forges_.github().on("GET", "/repos/acme/web/issues?per_page=50&state=closed", {200, "[]"});
    forges_.github().on("GET", "/repos/o/r/issues?per_page=7&state=s&assignee=a", {200, "[]"});
    // In every row exactly one of target and failure is filled in, and the loop picks its branch
    // by whether failure is empty.
    struct Row {
        json query;
        std::string target;   // the request sent, "" when none
        std::string failure;  // the reader's refusal
    };
    // By position the order is project, state, assignee, a fourth slot left null here, then limit,
    // so the 7 in fifth place becomes per_page=7. A sixth element is refused. A null project or
    // state counts as absent, but a null limit is an error; leaving limit out gives 50. 4294967296
    // is one above the largest u32.
    const std::vector<Row> rows = {
        {json::object(), "/repos/acme/web/issues?per_page=50", ""},
        {json::array(), "/repos/acme/web/issues?per_page=50", ""},
        {{{"project", nullptr}, {"state", nullptr}, {"limit", 50}, {"unknown", true}}, "/repos/acme/web/issues?per_page=50", ""},
        {json::array({"acme/web", "closed"}), "/repos/acme/web/issues?per_page=50&state=closed", ""},
        {json::array({"o/r", "s", "a", nullptr, 7}), "/repos/o/r/issues?per_page=7&state=s&assignee=a", ""},
        {{{"limit", -1}}, "", "invalid value: integer `-1`, expected u32"},
        {{{"limit", nullptr}}, "", "invalid type: null, expected u32"},
        {{{"limit", 2.5}}, "", "invalid type: floating point `2.5`, expected u32"},
        {{{"limit", 4294967296}}, "", "invalid value: integer `4294967296`, expected u32"},
        {json::array({"a/b", nullptr, nullptr, nullptr, 1, 2}), "", "fewer elements in array"},
        {{{"state", 3}}, "", "invalid type: integer `3`, expected a string"},
        {"acme/web", "", "expected struct IssueTrackerQuery"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query.dump());
        // Clears the requests of the row before, since seen() is compared with a complete list
        // below.
        forges_.github().reset();
        forges_.github().on("GET", row.target.empty() ? "/x" : row.target, {200, "[]"});
        const auto got = test::call("github_list_issues", {{"query", row.query}});
        if (row.failure.empty()) {
            EXPECT_EQ(got.text, "[]");
            // Comparing the whole list also catches a repeated or additional request.
            EXPECT_EQ(seen(forges_.github()), std::vector<std::string>{"GET " + row.target});
        } else {
            ASSERT_FALSE(got.ok);
            EXPECT_NE(got.value().get<std::string>().find(row.failure), std::string::npos) << got.text;
            EXPECT_EQ(seen(forges_.github()), std::vector<std::string>{});
        }
    }
    // Leaving query out differs from passing an empty one, which the first row accepts.
    EXPECT_FALSE(test::call("github_list_issues", json::object()).ok) << "the query is required";
}

}  // namespace
}  // namespace qm::integrations
