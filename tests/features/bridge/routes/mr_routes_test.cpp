// The bridge's merge-request routes through a real server and client, against a fake GitLab
// and a fake GitHub on 127.0.0.1 (TLS, reached under their host names), the tokens in a real
// keyring (this binary runs inside tests/support/with_keyring.sh).
#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "core/config/app_config.hpp"
#include "cred_env.hpp"
#include "fake_forge.hpp"
#include "features/forge/forge_hosts.hpp"
#include "git_repo.hpp"

namespace qm::bridge {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using test::GitRepo;

// GitLab takes the project path grp/app as a single path segment, so its slash has to be sent
// encoded as %2F.
constexpr const char* kProject = "/api/v4/projects/grp%2Fapp";

// A GitLab repository (lab) and a GitHub one (hub) under the tracked code/ folder, their
// tokens in the keyring, and a running bridge.
class BridgeMrRoutes : public ::testing::Test {
protected:
    // The config, the tokens and the remotes are in place before the server starts, so no request
    // can meet a half-prepared setup. ASSERT cannot be used in a constructor, hence the EXPECT on
    // start().
    BridgeMrRoutes() {
        state::AppConfig config;
        config.roots = {(env.root() / "code").string()};
        config.gitlab_hosts = {"gitlab.test"};
        state::write_config_file(config);
        forge::forge_hosts_add_body({"gitlab.test", state::ForgeKind::gitlab, "glpat-secret"});
        forge::forge_hosts_add_body({"github.com", state::ForgeKind::github, "ghp-secret"});
        // The two remotes are written in different forms, an https address and the ssh short form,
        // and the routes must find host and project in both: grp/app on gitlab.test and octo/app
        // on github.com.
        lab.git({"remote", "add", "origin", "https://gitlab.test/grp/app.git"});
        hub.git({"remote", "add", "origin", "git@github.com:octo/app.git"});
        EXPECT_TRUE(bridge.start());
    }
    test::ClientReply post(const std::string& path, const json& body) {
        return test::client_request(bridge, *access, "POST", path, body);
    }

