// The AI commit message routes through a real server and client, over a real repository's
// staged changes and a scripted provider: what the provider is asked, what the client gets, what
// the audit ring keeps, and the refusals that never reach the provider.
#include "../../ai/scripted_provider.hpp"
#include "features/ai/providers/provider.hpp"
#include "repo_routes_fixture.hpp"

namespace qm::bridge {
namespace {

using ai::ProviderKind;

// Each test starts with a tracked clone whose README has one staged change and a provider that
// answers from a script. The members depend on their order: the override is built from ollama_ and
// is destroyed before it, and repo_ is taken from work_.
class BridgeAiCommitRoutes : public BridgeRepoRoutes {
protected:
    // Runs after all the members are built, so the clone already exists. The committed README
    // holds "app", which gives the staged diff "-app" and "+changed" that the first test looks
    // for.
    BridgeAiCommitRoutes() {
        work_.write("README", "changed\n");
        work_.git({"add", "README"});
    }
    // The answer for calls that have nothing queued. A queued answer is served ahead of it, even
    // on the first call, which the reword and weekly tests rely on.
    test::ScriptedProvider ollama_{test::answering(ProviderKind::ollama, "fix: handle the empty list.\n\nIt crashed.")};
    ai::ProviderOverride installed_{ProviderKind::ollama, ollama_};
    GitRepo work_ = cloned("app");
    std::string repo_ = work_.path().string();
};

TEST_F(BridgeAiCommitRoutes, EachRouteAnswersWhatTheWindowsCommitBoxWouldPropose) {
    // The style is sent in capitals and must still be accepted.
    Reply generated = post("/ai/commit/generate", {{"repo", repo_}, {"provider", "ollama"}, {"style", "EMOJI"}});
    ASSERT_EQ(generated.status, 200) << generated.body;
    EXPECT_EQ(generated.body["ok"], true);
    const json& suggestion = generated.body["result"];
    // The answer is split at its blank line. The subject loses its final period, while the body
    // keeps its own.
    EXPECT_EQ(suggestion["subject"], "fix: handle the empty list");
    EXPECT_EQ(suggestion["body"], "It crashed.");
    EXPECT_EQ(suggestion["provider"], "ollama");
    EXPECT_FALSE(suggestion["audit_id"].get<std::string>().empty());
    ASSERT_EQ(ollama_.calls(), 1u);
    const ai::CompletionRequest& asked = ollama_.seen()[0].request;
    // The second message carries the material to work on, here the staged diff under a heading for
    // each file.
    EXPECT_NE(asked.messages.at(1).content.find("Staged diff:\n--- README ---\n-app\n+changed\n"), std::string::npos);

    ollama_.queue(test::answering(ProviderKind::ollama, "Tidy the readme"));
    Reply variants = post("/ai/commit/variants", {{"repo", repo_}, {"provider", "ollama"}});
    ASSERT_EQ(variants.status, 200) << variants.body;
    // A plain line instead of a list of variants is not an error: it becomes one variant with the
    // tone "single" and an empty body.
    EXPECT_EQ(variants.body["result"]["variants"],
              (json::array({{{"body", ""}, {"subject", "Tidy the readme"}, {"tone", "single"}}})));

    ollama_.queue(test::answering(ProviderKind::ollama, "-\"docs: reword the readme\""));
    // The typed text is trimmed before it goes into the prompt, so " docs: " is quoted there as
    // "docs:". From the answer, the leading dash and the surrounding quotes are removed.
    Reply inline_line = post("/ai/commit/inline", {{"repo", repo_}, {"provider", "ollama"}, {"partial", " docs: "}});
    ASSERT_EQ(inline_line.status, 200) << inline_line.body;
    EXPECT_EQ(inline_line.body["result"]["message"], "docs: reword the readme");
    // Index 2 is this test's third request, after generate and variants.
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
    // The ring holds the newest entry first, so the tools read in the reverse of the order they
    // were called.
    EXPECT_EQ(tools, (std::vector<std::string>{"ai_commit_inline", "ai_commit_variants", "ai_commit_generate"}));
    EXPECT_TRUE(state_->op_log.empty());
    EXPECT_EQ(approvals_, 0);
}

TEST_F(BridgeAiCommitRoutes, RefusalsNeverReachTheProvider) {
    Reply blank = post("/ai/commit/generate", {{"repo", repo_}, {"provider", "  "}});
    EXPECT_EQ(blank.status, 400);
    // A blank provider is caught before the call is counted, so the reply has no "feature" key,
    // unlike the refusals below.
    EXPECT_EQ(blank.body, (json{{"error", "provider is empty"}, {"ok", false}}));
    EXPECT_TRUE(state_->audit_ring.empty()) << "not counted, not audited";

    // The client's mistakes answer 400 with the feature and are audited as failures.
    Reply unknown = post("/ai/commit/variants", {{"repo", repo_}, {"provider", " ollama"}});
    // The name is looked up exactly as sent. With its leading space " ollama" is not blank, so it
    // passes the first check, but it matches no provider.
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.body, (json{{"error", "invalid argument: unknown provider ` ollama`"},
                                  {"feature", "ai_commit_variants"},
                                  {"ok", false}}));
    // Unstages the README and leaves the changed file in place, so there is a change in the work
    // tree but nothing in the index to summarize.
    work_.git({"reset", "-q"});
    Reply nothing = post("/ai/commit/inline", {{"repo", repo_}, {"provider", "ollama"}});
    EXPECT_EQ(nothing.status, 400);
    EXPECT_EQ(nothing.body["error"], "invalid argument: no staged changes to summarize");
    EXPECT_EQ(nothing.body["feature"], "ai_commit_inline");
    // Two entries for three refusals so far: the blank provider left none. The front one belongs
    // to the inline call, the latest.
    ASSERT_EQ(state_->audit_ring.size(), 2u);
    EXPECT_FALSE(state_->audit_ring.front().ok);
    EXPECT_EQ(state_->audit_ring.front().error, "invalid argument: no staged changes to summarize");

