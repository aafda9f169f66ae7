// The repository forge tools against fake forges on 127.0.0.1: the exact requests each forge
// gets (method, raw target, headers, body), the mapping of their answers with missing and
// ill-typed members, the forgiving reads and the failing writes.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "error_text.hpp"
#include "fake_forge.hpp"
#include "features/forge/artifacts.hpp"
#include "features/forge/automerge.hpp"
#include "features/forge/branch_protection.hpp"
#include "features/forge/coverage_trend.hpp"
#include "features/forge/forge_request_context.hpp"
#include "features/forge/homepage.hpp"
#include "features/forge/milestones.hpp"
#include "features/forge/project_boards.hpp"
#include "features/forge/repo_transfer.hpp"
#include "features/forge/wiki.hpp"

namespace qm::forge {
namespace {

using nlohmann::json;
using test::error_of;
using test::FakeForge;
using test::FakeForges;
using test::ForgeReply;
using test::SeenRequest;

ForgeAccount account(ForgeKind kind, std::string host) {
    ForgeAccount a;
    a.id = "acct-1";
    a.provider = kind;
    a.host = std::move(host);
    a.username = "me";
    a.label = "Me";
    return a;
}

const std::map<ForgeKind, std::string> kTokens = {{ForgeKind::github, "tok-gh"},
                                                  {ForgeKind::gitlab, "tok-gl"},
                                                  {ForgeKind::gitea, "tok-gt"},
                                                  {ForgeKind::bitbucket, "tok-bb"},
                                                  {ForgeKind::custom, "tok-cu"}};

ForgeRequestContext context(ForgeKind kind, std::string host) {
    return ForgeRequestContext({account(kind, std::move(host)), kTokens.at(kind)},
                               forge::multiforge_http_client());
}

// The account's headers arrived, and no header of another forge kind.
void expect_account_headers(const SeenRequest& r, ForgeKind kind) {
    SCOPED_TRACE(r.method + " " + r.target);
    switch (kind) {
        case ForgeKind::github:
            EXPECT_EQ(r.header("Authorization"), "Bearer tok-gh");
            EXPECT_EQ(r.header("Accept"), "application/vnd.github+json");
            EXPECT_EQ(r.header("X-GitHub-Api-Version"), "2022-11-28");
            EXPECT_FALSE(r.has_header("PRIVATE-TOKEN"));
            break;
        case ForgeKind::gitlab:
            EXPECT_EQ(r.header("PRIVATE-TOKEN"), "tok-gl");
            EXPECT_FALSE(r.has_header("Authorization"));
            EXPECT_FALSE(r.has_header("X-GitHub-Api-Version"));
            break;
        default:
            EXPECT_EQ(r.header("Authorization"), "token tok-gt");
            EXPECT_FALSE(r.has_header("PRIVATE-TOKEN"));
            EXPECT_FALSE(r.has_header("X-GitHub-Api-Version"));
            break;
    }
}

// method and raw target of every request seen
std::vector<std::string> lines(const FakeForge& forge) {
    std::vector<std::string> out;
    for (const auto& r : forge.requests())
        out.push_back(r.method + " " + r.target);
    return out;
}

class RepoTools : public ::testing::Test {
protected:
    FakeForges forges;
    FakeForge& gh() { return forges.github(); }
    FakeForge& gl() { return forges.gitlab(); }
    FakeForge& gt() { return forges.gitea(); }
    FakeForge& ghe() { return forges.github_enterprise(); }
    void reset_all() {
        for (FakeForge* f : {&gh(), &gl(), &gt(), &ghe(), &forges.github_web()})
            f->reset();
    }
    bool nothing_sent() {
        return gh().requests().empty() && gl().requests().empty() && gt().requests().empty() &&
               ghe().requests().empty() && forges.github_web().requests().empty();
    }
};

// ---- branch protection ----

TEST(BranchProtectionMapping, GithubAndGitlabAnswers) {
    BranchProtection full;
    full.enforce_admins = true;
    full.require_pr_reviews = true;
    full.required_approving_review_count = -2;
    full.require_code_owner_reviews = true;
    full.allow_force_push = true;
    full.allow_deletion = true;
    full.required_status_checks = {"ci", "lint"};
    full.strict_status_checks = true;
    full.required_reviewers = {"ann", "cid"};
    BranchProtection reviews_only;
    reviews_only.require_pr_reviews = true;
    BranchProtection gitlab_owner;
    gitlab_owner.require_pr_reviews = true;
    gitlab_owner.require_code_owner_reviews = true;
    gitlab_owner.allow_force_push = true;
    struct Case {
        const char* what;
        bool github;
        const char* answer;
        BranchProtection expected;
    } cases[] = {
        {"github, every member", true,
         R"({"enforce_admins":{"enabled":true},"allow_force_pushes":{"enabled":true},
             "allow_deletions":{"enabled":true},"required_status_checks":{"strict":true,"contexts":["ci",7,"lint"]},
             "required_pull_request_reviews":{"required_approving_review_count":-2,"require_code_owner_reviews":true,
               "dismissal_restrictions":{"users":[{"login":"ann"},{"id":3},{"login":5},{"login":"cid"}]}}})",
         full},
        {"github, reviews without members, 2.0 and ill-typed flags", true,
         R"({"required_pull_request_reviews":{"required_approving_review_count":2.0},
             "enforce_admins":true,"allow_force_pushes":{"enabled":"true"},
             "required_status_checks":{"contexts":"ci","strict":1}})",
         reviews_only},
        {"github, count past int64", true,
         R"({"required_pull_request_reviews":{"required_approving_review_count":18446744073709551615}})", reviews_only},
        {"github, reviews not an object", true, R"({"required_pull_request_reviews":[1]})", {}},
        {"github, not an object", true, R"([{"enforce_admins":{"enabled":true}}])", {}},
        {"gitlab, code owners feed both", false,
         R"({"allow_force_push":true,"code_owner_approval_required":true,"enforce_admins":true,
             "allow_deletion":true})",
         gitlab_owner},
        {"gitlab, ill-typed", false, R"({"allow_force_push":"yes","code_owner_approval_required":null})", {}},
        {"gitlab, not an object", false, "\"text\"", {}},
    };
    for (const auto& c : cases) {
        const json answer = json::parse(c.answer);
        EXPECT_EQ(c.github ? branch_protection_from_github(answer) : branch_protection_from_gitlab(answer), c.expected)
            << c.what;
    }
}

