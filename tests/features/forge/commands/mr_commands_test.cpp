// The merge-request commands as the front end runs them (through the headless driver), with
// tokens in a real keyring (tests/support/with_keyring.sh) and the fake forges on 127.0.0.1.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/forge_hosts.hpp"
#include "git_repo.hpp"
#include "invoke.hpp"

namespace qm::forge {
namespace {

using Json = nlohmann::ordered_json;
using test::FakeForge;
using test::invoke_text;

// The project path group/sub/app travels as one path segment, so its slashes are written as %2F.
constexpr const char* kGlProject = "/api/v4/projects/group%2Fsub%2Fapp";

using Answer = test::InvokedText;  // the reply as written

// A test makes repositories whose origin names a forge, registers answers on the fakes, runs
// commands by repository path and then reads the recorded requests. SetUp stores a token for each
// of the two hosts, so a test that needs a missing token has to remove the host itself.
class MrCommands : public ::testing::Test {
protected:
    void SetUp() override {
        forge_hosts_add_body({"GitLab.Test", state::ForgeKind::gitlab, "glpat-secret"});
        forge_hosts_add_body({"github.com", state::ForgeKind::github, "ghp-secret"});
    }
    // The counter gives each repository its own folder, r1, r2 and so on, so one test can hold
    // several origins. The GitRepo object ends with this function while callers go on using the
    // returned path, so they rely on the folder outliving it.
    std::string repo_with_origin(const std::string& url) {
        test::GitRepo repo(cred_.root() / ("r" + std::to_string(++count_)));
        repo.git({"remote", "add", "origin", url});
        return repo.path().string();
    }
    FakeForge& gh() { return forges_.github(); }
    FakeForge& gl() { return forges_.gitlab(); }

