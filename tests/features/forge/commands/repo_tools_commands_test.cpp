// The repository forge tools as the front end runs them (through the headless driver), with the
// accounts in multiforge.toml, their tokens in a real keyring (tests/support/with_keyring.sh) and
// the fake forges on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/account_store.hpp"
#include "features/forge/forge_credentials.hpp"
#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::forge {
namespace {

using Json = nlohmann::ordered_json;
using forge::ForgeAccount;
using state::ForgeKind;
using test::FakeForge;
using test::invoke_text;
using Answer = test::InvokedText;

// The username matters beyond filling the record: the project board answer below gives "me" as the
// owner.
ForgeAccount account(std::string id, ForgeKind kind, std::string host) {
    ForgeAccount a;
    a.id = std::move(id);
    a.provider = kind;
    a.host = std::move(host);
    a.username = "me";
    a.label = "Me";
    return a;
}

// Every test starts with the same five accounts, four of which have a token in the keyring. The
// accounts and the tokens are kept apart, so both have to be set up and cleaned up.
class RepoToolsCommands : public ::testing::Test {
protected:
    // The account "notoken" is saved without a token on purpose, for the refusals below. It shares
    // provider and host with "gh", so only the id tells their tokens apart.
    void SetUp() override {
        forge::MultiForgeConfig config;
        config.accounts = {
            account("gh", ForgeKind::github, "github.com"), account("gl", ForgeKind::gitlab, "gitlab.test"),
            account("gt", ForgeKind::gitea, "gitea.test"), account("bb", ForgeKind::bitbucket, "bitbucket.org"),
            account("notoken", ForgeKind::github, "github.com")};
        forge::multiforge_config_save(config);
        forge::forge_account_token_store(ForgeKind::github, "github.com", "gh", "ghp-one");
        forge::forge_account_token_store(ForgeKind::gitlab, "gitlab.test", "gl", "glpat-two");
        forge::forge_account_token_store(ForgeKind::gitea, "gitea.test", "gt", "gt-three");
        forge::forge_account_token_store(ForgeKind::bitbucket, "bitbucket.org", "bb", "bb-four");
    }
    // The saved accounts tell which tokens to erase, so the tokens must go first and the
    // configuration last. In the other order the list would be empty and the tokens would stay in
    // the keyring.
    void TearDown() override {
        for (const auto& a : forge::multiforge_config_snapshot().accounts)
            forge::forge_account_token_erase(a.provider, a.host, a.id);
        forge::multiforge_config_save({});
    }
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }
    FakeForge& gt() { return forges_.gitea(); }
    // True while the GitHub, GitLab and Gitea fakes have recorded no request, which shows that a
    // refusal came before any call to them.
    bool nothing_sent() { return gh().requests().empty() && gl().requests().empty() && gt().requests().empty(); }

    // Declared before the fakes, so the environment exists before they start and outlasts them.
    test::CredEnv env_;
    test::FakeForges forges_;
};