    // A repository the user does not track is refused before anything reads it.
    GitRepo elsewhere(env_.root() / "elsewhere");
    // The repository exists on disk, so the 403 comes from its not being tracked and not from a
    // failed read.
    Reply untracked = post("/ai/commit/generate", {{"repo", elsewhere.path().string()}, {"provider", "ollama"}});
    EXPECT_EQ(untracked.status, 403);
    EXPECT_EQ(ollama_.calls(), 0u);
}

TEST_F(BridgeAiCommitRoutes, RewordSplitStageAndLintProposeAndChangeNothing) {
    // HEAD and the status are taken before any route runs and compared at the end, to prove that
    // the routes only propose.
    const std::string head = work_.git({"rev-parse", "HEAD"});
    const std::string status = work_.git({"status", "--porcelain"});

    // The JSON comes inside a Markdown code fence, as models often send it, and must be unwrapped.
    // Its subject loses the final period here too.
    ollama_.queue(test::answering(ProviderKind::ollama, "```json\n{\"subject\": \"docs: start the app.\", \"body\": \"Why.\"}\n```"));
    Reply reworded = post("/ai/commit/reword", {{"repo", repo_}, {"provider", "ollama"}, {"oid", " HEAD "}});
    ASSERT_EQ(reworded.status, 200) << reworded.body;
    // The oid is echoed exactly as sent, blanks included, though it was trimmed to find the
    // commit, as the original subject shows.
    EXPECT_EQ(reworded.body["result"]["oid"], " HEAD ");
    EXPECT_EQ(reworded.body["result"]["original_subject"], "first");
    EXPECT_EQ(reworded.body["result"]["proposed_subject"], "docs: start the app");
    EXPECT_EQ(reworded.body["result"]["proposed_body"], "Why.");

    // The same commit given twice is not merged: it yields two proposals and takes two provider
    // calls, which with the single reword before makes three.
    Reply bulk = post("/ai/commit/bulk_reword", {{"repo", repo_}, {"provider", "ollama"}, {"oids", {"HEAD", "HEAD"}}});
    ASSERT_EQ(bulk.status, 200) << bulk.body;
    EXPECT_EQ(bulk.body["result"]["proposals"].size(), 2u);
    const std::size_t asked = ollama_.calls();
    EXPECT_EQ(asked, 3u);
    // Fifty-one commits are refused before any provider is asked; an unresolved one fails the call.
    Reply too_many = post("/ai/commit/bulk_reword",
                          {{"repo", repo_}, {"provider", "ollama"}, {"oids", std::vector<std::string>(51, "HEAD")}});
    EXPECT_EQ(too_many.status, 400);
    EXPECT_EQ(too_many.body, (json{{"error", "invalid argument: refusing to bulk-reword more than 50 commits in one call"},
                                   {"feature", "ai_commit_bulk_reword"},
                                   {"ok", false}}));
    EXPECT_EQ(ollama_.calls(), asked);
    // "HEAD" can be resolved and "nope" cannot. The whole call is refused, with no partial result
    // for the commit that was found.
    Reply unresolved = post("/ai/commit/bulk_reword", {{"repo", repo_}, {"provider", "ollama"}, {"oids", {"HEAD", "nope"}}});
    EXPECT_EQ(unresolved.status, 400);
    EXPECT_TRUE(unresolved.body["error"].get<std::string>().starts_with("invalid argument: could not resolve oid 'nope'"))
        << unresolved.body;
    EXPECT_FALSE(unresolved.body.contains("result"));

    ollama_.queue(test::answering(ProviderKind::ollama,
                                  R"({"proposals": [{"subject": "docs: change the readme", "files": ["README", "elsewhere.c"]}]})"));
    Reply split = post("/ai/commit/split", {{"repo", repo_}, {"provider", "ollama"}});
    ASSERT_EQ(split.status, 200) << split.body;
    ASSERT_EQ(split.body["result"]["proposals"].size(), 1u);
    // The provider also named elsewhere.c, which is not among the staged files. Such names are
    // dropped from a proposal, so the client is never offered a file that is not part of the
    // change.
    EXPECT_EQ(split.body["result"]["proposals"][0]["files"], json::array({"README"}));

    // The README change is fully staged, so there is nothing left to group until the next step
    // adds a file.
    Reply nothing_unstaged = post("/ai/commit/smart_stage", {{"repo", repo_}, {"provider", "ollama"}});
    EXPECT_EQ(nothing_unstaged.status, 400);
    EXPECT_EQ(nothing_unstaged.body["error"], "invalid argument: no unstaged changes to group");
    // An untracked file counts as an unstaged change, so this one is enough for a plan.
    work_.write("notes.txt", "n\n");
    ollama_.queue(test::answering(ProviderKind::ollama,
                                  R"({"groups": [{"topic": "docs", "label": "Notes", "files": ["notes.txt"]}]})"));
    Reply staged_plan = post("/ai/commit/smart_stage", {{"repo", repo_}, {"provider", "ollama"}});
    ASSERT_EQ(staged_plan.status, 200) << staged_plan.body;
    EXPECT_EQ(staged_plan.body["result"]["groups"][0]["files"], json::array({"notes.txt"}));
    // Must go before the final comparison, where it would show up as an untracked file in the
    // status.
    fs::remove(work_.path() / "notes.txt");

    // Prose scores 0 with the finding; the request is labelled without a repository.
    ollama_.queue(test::answering(ProviderKind::ollama, "Looks fine to me."));
    Reply lint = post("/ai/commit/lint", {{"provider", "ollama"}, {"message", "fixed stuff"}});
    ASSERT_EQ(lint.status, 200) << lint.body;
    EXPECT_EQ(lint.body["result"]["score"], 0);
    EXPECT_EQ(lint.body["result"]["passes"], false);
    EXPECT_EQ(lint.body["result"]["issues"],
              (json::array({{{"message", "AI did not return parseable JSON; cannot score."}, {"severity", "error"}}})));
    EXPECT_EQ(state_->audit_ring.front().repo, "(no-repo)");

    // An empty description is accepted because the title has text; only both being blank is
    // refused. The id is trimmed, so " 42 " reads "Issue 42" in the prompt.
    Reply issue = post("/ai/commit/from_issue", {{"repo", repo_},
                                                 {"provider", "ollama"},
                                                 {"issue_id", " 42 "},
                                                 {"issue_title", "Crash on start"},
                                                 {"issue_description", ""}});
    ASSERT_EQ(issue.status, 200) << issue.body;
    EXPECT_NE(ollama_.seen().back().request.messages.at(1).content.find("Issue 42: Crash on start"), std::string::npos);

    EXPECT_EQ(work_.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(work_.git({"status", "--porcelain"}), status);
    EXPECT_TRUE(state_->op_log.empty());
}

TEST_F(BridgeAiCommitRoutes, BlankInputsAnswer400Uncounted) {
    // Each body has one blank input and is otherwise filled in, so the error can only come from
    // that field. Spaces, a tab and a line break all count as blank, and so does an empty list of
    // oids.
    const struct {
        const char* route;
        json body;
        std::string error;
    } cases[] = {
        {"/ai/commit/reword", {{"repo", repo_}, {"provider", "ollama"}, {"oid", "  "}}, "oid is empty"},
        {"/ai/commit/reword", {{"repo", repo_}, {"provider", " "}, {"oid", "HEAD"}}, "provider is empty"},
        {"/ai/commit/bulk_reword", {{"repo", repo_}, {"provider", "ollama"}, {"oids", json::array()}}, "oids is empty"},
        {"/ai/commit/split", {{"repo", repo_}, {"provider", ""}}, "provider is empty"},
        {"/ai/commit/smart_stage", {{"repo", repo_}, {"provider", "\t"}}, "provider is empty"},
        {"/ai/commit/lint", {{"provider", "ollama"}, {"message", " \n "}}, "message is empty"},
        {"/ai/commit/from_issue",
         {{"repo", repo_}, {"provider", "ollama"}, {"issue_id", "1"}, {"issue_title", " "}, {"issue_description", ""}},
         "issue title and description are both empty"},
    };
    for (const auto& c : cases) {
        Reply r = post(c.route, c.body);
        EXPECT_EQ(r.status, 400) << c.route;
        // The whole body is compared, which also proves that no "feature" key is sent for a call
        // that was not counted.
        EXPECT_EQ(r.body, (json{{"error", c.error}, {"ok", false}})) << c.route;
    }
    EXPECT_TRUE(state_->audit_ring.empty());
    EXPECT_EQ(ollama_.calls(), 0u);

    GitRepo elsewhere(env_.root() / "elsewhere");
    // Lint works without a repository, but one that is named must still be tracked.
    EXPECT_EQ(post("/ai/commit/lint", {{"repo", elsewhere.path().string()}, {"provider", "ollama"}, {"message", "m"}}).status,
              403);
}

TEST_F(BridgeAiCommitRoutes, TheWeeklyDigestIsTheWindowsRewrittenOnceWhenAProviderIsNamed) {
    // With no provider named, the digest is put together from the tracked repositories alone. The
    // clone's only commit is "first", hence the count of 1, and the staged change does not appear.
    Reply plain = post("/ai/weekly", json::object());
    ASSERT_EQ(plain.status, 200) << plain.body;
    EXPECT_EQ(plain.body["result"]["markdown"], "## Week in review\n\n## Repos touched\n- app\n\n## Notable commits\n- [app] first");
    EXPECT_EQ(plain.body["result"]["commit_count"], 1);
    EXPECT_EQ(ollama_.calls(), 0u);

    ollama_.queue(test::answering(ProviderKind::ollama, "A quiet week."));
    Reply rewritten = post("/ai/weekly", {{"provider", "ollama"}});
    ASSERT_EQ(rewritten.status, 200) << rewritten.body;
    EXPECT_EQ(rewritten.body["result"]["markdown"], "A quiet week.");
    EXPECT_EQ(rewritten.body["result"]["used_provider"], "ollama");
    ASSERT_EQ(ollama_.calls(), 1u);
    EXPECT_EQ(ollama_.seen()[0].request.template_id, "ai-weekly");
    // The plain digest is the whole of the second message, so the comparison is for equality and
    // not a search. It also shows that both requests built the same text.
    EXPECT_EQ(ollama_.seen()[0].request.messages.at(1).content, plain.body["result"]["markdown"]);

    Reply unknown = post("/ai/weekly", {{"provider", "nobody"}});
    EXPECT_EQ(unknown.status, 400);
    // The message stands without the "invalid argument: " prefix that the commit routes put before
    // theirs.
    EXPECT_EQ(unknown.body["error"], "unknown provider");
    // A read: nothing counted or recorded by the bridge.
    EXPECT_TRUE(state_->audit_ring.empty());
    EXPECT_EQ(approvals_, 0);

    // Comes last, because the digest needs the app handle and every weekly request after this
    // point would be refused. Without it the route answers with an error and not an empty digest.
    state_->app_handle = nullptr;
    Reply detached = post("/ai/weekly", json::object());
    EXPECT_EQ(detached.status, 400);
    EXPECT_EQ(detached.body["error"], "app handle not attached yet");
}

}  // namespace
}  // namespace qm::bridge
