// Commit message lint (verdicts read from model answers as a table; the message sent as given)
// and the subject lines suggested while typing: the inline assist and the inline completions,
// one or a list, against a real repository's staged changes and a scripted model.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commit_assist_fixture.hpp"
#include "features/ai/assist/commit_inline.hpp"
#include "features/ai/assist/commit_lint.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/inline_completions.hpp"
#include "features/ai/commands/commit_assist_commands.hpp"

namespace qm::ai {
namespace {

using Json = call::Json;
using Issues = std::vector<CommitLintIssue>;

// Each helper binds one command's name to its body function, and `run` wraps the record under
// "req", so a test passes only the fields inside it. The inline tests start from `base()`, which
// adds the repository and the provider. The lint tests write their record by hand because a lint
// request may come without a repository.
class CommitAssistTest : public test::CommitAssistFixture {
protected:
    test::CaptureResponder::Answer lint(Json req) {
        return run("ai_commit_lint", ai::commands::ai_commit_lint, std::move(req));
    }
    test::CaptureResponder::Answer inline_assist(Json req) {
        return run("ai_commit_inline", ai::commands::ai_commit_inline, std::move(req));
    }
    // A different command from `inline_assist`, with its own prompt, token limit and clean-up: a
    // trailing full stop survives here and is cut there, so expectations can't be moved from one
    // to the other.
    test::CaptureResponder::Answer complete_one(Json req) {
        return run("ai_commit_inline_complete", ai::commands::ai_commit_inline_complete, std::move(req));
    }
    test::CaptureResponder::Answer complete_list(Json req) {
        return run("ai_commit_inline_completions", ai::commands::ai_commit_inline_completions, std::move(req));
    }
    // One staged change (and an unstaged one that must not be sent).
    void stage_change() {
        // The order of these steps makes the fixture. The commit sets the old content, `git add`
        // freezes the two-line version in the index, and the last write changes only the working
        // tree. The staged diff is then one added line, `+void clear();`, and a command that read
        // the working tree would also send `// unstaged`.
        repo_.commit_file("src/cache.cpp", "int size();\n", "base");
        repo_.write("src/cache.cpp", "int size();\nvoid clear();\n");
        repo_.git({"add", "src/cache.cpp"});
        repo_.write("src/cache.cpp", "int size();\nvoid clear();\n// unstaged\n");
    }
};

// The parser is called directly, with neither repository nor model, so this is a plain TEST. A
// missing or unusable score counts as 0, and a boolean `passes` decides before the pass mark of 70
// does.
TEST(CommitLintVerdict, AnswersToScores) {
    const std::string unparseable(kUnparseableVerdict);
    struct Case {
        const char* name;
        std::string answer;
        std::uint32_t score;
        bool passes;
        Issues issues;
        std::string rewrite;
    };
    // The 32-bit row uses 4294967366, which is 2^32 + 70: cut down to 32 bits it would become 70
    // and pass, so the row proves the value is rejected and not wrapped. The last rows separate
    // two kinds of failure. JSON that is no object, such as `90` or `[{"score":90}]`, gives 0 with
    // no issues, while text without JSON gives 0 plus one error issue.
    const Case cases[] = {
        {"85 without a pass flag passes", R"({"score":85})", 85, true, {}, ""},
        {"70 is the pass mark", R"({"score":70})", 70, true, {}, ""},
        {"69 fails", R"({"score":69})", 69, false, {}, ""},
        {"the model's flag wins over the score", R"({"score":95,"passes":false})", 95, false, {}, ""},
        {"and the other way round", R"({"score":10,"passes":true})", 10, true, {}, ""},
        {"a flag that is no boolean is ignored", R"({"score":75,"passes":"false"})", 75, true, {}, ""},
        {"not clamped to 100", R"({"score":140})", 140, true, {}, ""},
        {"a fraction is no score", R"({"score":85.5})", 0, false, {}, ""},
        {"85.0 is written as a fraction", R"({"score":85.0})", 0, false, {}, ""},
        {"an exponent is no score", R"({"score":8e1})", 0, false, {}, ""},
        {"a text of digits is no score", R"({"score":"85"})", 0, false, {}, ""},
        {"a negative score is 0", R"({"score":-5,"passes":true})", 0, true, {}, ""},
        {"a score past 32 bits is no score: 0, failing", R"({"score":4294967366})", 0, false, {}, ""},
        {"the largest 32-bit score is kept", R"({"score":4294967295})", 4294967295u, true, {}, ""},
        {"a score past 64 bits too", R"({"score":18446744073709551616})", 0, false, {}, ""},
        {"issues: severity verbatim or warn; unusable elements dropped",
         R"({"score":40,"issues":[{"severity":"error","message":"no type"},{"message":"too long"},
            {"severity":"critical","message":"odd"},{"severity":"","message":"blank severity"},
            {"severity":"info","message":""},{"severity":"info"},{"message":7},"text",null,
            {"severity":3,"message":"numeric severity"}],"suggested_rewrite":"fix: add type"})",
         40, false,
         {{"error", "no type"}, {"warn", "too long"}, {"critical", "odd"}, {"", "blank severity"},
          {"warn", "numeric severity"}},
         "fix: add type"},
        {"issues that are no array, a rewrite that is no text", R"({"score":90,"issues":{"message":"x"},
            "suggested_rewrite":["a"]})", 90, true, {}, ""},
        {"rewrite kept verbatim", R"({"score":50,"suggested_rewrite":"  feat: x\n\nbody  "})", 50, false, {},
         "  feat: x\n\nbody  "},
        {"fenced verdict", "```json\n{\"score\": 88, \"issues\": []}\n```", 88, true, {}, ""},
        {"verdict inside prose", "My verdict: {\"score\": 72} done.", 72, true, {}, ""},
        {"an empty object", "{}", 0, false, {}, ""},
        {"a bare array", R"([{"score":90}])", 0, false, {}, ""},
        {"a bare number", "90", 0, false, {}, ""},
        {"prose without JSON", "Looks good to me!", 0, false, {{"error", unparseable}}, ""},
        {"empty answer", "", 0, false, {{"error", unparseable}}, ""},
    };
    // The checks are EXPECT, not ASSERT, so one bad row does not hide the rows after it. Issues
    // are compared as a whole list, so their order counts too: in the long issues row, ten
    // elements go in and five come out in their original order.
    for (const Case& c : cases) {
        const CommitLintScore got = lint_verdict_from_answer(c.answer);
        EXPECT_EQ(got.score, c.score) << c.name;
        EXPECT_EQ(got.passes, c.passes) << c.name;
        EXPECT_EQ(got.issues, c.issues) << c.name;
        EXPECT_EQ(got.suggested_rewrite, c.rewrite) << c.name;
    }
}