// The replies are compared as raw text, so the order of the keys, the empty strings and the nulls
// are all part of what is checked.
TEST_F(RepoToolsCommands, EachCommandAnswersItsRecordAsWritten) {
    // Serves both auto-merge commands. The PATCH returns an empty object, so the merge methods in
    // the answer to the set command can only come from this reply.
    gh().on("GET", "/repos/octo/app", {.body = R"({"allow_auto_merge":true,"allow_merge_commit":true})"});
    gh().on("PATCH", "/repos/octo/app", {.body = "{}"});
    // The query is part of the target, so this reply also fixes how the command builds it:
    // state=closed comes from the request, while per_page=100 does not.
    gh().on("GET", "/repos/octo/app/milestones?state=closed&per_page=100", {.body = R"([{"number":2,"title":"v2"}])"});
    gh().on("POST", "/graphql", {.body = R"({"data":{"user":{"projectsV2":{"nodes":[{"id":"P","title":"T"}]}}}})"});
    gh().on("GET", "/repos/octo/app/actions/runs/42/artifacts?per_page=100",
            {.body = R"({"artifacts":[{"id":5,"name":"dist","size_in_bytes":10}]})"});
    gh().on("GET", "/repos/octo/app/branches?protected=true", {.body = R"([{"name":"main"}])"});
    // The transfer checklist must get by without the hooks: this server error leads to no entry in
    // the list and does not fail the command.
    gh().on("GET", "/repos/octo/app/hooks", {503, "<html>busy</html>", "text/html"});
    // The page comes without a format or a link. The answer fills in markdown and builds the link
    // from the host, the project and the slug.
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/wikis", {.body = R"([{"title":"Setup","slug":"setup"}])"});
    // GitLab gives the coverage as the string "91.5", and the answer must hold the number 91.5.
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/pipelines?per_page=50&order_by=updated_at",
            {.body = R"([{"ref":"main","sha":"abc","coverage":"91.5","created_at":"2025-01-01"}])"});
    gt().on("PATCH", "/api/v1/repos/octo/app", {.body = "{}"});

    // The directory has to live until the cases have run, since one of them reads the file in it.
    // Its path also appears in the expected reply.
    test::TempDir clone("qm-clone");
    test::write_file(clone.path() / ".devcontainer.json", R"({"image":"img","name":"n"})");

    // Used for the GitHub wiki case. No wiki reply is registered on that fake, and the answer is a
    // single Home page whose link is the wiki itself.
    const Json gh_repo = {{"account_id", "gh"}, {"repo", "octo/app"}};
    // The arguments go in as written: some commands take their fields directly, others inside req,
    // and req may be an array read by position. The branch feature/x shows two ways to build a
    // link: the Gitpod one keeps the slash, the Codespaces one writes it as %2F.
    struct Case {
        std::string name;
        Json args;
        std::string reply;
    } cases[] = {
        {"forge_automerge_get",
         {{"accountId", "gh"}, {"repo", "octo/app"}},
         R"({"enabled":true,"allowed_merge_methods":["merge"]})"},
        {"forge_automerge_set",
         {{"req", Json::parse(R"(["gh","octo/app",true])")}},
         R"({"enabled":true,"allowed_merge_methods":["merge"]})"},
        {"unified_forge_milestones",
         {{"req", {{"account_id", "gh"}, {"repo", "octo/app"}, {"state", "closed"}}}},
         R"([{"provider":"github","account_id":"gh","host":"github.com","repo":"octo/app","number":2,"title":"v2",)"
         R"("state":"","due_on":null,"open_issues":0,"closed_issues":0,"web_url":""}])"},
        {"forge_project_boards_list",
         {{"req", {{"account_id", "gh"}}}},
         R"([{"provider":"github","account_id":"gh","host":"github.com","id":"P","title":"T","state":"open",)"
         R"("web_url":"","owner":"me"}])"},
        {"forge_wiki_pages",
         {{"req", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}}}},
         R"([{"title":"Setup","slug":"setup","format":"markdown","web_url":"https://gitlab.test/grp/sub/proj/-/wikis/setup"}])"},
        {"forge_wiki_pages",
         {{"req", gh_repo}},
         R"([{"title":"Home","slug":"Home","format":"markdown","web_url":"https://github.com/octo/app/wiki"}])"},
        {"forge_wiki_clone_url",
         {{"req", {{"account_id", "bb"}, {"repo", "team/app"}}}},
         R"("https://bitbucket.org/team/app.wiki.git")"},
        {"forge_pipeline_artifacts",
         {{"req", {{"account_id", "gh"}, {"repo", "octo/app"}, {"run_id", "42"}, {"job_id", "7"}}}},
         R"([{"id":"5","name":"dist","size_bytes":10,"download_url":"",)"
         R"("web_url":"https://github.com/octo/app/actions/runs/42/artifacts/5","created_at":""}])"},
        {"forge_coverage_trend",
         {{"req", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}, {"ref_filter", nullptr}}}},
         R"([{"ref_name":"main","commit":"abc","coverage":91.5,"created_at":"2025-01-01","web_url":""}])"},
        {"gitpod_url",
         {{"req", {{"account_id", "gl"}, {"repo", "grp/app"}, {"branch", "feature/x"}}}},
         R"("https://gitpod.io/#https://gitlab.test/grp/app/tree/feature/x")"},
        {"codespaces_url",
         {{"req", {{"account_id", "gh"}, {"repo", "octo/app"}, {"branch", "feature/x"}}}},
         R"("https://codespaces.new/octo/app?ref=feature%2Fx")"},
        {"devcontainer_detect",
         {{"req", {{"repo_path", clone.path().string()}}}},
         R"({"present":true,"path":")" + (clone.path() / ".devcontainer.json").string() +
             R"(","image":"img","name":"n"})"},
        {"repo_transfer_checklist",
         {{"req", {{"account_id", "gh"}, {"repo", "octo/app"}, {"new_owner", "acme"}}}},
         R"([{"id":"new-owner-set","label":"New owner specified","state":"ok","detail":"Will transfer to `acme`"},)"
         R"({"id":"protected-branches","label":"Protected branches","state":"warn",)"
         R"("detail":"1 protected branch(es) detected; they will move with the repo."},)"
         R"({"id":"local-remote","label":"Local clones","state":"warn",)"
         R"("detail":"Update local `origin` to https://github.com/acme/<repo> after the transfer completes."}])"},
        {"forge_repo_homepage_set",
         {{"req", {{"account_id", "gt"}, {"repo", "octo/app"}, {"homepage", "https://x.dev"}}}},
         R"("https://x.dev")"},
    };
    // All cases run against the same fakes without a reset, so the checks after the loop see the
    // requests of every case.
    for (const auto& c : cases) {
        Answer a = invoke_text(c.name, c.args);
        EXPECT_EQ(a.exit_code, 0) << c.name << ": " << a.text;
        EXPECT_EQ(a.text, c.reply) << c.name;
    }
    // The REST calls must all carry the token of "gh", not that of another account. The GraphQL
    // call is left out of this check.
    for (const auto& r : gh().requests()) {
        if (r.target == "/graphql") continue;
        EXPECT_EQ(r.header("Authorization"), "Bearer ghp-one") << r.target;
    }
    // Gitea expects the word "token" before the value, where GitHub gets "Bearer". The homepage
    // goes out under Gitea's own name for it, website.
    EXPECT_EQ(gt().requests().at(0).header("Authorization"), "token gt-three");
    EXPECT_EQ(gt().requests().at(0).body, R"({"website":"https://x.dev"})");
}

// The rule is changed by deleting it and posting a new one, so a refused post would leave the
// branch unprotected. The command therefore posts the old rule again and still reports the
// failure.
TEST_F(RepoToolsCommands, GitlabProtectionRefusedPutsTheOldRuleBack) {
    const std::string base = "/api/v4/projects/grp%2Fsub%2Fproj/protected_branches";
    // The branch must be a single segment, so the slash in release/1.0 becomes %2F. The dot stays
    // as it is.
    const std::string rule = base + "/release%2F1.0";
    // The old rule allows force pushes and the request turns that off, so the two posts below can
    // be told apart by this field.
    gl().on("GET", rule, {.body = R"({"name":"release/1.0","push_access_levels":[{"access_level":40}],
                         "merge_access_levels":[{"access_level":40}],"allow_force_push":true})"});
    gl().on("DELETE", rule, {204, ""});
    // Answers both posts, so putting the old rule back is refused as well. The test fixes what is
    // sent, and that the command ends with the forge's error.
    gl().on("POST", base, {422, R"({"message":"Push access levels are invalid"})"});
    Answer a = invoke_text("forge_branch_protection_set", {{"req",
                                                            {{"account_id", "gl"},
                                                             {"repo", "grp/sub/proj"},
                                                             {"branch", "release/1.0"},
                                                             {"protection", {{"allow_force_push", false}}}}}});
    EXPECT_EQ(a.exit_code, 1);
    EXPECT_EQ(a.value(),
              R"(gitlab protection set failed: 422 Unprocessable Entity {"message":"Push access levels are invalid"})");
    // The space before the body is added every time, so requests without a body end in a space in
    // the expected list.
    std::vector<std::string> seen;
    for (const auto& r : gl().requests())
        seen.push_back(r.method + " " + r.target + " " + r.body);
    // The read must come before the delete, as it is the only source for the old rule. The new
    // rule gives each access level as a single number, while the old one goes back as the lists
    // that were read, with allow_force_push true again.
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  "GET " + rule + " ",
                  "DELETE " + rule + " ",
                  "POST " + base +
                      R"( {"allow_force_push":false,"code_owner_approval_required":false,"merge_access_level":40,)"
                      R"("name":"release/1.0","push_access_level":40})",
                  "POST " + base +
                      R"( {"allow_force_push":true,"allowed_to_merge":[{"access_level":40}],)"
                      R"("allowed_to_push":[{"access_level":40}],"code_owner_approval_required":false,)"
                      R"("name":"release/1.0"})",
              }));
}