TEST(BranchProtectionMapping, WriteBodiesAreCompactAndKeyOrdered) {
    BranchProtection r;
    r.enforce_admins = true;
    r.require_pr_reviews = false;
    r.required_approving_review_count = 2;
    r.strict_status_checks = true;
    r.required_reviewers = {"ann"};
    r.auto_merge_enabled = true;
    // No checks: null whatever strict says; no reviews: null, count and reviewers not sent.
    EXPECT_EQ(github_protection_body(r, nullptr),
              R"({"allow_deletions":false,"allow_force_pushes":false,"enforce_admins":true,)"
              R"("required_pull_request_reviews":null,"required_status_checks":null,"restrictions":null})");
    r.require_pr_reviews = true;
    r.required_status_checks = {"b", "a"};
    r.allow_force_push = true;
    const json read_restrictions =
        json::parse(R"({"url":"x","users":[{"login":"ops"},{"id":1}],"teams":[{"slug":"core","id":4}],"apps":[]})");
    EXPECT_EQ(github_protection_body(r, github_restrictions_for_put(read_restrictions)),
              R"({"allow_deletions":false,"allow_force_pushes":true,"enforce_admins":true,)"
              R"("required_pull_request_reviews":{"dismissal_restrictions":{"teams":[],"users":["ann"]},)"
              R"("require_code_owner_reviews":false,"required_approving_review_count":2},)"
              R"("required_status_checks":{"contexts":["b","a"],"strict":true},)"
              R"("restrictions":{"apps":[],"teams":["core"],"users":["ops"]}})");
    EXPECT_EQ(github_restrictions_for_put(json(nullptr)), json(nullptr));

    EXPECT_EQ(gitlab_protection_body(r, "release/1.0"),
              R"({"allow_force_push":true,"code_owner_approval_required":false,"merge_access_level":40,)"
              R"("name":"release/1.0","push_access_level":30})");
    r.allow_force_push = false;
    r.require_code_owner_reviews = true;
    EXPECT_EQ(gitlab_protection_body(r, "main"),
              R"({"allow_force_push":false,"code_owner_approval_required":true,"merge_access_level":40,)"
              R"("name":"main","push_access_level":40})");
}

TEST_F(RepoTools, BranchProtectionReadsEachForgeAndForgivesRefusals) {
    const std::string gh_rule = "/repos/octo/app/branches/release/1.0/protection";
    const std::string gl_rule = "/api/v4/projects/grp%2Fsub%2Fproj/protected_branches/release%2F1.0";
    gh().on("GET", gh_rule, {.body = R"({"enforce_admins":{"enabled":true}})"});
    gl().on("GET", gl_rule, {.body = R"({"allow_force_push":true})"});
    EXPECT_TRUE(
        get_branch_protection(context(ForgeKind::github, "github.com"), "octo/app", "release/1.0").enforce_admins);
    EXPECT_TRUE(get_branch_protection(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "release/1.0")
                    .allow_force_push);
    ASSERT_EQ(lines(gh()), (std::vector<std::string>{"GET " + gh_rule}));
    ASSERT_EQ(lines(gl()), (std::vector<std::string>{"GET " + gl_rule}));
    expect_account_headers(gh().requests()[0], ForgeKind::github);
    expect_account_headers(gl().requests()[0], ForgeKind::gitlab);

    // Unprotected (404), forbidden, an HTML page, a server error: all defaults, no error.
    for (ForgeReply reply : {ForgeReply{404, R"({"message":"Branch not protected"})"}, ForgeReply{403, "{}"},
                             ForgeReply{200, "<html>sign in</html>", "text/html"}, ForgeReply{502, "bad gateway"}}) {
        gh().on("GET", gh_rule, reply);
        EXPECT_EQ(get_branch_protection(context(ForgeKind::github, "github.com"), "octo/app", "release/1.0"),
                  BranchProtection{})
            << reply.status;
    }
    // Other kinds read as all defaults without a request.
    gh().reset();
    gl().reset();
    for (ForgeKind kind : {ForgeKind::gitea, ForgeKind::bitbucket, ForgeKind::custom})
        EXPECT_EQ(get_branch_protection(context(kind, "gitea.test"), "octo/app", "main"), BranchProtection{});
    EXPECT_TRUE(nothing_sent());
}

TEST_F(RepoTools, GithubProtectionWriteKeepsRestrictionsAndAnswersTheReadBack) {
    const std::string rule = "/repos/octo/app/branches/main/protection";
    gh().on("GET", rule, {.body = R"({"restrictions":{"users":[{"login":"ops"}],"teams":[],"apps":[{"slug":"bot"}]},
                         "allow_deletions":{"enabled":true}})"});
    gh().on("PUT", rule, {.body = "{}"});
    BranchProtection wanted;
    wanted.enforce_admins = true;  // the answer is what the forge reads back, not this
    const BranchProtection got =
        set_branch_protection(context(ForgeKind::github, "github.com"), "octo/app", "main", wanted);
    BranchProtection read_back;
    read_back.allow_deletion = true;
    EXPECT_EQ(got, read_back);
    const auto seen = gh().requests();
    ASSERT_EQ(lines(gh()), (std::vector<std::string>{"GET " + rule, "PUT " + rule, "GET " + rule}));
    EXPECT_EQ(seen[1].body, R"({"allow_deletions":false,"allow_force_pushes":false,"enforce_admins":true,)"
                            R"("required_pull_request_reviews":null,"required_status_checks":null,)"
                            R"("restrictions":{"apps":["bot"],"teams":[],"users":["ops"]}})");
    EXPECT_EQ(seen[1].header("Content-Type"), "application/json");
    expect_account_headers(seen[1], ForgeKind::github);

    // A branch without a rule yet: restrictions null. A refusal names the status and the body.
    gh().reset();
    gh().on("PUT", rule, {422, R"({"message":"Validation Failed"})"});
    EXPECT_EQ(
        error_of([&] { set_branch_protection(context(ForgeKind::github, "github.com"), "octo/app", "main", {}); }),
        R"(github protection set failed: 422 Unprocessable Entity {"message":"Validation Failed"})");
    EXPECT_EQ(json::parse(gh().requests().at(1).body)["restrictions"], json(nullptr));
    EXPECT_EQ(gh().requests().size(), 2u);  // no read-back after a refusal
}

