// The AI commit message routes through a real server and client, over a real repository's
// staged changes and a scripted provider: what the provider is asked, what the client gets, what
// the audit ring keeps, and the refusals that never reach the provider.
#include "../../ai/scripted_provider.hpp"
#include "features/ai/providers/provider.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::mcp_bridge {
namespace {

using ai::ProviderKind;

class BridgeAiCommitRoutes : public BridgeRepoRoutes {
protected:
    BridgeAiCommitRoutes() {
        work_.write("README", "changed\n");
        work_.git({"add", "README"});
    }
    test::ScriptedProvider ollama_{test::answering(ProviderKind::ollama, "fix: handle the empty list.\n\nIt crashed.")};
    ai::ProviderOverride installed_{ProviderKind::ollama, ollama_};
    GitRepo work_ = cloned("app");
    std::string repo_ = work_.path().string();
};

TEST_F(BridgeAiCommitRoutes, EachRouteAnswersWhatTheWindowsCommitBoxWouldPropose) {
    Reply generated = post("/ai/commit/generate", {{"repo", repo_}, {"provider", "ollama"}, {"style", "EMOJI"}});
    ASSERT_EQ(generated.status, 200) << generated.body;
    EXPECT_EQ(generated.body["ok"], true);
    const json& suggestion = generated.body["result"];
    EXPECT_EQ(suggestion["subject"], "fix: handle the empty list");
    EXPECT_EQ(suggestion["body"], "It crashed.");
    EXPECT_EQ(suggestion["provider"], "ollama");
    EXPECT_FALSE(suggestion["audit_id"].get<std::string>().empty());
    ASSERT_EQ(ollama_.calls(), 1u);
    const ai::CompletionRequest& asked = ollama_.seen()[0].request;
    EXPECT_NE(asked.messages.at(1).content.find("Staged diff:\n--- README ---\n-app\n+changed\n"), std::string::npos);

    ollama_.queue(test::answering(ProviderKind::ollama, "Tidy the readme"));
    Reply variants = post("/ai/commit/variants", {{"repo", repo_}, {"provider", "ollama"}});
    ASSERT_EQ(variants.status, 200) << variants.body;
    EXPECT_EQ(variants.body["result"]["variants"],
              (json::array({{{"body", ""}, {"subject", "Tidy the readme"}, {"tone", "single"}}})));

    ollama_.queue(test::answering(ProviderKind::ollama, "-\"docs: reword the readme\""));
    Reply inline_line = post("/ai/commit/inline", {{"repo", repo_}, {"provider", "ollama"}, {"partial", " docs: "}});
    ASSERT_EQ(inline_line.status, 200) << inline_line.body;
    EXPECT_EQ(inline_line.body["result"]["message"], "docs: reword the readme");
    EXPECT_NE(ollama_.seen()[2].request.messages.at(1).content.find("The user has already typed: \"docs:\""),
              std::string::npos);

    // Audited under each tool with the repository as sent; nothing in the operation log, and
    // nothing held for the user.
    std::vector<std::string> tools;
    for (const McpAuditEntry& e : state_->audit_ring) {
        tools.push_back(e.tool);
        EXPECT_TRUE(e.ok);
        EXPECT_EQ(e.repo, repo_);
    }
    EXPECT_EQ(tools, (std::vector<std::string>{"ai_commit_inline", "ai_commit_variants", "ai_commit_generate"}));
    EXPECT_TRUE(state_->op_log.empty());
    EXPECT_EQ(approvals_, 0);
}

TEST_F(BridgeAiCommitRoutes, RefusalsNeverReachTheProvider) {
    Reply blank = post("/ai/commit/generate", {{"repo", repo_}, {"provider", "  "}});
    EXPECT_EQ(blank.status, 400);
    EXPECT_EQ(blank.body, (json{{"error", "provider is empty"}, {"ok", false}}));
    EXPECT_TRUE(state_->audit_ring.empty()) << "not counted, not audited";

    // The client's mistakes answer 400 with the feature and are audited as failures.
    Reply unknown = post("/ai/commit/variants", {{"repo", repo_}, {"provider", " ollama"}});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.body, (json{{"error", "invalid argument: unknown provider ` ollama`"},
                                  {"feature", "ai_commit_variants"},
                                  {"ok", false}}));
    work_.git({"reset", "-q"});
    Reply nothing = post("/ai/commit/inline", {{"repo", repo_}, {"provider", "ollama"}});
    EXPECT_EQ(nothing.status, 400);
    EXPECT_EQ(nothing.body["error"], "invalid argument: no staged changes to summarize");
    EXPECT_EQ(nothing.body["feature"], "ai_commit_inline");
    ASSERT_EQ(state_->audit_ring.size(), 2u);
    EXPECT_FALSE(state_->audit_ring.front().ok);
    EXPECT_EQ(state_->audit_ring.front().error, "invalid argument: no staged changes to summarize");

    // A repository the user does not track is refused before anything reads it.
    GitRepo elsewhere(env_.root() / "elsewhere");
    Reply untracked = post("/ai/commit/generate", {{"repo", elsewhere.path().string()}, {"provider", "ollama"}});
    EXPECT_EQ(untracked.status, 403);
    EXPECT_EQ(ollama_.calls(), 0u);
}

}  // namespace
}  // namespace qm::mcp_bridge