// Here the slash of the branch stays in the path, unlike in the GitLab call.
TEST_F(RepoToolsCommands, GithubProtectionKeepsRestrictionsAndAnswersTheReadBack) {
    const std::string rule = "/repos/octo/app/branches/release/1.0/protection";
    // Answers the read before the change and the one after it. The fake does not apply the PUT, so
    // an answer that matches this text must come from the second read.
    gh().on("GET", rule, {.body = R"({"restrictions":{"users":[],"teams":[{"slug":"core"}],"apps":[]},
                         "required_status_checks":{"strict":true,"contexts":["ci"]}})"});
    gh().on("PUT", rule, {.body = "{}"});
    // The protection is given by position and cut short: the first three values are
    // enforce_admins, require_pr_reviews and a review count of 2. The rest take their defaults.
    Answer a = invoke_text("forge_branch_protection_set",
                           {{"req", Json::parse(R"(["gh","octo/app","release/1.0",[true,true,2]])")}});
    EXPECT_EQ(a.exit_code, 0) << a.text;
    // Enforcement is false here although true was requested, and the check "ci" appears although
    // none was sent. The command answers what the forge holds afterwards, not what it was asked to
    // set.
    EXPECT_EQ(a.text, R"({"enforce_admins":false,"require_pr_reviews":false,"required_approving_review_count":0,)"
                      R"("require_code_owner_reviews":false,"allow_force_push":false,"allow_deletion":false,)"
                      R"("required_status_checks":["ci"],"strict_status_checks":true,"required_reviewers":[],)"
                      R"("auto_merge_enabled":false})");
    // Copied before the get command below adds a request of its own. The three are the first read,
    // the PUT and the read back.
    auto seen = gh().requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].method, "PUT");
    // The PUT carries the whole rule, so restrictions the request cannot express must be copied
    // from the first read or they would be lost. The team object is reduced to its slug, "core".
    // The status checks are not kept: the request names none, so null is sent.
    EXPECT_EQ(seen[1].body, R"({"allow_deletions":false,"allow_force_pushes":false,"enforce_admins":true,)"
                            R"("required_pull_request_reviews":{"dismissal_restrictions":{"teams":[],"users":[]},)"
                            R"("require_code_owner_reviews":false,"required_approving_review_count":2},)"
                            R"("required_status_checks":null,"restrictions":{"apps":[],"teams":["core"],"users":[]}})");
    // The read form of the same rule.
    Answer got = invoke_text("forge_branch_protection_get",
                             {{"req", {{"account_id", "gh"}, {"repo", "octo/app"}, {"branch", "release/1.0"}}}});
    // Set and get answer with the same record, so a caller can treat both alike.
    EXPECT_EQ(got.text, a.text);
}