    // The order of these members matters. The repositories read env.root() and the bridge takes
    // state and access, so those must be built first; destruction runs backwards, so the bridge
    // goes before the state, the fake forges and the environment it works with.
    test::CredEnv env;
    test::FakeForges forges;
    GitRepo lab{env.root() / "code" / "lab"};
    GitRepo hub{env.root() / "code" / "hub"};
    std::shared_ptr<McpStateInner> state = std::make_shared<McpStateInner>();
    std::shared_ptr<McpAccessState> access = new_mcp_access_state();
    test::RunningBridge bridge{state, access};
};

TEST_F(BridgeMrRoutes, ReadsAndMergesThroughTheRepositorysForge) {

    forges.gitlab().on("GET", std::string(kProject) + "/merge_requests?state=opened&per_page=50",
                       {200, R"([{"iid":4,"title":"Fix","state":"opened","source_branch":"fix","target_branch":"main"}])"});
    const auto list = post("/mrs/list", {{"path", lab.path().string()}});
    ASSERT_EQ(list.status, 200) << list.body;
    // GitLab calls the project-wide number iid; the route gives it out as number, the same name
    // the other routes take it under.
    EXPECT_EQ(list.body["mrs"][0]["number"], 4);
    EXPECT_EQ(list.body["mrs"][0]["source_branch"], "fix");
    auto seen = forges.gitlab().requests();
    // The single request shows that one page is fetched and that nothing else is asked on the way.
    // The token belongs in its header and must not come back in the reply.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, std::string(kProject) + "/merge_requests?state=opened&per_page=50");
    EXPECT_EQ(seen[0].header("PRIVATE-TOKEN"), "glpat-secret");
    EXPECT_EQ(list.body.dump().find("glpat-secret"), std::string::npos);

    forges.gitlab().on("GET", std::string(kProject) + "/merge_requests/4/approvals",
                       {200, R"({"approvals_required":1,"approved":false,"user_can_approve":true})"});
    const auto approvals = post("/mrs/approvals", {{"path", lab.path().string()}, {"number", 4}});
    ASSERT_EQ(approvals.status, 200) << approvals.body;
    EXPECT_EQ(approvals.body["approvals"]["can_approve"], true);
    // No answer was registered for the comments of this merge request, so the fake forge says 404,
    // and the route reports 500 instead of passing that status on.
    EXPECT_EQ(post("/mrs/comments", {{"path", lab.path().string()}, {"number", 4}}).status, 500)
        << "a forge answer of 404 is the route's failure";

    // Options the forge cannot honour are refused before anything is sent.
    forges.gitlab().reset();
    // The requests recorded so far are dropped for both forges, so the two empty() checks below
    // speak only for the refused merges.
    forges.github().reset();
    const auto rebase = post("/mrs/merge", {{"path", lab.path().string()}, {"number", 4}, {"method", "rebase"}});
    EXPECT_EQ(rebase.status, 500);
    EXPECT_EQ(rebase.body["error"], "invalid argument: GitLab does not rebase when it merges; choose merge or squash");
    // A GitHub merge without delete_source goes through further down, so it is this option that
    // gets refused, not the method.
    const auto drop = post("/mrs/merge", {{"path", hub.path().string()}, {"number", 4}, {"method", "merge"}, {"delete_source", true}});
    EXPECT_EQ(drop.status, 500);
    EXPECT_TRUE(forges.gitlab().requests().empty());
    EXPECT_TRUE(forges.github().requests().empty());

    forges.gitlab().on("PUT", std::string(kProject) + "/merge_requests/4/merge",
                       {200, R"({"web_url":"https://gitlab.test/grp/app/-/merge_requests/4",
                                 "merge_commit_sha":"2222222222222222222222222222222222222222"})"});
    const auto merged = post("/mrs/merge", {{"path", lab.path().string()}, {"number", 4}, {"method", "squash"}});
    ASSERT_EQ(merged.status, 200) << merged.body;
    // GitLab's merge_commit_sha becomes merge_sha in the reply.
    EXPECT_EQ(merged.body, (json{{"merge_sha", "2222222222222222222222222222222222222222"}, {"ok", true}}));
    forges.github().on("PUT", "/repos/octo/app/pulls/7/merge", {200, R"({"merged":true})"});
    const auto no_sha = post("/mrs/merge", {{"path", hub.path().string()}, {"number", 7}, {"method", "merge"}});
    // GitHub's answer here has no sha. The merge still counts as done, and merge_sha is null
    // instead of being left out.
    EXPECT_EQ(no_sha.body, (json{{"merge_sha", nullptr}, {"ok", true}}));
    ASSERT_FALSE(state->op_log.empty());
    // New entries go to the front, so the GitHub merge sits at 0 and the GitLab merge before it at
    // 1.
    EXPECT_EQ(state->op_log[1].op, "merge_mr");
    EXPECT_EQ(state->op_log[1].stdout_text, "merged MR !4 as 2222222222222222222222222222222222222222");
}

TEST_F(BridgeMrRoutes, OpensApprovesAndCommentsThroughTheRepositorysForge) {
    // This repository lies under the tracked folder as well, so its refusal at the end comes from
    // the host and not from the path.
    GitRepo other(env.root() / "code" / "other");
    other.git({"remote", "add", "origin", "https://forge.example.test/o/app.git"});

    // A GitLab draft is a title prefix.
    forges.gitlab().on("POST", std::string(kProject) + "/merge_requests",
                       {201, R"({"iid":9,"title":"Draft: Add login","state":"opened","source_branch":"login","target_branch":"main"})"});
    const auto created = post("/mrs/create", {{"path", lab.path().string()},
                                              {"source_branch", "login"},
                                              {"target_branch", "main"},
                                              {"title", "Add login"},
                                              {"draft", true}});
    ASSERT_EQ(created.status, 200) << created.body;
    EXPECT_EQ(created.body["mr"]["number"], 9);
    // What was sent is read back from the fake forge, because the canned answer would carry the
    // prefixed title whatever the route had asked for.
    const json sent = json::parse(forges.gitlab().requests().at(0).body);
    EXPECT_EQ(sent["title"], "Draft: Add login");
    EXPECT_FALSE(sent.contains("draft"));
    EXPECT_EQ(state->op_log.front().op, "create_mr");
    EXPECT_EQ(state->op_log.front().stdout_text, "opened MR !9: Draft: Add login");

    // GitLab approves without a body; GitHub posts a review.
    forges.gitlab().on("POST", std::string(kProject) + "/merge_requests/9/approve", {201, "{}"});
    ASSERT_EQ(post("/mrs/approve", {{"path", lab.path().string()}, {"number", 9}}).status, 200);
    // The record still holds the create request, so the approval is the last one, not the first.
    EXPECT_EQ(forges.gitlab().requests().back().body, "");
    forges.github().on("POST", "/repos/octo/app/pulls/7/reviews", {403, R"({"message":"Resource not accessible"})"});
    const auto refused = post("/mrs/approve", {{"path", hub.path().string()}, {"number", 7}});
    // The forge's 403 becomes a 500 of the route, and the original status survives only in the
    // error text.
    EXPECT_EQ(refused.status, 500);
    EXPECT_NE(refused.body["error"].get<std::string>().find("github approve returned 403 Forbidden"), std::string::npos)
        << refused.body;
    EXPECT_EQ(json::parse(forges.github().requests().back().body), (json{{"event", "APPROVE"}}));
    // An approval that the forge turned down still leaves an audit entry, marked as not ok.
    EXPECT_EQ(state->audit_ring.front().tool, "mr_approve");
    EXPECT_FALSE(state->audit_ring.front().ok);

    forges.gitlab().on("POST", std::string(kProject) + "/merge_requests/9/notes",
                       {201, R"({"id":31,"body":"LGTM","author":{"username":"ann"},"system":true})"});
    const auto comment = post("/mrs/comment", {{"path", lab.path().string()}, {"number", 9}, {"body", "LGTM"}});
    ASSERT_EQ(comment.status, 200) << comment.body;
    // GitLab nests the author as an object; the route flattens it to the username.
    EXPECT_EQ(comment.body["comment"]["author"], "ann");
    EXPECT_EQ(comment.body["comment"]["system"], true);
    // Only the text goes into the request body; path and number have already been used to choose
    // the forge and the target.
    EXPECT_EQ(json::parse(forges.gitlab().requests().back().body), (json{{"body", "LGTM"}}));

    // A host that is neither forge is refused before anything is sent.
    const std::size_t sent_before = forges.gitlab().requests().size() + forges.github().requests().size();
    const auto unknown = post("/mrs/comment", {{"path", other.path().string()}, {"number", 1}, {"body", "x"}});
    EXPECT_EQ(unknown.status, 500);
    EXPECT_NE(unknown.body["error"].get<std::string>().find("unknown forge host 'forge.example.test'"), std::string::npos)
        << unknown.body;
    // Adding up both forges shows that neither is tried as a fallback for a host that is not
    // known.
    EXPECT_EQ(forges.gitlab().requests().size() + forges.github().requests().size(), sent_before);
}

}  // namespace
}  // namespace qm::bridge