    test::CredEnv cred_;
    test::FakeForges forges_;
    int count_ = 0;
};

// Nine commands run against canned answers, eight on GitLab and one on GitHub. The reply is
// compared as written, so key order and the difference between null and an empty string are part
// of what is checked: a missing author becomes "", a missing `has_conflicts` becomes null.
TEST_F(MrCommands, EachCommandResolvesTheForgeAndAnswersItsRecord) {
    // The host is registered and written in other letter cases than the remote uses.
    const std::string lab = repo_with_origin("https://GITLAB.test/group/sub/app.git");
    // The scp-like form of a remote has to resolve to the same owner and repository as an https
    // address would: octo and app, with the `.git` ending dropped.
    const std::string hub = repo_with_origin("git@github.com:octo/app.git");
    const std::string mr = std::string(kGlProject) + "/merge_requests/4";

    gl().on("GET", std::string(kGlProject) + "/merge_requests?state=opened&per_page=50",
            {200, R"([{"iid":4,"title":"Fix","state":"opened","merge_status":"can_be_merged"}])"});
    // Listing and creating share a path and differ in method and query. The answer carries only a
    // number and a title, so the expected create_mr reply shows the defaults for the other fields.
    gl().on("POST", std::string(kGlProject) + "/merge_requests", {201, R"({"iid":5,"title":"Draft: New"})"});
    gl().on("PUT", mr + "/merge", {200, R"({"web_url":"https://gitlab.test/group/sub/app/-/merge_requests/4"})"});
    gl().on("GET", mr + "/notes?sort=asc&order_by=created_at&per_page=100", {200, "[]"});
    gl().on("POST", mr + "/notes", {201, R"({"id":9,"author":{"username":"bob"},"body":"ok","system":false})"});
    gl().on("GET", mr + "/approvals", {200, R"({"approvals_required":1,"approved":false,"user_can_approve":true})"});
    gl().on("POST", mr + "/approve", {201, "{}"});
    // With no pipeline in the list, mr_pipeline answers the state `none` with no jobs and asks
    // nothing further.
    gl().on("GET", mr + "/pipelines", {200, "[]"});
    // This answer holds no page address, yet the command replies with one that ends in
    // octo/app/pull/4, which therefore has to come from the repository and the number.
    gh().on("PUT", "/repos/octo/app/pulls/4/merge", {200, R"({"merged":true})"});

    struct Case {
        std::string name;
        Json args;
        std::string reply;
    } cases[] = {
        {"list_mrs", {{"path", lab}},
         R"([{"forge":"git_lab","number":4,"title":"Fix","description":"","state":"opened","draft":false,)"
         R"("source_branch":"","target_branch":"","author":"","created_at":"","updated_at":"","web_url":"",)"
         R"("mergeable":true,"merge_status":"can_be_merged","has_conflicts":null}])"},
        {"create_mr",
         {{"path", lab}, {"sourceBranch", "feat"}, {"targetBranch", "main"}, {"title", "New"}, {"description", ""},
          {"draft", true}},
         R"({"forge":"git_lab","number":5,"title":"Draft: New","description":"","state":"","draft":false,)"
         R"("source_branch":"","target_branch":"","author":"","created_at":"","updated_at":"","web_url":"",)"
         R"("mergeable":null,"merge_status":null,"has_conflicts":null})"},
        {"merge_mr", {{"path", lab}, {"number", 4}, {"method", "squash"}, {"deleteSource", false}},
         R"("https://gitlab.test/group/sub/app/-/merge_requests/4")"},
        {"merge_mr", {{"path", hub}, {"number", 4}, {"method", "rebase"}, {"deleteSource", true}},
         R"("https://github.com/octo/app/pull/4")"},
        {"list_mr_comments", {{"path", lab}, {"number", 4}}, "[]"},
        {"post_mr_comment", {{"path", lab}, {"number", 4}, {"body", "ok"}},
         R"({"id":9,"author":"bob","author_avatar_url":null,"body":"ok","created_at":"","updated_at":"","system":false})"},
        {"mr_approvals", {{"path", lab}, {"number", 4}},
         R"({"required":1,"approved_by":[],"can_approve":true,"approved":false})"},
        {"mr_approve", {{"path", lab}, {"number", 4}}, "null"},
        {"mr_pipeline", {{"path", lab}, {"number", 4}}, R"({"state":"none","web_url":"","jobs":[]})"},
    };
    for (const auto& c : cases) {
        Answer a = invoke_text(c.name, c.args);
        EXPECT_EQ(a.exit_code, 0) << c.name << ": " << a.text;
        EXPECT_EQ(a.text, c.reply) << c.name;
    }
    // Every recorded GitLab request must carry the token stored under the mixed-case host name,
    // which shows that the lookup ignores letter case.
    for (const auto& r : gl().requests()) EXPECT_EQ(r.header("PRIVATE-TOKEN"), "glpat-secret") << r.target;
    // Eight of the nine cases use the GitLab repository, and each costs exactly one request. A
    // command that starts to make a second call changes this count.
    EXPECT_EQ(gl().requests().size(), 8u);
    auto merged = gh().requests();
    // The assertion stops the test before merged[0] is read from an empty list. One request also
    // means that `deleteSource` set to true sends no separate branch deletion to GitHub.
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].header("Authorization"), "Bearer ghp-secret");
    // The method goes out under GitHub's own key, and `deleteSource` does not appear in the body
    // at all.
    EXPECT_EQ(merged[0].body, R"({"merge_method":"rebase"})");
}

// Two kinds of refusal are covered: arguments of the wrong type or value, and repositories whose
// origin leads to no known forge. 9223372036854775808 is one more than the largest signed 64-bit
// integer, so it is reported as an invalid value, whereas 1.5 is an invalid type.
TEST_F(MrCommands, RefusedArgumentsAndUnresolvableForgesSendNothing) {
    const std::string lab = repo_with_origin("https://gitlab.test/group/sub/app.git");
    const std::string other = repo_with_origin("https://git.other.example/team/app.git");
    const std::string no_origin = repo_with_origin("https://gitlab.test/x/y.git");
    // The helper always adds an origin, so it is taken away again by opening the same folder a
    // second time.
    test::GitRepo(no_origin).git({"remote", "remove", "origin"});
    struct Case {
        std::string name;
        Json args;
        std::string error;
    } cases[] = {
        {"merge_mr", {{"path", lab}, {"number", 1}, {"method", "fast-forward"}, {"deleteSource", false}},
         "invalid args `method` for command `merge_mr`: unknown variant `fast-forward`, expected one of `merge`, "
         "`squash`, `rebase`"},
        {"merge_mr", {{"path", lab}, {"number", 1}, {"method", 2}, {"deleteSource", false}},
         "invalid args `method` for command `merge_mr`: invalid type: integer `2`, expected enum MergeMethod"},
        {"mr_pipeline", {{"path", lab}, {"number", 1.5}},
         "invalid args `number` for command `mr_pipeline`: invalid type: floating point `1.5`, expected i64"},
        {"mr_approvals", {{"path", lab}, {"number", 9223372036854775808ull}},
         "invalid args `number` for command `mr_approvals`: invalid value: integer `9223372036854775808`, expected i64"},
        {"post_mr_comment", {{"path", lab}, {"number", 1}},
         "invalid args `body` for command `post_mr_comment`: command post_mr_comment missing required key body"},
        {"list_mrs", {{"path", other}},
         "invalid argument: unknown forge host 'git.other.example'. Add it to Settings if it's a self-hosted GitLab."},
        {"list_mrs", {{"path", no_origin}}, "invalid argument: repo has no 'origin' remote"},
    };
    for (const auto& c : cases) {
        Answer a = invoke_text(c.name, c.args);
        EXPECT_EQ(a.exit_code, 1) << c.name;
        // value() gives the parsed string, so the expected texts can be written without JSON
        // quoting. The whole message is compared, including the list of accepted variants.
        EXPECT_EQ(a.value(), c.error) << c.name;
    }

    // Without a token for GitHub the call ends once the lookup has been read.
    const std::string hub = repo_with_origin("git@github.com:octo/app.git");
    // Removing the host takes its token away, but github.com is still recognised as GitHub. That
    // is why the error below speaks of a missing token and not of an unknown host.
    forge_hosts_remove_body("github.com");
    Answer a = invoke_text("mr_approve", {{"path", hub}, {"number", 1}});
    EXPECT_EQ(a.value(), "invalid argument: no GitHub token configured. Set one in Settings.");
    // No request is cleared during the test, so these two checks cover the cases in the table as
    // well as the call without a token.
    EXPECT_TRUE(gh().requests().empty());
    EXPECT_TRUE(gl().requests().empty());
}

// The first refusal holds no address, so its JSON body comes through unchanged after the status
// line. The second holds one, and there the useful words must stay while the address goes.
TEST_F(MrCommands, ForgeRefusalsReachTheFrontEndSanitised) {
    const std::string lab = repo_with_origin("https://gitlab.test/group/sub/app.git");
    gl().on("GET", std::string(kGlProject) + "/merge_requests/3/approvals",
            {401, R"({"message":"401 Unauthorized"})"});
    Answer a = invoke_text("mr_approvals", {{"path", lab}, {"number", 3}});
    EXPECT_EQ(a.exit_code, 1);
    EXPECT_EQ(a.value(), R"(gitlab approvals returned 401 Unauthorized: {"message":"401 Unauthorized"})");

    // The forge's error document loses the addresses in it; the token never shows.
    gl().on("POST", std::string(kGlProject) + "/merge_requests",
            {422, R"({"message":"branch feat not found, see https://gitlab.test/help/api/merge_requests"})"});
    a = invoke_text("create_mr", {{"path", lab}, {"sourceBranch", "feat"}, {"targetBranch", "main"}, {"title", "T"},
                             {"description", ""}, {"draft", false}});
    EXPECT_EQ(a.exit_code, 1);
    const std::string text = a.value().get<std::string>();
    // Only the start is pinned, because what follows is the forge's body after cleaning. The
    // checks below look into that rest for what must remain and what must be gone.
    EXPECT_TRUE(text.starts_with("gitlab create MR returned 422 Unprocessable Entity: ")) << text;
    EXPECT_NE(text.find("branch feat not found"), std::string::npos) << text;
    EXPECT_EQ(text.find("https://"), std::string::npos) << text;
    EXPECT_EQ(text.find("glpat"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm::forge
