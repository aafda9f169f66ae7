// The review, conflict, release-note and changelog commands as the front end calls them, against
// a real repository and a scripted provider: each answer's keys in order, the argument each reads,
// refusals before any request, and engine errors answered sanitised.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../scripted_provider.hpp"
#include "command_call.hpp"
#include "features/ai/providers/provider.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using ai::ProviderKind;

// Runs the review, conflict, release-note and changelog commands against a repository stopped in
// the middle of a failed merge, with a scripted provider installed in place of ollama. The
// constructor builds the history, with_repo fills in the arguments the commands share, and the
// tests compare replies or error texts with exact values. The provider also counts the calls it
// gets, so the order of steps inside a test matters: a count is checked before later commands add
// to it.
class ReviewCommands : public ::testing::Test {
protected:
    // Both branches change the same line after v1: topic to 8080, main to 443. The merge into main
    // must therefore fail, which leaves app.json conflicted with 443 as "ours" and 8080 as
    // "theirs". The conflict commands depend on that state, so a merge that succeeded would leave
    // them nothing to work on.
    ReviewCommands() {
        repo_.commit_file("app.json", "{\"port\": 80}\n", "base");
        repo_.git({"tag", "v1"});
        repo_.git({"checkout", "-q", "-b", "topic"});
        repo_.commit_file("app.json", "{\"port\": 8080}\n", "theirs");
        repo_.git({"checkout", "-q", "main"});
        repo_.commit_file("app.json", "{\"port\": 443}\n", "ours");
        repo_.git({"tag", "v2"});
        EXPECT_NE(repo_.git_result({"merge", "-q", "topic"}).exit_code, 0);
    }

    // Takes the fields by value, so a case's own table stays unchanged. The provider is filled in
    // where absent, which lets a test pass a bad one and have it reach the command.
    Ordered with_repo(Ordered fields) const {
        fields["repo"] = path_;
        if (!fields.contains("provider")) fields["provider"] = "ollama";
        return fields;
    }

    TempEnv env_;
    // Members are built in declaration order: the folder comes from env_, the repository from
    // dir_, and path_ from repo_. Reordering them would read a member before it exists.
    fs::path dir_ = fs::canonical(env_.root());
    GitRepo repo_{dir_ / "repo"};
    std::string path_ = repo_.path().string();
    // One answer carries the fields of several commands at once, so the same script serves them
    // all. For example, "summary" comes back in the review and "merged" supplies the new text of
    // the resolved file.
    ScriptedProvider ollama_{answering(
        ProviderKind::ollama,
        R"({"comments":[{"message":"m"}],"summary":"s","ours":"o","theirs":"t","collision":"c","merged":"{}"})")};
    ai::ProviderOverride installed_{ProviderKind::ollama, ollama_};
};