// Every row must fail before a request reaches a forge. Some fail while req is decoded, the others
// on the account, its token or what the provider supports.
TEST_F(RepoToolsCommands, RefusalsBeforeAnyRequest) {
    // The errors are compared whole. The account id is not trimmed, so " gh" is unknown. The two
    // link commands need a stored token even though they only build an address. Booleans must be
    // real ones, neither 1 nor "true". The protection array holds at most ten values, so eleven
    // are refused.
    struct Case {
        std::string name;
        Json req;
        std::string error;
    } cases[] = {
        // Without confirmation nothing is looked up, even an account that does not exist.
        {"repo_transfer_execute",
         {{"account_id", "nobody"}, {"repo", "octo/app"}, {"new_owner", "acme"}, {"confirm", false}},
         "invalid argument: confirmation flag required for repo transfer"},
        {"repo_transfer_execute",
         {{"account_id", "gt"}, {"repo", "octo/app"}, {"new_owner", "acme"}, {"confirm", true}},
         "invalid argument: transfer only supported on GitHub and GitLab"},
        {"forge_branch_protection_set",
         {{"account_id", "bb"}, {"repo", "team/app"}, {"branch", "main"}, {"protection", Json::object()}},
         "invalid argument: branch protection editor only supports GitHub and GitLab"},
        {"forge_automerge_set",
         {{"account_id", "gl"}, {"repo", "grp/app"}, {"enabled", true}},
         "invalid argument: auto-merge toggle only available on GitHub"},
        {"forge_repo_homepage_set",
         {{"account_id", "gl"}, {"repo", "grp/app"}, {"homepage", ""}},
         "invalid argument: GitLab does not expose a homepage URL field"},
        {"forge_repo_homepage_set",
         {{"account_id", "bb"}, {"repo", "team/app"}, {"homepage", ""}},
         "invalid argument: homepage editing not supported on this provider"},
        {"forge_wiki_pages", {{"account_id", " gh"}, {"repo", "octo/app"}}, "invalid argument: no such account ` gh`"},
        {"forge_wiki_clone_url",
         {{"account_id", "notoken"}, {"repo", "octo/app"}},
         "invalid argument: no stored token for account"},
        {"gitpod_url",
         {{"account_id", "notoken"}, {"repo", "octo/app"}},
         "invalid argument: no stored token for account"},
        {"forge_automerge_set",
         {{"account_id", "gh"}, {"repo", "octo/app"}, {"enabled", 1}},
         "invalid args `req` for command `forge_automerge_set`: invalid type: integer `1`, expected a boolean"},
        {"forge_automerge_set",
         {{"account_id", "gh"}, {"repo", "octo/app"}, {"enabled", "true"}},
         "invalid args `req` for command `forge_automerge_set`: invalid type: string \"true\", expected a boolean"},
        {"forge_branch_protection_set",
         {{"account_id", "gh"}, {"repo", "octo/app"}, {"branch", "main"}},
         "invalid args `req` for command `forge_branch_protection_set`: missing field `protection`"},
        {"forge_branch_protection_set",
         {{"account_id", "gh"},
          {"repo", "octo/app"},
          {"branch", "main"},
          {"protection", Json::parse("[false,false,0,false,false,false,[],false,[],false,1]")}},
         "invalid args `req` for command `forge_branch_protection_set`: invalid length 11, expected fewer elements in "
         "array"},
    };
    for (const auto& c : cases) {
        // Each row holds only the content of req, and the wrapping is done here. That is why the
        // decoding errors name `req`.
        Answer a = invoke_text(c.name, {{"req", c.req}});
        EXPECT_EQ(a.exit_code, 1) << c.name;
        EXPECT_EQ(a.value(), c.error) << c.name << " " << c.req;
    }
    EXPECT_TRUE(nothing_sent());
}