TEST_F(RepoTools, GitlabProtectionWriteRecreatesTheOldRuleWhenRefused) {
    const std::string base = "/api/v4/projects/grp%2Fsub%2Fproj/protected_branches";
    const std::string rule = base + "/release%2F1.0";
    const std::string old_rule =
        R"({"name":"release/1.0","allow_force_push":false,"code_owner_approval_required":true,
            "push_access_levels":[{"access_level":40,"access_level_description":"Maintainers"},{"user_id":7}],
            "merge_access_levels":[{"access_level":30}],"unprotect_access_levels":[]})";
    gl().on("GET", rule, {.body = old_rule});
    gl().on("DELETE", rule, {204, ""});
    gl().on("POST", base, {422, R"({"message":"push_access_level is invalid"})"});
    BranchProtection wanted;
    wanted.allow_force_push = true;
    EXPECT_EQ(error_of([&] {
                  set_branch_protection(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "release/1.0",
                                        wanted);
              }),
              R"(gitlab protection set failed: 422 Unprocessable Entity {"message":"push_access_level is invalid"})");
    const auto seen = gl().requests();
    ASSERT_EQ(lines(gl()), (std::vector<std::string>{"GET " + rule, "DELETE " + rule, "POST " + base, "POST " + base}));
    EXPECT_EQ(seen[2].body, R"({"allow_force_push":true,"code_owner_approval_required":false,"merge_access_level":40,)"
                            R"("name":"release/1.0","push_access_level":30})");
    EXPECT_EQ(seen[3].body,
              R"({"allow_force_push":false,"allowed_to_merge":[{"access_level":30}],)"
              R"("allowed_to_push":[{"access_level":40},{"user_id":7}],"code_owner_approval_required":true,)"
              R"("name":"release/1.0"})");
    for (const auto& r : seen)
        expect_account_headers(r, ForgeKind::gitlab);

    // A branch that was not protected: the DELETE is refused, the POST decides, and there is
    // nothing to put back when it is refused.
    gl().reset();
    gl().on("POST", base, {403, "forbidden"});
    EXPECT_EQ(error_of([&] {
                  set_branch_protection(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "release/1.0", {});
              }),
              "gitlab protection set failed: 403 Forbidden forbidden");
    EXPECT_EQ(lines(gl()), (std::vector<std::string>{"GET " + rule, "DELETE " + rule, "POST " + base}));

    // Accepted: the answer is the read-back, where enforce_admins never shows.
    gl().reset();
    gl().on("POST", base, {201, "{}"});
    wanted.enforce_admins = true;
    auto got = set_branch_protection(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "release/1.0", wanted);
    EXPECT_EQ(got, BranchProtection{});  // the read-back was refused (404): defaults
    EXPECT_EQ(lines(gl()), (std::vector<std::string>{"GET " + rule, "DELETE " + rule, "POST " + base, "GET " + rule}));
}

TEST_F(RepoTools, ProtectionWriteOnOtherForgesAndBadNamesSendNothing) {
    for (ForgeKind kind : {ForgeKind::gitea, ForgeKind::bitbucket, ForgeKind::custom})
        EXPECT_EQ(error_of([&] { set_branch_protection(context(kind, "gitea.test"), "octo/app", "main", {}); }),
                  "invalid argument: branch protection editor only supports GitHub and GitLab");
    for (ForgeKind kind : {ForgeKind::github, ForgeKind::gitlab}) {
        const std::string host = kind == ForgeKind::github ? "github.com" : "gitlab.test";
        for (auto [repo, branch] : std::vector<std::pair<std::string, std::string>>{{"octo/..", "main"},
                                                                                    {"octo/app", "../../user"},
                                                                                    {"octo/app?x=1", "main"},
                                                                                    {"octo/app", "a#b"},
                                                                                    {"", "main"},
                                                                                    {"octo/app", "feat%2F"}}) {
            EXPECT_EQ(error_of([&] {
                          set_branch_protection(context(kind, host), repo, branch, {});
                      }).rfind("invalid argument: invalid forge name: ", 0),
                      0u)
                << repo << " " << branch;
            EXPECT_EQ(error_of([&] {
                          get_branch_protection(context(kind, host), repo, branch);
                      }).rfind("invalid argument: invalid forge name: ", 0),
                      0u);
        }
    }
    EXPECT_TRUE(nothing_sent());
}

// ---- auto-merge ----

TEST(AutomergeMapping, GithubAndGitlabAnswers) {
    struct Case {
        bool github;
        const char* answer;
        AutomergeState expected;
    } cases[] = {
        {true,
         R"({"allow_auto_merge":true,"allow_merge_commit":true,"allow_squash_merge":false,"allow_rebase_merge":true})",
         {true, {"merge", "rebase"}}},
        {true,
         R"({"allow_squash_merge":true,"allow_rebase_merge":"true","allow_merge_commit":1})",
         {false, {"squash"}}},
        {true, R"([true])", {false, {}}},
        {true, "null", {false, {}}},
        {false, R"({"merge_method":"rebase_merge","merge_pipelines_enabled":true})", {true, {"rebase_merge"}}},
        {false, R"({"merge_method":"","merge_pipelines_enabled":"true"})", {false, {""}}},
        {false, R"({"merge_method":3})", {false, {"merge"}}},
        {false, "null", {false, {"merge"}}},
    };
    for (const auto& c : cases) {
        const json a = json::parse(c.answer);
        EXPECT_EQ(c.github ? automerge_from_github(a) : automerge_from_gitlab(a), c.expected) << c.answer;
    }
}

