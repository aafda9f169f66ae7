// Organisation and repository listings against fake forges on 127.0.0.1: the exact request each
// forge gets, the mapping of its rows, the forgiving answers, and where a token may go.
#include <gtest/gtest.h>

#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/org_listings.hpp"

namespace qm::forge {
namespace {

using forge::ForgeAccount;
using state::ForgeKind;
using test::error_of;
using test::FakeForge;
using test::FakeForges;

// Builds the account that each listing call takes. The default id "acct-1" comes back as the
// account id in the expected organisation rows, so changing it breaks those comparisons; "me" and
// "Me" appear in no expected row.
ForgeAccount account(ForgeKind kind, std::string host, std::string id = "acct-1") {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = kind;
    a.host = std::move(host);
    a.username = "me";
    a.label = "Me";
    return a;
}

// GoogleTest builds a new fixture object for each TEST_F, so every test starts with its own
// FakeForges member, and replies and request logs held there do not carry over.
class OrgListings : public ::testing::Test {
protected:
    FakeForges forges;
};

TEST_F(OrgListings, EachForgeGetsItsOwnRequestAndHeaders) {
    struct Case {
        ForgeKind kind;
        std::string host;
        // A pointer to member function lets the table name a fake without holding one. The loop
        // applies it to the fixture's forges with (forges.*c.forge)().
        FakeForge& (FakeForges::*forge)();
        std::string orgs_target;
        std::string repos_target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<std::string> absent_headers;
    };
    // Targets are compared as whole strings, so the order of query parameters matters as well as
    // their values. The absent headers matter too: GitLab takes its token in PRIVATE-TOKEN and
    // must get no Authorization, while the other two must get no PRIVATE-TOKEN.
    const std::vector<Case> cases = {
        {ForgeKind::github, "github.com", &FakeForges::github, "/user/orgs?per_page=100",
         "/orgs/acme/repos?per_page=100&sort=updated",
         {{"Authorization", "Bearer tok-gh"}, {"Accept", "application/vnd.github+json"},
          {"X-GitHub-Api-Version", "2022-11-28"}},
         {"PRIVATE-TOKEN"}},
        {ForgeKind::gitlab, "gitlab.test", &FakeForges::gitlab, "/api/v4/groups?per_page=100&min_access_level=10",
         "/api/v4/groups/acme/projects?per_page=100&order_by=updated_at&include_subgroups=true",
         {{"PRIVATE-TOKEN", "tok-gl"}},
         {"Authorization"}},
        {ForgeKind::gitea, "gitea.test", &FakeForges::gitea, "/api/v1/user/orgs?limit=50",
         "/api/v1/orgs/acme/repos?limit=50",
         {{"Authorization", "token tok-gt"}},
         {"PRIVATE-TOKEN", "X-GitHub-Api-Version"}},
    };
    const std::map<ForgeKind, std::string> tokens = {
        {ForgeKind::github, "tok-gh"}, {ForgeKind::gitlab, "tok-gl"}, {ForgeKind::gitea, "tok-gt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        FakeForge& forge = (forges.*c.forge)();
        // Replies have to be in place before the calls. Both are empty arrays, because this test
        // is about what was sent and not about how rows are mapped.
        forge.on("GET", c.orgs_target, {.body = "[]"});
        forge.on("GET", c.repos_target, {.body = "[]"});
        ForgeAccount a = account(c.kind, c.host);
        EXPECT_TRUE(list_orgs(a, tokens.at(c.kind)).empty());
        EXPECT_TRUE(list_org_repos(a, tokens.at(c.kind), "acme").empty());
        auto seen = forge.requests();
        // Stops the test before seen[0] and seen[1] are read from a shorter log. It also shows
        // that each call sends exactly one request, the organisations first because list_orgs runs
        // first.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].target, c.orgs_target);
        EXPECT_EQ(seen[1].target, c.repos_target);
        for (const auto& request : seen) {
            EXPECT_EQ(request.method, "GET");
            for (const auto& [name, value] : c.headers) EXPECT_EQ(request.header(name), value) << name;
            for (const auto& name : c.absent_headers) EXPECT_FALSE(request.has_header(name)) << name;
        }
    }
}

TEST_F(OrgListings, GithubOrganisationsMapWithFallbacks) {
    // Each element covers one kind of input: complete, null description with a fractional count,
    // login of the wrong type with a count one above the int64 maximum of 9223372036854775807, and
    // a plain string. Four elements must give four rows, so a bad element is neither dropped nor
    // fatal to the rest.
    forges.github().on("GET", "/user/orgs?per_page=100",
                       {.body = R"([
        {"login":"acme","description":"Acme Inc","public_repos":12,"avatar_url":"https://a/1"},
        {"login":"bare","description":null,"public_repos":1.5},
        {"login":7,"public_repos":9223372036854775808},
        "not an object"
    ])"});
    auto orgs = list_orgs(account(ForgeKind::github, "github.com"), "tok");
    ASSERT_EQ(orgs.size(), 4u);
    EXPECT_EQ(orgs[0], (ForgeOrg{ForgeKind::github, "github.com", "acct-1", "acme", "Acme Inc", "org", 12,
                                 "https://a/1", "https://github.com/acme"}));
    // A description that is not text falls back to the login; a float is no count.
    EXPECT_EQ(orgs[1].display_name, "bare");
    EXPECT_EQ(orgs[1].repo_count, std::nullopt);
    // A login that is not text leaves the web page at the bare host; a count past int64 is absent.
    EXPECT_EQ(orgs[2].login, "");
    EXPECT_EQ(orgs[2].web_url, "https://github.com/");
    EXPECT_EQ(orgs[2].repo_count, std::nullopt);
    // An element that is not an object is still one row, of defaults.
    EXPECT_EQ(orgs[3], (ForgeOrg{ForgeKind::github, "github.com", "acct-1", "", "", "org", std::nullopt,
                                 std::nullopt, "https://github.com/"}));
}

TEST_F(OrgListings, GitlabAndGiteaOrganisationsMap) {
    forges.gitlab().on("GET", "/api/v4/groups?per_page=100&min_access_level=10",
                       {.body = R"([{"full_path":"grp/sub","name":"Sub","statistics":{"repository_count":-3},
                                     "web_url":"https://gitlab.test/groups/grp/sub"},
                                    {"full_path":"x","description":"no fallback to this","repository_count":4}])"});
    auto gl = list_orgs(account(ForgeKind::gitlab, "gitlab.test"), "tok");
    ASSERT_EQ(gl.size(), 2u);
    // GitLab rows have the kind "group", take the login from full_path and the web page from the
    // reply itself. The count of -3 passes through unchanged: negative numbers are neither clamped
    // nor treated as absent.
    EXPECT_EQ(gl[0], (ForgeOrg{ForgeKind::gitlab, "gitlab.test", "acct-1", "grp/sub", "Sub", "group", -3,
                               std::nullopt, "https://gitlab.test/groups/grp/sub"}));
    // Unlike GitHub and Gitea, GitLab has no fallback for a missing name: neither the path "x" nor
    // the description is used.
    EXPECT_EQ(gl[1].display_name, "");
    EXPECT_EQ(gl[1].repo_count, std::nullopt);  // only the count inside "statistics" counts
    EXPECT_EQ(gl[1].web_url, std::nullopt);

    forges.gitea().on("GET", "/api/v1/user/orgs?limit=50",
                      {.body = R"([{"username":"team","full_name":"The Team","public_repos":2},
                                   {"username":"solo","full_name":null}])"});
    auto gt = list_orgs(account(ForgeKind::gitea, "gitea.test"), "tok");
    ASSERT_EQ(gt.size(), 2u);
    // Gitea takes the login from username and, like GitHub, builds the web page from host and
    // login, since the reply carries no URL. In the second row a null full_name falls back to
    // "solo".
    EXPECT_EQ(gt[0], (ForgeOrg{ForgeKind::gitea, "gitea.test", "acct-1", "team", "The Team", "org", 2, std::nullopt,
                               "https://gitea.test/team"}));
    EXPECT_EQ(gt[1].display_name, "solo");
}

TEST_F(OrgListings, GithubRepositoriesNewestFirstWithTiesInForgeOrder) {
    forges.github().on("GET", "/orgs/acme/repos?per_page=100&sort=updated",
                       {.body = R"([
        {"full_name":"acme/old","updated_at":"2024-01-01T00:00:00Z"},
        {"full_name":"acme/none"},
        {"full_name":"acme/tie-a","updated_at":"2025-05-05T00:00:00Z"},
        {"full_name":"acme/new","updated_at":"2026-01-01T00:00:00Z","description":"d","private":true,"fork":true,
         "archived":true,"default_branch":"main","stargazers_count":5,"forks_count":2,
         "html_url":"https://github.com/acme/new","clone_url":"https://github.com/acme/new.git",
         "ssh_url":"git@github.com:acme/new.git"},
        {"full_name":"acme/tie-b","updated_at":"2025-05-05T00:00:00Z"}
    ])"});
    auto repos = list_org_repos(account(ForgeKind::github, "github.com"), "tok", "acme");
    std::vector<std::string> names;
    for (const auto& r : repos) names.push_back(r.full_name);
    // The reply order old, none, tie-a, new, tie-b becomes 2026, 2025, 2025, 2024, then the row
    // without a date. Equal dates must keep the order of the reply, so the sort has to be stable:
    // tie-a stays ahead of tie-b.
    EXPECT_EQ(names, (std::vector<std::string>{"acme/new", "acme/tie-a", "acme/tie-b", "acme/old", "acme/none"}));
    EXPECT_EQ(repos[0], (ForgeOrgRepo{"acme/new", "d", true, true, true, "main", 5, 2, "https://github.com/acme/new",
                                      "https://github.com/acme/new.git", "git@github.com:acme/new.git",
                                      "2026-01-01T00:00:00Z"}));
}

TEST_F(OrgListings, GitlabAndGiteaRepositoriesKeepForgeOrder) {
    // The slash in "grp/sub" must arrive as %2F, so that the full group path is a single segment
    // of the URL. The older row comes first in the reply, so sorting newest first, as for GitHub,
    // would swap the two and fail the checks below.
    forges.gitlab().on("GET",
                       "/api/v4/groups/grp%2Fsub/projects?per_page=100&order_by=updated_at&include_subgroups=true",
                       {.body = R"([
        {"path_with_namespace":"grp/sub/a","visibility":"private","forked_from_project":{"id":1},"star_count":3,
         "forks_count":1,"web_url":"https://gitlab.test/grp/sub/a","http_url_to_repo":"https://gitlab.test/grp/sub/a.git",
         "ssh_url_to_repo":"git@gitlab.test:grp/sub/a.git","last_activity_at":"2020-01-01T00:00:00Z"},
        {"path_with_namespace":"grp/sub/b","visibility":"Private","forked_from_project":null,
         "last_activity_at":"2030-01-01T00:00:00Z"}
    ])"});
    auto gl = list_org_repos(account(ForgeKind::gitlab, "gitlab.test"), "tok", "grp/sub");
    ASSERT_EQ(gl.size(), 2u);
    // GitLab has its own keys for the same fields: private comes from visibility, fork from a
    // forked_from_project that is not null, and the update time from last_activity_at. Without an
    // "archived" key the flag is false.
    EXPECT_EQ(gl[0], (ForgeOrgRepo{"grp/sub/a", std::nullopt, true, true, false, std::nullopt, 3, 1,
                                   "https://gitlab.test/grp/sub/a", "https://gitlab.test/grp/sub/a.git",
                                   "git@gitlab.test:grp/sub/a.git", "2020-01-01T00:00:00Z"}));
    EXPECT_FALSE(gl[1].is_private);  // letter case matters
    // The key is present but null, so its mere presence must not mark a fork.
    EXPECT_FALSE(gl[1].fork);

    forges.gitea().on("GET", "/api/v1/orgs/team/repos?limit=50",
                      {.body = R"([{"full_name":"team/z","stars_count":4,"updated_at":"2020"},
                                   {"full_name":"team/a","stargazers_count":9,"updated_at":"2030"}])"});
    auto gt = list_org_repos(account(ForgeKind::gitea, "gitea.test"), "tok", "team");
    ASSERT_EQ(gt.size(), 2u);
    EXPECT_EQ(gt[0].full_name, "team/z");
    EXPECT_EQ(gt[0].stars, 4);
    EXPECT_EQ(gt[1].stars, 0);  // GitHub's key means nothing on Gitea
}

TEST_F(OrgListings, AnswersThatAreNotListsGiveEmptyLists) {
    // The 401 reply carries a well-formed list, so only its status can make the result empty. The
    // last three bodies arrive with status 200 and fail as JSON: nothing at all, text after the
    // array, and an array left open.
    const std::vector<test::ForgeReply> replies = {
        {.status = 401, .body = R"([{"login":"x"}])"},
        {.status = 500, .body = "oops"},
        {.status = 200, .body = R"({"message":"Not Found"})"},
        {.status = 200, .body = ""},
        {.status = 200, .body = "[{\"login\":\"x\"}] trailing"},
        {.status = 200, .body = "[{\"login\":\"x\"}"},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        // Each pass registers the same target again, and the latest reply has to win: the final
        // check below expects a row although six failing replies were set before it.
        forges.github().on("GET", "/user/orgs?per_page=100", reply);
        EXPECT_TRUE(list_orgs(account(ForgeKind::github, "github.com"), "tok").empty());
    }
    // Whitespace after the array is allowed, unlike the word "trailing" above. The single row also
    // proves that this target and account can give a result, so the empty lists above come from
    // the replies.
    forges.github().on("GET", "/user/orgs?per_page=100", {.body = "[{\"login\":\"x\"}]  \n"});
    EXPECT_EQ(list_orgs(account(ForgeKind::github, "github.com"), "tok").size(), 1u);
}

TEST_F(OrgListings, OtherProvidersAndEnterpriseGithubSendNothing) {
    // The first two accounts pair an unsupported provider with a host that other tests list from
    // successfully, so choosing by host instead of provider would show up in a request log. The
    // third has a supported provider but a host other than github.com.
    for (const auto& a : {account(ForgeKind::bitbucket, "gitlab.test"), account(ForgeKind::custom, "gitea.test"),
                          account(ForgeKind::github, "ghe.test")}) {
        EXPECT_TRUE(list_orgs(a, "tok").empty());
        EXPECT_TRUE(list_org_repos(a, "tok", "acme").empty());
    }
    // Empty results alone prove little, since a failed answer gives an empty list too. The request
    // logs show that nothing was sent.
    EXPECT_TRUE(forges.github().requests().empty());
    EXPECT_TRUE(forges.github_enterprise().requests().empty());
    EXPECT_TRUE(forges.gitlab().requests().empty());
    EXPECT_TRUE(forges.gitea().requests().empty());
}

TEST_F(OrgListings, TokensStayWithTheirOwnForges) {
    // Each fake is told its own token, so that any other token reaching it can be reported as
    // foreign. The two GitLab hosts have different tokens, which catches a token chosen by
    // provider alone. The enterprise fake is issued none.
    forges.github().issue_token("tok-gh");
    forges.gitlab().issue_token("tok-gl1");
    forges.gitlab2().issue_token("tok-gl2");
    forges.gitea().issue_token("tok-gt");
    // A redirect to another host: a client that followed it and repeated its headers would hand
    // over the GitLab token.
    forges.gitlab().on("GET", "/api/v4/groups?per_page=100&min_access_level=10",
                       {.status = 302, .body = "", .headers = {{"Location", "https://elsewhere.test/steal"}}});
    list_orgs(account(ForgeKind::github, "github.com"), "tok-gh");
    list_orgs(account(ForgeKind::gitlab, "gitlab.test"), "tok-gl1");
    list_orgs(account(ForgeKind::gitlab, "gitlab2.test"), "tok-gl2");
    list_orgs(account(ForgeKind::gitea, "gitea.test"), "tok-gt");
    list_orgs(account(ForgeKind::github, "ghe.test"), "tok-ghe");
    for (FakeForge* f : {&forges.github(), &forges.gitlab(), &forges.gitlab2(), &forges.gitea(),
                         &forges.github_enterprise()})
        EXPECT_TRUE(f->foreign_tokens().empty());
    EXPECT_TRUE(forges.elsewhere().tokens_seen().empty());
    // Guards against passing for the wrong reason: if no request went out at all, the checks above
    // would hold as well.
    EXPECT_EQ(forges.github().tokens_seen(), std::vector<std::string>{"tok-gh"});
}

TEST_F(OrgListings, RefusedHostsAndNamesSendNothing) {
    for (const std::string host : {"gitlab.test/evil", "me@gitlab.test", "gitlab.test?x", "", "  "}) {
        SCOPED_TRACE(host);
        // Only the fact of an error is checked here, not its text. The hosts carry a path, user
        // information or a query, or are empty or blank.
        EXPECT_NE(error_of([&] { list_orgs(account(ForgeKind::gitlab, host), "tok"); }), "no error");
    }
    // Unlike a bad answer from a forge, a bad name raises an error instead of giving an empty
    // list. Placed in a URL as they are, "a?b" would start a query, "a#b" a fragment, and ".."
    // would climb to another path.
    for (const std::string org : {"", "..", "a/../b", "a?b", "a#b", "a%2e", "a\\b"}) {
        SCOPED_TRACE(org);
        EXPECT_EQ(error_of([&] { list_org_repos(account(ForgeKind::gitea, "gitea.test"), "tok", org); }),
                  "invalid argument: invalid forge name: " + org);
    }
    EXPECT_TRUE(forges.gitlab().requests().empty());
    EXPECT_TRUE(forges.gitea().requests().empty());
}

TEST_F(OrgListings, NoAnswerIsTheClientsError) {
    // No HTTP answer arrives at all, and that raises an error, whereas a 401 or 500 gives an empty
    // list. Callers can therefore tell an unreachable forge from one that refused.
    std::string text = error_of([] { list_orgs(account(ForgeKind::gitea, "closed.test"), "tok"); });
    EXPECT_NE(text, "no error");
    EXPECT_EQ(text.find("failed:"), std::string::npos) << text;  // the client's own text, unwrapped
}

// A plain TEST, as the writers only turn rows into text and need no fake forges.
TEST(OrgRows, WrittenAsCompactArraysWithNulls) {
    EXPECT_EQ(write_orgs({}), "[]");
    EXPECT_EQ(write_org_repos({}), "[]");
    ForgeOrg org{ForgeKind::gitlab, "gitlab.test", "id", "g", "G", "group", std::nullopt, std::nullopt, std::nullopt};
    // The same row twice shows the comma between elements and that duplicates are kept. Absent
    // values are written as null, not left out, and the text comparison fixes the order of the
    // keys.
    EXPECT_EQ(write_orgs({org, org}),
              R"([{"provider":"gitlab","host":"gitlab.test","account_id":"id","login":"g","display_name":"G",)"
              R"("kind":"group","repo_count":null,"avatar_url":null,"web_url":null},)"
              R"({"provider":"gitlab","host":"gitlab.test","account_id":"id","login":"g","display_name":"G",)"
              R"("kind":"group","repo_count":null,"avatar_url":null,"web_url":null}])");
    // The star count of -1 is written as it stands, so negative numbers survive output just as
    // they survive mapping.
    ForgeOrgRepo repo{"o/r", std::nullopt, true, false, false, "main", -1, 0, "w", "c", std::nullopt, "t"};
    EXPECT_EQ(write_org_repos({repo}),
              R"([{"full_name":"o/r","description":null,"private":true,"fork":false,"archived":false,)"
              R"("default_branch":"main","stars":-1,"forks":0,"web_url":"w","clone_url":"c","ssh_url":null,)"
              R"("updated_at":"t"}])");
}

}  // namespace
}  // namespace qm::forge
