// Issues in one shape from three trackers: the mapping of each tracker's objects with members
// missing or of another type, the lists (pull requests left out, the page size, the filters each
// tracker takes, GitHub's title filter in full Unicode lower case), and a commit linked to an issue
// as the comment's body says it.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/integrations/trackers/tracker_issues.hpp"
#include "features/integrations/trackers/tracker_items.hpp"
#include "../team_services.hpp"

namespace qm::integrations {

using test::kGithubToken;
using test::kGitlabToken;
using test::kLinearKey;
using test::kSlackBotToken;
namespace {

using nlohmann::json;

TEST(TrackerMapping, EachTrackersObjectsGiveOneRecordWhateverTheyHold) {
    struct Row {
        const char* what;
        TrackerIssue (*map)(const json&);
        std::string object;
        std::string record;
    };
    const std::vector<Row> rows = {
        {"github, every member", github_tracker_issue,
         R"({"number":12,"title":"Crash","state":"open","html_url":"https://g/12","assignee":{"login":"ann"},)"
         R"("labels":[{"name":"bug"},"plain",{"name":3},{"name":"ui"}],"updated_at":"2024-05-01T10:00:00Z"})",
         R"({"id":"12","key":"#12","title":"Crash","state":"open","url":"https://g/12","assignee":"ann","labels":["bug","ui"],)"
         R"("updated_at":"2024-05-01T10:00:00Z","provider":"github-issues"})"},
        {"github, nothing usable", github_tracker_issue,
         R"({"number":"12","title":5,"state":null,"assignee":null,"labels":"bug","updated_at":7})",
         R"({"id":"","key":"","title":"","state":"","url":"","assignee":null,"labels":[],"updated_at":null,"provider":"github-issues"})"},
        {"github, a number beyond 64 bits or with a fraction", github_tracker_issue, R"({"number":18446744073709551615})",
         R"({"id":"","key":"","title":"","state":"","url":"","assignee":null,"labels":[],"updated_at":null,"provider":"github-issues"})"},
        {"github, the largest number", github_tracker_issue, R"({"number":9223372036854775807,"labels":["a"]})",
         R"({"id":"9223372036854775807","key":"#9223372036854775807","title":"","state":"","url":"","assignee":null,"labels":[],)"
         R"("updated_at":null,"provider":"github-issues"})"},
        {"gitlab, every member", gitlab_tracker_issue,
         R"({"iid":4,"title":"Slow","state":"opened","web_url":"https://l/4","assignee":{"username":"bob","name":"Bob"},)"
         R"("labels":["perf",{"name":"x"},"db"],"updated_at":"2024-05-02"})",
         R"({"id":"4","key":"#4","title":"Slow","state":"opened","url":"https://l/4","assignee":"bob","labels":["perf","db"],)"
         R"("updated_at":"2024-05-02","provider":"gitlab-issues"})"},
        {"gitlab, no iid", gitlab_tracker_issue, R"({"iid":4.5,"labels":[{"name":"x"}]})",
         R"({"id":"0","key":"#0","title":"","state":"","url":"","assignee":null,"labels":[],"updated_at":null,"provider":"gitlab-issues"})"},
        {"gitlab, not an object", gitlab_tracker_issue, "[1]",
         R"({"id":"0","key":"#0","title":"","state":"","url":"","assignee":null,"labels":[],"updated_at":null,"provider":"gitlab-issues"})"},
        {"linear, every member", linear_tracker_issue,
         R"({"id":"uuid-1","identifier":"ENG-7","title":"Plan","url":"https://linear.app/e/7","updatedAt":"2024-05-03",)"
         R"("state":{"name":"Todo"},"assignee":{"name":"Cy"},"labels":{"nodes":[{"name":"q2"},{"nom":"x"}]}})",
         R"({"id":"uuid-1","key":"ENG-7","title":"Plan","state":"Todo","url":"https://linear.app/e/7","assignee":"Cy","labels":["q2"],)"
         R"("updated_at":"2024-05-03","provider":"linear"})"},
        {"linear, mistyped", linear_tracker_issue, R"({"id":7,"state":"Todo","assignee":{"name":null},"labels":[{"name":"x"}]})",
         R"({"id":"","key":"","title":"","state":"","url":"","assignee":null,"labels":[],"updated_at":null,"provider":"linear"})"},
        {"linear, a string", linear_tracker_issue, R"("ENG-1")",
         R"({"id":"","key":"","title":"","state":"","url":"","assignee":null,"labels":[],"updated_at":null,"provider":"linear"})"},
    };
    for (const auto& row : rows) EXPECT_EQ(records::to_json(row.map(json::parse(row.object))), row.record) << row.what;

    const auto issues = github_tracker_issues(json::parse(
        R"([{"number":1},{"number":2,"pull_request":{}},"odd",{"number":3,"pull_request":null},{"number":4}])"));
    std::vector<std::string> keys;
    for (const auto& i : issues) keys.push_back(i.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"#1", "", "#4"}));
    EXPECT_TRUE(github_tracker_issues(json::object()).empty());
}

TEST(TrackerMapping, TheLinkCommentNamesTheCommitAndThenTheNote) {
    EXPECT_EQ(commit_link_body("abc123", std::nullopt), "Linked from commit `abc123`.");
    EXPECT_EQ(commit_link_body("abc123", ""), "Linked from commit `abc123`.\n\n");
    EXPECT_EQ(commit_link_body("abc123", "Fixes the crash"), "Linked from commit `abc123`.\n\nFixes the crash");
    EXPECT_EQ(clamp_tracker_limit(0), 1u);
    EXPECT_EQ(clamp_tracker_limit(100), 100u);
    EXPECT_EQ(clamp_tracker_limit(4294967295u), 100u);
}

class TrackerIssues : public test::TeamServicesTest {
protected:
    void SetUp() override {
        TeamServicesTest::SetUp();
        store("github-issues", kGithubToken);
        store("gitlab-issues", kGitlabToken);
        store("linear", kLinearKey);
        store("tracker-github-project", "acme/web");
        store("tracker-gitlab-project", "grp/app");
    }
    json list(const std::string& command, const json& query) {
        auto got = test::call(command, {{"query", query}});
        EXPECT_TRUE(got.ok) << got.text;
        return got.ok ? json::parse(got.text) : json();
    }
    static std::vector<std::string> titles(const json& issues) {
        std::vector<std::string> out;
        for (const auto& i : issues) out.push_back(i.at("title").get<std::string>());
        return out;
    }
    json linear_variables() { return json::parse(forges_.linear().requests().back().body).at("variables"); }
};

TEST_F(TrackerIssues, GithubListsIssuesWithoutPullRequestsAndFiltersTitlesInAnyCase) {
    const json five = json::array({
        {{"number", 1}, {"title", "İstanbul office"}},
        {{"number", 2}, {"title", "istanbul office"}, {"pull_request", {{"url", "x"}}}},
        {{"number", 3}, {"title", "ΟΔΟΣ map"}},
        {{"number", 4}, {"title", "ΟΣΑ list"}, {"pull_request", nullptr}},
        {{"number", 5}, {"title", "istanbul"}},
    });
    forges_.github().on("GET", "/repos/acme/web/issues?per_page=50", {200, five.dump()});
    EXPECT_EQ(titles(list("github_list_issues", json::object())), (std::vector<std::string>{"İstanbul office", "ΟΔΟΣ map", "istanbul"}));
    // "İ" lowers to "i" and a combining dot, which a plain "i" lacks; a sigma at a word's end lowers
    // to the final form.
    EXPECT_EQ(titles(list("github_list_issues", {{"text", "İSTANBUL"}})), std::vector<std::string>{"İstanbul office"});
    EXPECT_EQ(titles(list("github_list_issues", {{"text", "ΟΣ"}})), std::vector<std::string>{"ΟΔΟΣ map"});
    EXPECT_EQ(titles(list("github_list_issues", {{"text", "STAN"}})), (std::vector<std::string>{"İstanbul office", "istanbul"}));
    EXPECT_EQ(titles(list("github_list_issues", {{"text", ""}})).size(), 3u);

    forges_.github().on("GET", "/repos/acme/web/issues?per_page=1&state=in%20progress&assignee=", {200, "{}"});
    EXPECT_EQ(list("github_list_issues", {{"limit", 0}, {"state", "in progress"}, {"assignee", ""}}), json::array());
    forges_.github().on("GET", "/repos/o/r/issues?per_page=100", {200, "[]"});
    EXPECT_EQ(list("github_list_issues", {{"limit", 250}, {"project", "o/r"}}), json::array());
    EXPECT_EQ(seen(forges_.github()).back(), "GET /repos/o/r/issues?per_page=100");
}

TEST_F(TrackerIssues, GitlabTakesTheFiltersItselfAndTheProjectAsOneSegment) {
    forges_.gitlab_com().on("GET", "/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50&state=opened&assignee_username=b%20b&search=Crash%20Bug",
                            {200, R"([{"iid":9,"title":"nothing like it"},{"title":"no iid"}])"});
    const json issues = list("gitlab_list_issues", {{"project", "grp/sub/app"}, {"state", "opened"}, {"assignee", "b b"}, {"text", "Crash Bug"}});
    ASSERT_EQ(issues.size(), 2u) << "nothing is filtered here";
    EXPECT_EQ(issues[1].at("key"), "#0");
    forges_.gitlab_com().on("GET", "/api/v4/projects/grp%2Fapp/issues?per_page=1", {200, R"({"message":"x"})"});
    EXPECT_EQ(list("gitlab_list_issues", {{"limit", 0}}), json::array());
    forges_.gitlab_com().on("GET", "/api/v4/projects//issues?per_page=50", {200, "[]"});
    EXPECT_EQ(list("gitlab_list_issues", {{"project", ""}}), json::array()) << "an empty project is a given one";
}

TEST_F(TrackerIssues, LinearFiltersByStateTitleAndTeamInItsVariables) {
    forges_.linear().on("POST", "/graphql",
                        {200, R"({"data":{"issues":{"nodes":[{"id":"u1","identifier":"ENG-1","title":"A"},"odd"]}}})"});
    EXPECT_EQ(list("linear_list_issues", {{"assignee", "ignored"}}).size(), 2u);
    EXPECT_EQ(linear_variables(), json({{"first", 50}, {"filter", json::object()}}));
    list("linear_list_issues", {{"text", "crash"}, {"limit", 250}});
    EXPECT_EQ(linear_variables(), json({{"first", 100}, {"filter", {{"title", {{"contains", "crash"}}}}}}));
    store("tracker-linear-project", "ENG");
    list("linear_list_issues", {{"state", "In Progress"}});
    EXPECT_EQ(linear_variables(),
              json({{"first", 50}, {"filter", {{"state", {{"name", {{"eq", "In Progress"}}}}}, {"team", {{"key", {{"eq", "ENG"}}}}}}}}));
    list("linear_list_issues", {{"project", ""}});
    EXPECT_EQ(linear_variables().at("filter"), json({{"team", {{"key", {{"eq", ""}}}}}}));
    forges_.linear().on("POST", "/graphql", {200, R"({"data":{"issues":{"nodes":{}}}})"});
    EXPECT_EQ(list("linear_list_issues", json::object()), json::array());
}

TEST_F(TrackerIssues, ACommitIsLinkedByACommentOnEachTracker) {
    forges_.github().on("POST", "/repos/acme/web/issues/12/comments", {201, R"({"id":7001,"html_url":"https://github.com/acme/web/issues/12#c"})"});
    forges_.gitlab_com().on("POST", "/api/v4/projects/grp%2Fapp/issues/3/notes", {201, R"({"id":55,"web_url":"https://gitlab.com/n/55"})"});
    forges_.linear().on("POST", "/graphql", {200, R"({"data":{"commentCreate":{"success":true,"comment":{"id":"lc","url":7}}}})"});
    const std::string oid = "0123456789abcdef0123456789abcdef01234567";

    EXPECT_EQ(test::call("github_link_commit", {{"issueId", "#12"}, {"commit", oid}, {"note", "Fixes the crash"}}).text,
              R"({"provider":"github-issues","issue_id":"#12","commit":")" + oid +
                  R"(","comment":{"id":"7001","url":"https://github.com/acme/web/issues/12#c"}})");
    EXPECT_EQ(forges_.github().requests().back().body, json({{"body", "Linked from commit `" + oid + "`.\n\nFixes the crash"}}).dump());
    EXPECT_EQ(test::call("gitlab_link_commit", {{"issueId", "3"}, {"commit", "short"}, {"note", nullptr}}).text,
              R"({"provider":"gitlab-issues","issue_id":"3","commit":"short","comment":{"id":"55","url":null}})");
    EXPECT_EQ(forges_.gitlab_com().requests().back().body, R"({"body":"Linked from commit `short`."})");
    EXPECT_EQ(test::call("linear_link_commit", {{"issueId", "ENG-1"}, {"commit", "c"}, {"note", ""}}).text,
              R"({"provider":"linear","issue_id":"ENG-1","commit":"c","comment":{"id":"lc","url":null}})");
    EXPECT_EQ(json::parse(forges_.linear().requests().back().body).at("variables").at("input").at("body"), "Linked from commit `c`.\n\n");

    // A comment Linear does not confirm is a failure, and a failed link leaves nothing behind.
    for (const char* answer : {R"({"data":{"commentCreate":{"success":false}}})", R"({"data":{"commentCreate":{"success":"true"}}})",
                               R"({"data":{}})"}) {
        forges_.linear().on("POST", "/graphql", {200, answer});
        EXPECT_EQ(test::failure("linear_link_commit", {{"issueId", "ENG-1"}, {"commit", "c"}}), "linear commentCreate returned success=false")
            << answer;
    }
    forges_.github().on("POST", "/repos/acme/web/issues/12/comments", {204, ""});
    EXPECT_EQ(test::call("github_post_comment", {{"issueId", "12"}, {"body", "b"}}).text, R"({"id":"","url":null})");
    expect_no_foreign_token();
}

}  // namespace
}  // namespace qm::integrations