TEST_F(RepoTools, AutomergeReadsAndTheGithubSwitch) {
    gh().on("GET", "/repos/octo/app", {.body = R"({"allow_auto_merge":true,"allow_squash_merge":true})"});
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj", {.body = "<html>not json</html>", .content_type = "text/html"});
    EXPECT_EQ(read_automerge(context(ForgeKind::github, "github.com"), "octo/app"), (AutomergeState{true, {"squash"}}));
    EXPECT_EQ(read_automerge(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj"),
              (AutomergeState{false, {"merge"}}));
    expect_account_headers(gh().requests().at(0), ForgeKind::github);
    expect_account_headers(gl().requests().at(0), ForgeKind::gitlab);
    // A refusal reads as off with no methods, on GitLab too.
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj", {404, "{}"});
    EXPECT_EQ(read_automerge(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj"), AutomergeState{});

    gh().reset();
    gh().on("PATCH", "/repos/octo/app", {200, R"({"allow_auto_merge":false})"});
    gh().on("GET", "/repos/octo/app", {403, "{}"});
    EXPECT_EQ(set_automerge(context(ForgeKind::github, "github.com"), "octo/app", true), AutomergeState{});
    auto seen = gh().requests();
    ASSERT_EQ(lines(gh()), (std::vector<std::string>{"PATCH /repos/octo/app", "GET /repos/octo/app"}));
    EXPECT_EQ(seen[0].body, R"({"allow_auto_merge":true})");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    expect_account_headers(seen[0], ForgeKind::github);

    gh().reset();
    gh().on("PATCH", "/repos/octo/app", {422, R"({"message":"no"})"});
    EXPECT_EQ(error_of([&] { set_automerge(context(ForgeKind::github, "github.com"), "octo/app", false); }),
              "github auto-merge toggle failed: 422 Unprocessable Entity");
    EXPECT_EQ(gh().requests().size(), 1u);
    gh().on("PATCH", "/repos/octo/app", {599, ""});
    EXPECT_EQ(error_of([&] { set_automerge(context(ForgeKind::github, "github.com"), "octo/app", false); }),
              "github auto-merge toggle failed: 599 <unknown status code>");

    reset_all();
    for (ForgeKind kind : {ForgeKind::gitlab, ForgeKind::gitea, ForgeKind::custom})
        EXPECT_EQ(error_of([&] { set_automerge(context(kind, "gitlab.test"), "octo/app", true); }),
                  "invalid argument: auto-merge toggle only available on GitHub");
    EXPECT_EQ(read_automerge(context(ForgeKind::gitea, "gitea.test"), "octo/app"), AutomergeState{});
    EXPECT_TRUE(nothing_sent());
}

// ---- milestones ----

TEST_F(RepoTools, MilestoneStatesAndTargetsPerForge) {
    struct Case {
        std::optional<std::string> state;
        std::string github, gitlab, gitea;
    } cases[] = {
        {std::nullopt, "state=open&per_page=100", "state=active&per_page=100", "state=open"},
        {"closed", "state=closed&per_page=100", "state=closed&per_page=100", "state=closed"},
        {"all", "state=all&per_page=100", "state=active&per_page=100", "state=all"},
        {"Closed", "state=Closed&per_page=100", "state=active&per_page=100", "state=Closed"},
        {"", "state=&per_page=100", "state=active&per_page=100", "state="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state.value_or("<none>"));
        forges.github().reset();
        gl().reset();
        gt().reset();
        EXPECT_TRUE(list_milestones(context(ForgeKind::github, "github.com"), "octo/app", c.state).empty());
        EXPECT_TRUE(list_milestones(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", c.state).empty());
        EXPECT_TRUE(list_milestones(context(ForgeKind::gitea, "gitea.test"), "octo/app", c.state).empty());
        EXPECT_EQ(lines(gh()), (std::vector<std::string>{"GET /repos/octo/app/milestones?" + c.github}));
        EXPECT_EQ(lines(gl()),
                  (std::vector<std::string>{"GET /api/v4/projects/grp%2Fsub%2Fproj/milestones?" + c.gitlab}));
        EXPECT_EQ(lines(gt()), (std::vector<std::string>{"GET /api/v1/repos/octo/app/milestones?" + c.gitea}));
        expect_account_headers(gh().requests().at(0), ForgeKind::github);
        expect_account_headers(gl().requests().at(0), ForgeKind::gitlab);
        expect_account_headers(gt().requests().at(0), ForgeKind::gitea);
    }
    // A state stays inside its query parameter: encoded, or refused before anything is sent.
    gh().reset();
    EXPECT_TRUE(list_milestones(context(ForgeKind::github, "github.com"), "octo/app", "open&per_page=1").empty());
    EXPECT_EQ(lines(gh()),
              (std::vector<std::string>{"GET /repos/octo/app/milestones?state=open%26per_page%3D1&per_page=100"}));
    reset_all();
    for (std::string bad : {"open#x", "a?b", "..", "50%"})
        EXPECT_EQ(error_of([&] {
                      list_milestones(context(ForgeKind::github, "github.com"), "octo/app", bad);
                  }).rfind("invalid argument: invalid forge name", 0),
                  0u)
            << bad;
    EXPECT_TRUE(list_milestones(context(ForgeKind::bitbucket, "gitea.test"), "octo/app", std::nullopt).empty());
    EXPECT_TRUE(nothing_sent());
}

TEST_F(RepoTools, MilestonesMapOneRecordPerElement) {
    gh().on("GET", "/repos/octo/app/milestones?state=open&per_page=100",
            {.body = R"([{"number":4,"title":"v1","state":"open","due_on":"2025-03-31T07:00:00Z","open_issues":2,
                          "closed_issues":5,"html_url":"https://github.com/octo/app/milestone/4"},
                         {"number":1.0,"due_on":null,"open_issues":"2"},
                         {"number":18446744073709551615,"title":7},
                         "not an object"])"});
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/milestones?state=active&per_page=100",
            {.body = R"([{"iid":3,"id":1234,"title":"Q1","state":"active","due_date":"2025-03-31","open_issues":9,
                          "web_url":"https://gitlab.test/grp/sub/proj/-/milestones/3"}])"});
    gt().on("GET", "/api/v1/repos/octo/app/milestones?state=open",
            {.body = R"([{"id":12,"title":"M","state":"open","due_on":"2025-01-01T00:00:00Z","open_issues":1,
                          "closed_issues":-1,"html_url":"https://gitea.test/octo/app/milestone/12"}])"});

    auto hub = list_milestones(context(ForgeKind::github, "github.com"), "octo/app", std::nullopt);
    ASSERT_EQ(hub.size(), 4u);
    EXPECT_EQ(hub[0], (UnifiedMilestone{ForgeKind::github, "acct-1", "github.com", "octo/app", 4, "v1", "open",
                                        "2025-03-31T07:00:00Z", 2, 5, "https://github.com/octo/app/milestone/4"}));
    const UnifiedMilestone defaults{
        ForgeKind::github, "acct-1", "github.com", "octo/app", 0, "", "", std::nullopt, 0, 0, ""};
    EXPECT_EQ(hub[1], defaults);
    EXPECT_EQ(hub[2], defaults);
    EXPECT_EQ(hub[3], defaults);

    auto lab = list_milestones(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "open");
    ASSERT_EQ(lab.size(), 1u);
    EXPECT_EQ(lab[0], (UnifiedMilestone{ForgeKind::gitlab, "acct-1", "gitlab.test", "grp/sub/proj", 3, "Q1", "active",
                                        "2025-03-31", 0, 0, "https://gitlab.test/grp/sub/proj/-/milestones/3"}));
    auto tea = list_milestones(context(ForgeKind::gitea, "gitea.test"), "octo/app", std::nullopt);
    ASSERT_EQ(tea.size(), 1u);
    EXPECT_EQ(tea[0], (UnifiedMilestone{ForgeKind::gitea, "acct-1", "gitea.test", "octo/app", 12, "M", "open",
                                        "2025-01-01T00:00:00Z", 1, -1, "https://gitea.test/octo/app/milestone/12"}));
    EXPECT_EQ(records::to_json(tea[0]),
              R"({"provider":"gitea","account_id":"acct-1","host":"gitea.test","repo":"octo/app","number":12,)"
              R"("title":"M","state":"open","due_on":"2025-01-01T00:00:00Z","open_issues":1,"closed_issues":-1,)"
              R"("web_url":"https://gitea.test/octo/app/milestone/12"})");

    // An error object, a refusal, an HTML page: an empty list.
    for (ForgeReply reply : {ForgeReply{200, R"({"message":"Not Found"})"}, ForgeReply{404, "[]"}, ForgeReply{304, ""},
                             ForgeReply{200, "<html></html>", "text/html"}, ForgeReply{500, "[]"}}) {
        gh().on("GET", "/repos/octo/app/milestones?state=open&per_page=100", reply);
        EXPECT_TRUE(list_milestones(context(ForgeKind::github, "github.com"), "octo/app", std::nullopt).empty())
            << reply.status << reply.body;
    }
}

// ---- project boards ----

TEST_F(RepoTools, GithubBoardsAskGraphqlForTheLoginInOneArgument) {
    struct Case {
        std::optional<std::string> owner, scope;
        std::string field, login;
    } cases[] = {
        {std::nullopt, std::nullopt, "user", "me"},
        {"acme", "org", "organization", "acme"},
        {"acme", "ORG", "user", "acme"},
        {"", "user", "user", ""},
        {"a\"b\\c\nd", std::nullopt, "user", "a\"b\\c\nd"},
        {"tab\t\x01 \xc3\xa4", std::nullopt, "user", "tab\t\x01 \xc3\xa4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        gh().reset();
        const std::string data = R"({"data":{")" + c.field + R"(":{"projectsV2":{"nodes":[
            {"id":"PVT_1","title":"Road","url":"https://github.com/orgs/acme/projects/1","closed":true},
            {"id":"PVT_2","closed":"true"}, 5]}}}})";
        gh().on("POST", "/graphql", {.body = data});
        ProjectBoardsReq req{"acct-1", c.owner, c.scope, std::nullopt};
        auto boards = list_project_boards(context(ForgeKind::github, "github.com"), req);
        ASSERT_EQ(boards.size(), 3u);
        EXPECT_EQ(boards[0], (ProjectBoard{ForgeKind::github, "acct-1", "github.com", "PVT_1", "Road", "closed",
                                           "https://github.com/orgs/acme/projects/1", c.login}));
        EXPECT_EQ(boards[1],
                  (ProjectBoard{ForgeKind::github, "acct-1", "github.com", "PVT_2", "", "open", "", c.login}));
        EXPECT_EQ(boards[2], (ProjectBoard{ForgeKind::github, "acct-1", "github.com", "", "", "open", "", c.login}));

        const auto seen = gh().requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, "POST");
        EXPECT_EQ(seen[0].header("Authorization"), "Bearer tok-gh");
        EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
        EXPECT_FALSE(seen[0].has_header("X-GitHub-Api-Version"));
        EXPECT_NE(seen[0].header("Accept"), "application/vnd.github+json");
        const json body = json::parse(seen[0].body);
        ASSERT_EQ(body.size(), 1u);
        EXPECT_EQ(seen[0].body, (json{{"query", body["query"]}}.dump()));
        // The login comes back out of the query as exactly one string argument.
        const std::string query = body["query"];
        const std::string head = "query { " + c.field + "(login: ";
        ASSERT_EQ(query.rfind(head, 0), 0u) << query;
        const std::string tail = ") { projectsV2(first: 20) { nodes { id title url closed } } } }";
        ASSERT_TRUE(query.ends_with(tail)) << query;
        const std::string literal = query.substr(head.size(), query.size() - head.size() - tail.size());
        EXPECT_EQ(json::parse(literal), c.login) << literal;  // GraphQL's escapes are JSON's here
    }
}