// Covers both ends of one lint call: the verdict that comes back and the exact prompt that went
// out. The scripted answer carries no `passes` flag, so the expected false follows from 55 being
// under 70.
TEST_F(CommitAssistTest, LintSendsTheMessageAsGivenAndAnswersTheVerdict) {
    // The blank lines at both ends are there to show that the message isn't trimmed. In the
    // expected prompt three line breaks follow the opening fence, one from the fence line and two
    // from the message, and the end mirrors this. The custom rule, by contrast, loses its outer
    // blanks.
    const std::string message = "\n\nfix: Stuff.\n\n";
    answer(R"({"score":55,"issues":[{"severity":"warn","message":"vague"}],"suggested_rewrite":"fix(io): close"})");
    auto r = lint(
        {{"provider", "ollama"}, {"message", message}, {"style", "custom"}, {"custom_rule", "  Be terse.  "}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["score"], 55);
    EXPECT_EQ(r.value["passes"], false);
    EXPECT_EQ(r.value["issues"], Json::parse(R"([{"severity":"warn","message":"vague"}])"));
    EXPECT_EQ(r.value["suggested_rewrite"], "fix(io): close");
    EXPECT_EQ(r.value["provider"], "ollama");
    EXPECT_EQ(r.value["model"], "llama3.1:8b");
    EXPECT_FALSE(r.value["audit_id"].get<std::string>().empty());

    // No repository given: none travels with the request.
    const CompletionRequest sent = last_request();
    // The values are positional: feature, token limit, temperature, stop texts, repository, system
    // prompt. The first `nullopt` therefore means no stop texts and the second no repository.
    expect_sent(sent, {"ai-commit-lint", 500, 0.1F, std::nullopt, std::nullopt,
                       "You score commit messages strictly against the user's style guide. STRICT JSON output."});
    // `expect_sent` asserts that there are two messages, but a failed ASSERT leaves only that
    // helper and the test goes on. `at(1)` then throws if the second message is absent, where
    // `[1]` would be undefined behaviour.
    EXPECT_EQ(sent.messages.at(1).content,
              "Score the following commit message against this style policy on a 0..100 scale, where 100 is "
              "perfect. Anything under 70 fails.\n\nFollow the user's custom rule set exactly: Be terse.\n\nReturn "
              "STRICT JSON, no fences:\n{\n  \"score\": 0-100,\n  \"passes\": true|false,\n  \"issues\": "
              "[{\"severity\": \"info|warn|error\", \"message\": \"...\"}],\n  \"suggested_rewrite\": \"<a corrected "
              "version of the message>\"\n}\n\nMessage to score:\n```\n\n\nfix: Stuff.\n\n\n```");

    // With a repository, its path travels with the request; nothing in it is read, so an empty
    // folder will do.
    answer("not json at all");
    r = lint({{"repo", dir_.path().string()}, {"provider", "ollama"}, {"message", "x"}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(last_request().repo, dir_.path().string());
    // An answer that holds no verdict is still a successful call, with the trouble reported as an
    // issue. The expected JSON is made by pasting the constant between quotes, which works only
    // while its text needs no JSON escaping.
    EXPECT_EQ(r.value["issues"], Json::parse(R"([{"severity":"error","message":")" + std::string(kUnparseableVerdict) +
                                             R"("}])"));
}

TEST_F(CommitAssistTest, LintChecksTheProviderBeforeTheMessage) {
    struct Case {
        const char* name;
        Json req;
        std::string expected;
    };
    // The first row breaks both rules at once, so its expected text shows which check runs first.
    // The others have a valid provider and differ only in the kind of blank: ASCII, the Unicode
    // spaces U+3000 and U+00A0, or nothing at all.
    const Case cases[] = {
        {"unknown provider and a blank message", {{"provider", "gpt"}, {"message", "  "}},
         "invalid argument: unknown provider `gpt`"},
        {"blank message", {{"provider", "ollama"}, {"message", " \n\t\n "}}, "invalid argument: message is empty"},
        {"Unicode white space only", {{"provider", "ollama"}, {"message", "\u3000\u00a0\n"}},
         "invalid argument: message is empty"},
        {"empty message", {{"provider", "ollama"}, {"message", ""}}, "invalid argument: message is empty"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text(lint(c.req)), c.expected) << c.name;
    // Rejected requests must end before the model is asked. This has to stand before the failing
    // answer below, whose request does reach the model.
    EXPECT_EQ(model_.calls(), 0u);

    model_.queue(test::failing(AiError::budget("daily token limit reached")));
    EXPECT_EQ(error_text(lint({{"provider", "ollama"}, {"message", "fix: x"}})),
              "budget exceeded: daily token limit reached");
}

TEST_F(CommitAssistTest, InlineAssistSuggestsOneCleanSubjectLine) {
    stage_change();
    struct Case {
        const char* name;
        std::string answer;
        std::string message;
    };
    const std::string long_line(90, 'x');
    // Decoration is stripped from the front until something else appears. In `- "feat: x"` the
    // blank after the dash ends that, so the opening quote stays while the closing one goes. A
    // line left empty by the stripping, such as the fence or `**`, is skipped and the next one
    // tried. The 90-character line is cut to 72.
    const Case cases[] = {
        {"one line", "feat(cache): add clear", "feat(cache): add clear"},
        {"decorated, with a full stop", "-\"feat(cache): add clear.\"", "feat(cache): add clear"},
        {"the blank after a dash keeps the opening quote", "- \"feat: x\"", "\"feat: x"},
        {"blank and decoration-only lines first", "\n  \n```\n**\nfeat: add clear\nmore text", "feat: add clear"},
        {"only the first usable line", "feat: a\nfeat: b", "feat: a"},
        {"too long", long_line, std::string(72, 'x')},
        {"empty", "", ""},
        {"nothing usable", "```\n- \n\"\"\n", ""},
    };
    for (const Case& c : cases) {
        answer(c.answer);
        auto r = inline_assist(base());
        ASSERT_TRUE(r.ok) << c.name << ": " << r.value;
        EXPECT_EQ(r.value["message"], c.message) << c.name;
    }
    // One call per row, including the rows that end in an empty message: an unusable answer is
    // neither an error nor a reason to ask again.
    EXPECT_EQ(model_.calls(), std::size(cases));

    // What was sent: the staged diff only, and the request values of this feature.
    const CompletionRequest sent = last_request();
    expect_sent(sent, {"ai-commit-msg-inline", 80, 0.2F, std::vector<std::string>{"\n\n"}, repo_path(),
                       "You write a single concise commit subject line on demand. Output the line only."});
    // The request names no style, so this also fixes conventional commits as the default. The diff
    // appears under a plain `--- path ---` line without hunk headers, and the unstaged line is
    // absent.
    EXPECT_EQ(sent.messages.at(1).content,
              commit_style_instruction(CommitStyle::conventional_commits, std::nullopt) +
                  "\n\nReturn ONLY the single-line commit subject, no quotes, no preamble, no body.\n\nStaged "
                  "diff:\n--- src/cache.cpp ---\n int size();\n+void clear();\n\n");
    // After all those calls the index must still list just the staged file: suggesting a subject
    // neither stages nor unstages anything.
    EXPECT_EQ(repo_.git({"diff", "--cached", "--name-only"}), "src/cache.cpp\n");
}

TEST_F(CommitAssistTest, WhatTheUserTypedIsSentTrimmedAndUnescaped) {
    struct Case {
        const char* name;
        std::optional<std::string> partial;
        std::string clause;
    };
    const Case cases[] = {
        {"absent", std::nullopt, ""},
        {"empty", "", ""},
        {"blanks only", " \t\n", ""},
        {"trimmed", "  fix: handle ",
         "\n\nThe user has already typed: \"fix: handle\". Continue from there or refine."},
        {"quotes kept", "say \"hi\"", "\n\nThe user has already typed: \"say \"hi\"\". Continue from there or refine."},
    };
    // Absent, empty and blank text all give an empty clause, so the prompt gets no stray blank
    // lines or empty quotes. Quotes inside the typed text go in as they are.
    for (const Case& c : cases) EXPECT_EQ(typed_text_clause(c.partial), c.clause) << c.name;

    stage_change();
    answer("fix: handle clear");
    auto r = inline_assist(base({{"partial", "  fix: handle "}, {"style", "plain"}}));
    ASSERT_TRUE(r.ok) << r.value;
    // Searching for the clause together with its neighbours checks its place, after the output
    // rule and before the diff. A search leaves out the style instruction at the start of the
    // prompt.
    EXPECT_TRUE(last_request().messages.at(1).content.find(
                    "no body.\n\nThe user has already typed: \"fix: handle\". Continue from there or refine.\n\nStaged "
                    "diff:\n") != std::string::npos);
}

TEST_F(CommitAssistTest, InlineCommandsCheckTheProviderThenWhatIsStaged) {
    repo_.commit_file("a.txt", "1\n", "base");
    repo_.write("a.txt", "2\n");  // changed, not staged
    const std::string missing = (dir_.path() / "no-repo").string();
    struct Command {
        const char* name;
        call::BodyFn body;
        const char* unknown_provider;  // the commit family names the id, the completions do not
    };
    const Command commands[] = {
        {"ai_commit_inline", ai::commands::ai_commit_inline, "invalid argument: unknown provider `Ollama`"},
        {"ai_commit_inline_complete", ai::commands::ai_commit_inline_complete, "invalid argument: unknown provider"},
        {"ai_commit_inline_completions", ai::commands::ai_commit_inline_completions,
         "invalid argument: unknown provider"},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        // This request has two faults, a missing repository and a provider id in the wrong letter
        // case. The provider error must win, which fixes the order of the checks and shows that
        // ids are case-sensitive.
        EXPECT_EQ(error_text(run(command.name, command.body, {{"repo", missing}, {"provider", "Ollama"}})),
                  command.unknown_provider);
        const std::string no_repo =
            error_text(run(command.name, command.body, {{"repo", missing}, {"provider", "ollama"}}));
        EXPECT_TRUE(no_repo.starts_with("repo not found at")) << no_repo;
        // The error says that the repository was not found but must not repeat the path that was
        // asked for.
        EXPECT_EQ(no_repo.find(missing), std::string::npos);
        EXPECT_EQ(error_text(run(command.name, command.body, base())),
                  "invalid argument: no staged changes to summarize");
        // With the provider field left out, only the mention of `provider` is checked, not the
        // full wording.
        const std::string no_provider = error_text(run(command.name, command.body, {{"repo", repo_path()}}));
        EXPECT_NE(no_provider.find("provider"), std::string::npos) << no_provider;
    }
    EXPECT_EQ(model_.calls(), 0u);
}

TEST(InlineCompletionLine, AnswersToOneLine) {
    struct Case {
        const char* name;
        std::string answer;
        std::string line;
    };
    // Dashes go first, then stars, then quotes, each once. So `--**""feat: x""` is stripped bare,
    // while `*-feat` keeps its dash because the turn for dashes is over when the star goes. Unlike
    // the inline assist, this never moves on to a later line: `---` is the first non-blank line,
    // is stripped to nothing, and the result is empty.
    const Case cases[] = {
        {"blank lines around", "\n\n  feat: add cache  \n", "feat: add cache"},
        {"a quoted phrase", "\"fix: close the file\"", "fix: close the file"},
        {"a dash, a blank and a quoted phrase keep the opening quote", "- \"fix: close\"", "\"fix: close"},
        {"dashes then stars then quotes", "--**\"\"feat: x\"\"", "feat: x"},
        {"a star before a dash stays", "*-feat", "-feat"},
        {"only the first non-blank line counts", "---\nfeat: x", ""},
        {"carriage returns", "\r\n  docs: typo\r\nnext", "docs: typo"},
        {"a full stop is kept", "feat: x.", "feat: x."},
        {"backquotes are kept", "`feat: x`", "`feat: x`"},
        {"blank", " \n\t\n", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(first_completion_line(c.answer), c.line) << c.name;
}

TEST_F(CommitAssistTest, OneCompletionTellsWhatAnsweredAndSendsTheModelAsGiven) {
    stage_change();
    answer_as("served-model", "  \"refactor: add clear\"\n\nignored");
    auto r = complete_one(base({{"partial", "refactor: "}, {"model", ""}}));
    ASSERT_TRUE(r.ok) << r.value;
    // Comparing the whole value also rules out extra fields. The model named is the one that
    // answered, `served-model`, not the empty one requested.
    EXPECT_EQ(r.value, Json::parse(R"({"message":"refactor: add clear","provider":"ollama","model":"served-model"})"));

    const CompletionRequest sent = last_request();
    EXPECT_EQ(sent.model, "");  // an empty model is sent as it came
    expect_sent(sent, {"ai-commit-msg", 60, 0.2F, std::vector<std::string>{"\n\n"}, repo_path(),
                       "You write concise git commit messages. Output the message line only, no preface, no "
                       "markdown."});
    // The typed `refactor: ` loses its trailing blank here, and the diff follows without the
    // `Staged diff:` heading that the inline assist writes.
    EXPECT_EQ(sent.messages.at(1).content,
              "Summarize the following staged diff as a single-line git commit subject. Use imperative mood, under 72 "
              "characters, no trailing period, no quotes.\n\nThe user has already typed: \"refactor:\". Continue "
              "from there or refine.\n\n--- src/cache.cpp ---\n int size();\n+void clear();\n\n");

    // Without a model the provider's default goes; a blank answer is no error.
    answer("   ");
    r = complete_one(base());
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["message"], "");
    EXPECT_EQ(last_request().model, "llama3.1:8b");
}

TEST_F(CommitAssistTest, CompletionListsAskOneAfterAnotherAndKeepDistinctLines) {
    stage_change();
    struct Case {
        const char* name;
        Json extra;
        std::vector<std::string> answers;
        std::vector<std::string> kept;
        std::size_t calls;
    };
    // The count is held between 1 and 5 and is 3 when absent, so 0 becomes 1 and 9 becomes 5. It
    // sets the number of calls, not of results: when `fix: x` comes back twice, two suggestions
    // are kept out of three calls and no further call makes up for the loss.
    const Case cases[] = {
        {"three by default", Json::object(), {"a", "b", "c"}, {"a", "b", "c"}, 3},
        {"0 asks once", {{"count", 0}}, {"a"}, {"a"}, 1},
        {"9 asks five times", {{"count", 9}}, {"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}, 5},
        {"2 asks twice", {{"count", 2}}, {"a", "b"}, {"a", "b"}, 2},
        {"repeats after trimming are dropped", Json::object(), {"fix: x", "  fix: x ", "fix: y"}, {"fix: x", "fix: y"},
         3},
        {"letter case makes a difference", {{"count", 2}}, {"Fix: x", "fix: x"}, {"Fix: x", "fix: x"}, 2},
        {"blank answers are dropped, even all of them", Json::object(), {"", " \n ", "---"}, {}, 3},
    };
    // Each case queues one answer per call it expects; a call beyond them would get the blank
    // default answer and show in the count.
    for (const Case& c : cases) {
        // The model's counter runs on across the cases, so each case compares against its own
        // starting value.
        const std::size_t before = model_.calls();
        for (const std::string& a : c.answers) answer(a);
        auto r = complete_list(base(c.extra));
        ASSERT_TRUE(r.ok) << c.name << ": " << r.value;
        std::vector<std::string> kept;
        for (const auto& s : r.value["suggestions"]) kept.push_back(s["message"].get<std::string>());
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(model_.calls() - before, c.calls) << c.name;
    }
}

TEST_F(CommitAssistTest, CompletionListsStopAtAFailure) {
    stage_change();
    // The first call fails: that is the command's error, and no second call is made.
    model_.queue(test::failing(AiError::transport("connection refused")));
    EXPECT_EQ(error_text(complete_list(base())), "transport error: connection refused");
    EXPECT_EQ(model_.calls(), 1u);

    // The second of three fails: the first suggestion is answered and the third call not made.
    answer_as("m1", "feat: first");
    model_.queue(test::failing(AiError::http(500, "boom")));
    // This answer is queued only to be left over. If the list went on after the failure, it would
    // turn up as a second suggestion and raise the call count.
    answer("feat: never asked");
    auto r = complete_list(base({{"partial", "feat "}}));
    ASSERT_TRUE(r.ok) << r.value;
    // A failure after the first suggestion gives a shorter list and no error. The partial text is
    // echoed with its trailing blank, unlike in the prompt, where typed text is trimmed.
    EXPECT_EQ(r.value, Json::parse(R"({"suggestions":[{"message":"feat: first","provider":"ollama","model":"m1"}],
                                       "partial":"feat "})"));
    // One call from the failed command above and two from this one.
    EXPECT_EQ(model_.calls(), 3u);

    // No partial: echoed as the empty text (the answer left over above serves this call).
    r = complete_list(base({{"count", 1}}));
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["partial"], "");
}

}  // namespace
}  // namespace qm::ai
