// One request to each tracker, against fake hosts under the names the program uses: the exact
// method, target, headers and body (both GraphQL documents byte for byte), every way an answer
// fails, and what never leaves this machine: a request with an id or project that would step out
// of its path, a token for another origin, a base address that is not a plain https one.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "error_text.hpp"
#include "core/call/sanitize.hpp"
#include "features/integrations/trackers/tracker_requests.hpp"
#include "features/integrations/trackers/tracker_settings.hpp"
#include "../team_services.hpp"

namespace qm::integrations {

using test::kGithubToken;
using test::kGitlabToken;
using test::kLinearKey;
using test::kSlackBotToken;
namespace {

using nlohmann::json;
using test::FakeForge;
using test::ForgeReply;

// The two documents as Linear gets them: a line break, the lines indented by 8, 12, 16 and 20
// blanks, each ending in a line break, and four blanks at the end.
const std::string kIssuesDocument =
    "\n        query Issues($first: Int!, $filter: IssueFilter) {\n"
    "            issues(first: $first, filter: $filter) {\n"
    "                nodes {\n"
    "                    id identifier title url updatedAt\n"
    "                    state { name } assignee { name }\n"
    "                    labels { nodes { name } }\n"
    "                }\n"
    "            }\n"
    "        }\n    ";
const std::string kCommentDocument =
    "\n        mutation CommentCreate($input: CommentCreateInput!) {\n"
    "            commentCreate(input: $input) { success comment { id url } }\n"
    "        }\n    ";

class TrackerRequests : public test::TeamServicesTest {
protected:
    void SetUp() override {
        TeamServicesTest::SetUp();
        store("github-issues", kGithubToken);
        store("gitlab-issues", kGitlabToken);
        store("linear", kLinearKey);
        store("tracker-github-project", "acme/web");
        store("tracker-gitlab-project", "grp/sub/app");
    }
    static ServiceClient impatient() { return {"integrations", std::chrono::milliseconds(800)}; }
};

TEST_F(TrackerRequests, EachTrackerGetsOneExactRequest) {
    forges_.github().on("GET", "/repos/acme/web/issues?per_page=50", {200, "[]"});
    forges_.github().on("POST", "/repos/acme/web/issues/12/comments", {201, R"({"id":99,"html_url":"https://github.com/c/99"})"});
    forges_.gitlab_com().on("GET", "/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50", {200, "[]"});
    forges_.linear().on("POST", "/graphql", {200, R"({"data":{"issues":{"nodes":[]}}})"});

    EXPECT_EQ(test::call("github_list_issues", {{"query", json::object()}}).text, "[]");
    EXPECT_EQ(test::call("github_post_comment", {{"issueId", "#12"}, {"body", "Looks good"}}).text,
              R"({"id":"99","url":"https://github.com/c/99"})");
    EXPECT_EQ(test::call("gitlab_list_issues", {{"query", json::object()}}).text, "[]");
    EXPECT_EQ(test::call("linear_list_issues", {{"query", {{"limit", 0}}}}).text, "[]");

    const auto gh = forges_.github().requests();
    ASSERT_EQ(gh.size(), 2u);
    for (const auto& r : gh) {
        EXPECT_EQ(r.host, "api.github.com");
        EXPECT_EQ(r.header("Authorization"), "Bearer " + kGithubToken);
        EXPECT_EQ(r.header("Accept"), "application/vnd.github+json");
        EXPECT_EQ(r.header("X-GitHub-Api-Version"), "2022-11-28");
        EXPECT_EQ(r.header("User-Agent"), "quillmoor/integrations");
    }
    EXPECT_FALSE(gh[0].has_header("Content-Type"));
    EXPECT_EQ(gh[0].body, "");
    EXPECT_EQ(gh[1].method, "POST");
    EXPECT_EQ(gh[1].header("Content-Type"), "application/json");
    EXPECT_EQ(gh[1].body, R"({"body":"Looks good"})");

    const auto gl = forges_.gitlab_com().requests();
    ASSERT_EQ(gl.size(), 1u);
    EXPECT_EQ(gl[0].header("PRIVATE-TOKEN"), kGitlabToken);
    EXPECT_EQ(gl[0].header("Accept"), "application/json");
    EXPECT_FALSE(gl[0].has_header("Authorization"));
    EXPECT_EQ(gl[0].header("User-Agent"), "quillmoor/integrations");

    const auto ln = forges_.linear().requests();
    ASSERT_EQ(ln.size(), 1u);
    EXPECT_EQ(ln[0].method + " " + ln[0].target, "POST /graphql");
    EXPECT_EQ(ln[0].header("Authorization"), kLinearKey) << "the key alone, no scheme word";
    EXPECT_EQ(ln[0].header("Content-Type"), "application/json");
    EXPECT_EQ(ln[0].header("User-Agent"), "quillmoor/integrations");
    const json body = json::parse(ln[0].body);
    EXPECT_EQ(body.at("query").get<std::string>(), kIssuesDocument);
    EXPECT_EQ(body.at("variables"), json({{"first", 1}, {"filter", json::object()}}));
    expect_no_foreign_token();
}

TEST_F(TrackerRequests, TheCommentMutationIsSentByteForByteWithTheIdOnlyInItsVariables) {
    forges_.linear().on("POST", "/graphql",
                        {200, R"({"data":{"commentCreate":{"success":true,"comment":{"id":"c-1","url":"https://linear.app/c-1"}}}})"});
    const std::string injected = "ENG-1\") { x } mutation { y(";
    EXPECT_EQ(test::call("linear_post_comment", {{"issueId", injected}, {"body", "b"}}).text, R"({"id":"c-1","url":"https://linear.app/c-1"})");
    ASSERT_EQ(forges_.linear().requests().size(), 1u);
    const json body = json::parse(forges_.linear().requests()[0].body);
    EXPECT_EQ(body.at("query").get<std::string>(), kCommentDocument);
    EXPECT_EQ(body.at("variables"), json({{"input", {{"issueId", injected}, {"body", "b"}}}}));
}

TEST_F(TrackerRequests, StoredBaseAddressesLoseTheirTrailingSlashesAndKeepTheirPaths) {
    store("tracker-github-baseurl", "https://ghe.test/api/v3///");
    store("tracker-gitlab-baseurl", "https://gitlab.test/code/");
    store("tracker-linear-baseurl", "https://api.linear.app/");
    forges_.github_enterprise().on("GET", "/api/v3/repos/acme/web/issues?per_page=50", {200, "[]"});
    forges_.gitlab().on("GET", "/code/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50", {200, "[]"});
    forges_.linear().on("POST", "/graphql", {200, R"({"data":{}})"});
    EXPECT_EQ(test::call("github_list_issues", {{"query", json::object()}}).text, "[]");
    EXPECT_EQ(test::call("gitlab_list_issues", {{"query", json::object()}}).text, "[]");
    EXPECT_EQ(test::call("linear_list_issues", {{"query", json::object()}}).text, "[]");
    EXPECT_EQ(seen(forges_.github_enterprise()), std::vector<std::string>{"GET /api/v3/repos/acme/web/issues?per_page=50"});
    EXPECT_EQ(seen(forges_.gitlab()), std::vector<std::string>{"GET /code/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50"});
    EXPECT_EQ(seen(forges_.linear()), std::vector<std::string>{"POST /graphql"});
    EXPECT_EQ(forges_.github().requests().size(), 0u);
    expect_no_foreign_token();
}

TEST_F(TrackerRequests, EveryWayAnAnswerFailsHasItsText) {
    std::string thousand;  // 1,000 characters, some of them two bytes long
    for (int i = 0; i < 250; ++i) thousand += "zz\xc3\xa9y";
    std::string first_400;
    for (int i = 0; i < 100; ++i) first_400 += "zz\xc3\xa9y";
    struct Row {
        const char* what;
        FakeForge* fake;
        std::string target;
        ForgeReply reply;
        std::function<json()> call;
        std::string answer;  // the JSON answer (dumped), or the failure's exact text
    };
    auto gh = [&] { return github_tracker_request("GET", "/x", std::nullopt); };
    auto gl = [&] { return gitlab_tracker_request("GET", "/x", std::nullopt); };
    auto ln = [&] { return linear_graphql_request("q", json::object()); };
    const std::vector<Row> rows = {
        {"204 and nothing", &forges_.github(), "/x", {204, ""}, gh, "null"},
        {"200 and a line break", &forges_.gitlab_com(), "/api/v4/x", {200, "\n", "text/plain"}, gl, "null"},
        {"linear's empty body", &forges_.linear(), "/graphql", {200, ""}, ln, "linear json: EOF while parsing a value at line 1 column 0"},
        {"404, its body cut at 400 characters", &forges_.github(), "/x", {404, thousand, "text/plain"}, gh,
         "github http 404 Not Found: " + first_400},
        {"a status without a phrase", &forges_.gitlab_com(), "/api/v4/x", {599, "", "text/plain"}, gl, "gitlab http 599 <unknown status code>: "},
        {"an HTML error page", &forges_.github(), "/x", {502, "<html>down</html>", "text/html"}, gh, "github http 502 Bad Gateway: <html>down</html>"},
        {"not JSON", &forges_.github(), "/x", {200, "{\"a\":1} tail"}, gh, "github json: trailing characters at line 1 column 9"},
        {"invalid UTF-8 in a string", &forges_.github(), "/x", {200, "{\"t\":\"a\xff" "b\"}"}, gh, "{\"t\":\"a\xef\xbf\xbd" "b\"}"},
        {"errors: null", &forges_.linear(), "/graphql", {200, R"({"errors":null,"data":{}})"}, ln, "linear graphql: null"},
        {"errors: a list", &forges_.linear(), "/graphql", {200, R"({"data":null,"errors":[{"message":"bad"}]})"}, ln,
         R"(linear graphql: [{"message":"bad"}])"},
        {"data alone is the answer", &forges_.linear(), "/graphql", {200, R"({"data":{"x":1}})"}, ln, R"({"data":{"x":1}})"},
        {"a linear refusal", &forges_.linear(), "/graphql", {401, R"({"errors":[]})"}, ln, R"(linear http 401 Unauthorized: {"errors":[]})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.fake->on(row.target == "/graphql" ? "POST" : "GET", row.target, row.reply);
        std::string got;
        try {
            got = row.call().dump();
        } catch (const AppError& e) {
            got = e.text();
        }
        EXPECT_EQ(got, row.answer);
    }
}

TEST_F(TrackerRequests, APeerThatStopsAnsweringFailsAsARequestOrAsABody) {
    forges_.github().on("GET", "/stall", {.status = 200, .stall = ForgeReply::Stall::head});
    forges_.gitlab_com().on("GET", "/api/v4/stall", {.status = 200, .stall = ForgeReply::Stall::body});
    EXPECT_EQ(test::error_of([&] { github_tracker_request("GET", "/stall", std::nullopt, impatient()); }),
              "github request: The request to api.github.com timed out");
    EXPECT_EQ(test::error_of([&] { gitlab_tracker_request("GET", "/stall", std::nullopt, impatient()); }),
              "gitlab body: The request to gitlab.com timed out");
    forges_.linear().on("POST", "/graphql", {.status = 200, .stall = ForgeReply::Stall::head});
    EXPECT_EQ(test::error_of([&] { linear_graphql_request("q", json::object(), impatient()); }),
              "linear request: The request to api.linear.app timed out");
}

TEST_F(TrackerRequests, WithoutATokenOrWithALockedVaultNothingIsSent) {
    erase("gitlab-issues");
    erase("linear");
    store("tracker-gitlab-baseurl", "https://gitlab.test");
    EXPECT_EQ(test::failure("gitlab_list_issues", {{"query", json::object()}}), "invalid argument: no credential stored for tracker gitlab-issues");
    EXPECT_EQ(test::failure("linear_list_issues", {{"query", json::object()}}), "invalid argument: no credential stored for tracker linear");
    credentials::process_vault().mark_locked_for_tests();
    // A locked vault is said so, whether the stored project or the token is read first: never
    // "not configured", which would send the user to set the tracker up again.
    EXPECT_EQ(test::failure("github_list_issues", {{"query", json::object()}}), "vault is locked");
    EXPECT_EQ(test::failure("github_list_issues", {{"query", {{"project", "acme/web"}}}}), "vault is locked");
    EXPECT_EQ(test::failure("gitlab_post_comment", {{"issueId", "1"}, {"body", "b"}}), "vault is locked");
    EXPECT_EQ(test::failure("linear_list_issues", {{"query", json::object()}}), "vault is locked");
    EXPECT_EQ(requests_anywhere(), 0u);
}

TEST_F(TrackerRequests, IdsAndProjectsThatWouldLeaveTheirPathAreRefusedBeforeSending) {
    struct Row {
        const char* command;
        json args;
        std::string failure;
    };
    const std::vector<Row> rows = {
        {"github_post_comment", {{"issueId", "1/../../user"}, {"body", "b"}}, "invalid argument: issue id must be a number: 1/../../user"},
        {"github_post_comment", {{"issueId", "12?x"}, {"body", "b"}}, "invalid argument: issue id must be a number: 12?x"},
        {"github_post_comment", {{"issueId", "#"}, {"body", "b"}}, "invalid argument: issue id must be a number: #"},
        {"github_post_comment", {{"issueId", "12 "}, {"body", "b"}}, "invalid argument: issue id must be a number: 12 "},
        {"github_post_comment", {{"issueId", "12345678901234567890"}, {"body", "b"}},
         "invalid argument: issue id must be a number: 12345678901234567890"},
        {"github_post_comment", {{"issueId", "\xd9\xa1\xd9\xa2"}, {"body", "b"}}, "invalid argument: issue id must be a number: \xd9\xa1\xd9\xa2"},
        {"gitlab_post_comment", {{"issueId", "3#4"}, {"body", "b"}}, "invalid argument: issue id must be a number: 3#4"},
        {"gitlab_link_commit", {{"issueId", "../5"}, {"commit", "c"}}, "invalid argument: issue id must be a number: ../5"},
        {"github_list_issues", {{"query", {{"project", "a/b/c"}}}}, "invalid argument: github project must be owner/repo"},
        {"github_list_issues", {{"query", {{"project", "acme"}}}}, "invalid argument: github project must be owner/repo"},
        {"github_list_issues", {{"query", {{"project", ""}}}}, "invalid argument: github project must be owner/repo"},
        {"github_list_issues", {{"query", {{"project", "../web"}}}}, "invalid argument: invalid forge name: .."},
        {"github_list_issues", {{"query", {{"project", "acme/web?x=1"}}}}, "invalid argument: invalid forge name: web?x=1"},
        {"github_list_issues", {{"query", {{"project", "/web"}}}}, "invalid argument: invalid forge name: "},
        // Encoded whole, a GitLab project of "." or ".." would still be a dot segment.
        {"gitlab_list_issues", {{"query", {{"project", ".."}}}}, "invalid argument: invalid forge name: .."},
        {"gitlab_list_issues", {{"query", {{"project", "."}}}}, "invalid argument: invalid forge name: ."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.dump());
        EXPECT_EQ(test::failure(row.command, row.args), sanitize_user_error(row.failure));
    }
    // The project kept in the settings is checked the same way, by every command that uses it.
    store("tracker-gitlab-project", "..");
    for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
             {"gitlab_list_issues", {{"query", json::object()}}},
             {"gitlab_post_comment", {{"issueId", "3"}, {"body", "b"}}},
             {"gitlab_link_commit", {{"issueId", "3"}, {"commit", "c"}}}})
        EXPECT_EQ(test::failure(command, args), "invalid argument: invalid forge name: ..") << command;
    EXPECT_EQ(requests_anywhere(), 0u);
    // The same checks in their own words, before the sanitiser.
    EXPECT_EQ(test::error_of([] { tracker_issue_number("1/../../user"); }), "invalid argument: issue id must be a number: 1/../../user");
    EXPECT_EQ(tracker_issue_number("##0012"), "0012");
    EXPECT_EQ(test::error_of([] { github_tracker_project("a/b/c"); }), "invalid argument: github project must be owner/repo");
    const auto encoded = github_tracker_project("my org/web app");
    EXPECT_EQ(encoded.owner + "|" + encoded.repo, "my%20org|web%20app");
    EXPECT_EQ(gitlab_tracker_project("my group/sub"), "my%20group%2Fsub");
    EXPECT_EQ(gitlab_tracker_project("42"), "42");
}

TEST_F(TrackerRequests, ABaseAddressWrittenStraightIntoTheVaultIsCheckedBeforeEachRequest) {
    for (const char* bad : {"http://api.github.com", "https://x:y@ghe.test", "https://ghe.test/?q", "https://ghe.test/#f",
                            " https://ghe.test", "https://ghe.test/a\tb", "file:///etc"}) {
        SCOPED_TRACE(bad);
        store("tracker-github-baseurl", bad);
        EXPECT_EQ(test::error_of([] { github_tracker_request("GET", "/x", std::nullopt); }),
                  "invalid argument: tracker base url must be an https address without login, query or fragment");
    }
    EXPECT_EQ(requests_anywhere(), 0u);
}

// A token belongs to the origin it was saved for. Saved for A, it goes to A; once the base address
// moves to B (another server on this machine), the token is forgotten and nothing reaches B, for
// each tracker; entered again, it belongs to B.
TEST_F(TrackerRequests, ATokenNeverFollowsItsBaseAddressToAnotherOrigin) {
    struct Row {
        const char* provider;
        const char* command;
        const char* base_item;
        std::string a;  // "" : the public host
        FakeForge* a_fake;
        std::string a_target;
        std::string b;
        FakeForge* b_fake;
        std::string b_target;
        std::string token;
    };
    const std::vector<Row> rows = {
        {"github-issues", "github_list_issues", "tracker-github-baseurl", "https://ghe.test/api/v3", &forges_.github_enterprise(),
         "/api/v3/repos/acme/web/issues?per_page=50", "https://elsewhere.test", &forges_.elsewhere(),
         "/repos/acme/web/issues?per_page=50", kGithubToken},
        {"gitlab-issues", "gitlab_list_issues", "tracker-gitlab-baseurl", "https://gitlab.test", &forges_.gitlab(),
         "/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50", "https://gitlab2.test", &forges_.gitlab2(),
         "/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50", kGitlabToken},
        {"linear", "linear_list_issues", "tracker-linear-baseurl", "", &forges_.linear(), "/graphql", "https://elsewhere.test",
         &forges_.elsewhere(), "/graphql", kLinearKey},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.provider);
        erase(row.provider);
        erase(row.base_item);
        const std::string method = row.a_target == "/graphql" ? "POST" : "GET";
        const std::string answer = method == "POST" ? R"({"data":{"issues":{"nodes":[]}}})" : "[]";
        row.a_fake->on(method, row.a_target, {200, answer});
        row.b_fake->on(method, row.b_target, {200, answer});
        auto list = [&] { return test::call(row.command, {{"query", json::object()}}); };
        auto set_base = [&](const std::string& base) {
            return test::call("issue_tracker_set_config", {{"provider", row.provider}, {"project", nullptr}, {"baseUrl", base}});
        };
        if (!row.a.empty()) ASSERT_TRUE(set_base(row.a).ok);
        ASSERT_TRUE(test::call("issue_tracker_set_token", {{"provider", row.provider}, {"token", row.token}}).ok);
        EXPECT_TRUE(list().ok);
        EXPECT_EQ(row.a_fake->tokens_seen(), std::vector<std::string>{row.token});

        const auto moved = set_base(row.b);
        ASSERT_TRUE(moved.ok) << moved.text;
        EXPECT_EQ(moved.value()["configured"], false) << "the token is forgotten, the tracker asks for it again";
        EXPECT_EQ(test::failure(row.command, {{"query", json::object()}}),
                  std::string("invalid argument: no credential stored for tracker ") + row.provider);
        EXPECT_EQ(row.b_fake->tokens_seen(), std::vector<std::string>{});
        EXPECT_EQ(stored(row.base_item), row.b);
        row.a_fake->reset();
        row.b_fake->reset();
    }

    // Entered again, the token goes to the new address; another path on the same origin keeps it.
    forges_.gitlab2().on("GET", "/code/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50", {200, "[]"});
    ASSERT_TRUE(test::call("issue_tracker_set_token", {{"provider", "gitlab-issues"}, {"token", kGitlabToken}}).ok);
    const auto same_origin = test::call("issue_tracker_set_config",
                                        {{"provider", "gitlab-issues"}, {"project", nullptr}, {"baseUrl", "https://GITLAB2.test:443/code/"}});
    EXPECT_EQ(same_origin.value()["configured"], true);
    EXPECT_TRUE(test::call("gitlab_list_issues", {{"query", json::object()}}).ok);
    EXPECT_EQ(forges_.gitlab2().tokens_seen(), std::vector<std::string>{kGitlabToken});

    // An address changed behind the settings' back (straight in the keyring) does not get it.
    forges_.gitlab().on("GET", "/api/v4/projects/grp%2Fsub%2Fapp/issues?per_page=50", {200, "[]"});
    store("tracker-gitlab-baseurl", "https://gitlab.test");
    EXPECT_EQ(test::failure("gitlab_list_issues", {{"query", json::object()}}),
              "invalid argument: the token of tracker gitlab-issues was saved for another address: enter it again");
    EXPECT_EQ(forges_.gitlab().requests().size(), 0u);

    // A token an earlier version stored alone serves the address it has served, and is bound to it.
    store("gitlab-issues", kGitlabToken);
    const std::size_t seen_before = forges_.gitlab().tokens_seen().size();
    EXPECT_TRUE(test::call("gitlab_list_issues", {{"query", json::object()}}).ok);
    ASSERT_EQ(forges_.gitlab().tokens_seen().size(), seen_before + 1);
    EXPECT_EQ(forges_.gitlab().tokens_seen().back(), kGitlabToken);
    ASSERT_TRUE(bound("gitlab-issues"));
    EXPECT_TRUE(bound("gitlab-issues")->starts_with("qvx-bound1:")) << "still unbound";
    EXPECT_EQ(stored("gitlab-issues"), kGitlabToken) << "the token itself stays as it was";
    EXPECT_FALSE(test::call("issue_tracker_set_config",
                            {{"provider", "gitlab-issues"}, {"project", nullptr}, {"baseUrl", "https://gitlab2.test"}})
                     .value()["configured"]);
    expect_no_foreign_token();
}

TEST_F(TrackerRequests, ATokenNeverFollowsARedirectToAnotherOrigin) {
    forges_.github().on("GET", "/repos/acme/web/issues?per_page=50",
                        {302, "", "text/plain", {{"Location", "https://elsewhere.test/landing"}}});
    forges_.elsewhere().on("GET", "/landing", {200, "[]"});
    forges_.gitlab_com().on("POST", "/api/v4/projects/grp%2Fsub%2Fapp/issues/3/notes",
                            {307, "", "text/plain", {{"Location", "https://elsewhere.test/notes"}}});
    forges_.elsewhere().on("POST", "/notes", {201, R"({"id":5})"});
    forges_.linear().on("POST", "/graphql", {308, "", "text/plain", {{"Location", "https://elsewhere.test/graphql"}}});
    forges_.elsewhere().on("POST", "/graphql", {200, R"({"data":{"commentCreate":{"success":true}}})"});

    EXPECT_EQ(test::call("github_list_issues", {{"query", json::object()}}).text, "[]");
    EXPECT_EQ(test::call("gitlab_post_comment", {{"issueId", "3"}, {"body", "b"}}).text, R"({"id":"5","url":null})");
    EXPECT_EQ(test::call("linear_post_comment", {{"issueId", "i"}, {"body", "b"}}).text, R"({"id":"","url":null})");
    EXPECT_EQ(seen(forges_.elsewhere()), (std::vector<std::string>{"GET /landing", "POST /notes", "POST /graphql"}));
    EXPECT_EQ(forges_.elsewhere().tokens_seen(), std::vector<std::string>{});
    for (const auto& r : forges_.elsewhere().requests()) {
        EXPECT_FALSE(r.has_header("Authorization")) << r.target;
        EXPECT_FALSE(r.has_header("PRIVATE-TOKEN")) << r.target;
    }
    expect_no_foreign_token();
}

}  // namespace
}  // namespace qm::integrations
