// Commit rewording: model answers read into proposals (JSON, fenced, plain text, wrong shapes),
// and one commit or up to 50 reworded in a real repository with a scripted model, cross-checked
// against `git log`: the prompt, the order of the checks, and a failing commit failing the list.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commit_assist_fixture.hpp"
#include "features/ai/assist/commit_reword.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/commands/commit_assist_commands.hpp"

namespace qm::ai {
namespace {

using Json = call::Json;

class CommitRewordTest : public test::CommitAssistFixture {
protected:
    test::CaptureResponder::Answer reword(Json req) {
        return run("ai_commit_reword", ai::commands::ai_commit_reword, std::move(req));
    }
    test::CaptureResponder::Answer bulk(Json req) {
        return run("ai_commit_bulk_reword", ai::commands::ai_commit_bulk_reword, std::move(req));
    }
};

TEST(CommitRewordAnswer, AnswersToProposedMessages) {
    // That makes 78 characters. The subject is cut to 72, and the three full stops lie past the
    // cut.
    const std::string long_subject = std::string(75, 's') + "...";
    struct Case {
        const char* name;
        std::string answer;
        ProposedMessage expected;
    };
    // Two readings are covered. A JSON object gives its members, with the body untouched; other
    // text is read as a commit message, where a leading list mark goes and the body is trimmed.
    // Valid JSON that is not an object gives empty texts, while malformed JSON falls back to the
    // text reading, braces and all. A full stop at the end of the subject is dropped in both.
    const Case cases[] = {
        {"bare object: body verbatim, blank lines and trailing blanks kept",
         R"({"subject":"fix(io): close the file.","body":"First.\n\n- second  \n\n"})",
         {"fix(io): close the file", "First.\n\n- second  \n\n"}},
        {"json fence", "```json\n{\"subject\":\"feat: add x\",\"body\":\"Why.\"}\n```", {"feat: add x", "Why."}},
        {"object inside prose", "Here you go: {\"subject\":\"docs: fix typo\"} hope it helps", {"docs: fix typo", ""}},
        {"long subject clamped, full stops after the cut removed", R"({"subject":")" + long_subject + R"("})",
         {std::string(72, 's'), ""}},
        {"subject is not decorated away in JSON", R"({"subject":"- \"quoted\"","body":"b"})", {"- \"quoted\"", "b"}},
        {"non-string members give empty texts", R"({"subject":42,"body":["a"],"extra":"x"})", {"", ""}},
        {"an array", R"([{"subject":"x"}])", {"", ""}},
        {"a bare string", R"("feat: something")", {"", ""}},
        {"plain message", "fix: handle empty input.\n\nThe reader crashed on it.\n", {"fix: handle empty input",
                                                                                     "The reader crashed on it."}},
        {"plain message in a tagged fence", "```text\n* fix: guard\n\nbody line\n```", {"fix: guard", "body line"}},
        {"malformed JSON read as text", R"({"subject": "feat: x")", {"{\"subject\": \"feat: x", ""}},
        {"empty", "", {"", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(proposed_message_from_answer(c.answer), c.expected) << c.name;
}

TEST_F(CommitRewordTest, RewordsOneCommitFromItsMessageAndDiff) {
    repo_.commit_file("notes.txt", "one\ntwo\nthree\n", "init");
    // The commit to be reworded sits between two others, so a mix-up with the newest commit or the
    // root would show in the subject, the body and the diff.
    repo_.commit_file("notes.txt", "one\n2\nthree\n", "changed two\n\nIt was spelled out.\nSecond line.");
    repo_.commit_file("other.txt", "x\n", "later");

    answer(R"({"subject":":memo: spell two as a digit","body":"Shorter.\n"})");
    auto r = reword(base({{"oid", "HEAD~1"}, {"style", "gitmoji"}, {"model", "  "}}));
    ASSERT_TRUE(r.ok) << r.value;

    // The original message as git reads it; the revision as the request gave it.
    EXPECT_EQ(repo_.git({"log", "-1", "--format=%s", "HEAD~1"}), "changed two\n");
    // The revision comes back as it was asked for, not as the full id it resolves to, so a caller
    // can match proposals with its own list.
    EXPECT_EQ(r.value["oid"], "HEAD~1");
    EXPECT_EQ(r.value["original_subject"], "changed two");
    EXPECT_EQ(r.value["original_body"], "It was spelled out.\nSecond line.\n");  // as the commit stores it
    EXPECT_EQ(r.value["proposed_subject"], ":memo: spell two as a digit");
    // The line end from the JSON answer is kept: this body is not trimmed.
    EXPECT_EQ(r.value["proposed_body"], "Shorter.\n");
    expect_audited(r.value, "ai-commit-reword");
    EXPECT_EQ(r.value["model"], "llama3.1:8b");  // a blank model takes the provider's default

    const CompletionRequest sent = last_request();
    EXPECT_EQ(sent.model, "llama3.1:8b");
    expect_sent(sent, {"ai-commit-reword", 450, 0.2F, std::nullopt, repo_path(),
                       "You rewrite git commit messages to a target style without changing intent. STRICT JSON "
                       "output."});
    // The whole prompt is compared, so any change in wording or spacing shows here. Two blank
    // lines stand before the excerpt because the stored body ends with its own line end and the
    // separator adds two more.
    EXPECT_EQ(sent.messages.at(1).content,
              commit_style_instruction(CommitStyle::gitmoji, std::nullopt) +
                  "\n\nRewrite this commit message to match the style policy. Preserve the original intent; do not "
                  "invent new facts. Use the diff excerpt for context.\n\nReturn STRICT JSON, no fences:\n{\n  "
                  "\"subject\": \"...\",\n  \"body\": \"...\"\n}\n\nOriginal subject:\nchanged two\n\nOriginal "
                  "body:\nIt was spelled out.\nSecond line.\n\n\nDiff excerpt:\n one\n-two\n+2\n three\n");
}

TEST_F(CommitRewordTest, AnAbbreviatedIdAndARootCommitAreReworded) {
    const std::string root = repo_.commit_file("a.txt", "a\n", "root commit");
    const std::string short_id = root.substr(0, 9);
    // A plain message instead of JSON: the command accepts it, with the first line as subject and
    // the rest as body.
    answer("chore: start the project\n\nFirst files.");
    auto r = reword(base({{"oid", short_id}, {"style", "plain"}}));
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["oid"], short_id);  // not expanded
    EXPECT_EQ(r.value["original_subject"], "root commit");
    // A message of one line has an empty body, not a copy of its subject.
    EXPECT_EQ(r.value["original_body"], "");
    EXPECT_EQ(r.value["proposed_subject"], "chore: start the project");
    EXPECT_EQ(r.value["proposed_body"], "First files.");
    // A root commit has no diff: the excerpt is empty.
    const std::string user = last_request().messages.at(1).content;
    // The headings stay even when nothing follows them: the empty body leaves two blank lines
    // before an excerpt that is empty too.
    EXPECT_TRUE(user.ends_with("Original subject:\nroot commit\n\nOriginal body:\n\n\nDiff excerpt:\n")) << user;
}

TEST_F(CommitRewordTest, ChecksComeInOrderAndFailuresAreReported) {
    repo_.commit_file("a.txt", "a\n", "one");
    const std::string missing = (dir_.path() / "no-repo").string();
    struct Case {
        const char* name;
        Json req;
        std::string prefix;
    };
    // The first case has a wrong provider and a missing repository, and the provider is reported.
    // The last one fails while the record is being read, so its text names `req` and not a
    // revision.
    const Case cases[] = {
        {"unknown provider before the repository", {{"repo", missing}, {"provider", "Ollama"}, {"oid", "HEAD"}},
         "invalid argument: unknown provider `Ollama`"},
        {"no repository", {{"repo", missing}, {"provider", "ollama"}, {"oid", "HEAD"}}, "repo not found at"},
        {"a revision that names nothing", base({{"oid", "no-such-branch"}}),
         "invalid argument: could not resolve oid 'no-such-branch': "},
        {"an option-looking revision is a revision, not an option", base({{"oid", "--all"}}),
         "invalid argument: could not resolve oid '--all': "},
        {"no oid", base(), "invalid args `req`"},
    };
    for (const Case& c : cases) {
        const std::string text = error_text(reword(c.req));
        EXPECT_EQ(text.substr(0, c.prefix.size()), c.prefix) << c.name << ": " << text;
        // The path of the missing repository must not appear in the text that is shown.
        EXPECT_EQ(text.find(missing), std::string::npos) << c.name;
    }
    EXPECT_EQ(model_.calls(), 0u);

    // The engine's failure is the command's text, without "invalid argument".
    model_.queue(test::failing(AiError::http(503, "overloaded, retry later")));
    EXPECT_EQ(error_text(reword(base({{"oid", "HEAD"}}))), "HTTP 503: overloaded, retry later");
}

TEST_F(CommitRewordTest, BulkRewordsUpToFiftyCommitsInRequestOrder) {
    repo_.commit_file("f.txt", "0\n", "commit 0");
    // Each commit writes a new number, so none is empty and `commit i` is reached as `HEAD~(49 -
    // i)`.
    for (int i = 1; i < 50; ++i) repo_.commit_file("f.txt", std::to_string(i) + "\n", "commit " + std::to_string(i));

    std::vector<std::string> oids;
    for (int i = 0; i < 50; ++i) oids.push_back("HEAD~" + std::to_string(i));
    // The answers are queued newest first, like the revisions: `HEAD~3` is `commit 46` and gets
    // `chore: step 46`. They match only if the commits are sent one after another in the order of
    // the request.
    for (int i = 0; i < 50; ++i) answer(R"({"subject":"chore: step )" + std::to_string(49 - i) + R"("})");
    auto r = bulk(base({{"oids", oids}}));
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(model_.calls(), 50u);

    // Newest first, as git log lists them and as the revisions ask.
    std::vector<std::string> subjects;
    {
        std::istringstream log(repo_.git({"log", "-50", "--format=%s"}));
        for (std::string line; std::getline(log, line);) subjects.push_back(line);
    }
    const Json& proposals = r.value["proposals"];
    // Asserted because the loop below uses the same index into `oids` and `subjects`, which hold
    // 50 entries.
    ASSERT_EQ(proposals.size(), 50u);
    // A set drops repeats, so its final size shows whether two proposals shared an audit id.
    std::set<std::string> audit_ids;
    for (std::size_t i = 0; i < proposals.size(); ++i) {
        EXPECT_EQ(proposals[i]["oid"], oids[i]);
        EXPECT_EQ(proposals[i]["original_subject"], subjects.at(i));
        EXPECT_EQ(proposals[i]["proposed_subject"], "chore: step " + std::to_string(49 - i));
        audit_ids.insert(proposals[i]["audit_id"].get<std::string>());
    }
    EXPECT_EQ(audit_ids.size(), 50u);  // one audited completion per commit
    EXPECT_EQ(r.value["provider"], "ollama");
    EXPECT_EQ(r.value["model"], "llama3.1:8b");
    // The ids belong to the single proposals, so the answer as a whole has none.
    EXPECT_FALSE(r.value.contains("audit_id"));

    // One more is refused before anything is sent.
    oids.push_back("HEAD");
    // The extra entry names the same commit as `HEAD~0`. The limit counts entries, not distinct
    // commits, so the list of 51 is refused.
    EXPECT_EQ(error_text(bulk(base({{"oids", oids}}))),
              "invalid argument: refusing to bulk-reword more than 50 commits in one call");
    EXPECT_EQ(model_.calls(), 50u);
}

TEST_F(CommitRewordTest, BulkChecksAndTheFirstFailingCommitFailTheWholeList) {
    repo_.commit_file("a.txt", "1\n", "first");
    repo_.commit_file("a.txt", "2\n", "second");
    struct Case {
        const char* name;
        Json req;
        std::string expected;
    };
    // The first case has two faults, and the empty list is reported before the provider. In the
    // second the list is filled, so the provider check is reached.
    const Case cases[] = {
        {"no revisions, even with an unknown provider", base({{"provider", "nope"}, {"oids", Json::array()}}),
         "invalid argument: oids is empty"},
        {"unknown provider", base({{"provider", "nope"}, {"oids", {"HEAD", "HEAD~1", "HEAD"}}}),
         "invalid argument: unknown provider `nope`"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(bulk(c.req)), c.expected) << c.name;
    EXPECT_EQ(model_.calls(), 0u);

    // The second of three does not resolve: only the first reached the model, nothing is answered.
    answer(R"({"subject":"fix: one"})");
    // Revisions are resolved one by one as the list is worked through, not all beforehand, so the
    // first commit has already been sent when the second fails. Its proposal is dropped with the
    // rest.
    const std::string text = error_text(bulk(base({{"oids", {"HEAD", "missing-ref", "HEAD~1"}}})));
    EXPECT_TRUE(text.starts_with("invalid argument: could not resolve oid 'missing-ref': ")) << text;
    EXPECT_EQ(model_.calls(), 1u);

    // The same revision twice is reworded twice; the answer names the last proposal's model.
    answer_as("first-model", R"({"subject":"a"})");
    // Different model names tell the two proposals apart and show which of them the outer `model`
    // field is taken from.
    answer_as("second-model", R"({"subject":"b"})");
    auto r = bulk(base({{"oids", {"HEAD", "HEAD"}}, {"custom_rule", "ignored for conventional"}}));
    ASSERT_TRUE(r.ok) << r.value;
    ASSERT_EQ(r.value["proposals"].size(), 2u);
    EXPECT_EQ(r.value["proposals"][0]["proposed_subject"], "a");
    EXPECT_EQ(r.value["proposals"][0]["model"], "first-model");
    EXPECT_EQ(r.value["proposals"][1]["proposed_subject"], "b");
    EXPECT_EQ(r.value["model"], "second-model");
    // One call from the list that failed and two from this one.
    EXPECT_EQ(model_.calls(), 3u);
}

}  // namespace
}  // namespace qm::ai