TEST_F(ReviewCommands, EachAnswersItsRecord) {
    struct Case {
        const char* command;
        const char* key;
        Ordered fields;
        std::vector<std::string> keys;
    };
    // The key lists are vectors, so a reply with the right keys in another order fails. The
    // changelog takes its argument under "req", the others under "input".
    const std::vector<Case> cases = {
        {"ai_review_diff",
         "input",
         {{"base_ref", "v1"}, {"source_ref", "v2"}, {"pass", nullptr}},
         {"comments", "summary", "provider", "model"}},
        {"ai_review_file", "input", {{"file", "app.json"}}, {"file", "markdown", "findings", "provider", "model"}},
        {"ai_conflict_explain",
         "input",
         {{"file", "app.json"}},
         {"file", "ours_summary", "theirs_summary", "collision", "provider", "model"}},
        {"ai_conflict_resolve",
         "input",
         {{"file", "app.json"}},
         {"file", "merged_text", "diff_preview", "rationale", "confidence", "provider", "model"}},
        {"ai_pr_release_notes",
         "input",
         {{"items", Ordered::array({{{"title", "Faster"}}})}},
         {"markdown", "provider", "model"}},
        {"ai_changelog",
         "req",
         {{"tag_from", "v1"}, {"tag_to", "v2"}},
         {"markdown", "style", "tag_from", "tag_to", "commit_count", "used_provider"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Ordered answer = result(c.command, {{c.key, with_repo(c.fields)}});
        EXPECT_EQ(keys_of(answer), c.keys);
    }
    // One request per command. This has to stand before the calls below, which raise the count.
    EXPECT_EQ(ollama_.calls(), cases.size());

    // "pass" is left out here and null in the table above; both are accepted. The scripted comment
    // has just a message, so severity falls back to "info" and the other fields to null.
    const Ordered review = result("ai_review_diff", {{"input", with_repo({{"base_ref", "v1"}, {"source_ref", "v2"}})}});
    EXPECT_EQ(review, Ordered::parse(R"({"comments":[{"severity":"info","file":null,"line":null,"message":"m",
        "suggestion":null}],"summary":"s","provider":"ollama","model":"llama3.1:8b"})"));
    const Ordered changelog = result("ai_changelog", {{"req", with_repo({{"tag_from", "v1"}, {"tag_to", "v2"}})}});
    // The range v1..v2 holds the "ours" commit alone: v1 itself is excluded, and the topic commit
    // is not reachable from v2 because the merge did not complete.
    EXPECT_EQ(changelog["commit_count"], 1);
    EXPECT_EQ(changelog["style"], "keep-a-changelog");
    EXPECT_EQ(changelog["used_provider"], "ollama");
    const Ordered resolved = result("ai_conflict_resolve", {{"input", with_repo({{"file", "app.json"}})}});
    // The preview compares our side, port 443, with the merged text "{}", rather than with the
    // file full of conflict markers.
    EXPECT_EQ(resolved["diff_preview"], "- {\"port\": 443}\n+ {}\n");
    // back() is the latest request, so no other command may run between the resolve call and this
    // check.
    EXPECT_EQ(ollama_.seen().back().request.feature, "ai-conflict-3way");
}

TEST_F(ReviewCommands, RefusalsAndEngineErrorsAsTheUserReadsThem) {
    // Provider ids are matched with case, so "Ollama" is refused although "ollama" works.
    EXPECT_EQ(failure("ai_review_file", {{"input", with_repo({{"file", "app.json"}, {"provider", "Ollama"}})}}),
              "invalid argument: unknown provider");
    EXPECT_EQ(failure("ai_review_file", {{"input", with_repo({{"file", ".."}})}}),
              "invalid argument: cannot review ..: path leaves the repository");
    EXPECT_EQ(failure("ai_changelog", {{"req", with_repo({{"tag_from", "v1"}, {"tag_to", "nope"}})}}),
              "invalid argument: could not resolve changelog range v1..nope: fatal: bad revision 'v1..nope'");
    // The same ref on both sides gives an empty diff, which is refused instead of being sent.
    EXPECT_EQ(failure("ai_review_diff", {{"input", with_repo({{"base_ref", "v2"}, {"source_ref", "v2"}})}}),
              "invalid argument: no diff to review");
    // The argument itself is complete but sits under "input", so the error is about the outer key;
    // the next case has the right outer key and lacks a field inside it.
    EXPECT_EQ(failure("ai_changelog", {{"input", with_repo({{"tag_from", "v1"}, {"tag_to", "v2"}})}}),
              "invalid args `req` for command `ai_changelog`: command ai_changelog missing required key req");
    EXPECT_EQ(failure("ai_conflict_explain", {{"input", with_repo({})}}),
              "invalid args `input` for command `ai_conflict_explain`: missing field `file`");
    // Shows that every refusal above came before a request, so it must precede the queued failure,
    // which does reach the provider.
    EXPECT_EQ(ollama_.calls(), 0u);

    // The engine's failure reaches the user as its own text, identifiers scrubbed.
    ollama_.queue(failing(ai::AiError::http(503, "overloaded, request id 0f8fad5b-d9cb-469f-a165-70867728950e")));
    // The queued error takes the place of the standing answer for this call. The id is cut
    // together with the space before it, while the words "request id" stay.
    EXPECT_EQ(failure("ai_conflict_explain", {{"input", with_repo({{"file", "app.json"}})}}),
              "HTTP 503: overloaded, request id");
}

}  // namespace
}  // namespace qm::test