TEST_F(RepoTools, BoardsOnEnterpriseGitlabAndOtherForges) {
    ghe().on("POST", "/api/graphql", {.body = R"({"errors":[{"message":"denied"}]})"});
    EXPECT_TRUE(list_project_boards(context(ForgeKind::github, "ghe.test"), {"acct-1"}).empty());
    ASSERT_EQ(lines(ghe()), (std::vector<std::string>{"POST /api/graphql"}));
    // Data without the projects, a refusal: empty.
    ghe().on("POST", "/api/graphql", {.body = R"({"data":{"user":{"projectsV2":{"nodes":{}}}}})"});
    EXPECT_TRUE(list_project_boards(context(ForgeKind::github, "ghe.test"), {"acct-1"}).empty());
    ghe().on("POST", "/api/graphql", {401, R"({"data":{"user":{"projectsV2":{"nodes":[{}]}}}})"});
    EXPECT_TRUE(list_project_boards(context(ForgeKind::github, "ghe.test"), {"acct-1"}).empty());

    gl().on("GET", "/api/v4/projects/grp%2Fproj/boards",
            {.body = R"([{"id":7,"name":"Development"},{"name":"No id"},{"id":1.5,"name":2},[]])"});
    auto boards = list_project_boards(context(ForgeKind::gitlab, "gitlab.test"),
                                      {"acct-1", "ignored", "org", std::string("grp/proj")});
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[0], (ProjectBoard{ForgeKind::gitlab, "acct-1", "gitlab.test", "7", "Development", "open",
                                       "https://gitlab.test/grp/proj/-/boards/7", "grp/proj"}));
    EXPECT_EQ(boards[1].id, "0");
    EXPECT_EQ(boards[1].web_url, "https://gitlab.test/grp/proj/-/boards/0");
    EXPECT_EQ(boards[2].id, "0");
    EXPECT_EQ(boards[2].title, "");
    EXPECT_EQ(boards[3], (ProjectBoard{ForgeKind::gitlab, "acct-1", "gitlab.test", "0", "", "open",
                                       "https://gitlab.test/grp/proj/-/boards/0", "grp/proj"}));
    ASSERT_EQ(lines(gl()), (std::vector<std::string>{"GET /api/v4/projects/grp%2Fproj/boards"}));
    expect_account_headers(gl().requests()[0], ForgeKind::gitlab);
    gl().on("GET", "/api/v4/projects/grp%2Fproj/boards", {200, R"({"message":"x"})"});
    EXPECT_TRUE(
        list_project_boards(context(ForgeKind::gitlab, "gitlab.test"), {"acct-1", {}, {}, std::string("grp/proj")})
            .empty());

    gl().reset();
    ghe().reset();
    EXPECT_TRUE(list_project_boards(context(ForgeKind::gitlab, "gitlab.test"), {"acct-1"}).empty());
    EXPECT_TRUE(
        list_project_boards(context(ForgeKind::gitea, "gitea.test"), {"acct-1", {}, {}, std::string("o/r")}).empty());
    EXPECT_TRUE(nothing_sent());
}