// These names become part of a request path. A branch "../../../user" after
// /repos/octo/app/branches/ would resolve to /repos/user, and "main?x" would turn the rest of the
// path into a query. They must be refused, not encoded and sent.
TEST_F(RepoToolsCommands, NamesThatWouldLeaveTheirPathAreRefused) {
    // There is no column for the error, because one common message start is expected for all the
    // rows. They cover branch, repository, state and run id, since each of these ends up in a URL.
    struct Case {
        std::string name;
        Json req;
    } cases[] = {
        {"forge_branch_protection_get", {{"account_id", "gh"}, {"repo", "octo/app"}, {"branch", "../../../user"}}},
        {"forge_branch_protection_get", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}, {"branch", "main?x"}}},
        {"forge_wiki_pages", {{"account_id", "gl"}, {"repo", "grp/../proj"}}},
        {"unified_forge_milestones", {{"account_id", "gt"}, {"repo", "octo/app"}, {"state", "open#frag"}}},
        {"forge_pipeline_artifacts", {{"account_id", "gh"}, {"repo", "octo/app"}, {"run_id", "1?per_page=1"}}},
        {"forge_coverage_trend", {{"account_id", "gl"}, {"repo", "grp/proj#x"}}},
        {"repo_transfer_execute",
         {{"account_id", "gh"}, {"repo", "octo/.."}, {"new_owner", "acme"}, {"confirm", true}}},
        {"forge_repo_homepage_set", {{"account_id", "gh"}, {"repo", "octo/app?"}, {"homepage", "x"}}},
    };
    for (const auto& c : cases) {
        Answer a = invoke_text(c.name, {{"req", c.req}});
        EXPECT_EQ(a.exit_code, 1) << c.name;
        // Only the start of the text is compared, and the whole answer is printed when it differs.
        EXPECT_EQ(a.value().get<std::string>().rfind("invalid argument: invalid forge name", 0), 0u)
            << c.name << ": " << a.text;
    }
    // Has to stand before the valid calls below, which do send requests.
    EXPECT_TRUE(nothing_sent());

    // Subgroups and a branch with a slash go as the forges expect them.
    gl().on("GET", "/api/v4/projects/grp%2Fsub%2Fproj/protected_branches/release%2F1.0", {.body = "{}"});
    // The reply body is empty, so the name in the answer, acme/tool, is put together from the new
    // owner and the old repository name. The status 202 counts as success.
    gh().on("POST", "/repos/octo/tool/transfer", {202, "{}"});
    // An empty rule object is a valid reply: missing fields do not make the read fail.
    EXPECT_EQ(invoke_text("forge_branch_protection_get",
                          {{"req", {{"account_id", "gl"}, {"repo", "grp/sub/proj"}, {"branch", "release/1.0"}}}})
                  .exit_code,
              0);
    EXPECT_EQ(
        invoke_text("repo_transfer_execute",
                    {{"req", {{"account_id", "gh"}, {"repo", "octo/tool"}, {"new_owner", "acme"}, {"confirm", true}}}})
            .text,
        R"("acme/tool")");
    // Exact counts and index 0 work without a reset because the refused names above sent nothing.
    EXPECT_EQ(gl().requests().size(), 1u);
    EXPECT_EQ(gh().requests().at(0).body, R"({"new_owner":"acme"})");
}

}  // namespace
}  // namespace qm::forge