// ---- wiki ----

TEST_F(RepoTools, WikiPagesPerForge) {
    EXPECT_EQ(list_wiki_pages(context(ForgeKind::github, "github.com"), "octo/app"),
              (std::vector<WikiPage>{{"Home", "Home", "markdown", "https://github.com/octo/app/wiki"}}));
    EXPECT_TRUE(nothing_sent());

    gl().on(
        "GET", "/api/v4/projects/grp%2Fsub%2Fproj/wikis",
        {.body =
             R"([{"title":"Setup","slug":"setup","format":"markdown"},{"title":"Ops","slug":"ops","format":"asciidoc"},
                         {"title":"Raw","format":3},{"slug":null}, 1])"});
    EXPECT_EQ(list_wiki_pages(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj"),
              (std::vector<WikiPage>{
                  {"Setup", "setup", "markdown", "https://gitlab.test/grp/sub/proj/-/wikis/setup"},
                  {"Ops", "ops", "asciidoc", "https://gitlab.test/grp/sub/proj/-/wikis/ops"},
                  {"Raw", "", "markdown", "https://gitlab.test/grp/sub/proj/-/wikis/"},
                  {"", "", "markdown", "https://gitlab.test/grp/sub/proj/-/wikis/"},
                  {"", "", "markdown", "https://gitlab.test/grp/sub/proj/-/wikis/"},
              }));
    gt().on(
        "GET", "/api/v1/repos/octo/app/wiki/pages",
        {.body =
             R"([{"title":"Home","sub_url":"Home","format":"org","html_url":"https://gitea.test/octo/app/wiki/Home"},
                         {"title":2}])"});
    EXPECT_EQ(list_wiki_pages(context(ForgeKind::gitea, "gitea.test"), "octo/app"),
              (std::vector<WikiPage>{{"Home", "Home", "markdown", "https://gitea.test/octo/app/wiki/Home"},
                                     {"", "", "markdown", ""}}));
    expect_account_headers(gl().requests().at(0), ForgeKind::gitlab);
    expect_account_headers(gt().requests().at(0), ForgeKind::gitea);

    for (int status : {403, 404}) {
        gt().on("GET", "/api/v1/repos/octo/app/wiki/pages", {status, "[]"});
        EXPECT_TRUE(list_wiki_pages(context(ForgeKind::gitea, "gitea.test"), "octo/app").empty());
    }
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/wikis", {200, "[] trailing"});
    EXPECT_TRUE(list_wiki_pages(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj").empty());
    gl().reset();
    gt().reset();
    EXPECT_TRUE(list_wiki_pages(context(ForgeKind::bitbucket, "bitbucket.org"), "octo/app").empty());
    EXPECT_TRUE(nothing_sent());

    EXPECT_EQ(wiki_clone_url(account(ForgeKind::bitbucket, "bitbucket.org"), "team/app"),
              "https://bitbucket.org/team/app.wiki.git");
    EXPECT_EQ(wiki_clone_url(account(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj"),
              "https://gitlab.test/grp/sub/proj.wiki.git");
}

// ---- pipeline artifacts ----

TEST_F(RepoTools, GithubArtifactsLinkToTheWebHost) {
    const std::string body = R"({"total_count":3,"artifacts":[
        {"id":11,"name":"dist","size_in_bytes":2048,"archive_download_url":"https://api/zip/11","created_at":"2025-01-01T00:00:00Z"},
        {"name":"logs","size_in_bytes":1.5,"created_at":5},
        "x"]})";
    ghe().on("GET", "/api/v3/repos/octo/app/actions/runs/42/artifacts?per_page=100", {.body = body});
    auto got = list_pipeline_artifacts(context(ForgeKind::github, "ghe.test"), "octo/app", "42");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0],
              (PipelineArtifact{"11", "dist", 2048, "https://api/zip/11",
                                "https://ghe.test/octo/app/actions/runs/42/artifacts/11", "2025-01-01T00:00:00Z"}));
    EXPECT_EQ(got[1],
              (PipelineArtifact{"0", "logs", 0, "", "https://ghe.test/octo/app/actions/runs/42/artifacts/0", ""}));
    EXPECT_EQ(got[2].web_url, "https://ghe.test/octo/app/actions/runs/42/artifacts/0");
    expect_account_headers(ghe().requests().at(0), ForgeKind::github);

    for (ForgeReply reply : {ForgeReply{404, body}, ForgeReply{200, R"({"total_count":0})"},
                             ForgeReply{200, R"({"artifacts":{}})"}, ForgeReply{200, "<html/>", "text/html"}}) {
        ghe().on("GET", "/api/v3/repos/octo/app/actions/runs/42/artifacts?per_page=100", reply);
        EXPECT_TRUE(list_pipeline_artifacts(context(ForgeKind::github, "ghe.test"), "octo/app", "42").empty())
            << reply.body;
    }
    ghe().reset();
    for (std::string run : {"../1", "4?2", "4#2", ""})
        EXPECT_EQ(error_of([&] {
                      list_pipeline_artifacts(context(ForgeKind::github, "ghe.test"), "octo/app", run);
                  }).rfind("invalid argument: invalid forge name", 0),
                  0u)
            << run;
    EXPECT_TRUE(list_pipeline_artifacts(context(ForgeKind::gitea, "gitea.test"), "octo/app", "42").empty());
    EXPECT_TRUE(nothing_sent());
}

TEST_F(RepoTools, GitlabArtifactsComeFromJobsWithAnArchive) {
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/pipelines/9/jobs?per_page=100",
            {.body = R"([{"id":1,"name":"build"},
                         {"id":2,"name":"test","artifacts_file":{"filename":"report.zip","size":300},
                          "web_url":"https://gitlab.test/grp/sub/proj/-/jobs/2","created_at":"2025-02-02"},
                         {"id":3,"name":"lint","artifacts_file":{"filename":null}},
                         {"id":2.0,"artifacts_file":{"filename":"a.zip"}}, 7])"});
    auto got = list_pipeline_artifacts(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "9");
    EXPECT_EQ(
        got,
        (std::vector<PipelineArtifact>{
            {"2", "test - report.zip", 300, "https://gitlab.test/api/v4/projects/grp%2Fsub%2Fproj/jobs/2/artifacts",
             "https://gitlab.test/grp/sub/proj/-/jobs/2", "2025-02-02"},
            {"0", " - a.zip", 0, "https://gitlab.test/api/v4/projects/grp%2Fsub%2Fproj/jobs/0/artifacts", "", ""},
        }));
    expect_account_headers(gl().requests().at(0), ForgeKind::gitlab);
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/pipelines/9/jobs?per_page=100", {401, "[]"});
    EXPECT_TRUE(list_pipeline_artifacts(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/proj", "9").empty());
}

// ---- coverage trend ----

TEST(CoverageMapping, CoverageTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        json value;
        std::optional<double> expected;
    } cases[] = {
        {"72.30", 72.3},        {80, 80.0},
        {85.5, 85.5},           {"-1e2", -100.0},
        {"+.5", 0.5},           {"5.", 5.0},
        {"1E-1", 0.1},          {"INF", inf},
        {"-Infinity", -inf},    {"1e999", inf},
        {"n/a", std::nullopt},  {"85.5%", std::nullopt},
        {" 85", std::nullopt},  {"85 ", std::nullopt},
        {"", std::nullopt},     {".", std::nullopt},
        {"e5", std::nullopt},   {"1e", std::nullopt},
        {"0x10", std::nullopt}, {"infin", std::nullopt},
        {"--1", std::nullopt},  {nullptr, std::nullopt},
        {true, std::nullopt},   {json::array({1}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pipeline_coverage(json{{"coverage", c.value}}), c.expected) << c.value.dump();
    EXPECT_TRUE(std::isnan(*pipeline_coverage(json{{"coverage", "nan"}})));
    EXPECT_EQ(pipeline_coverage(json::object()), std::nullopt);
    EXPECT_EQ(pipeline_coverage(json("72")), std::nullopt);
}

TEST(CoverageMapping, EqualTimesKeepTheAnswersOrderInALongList) {
    std::vector<json> pipelines;
    std::vector<std::string> expected_a, expected_b;
    for (int i = 0; i < 40; ++i) {
        const std::string time = i % 3 == 0 ? "2025-01-02" : "2025-01-01";
        pipelines.push_back({{"sha", std::to_string(i)}, {"coverage", i}, {"created_at", time}});
        (i % 3 == 0 ? expected_b : expected_a).push_back(std::to_string(i));
    }
    std::vector<std::string> shas;
    for (const auto& p : coverage_points(pipelines, std::nullopt))
        shas.push_back(p.commit);
    expected_a.insert(expected_a.end(), expected_b.begin(), expected_b.end());
    EXPECT_EQ(shas, expected_a);
}

TEST_F(RepoTools, CoverageTrendFiltersAndSortsOldestFirst) {
    const std::string target = "/api/v4/projects/grp%2Fsub%2Fproj/pipelines?per_page=50&order_by=updated_at";
    gl().on("GET", target,
            {.body = R"([{"ref":"main","sha":"c3","coverage":"72.30","created_at":"2025-01-03","web_url":"w3"},
                         {"ref":"develop","sha":"c2","coverage":80,"created_at":"2025-01-02"},
                         {"ref":"main","coverage":null,"created_at":"2025-01-02"},
                         {"ref":"main","sha":"c1","coverage":"n/a","created_at":"2025-01-01"},
                         {"ref":"main","sha":"tie-a","coverage":"inf","created_at":"2025-01-01"},
                         {"ref":"main","sha":"tie-b","coverage":1,"created_at":"2025-01-01"},
                         {"ref":7,"sha":"noref","coverage":2}, "x"])"});
    auto ctx = context(ForgeKind::gitlab, "gitlab.test");
    auto all = coverage_trend(ctx, "grp/sub/proj", std::nullopt);
    std::vector<std::string> shas;
    for (const auto& p : all)
        shas.push_back(p.commit);
    EXPECT_EQ(shas, (std::vector<std::string>{"noref", "tie-a", "tie-b", "c2", "c3"}));
    EXPECT_EQ(all.back(), (CoveragePoint{"main", "c3", 72.3, "2025-01-03", "w3"}));
    EXPECT_EQ(records::to_json(all[1]),
              R"({"ref_name":"main","commit":"tie-a","coverage":null,"created_at":"2025-01-01","web_url":""})");
    EXPECT_EQ(records::to_json(all[3]),
              R"({"ref_name":"develop","commit":"c2","coverage":80.0,"created_at":"2025-01-02","web_url":""})");
    EXPECT_EQ(coverage_trend(ctx, "grp/sub/proj", std::string("")).size(), 5u);
    auto main_only = coverage_trend(ctx, "grp/sub/proj", std::string("main"));
    ASSERT_EQ(main_only.size(), 3u);
    EXPECT_EQ(main_only[0].commit, "tie-a");
    EXPECT_TRUE(coverage_trend(ctx, "grp/sub/proj", std::string("Main")).empty());
    for (const auto& r : gl().requests()) {
        EXPECT_EQ(r.method + " " + r.target, "GET " + target);
        expect_account_headers(r, ForgeKind::gitlab);
    }
    gl().on("GET", target, {403, "[]"});
    EXPECT_TRUE(coverage_trend(ctx, "grp/sub/proj", std::nullopt).empty());
    gl().reset();
    for (ForgeKind kind : {ForgeKind::github, ForgeKind::gitea, ForgeKind::bitbucket, ForgeKind::custom})
        EXPECT_TRUE(coverage_trend(context(kind, "github.com"), "octo/app", std::nullopt).empty());
    EXPECT_TRUE(nothing_sent());
}

// ---- transfer ----

TEST_F(RepoTools, TransferChecklistPerForge) {
    auto lab = transfer_checklist(context(ForgeKind::gitlab, "gitlab.test"), "grp/sub/tool", " \t\u00a0");
    EXPECT_EQ(lab,
              (std::vector<TransferCheckItem>{
                  {"new-owner-set", "New owner specified", "fail", "Required"},
                  {"local-remote", "Local clones", "warn",
                   "Update local `origin` to https://gitlab.test/ \t\u00a0/<repo> after the transfer completes."}}));
    EXPECT_TRUE(nothing_sent());

    gh().on("GET", "/repos/octo/tool/branches?protected=true", {.body = "[]"});
    gh().on("GET", "/repos/octo/tool/hooks", {.body = R"([{"id":1},{"id":2}])"});
    auto hub = transfer_checklist(context(ForgeKind::github, "github.com"), "octo/tool", " acme ");
    EXPECT_EQ(hub,
              (std::vector<TransferCheckItem>{
                  {"new-owner-set", "New owner specified", "ok", "Will transfer to ` acme `"},
                  {"protected-branches", "Protected branches", "ok",
                   "0 protected branch(es) detected; they will move with the repo."},
                  {"webhooks", "Webhooks", "warn", "2 webhook(s) configured; verify with new owner after transfer."},
                  {"local-remote", "Local clones", "warn",
                   "Update local `origin` to https://github.com/ acme /<repo> after the transfer completes."}}));
    EXPECT_EQ(lines(gh()),
              (std::vector<std::string>{"GET /repos/octo/tool/branches?protected=true", "GET /repos/octo/tool/hooks"}));
    for (const auto& r : gh().requests())
        expect_account_headers(r, ForgeKind::github);

    // A branches answer that is an object counts 0; refused hooks leave their item out.
    gh().on("GET", "/repos/octo/tool/branches?protected=true", {.body = R"({"name":"main"})"});
    gh().on("GET", "/repos/octo/tool/hooks", {404, "[]"});
    auto partial = transfer_checklist(context(ForgeKind::github, "github.com"), "octo/tool", "acme");
    std::vector<std::string> ids;
    for (const auto& item : partial)
        ids.push_back(item.id + ":" + item.state);
    EXPECT_EQ(ids, (std::vector<std::string>{"new-owner-set:ok", "protected-branches:ok", "local-remote:warn"}));
}

TEST_F(RepoTools, TransferSendsItsBodyAndAnswersTheNewName) {
    gh().on("POST", "/repos/octo/tool/transfer", {202, R"({"full_name":"octo/tool"})"});
    EXPECT_EQ(transfer_repository(context(ForgeKind::github, "github.com"), "octo/tool", "acme"), "acme/tool");
    auto seen = gh().requests().at(0);
    EXPECT_EQ(seen.body, R"({"new_owner":"acme"})");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    expect_account_headers(seen, ForgeKind::github);

    gl().on("PUT", "/api/v4/projects/group%2Fsub%2Ftool/transfer", {200, "{}"});
    EXPECT_EQ(transfer_repository(context(ForgeKind::gitlab, "gitlab.test"), "group/sub/tool", "acme"), "acme/tool");
    EXPECT_EQ(gl().requests().at(0).body, R"({"namespace":"acme"})");
    expect_account_headers(gl().requests().at(0), ForgeKind::gitlab);

    gh().on("POST", "/repos/octo/tool/transfer", {404, R"({"message":"Not Found"})"});
    EXPECT_EQ(error_of([&] { transfer_repository(context(ForgeKind::github, "github.com"), "octo/tool", "acme"); }),
              R"(transfer failed: 404 Not Found {"message":"Not Found"})");
    gh().on("POST", "/repos/octo/tool/transfer", {503, "<html>down</html>", "text/html"});
    EXPECT_EQ(error_of([&] { transfer_repository(context(ForgeKind::github, "github.com"), "octo/tool", "acme"); }),
              "transfer failed: 503 Service Unavailable <html>down</html>");

    gh().reset();
    gl().reset();
    EXPECT_EQ(error_of([&] { transfer_repository(context(ForgeKind::gitea, "gitea.test"), "octo/tool", "acme"); }),
              "invalid argument: transfer only supported on GitHub and GitLab");
    EXPECT_EQ(error_of([&] { transfer_repository(context(ForgeKind::gitlab, "gitlab.test"), "grp/../tool", "acme"); }),
              "invalid argument: invalid forge name: grp/../tool");
    EXPECT_TRUE(nothing_sent());
}

// ---- a forge that cannot be reached ----

TEST_F(RepoTools, AnUnreachableForgeFailsTheReadsButOnlyThinsTheChecklist) {
    // "closed.test" leads to a port nobody listens on: forgiving reads still fail, with the
    // client's text, rather than pass an empty list off as the forge's answer.
    auto lab = context(ForgeKind::gitlab, "closed.test");
    const std::vector<std::function<void()>> reads = {
        [&] { list_milestones(lab, "grp/proj", std::nullopt); },
        [&] { get_branch_protection(lab, "grp/proj", "main"); },
        [&] { read_automerge(lab, "grp/proj"); },
        [&] { list_wiki_pages(lab, "grp/proj"); },
        [&] { list_pipeline_artifacts(lab, "grp/proj", "1"); },
        [&] { coverage_trend(lab, "grp/proj", std::nullopt); },
        [&] {
            list_project_boards(lab, {"acct-1", {}, {}, std::string("grp/proj")});
        },
    };
    for (const auto& read : reads) {
        AppError e = test::app_error_of(read);
        EXPECT_EQ(e.kind(), ErrorKind::Other) << e.text();
        EXPECT_FALSE(e.text().empty());
    }
    auto items = transfer_checklist(context(ForgeKind::github, "closed.test"), "octo/app", "acme");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "new-owner-set");
    EXPECT_EQ(items[1].id, "local-remote");
}

// ---- homepage ----

TEST_F(RepoTools, HomepageOnGithubAndGitea) {
    gh().on("PATCH", "/repos/octo/app", {200, "{}"});
    gt().on("PATCH", "/api/v1/repos/octo/app", {200, "{}"});
    EXPECT_EQ(set_repo_homepage(context(ForgeKind::github, "github.com"), "octo/app", "https://octo.dev"),
              "https://octo.dev");
    EXPECT_EQ(set_repo_homepage(context(ForgeKind::gitea, "gitea.test"), "octo/app", ""), "");
    EXPECT_EQ(gh().requests().at(0).body, R"({"homepage":"https://octo.dev"})");
    EXPECT_EQ(gt().requests().at(0).body, R"({"website":""})");
    expect_account_headers(gh().requests().at(0), ForgeKind::github);
    expect_account_headers(gt().requests().at(0), ForgeKind::gitea);

    gh().on("PATCH", "/repos/octo/app", {404, "{}"});
    gt().on("PATCH", "/api/v1/repos/octo/app", {403, "{}"});
    EXPECT_EQ(error_of([&] { set_repo_homepage(context(ForgeKind::github, "github.com"), "octo/app", "x"); }),
              "github homepage set failed: 404 Not Found");
    EXPECT_EQ(error_of([&] { set_repo_homepage(context(ForgeKind::gitea, "gitea.test"), "octo/app", "x"); }),
              "gitea homepage set failed: 403 Forbidden");

    gh().reset();
    gt().reset();
    EXPECT_EQ(error_of([&] { set_repo_homepage(context(ForgeKind::gitlab, "gitlab.test"), "grp/app", "x"); }),
              "invalid argument: GitLab does not expose a homepage URL field");
    for (ForgeKind kind : {ForgeKind::bitbucket, ForgeKind::custom})
        EXPECT_EQ(error_of([&] { set_repo_homepage(context(kind, "bitbucket.org"), "team/app", "x"); }),
                  "invalid argument: homepage editing not supported on this provider");
    EXPECT_TRUE(nothing_sent());
}

}  // namespace
}  // namespace qm::forge
