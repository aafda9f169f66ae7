// The commit-message text rules as tables of model answers, and the call frame's pure parts: the
// provider ids, the model choice of both forms, the request it builds and the prompt cuts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/utf8.hpp"
#include "error_text.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/commit_message.hpp"
#include "features/ai/assist/commit_text.hpp"

namespace qm::ai {
namespace {

using test::error_of;

// Counts pieces, not bytes: 72 copies of a two-byte character make a string of 144 bytes. Zero
// copies give an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// For the other styles a rule that is passed along has no effect, so callers may hand over a
// stored rule without looking at the style first.
TEST(CommitText, StyleInstructionUsesTheCustomRuleOnlyForTheCustomStyleAndOnlyWhenItSaysSomething) {
    const std::string conventional = commit_style_instruction(CommitStyle::conventional_commits, std::nullopt);
    EXPECT_TRUE(conventional.starts_with("Follow Conventional Commits: subject `<type>(<scope>): <summary>`"));
    EXPECT_EQ(commit_style_instruction(CommitStyle::conventional_commits, "ignored"), conventional);
    EXPECT_TRUE(
        commit_style_instruction(CommitStyle::gitmoji, "ignored").starts_with("Begin the subject with a Gitmoji"));
    EXPECT_EQ(commit_style_instruction(CommitStyle::plain, "ignored"),
              "Plain imperative subject under 72 chars. No type prefix, no emoji. Optional body wrapped at 72 chars "
              "explaining the why.");
    // An absent rule and one made of whitespace both end in this text; otherwise the prompt would
    // announce a rule set and then show none.
    const std::string free_form = "Free-form, but still imperative, under 72-char subject, optional body.";
    EXPECT_EQ(commit_style_instruction(CommitStyle::custom, std::nullopt), free_form);
    EXPECT_EQ(commit_style_instruction(CommitStyle::custom, " \t\n"), free_form);
    // The rule is trimmed before it is appended, so a trailing newline typed by the user does not
    // reach the prompt.
    EXPECT_EQ(commit_style_instruction(CommitStyle::custom, "  JIRA-123: summary \n"),
              "Follow the user's custom rule set exactly: JIRA-123: summary");
}

TEST(CommitText, SubjectIsClampedBySeventyTwoCharactersAndLosesTrailingFullStops) {
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string in, out;
    };
    // The cut comes first and the full stops go after it: 71 letters plus ".b" are 73 characters,
    // the cut leaves 72 ending in a full stop, and removing that leaves 71. In the opposite order
    // the result would still end in a full stop. A subject of nothing but full stops becomes
    // empty, so callers must expect an empty result.
    const Case cases[] = {
        {repeat("a", 72), repeat("a", 72)},
        {repeat("a", 73), repeat("a", 72)},
        {repeat(e_acute, 80), repeat(e_acute, 72)},  // characters, not bytes
        {"Fix the bug...", "Fix the bug"},
        {"...", ""},
        {repeat("a", 71) + ".b", repeat("a", 71)},  // the cut leaves a full stop at the end
        {"Fix it. ", "Fix it. "},                   // nothing is trimmed
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(clamp_subject_line(c.in), c.out) << c.in;
}

TEST(CommitText, CodeFenceStripping) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Both fences must be present before anything is removed. A one-line fence has no line break
    // after the opening marks, so its text is not taken for a language tag and "fix: one line"
    // survives. Blanks around the fence and around its content are trimmed, and so is text that
    // has no fence at all.
    const Case cases[] = {
        // A language tag is dropped with the rest of the opening line.
        {"```text\nfeat: add x\n\nWhy it matters.\n```", "feat: add x\n\nWhy it matters."},
        // An untagged fence keeps its first line: the opening line has nothing after the marks.
        {"```\nfix: crash on start\n\nBody.\n```", "fix: crash on start\n\nBody."},
        {"  ```\n\n  fix: indented\n```  ", "fix: indented"},
        {"```fix: one line```", "fix: one line"},
        // No closing fence: the text stays whole, opening marks included.
        {"```text\nfeat: never closed", "```text\nfeat: never closed"},
        {"  plain answer \n", "plain answer"},
        {" ab ", "ab"},
        {"`", "`"},
        {"", ""},
        {"```\n```", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_code_fence(c.in), c.out) << c.in;
}

TEST(CommitText, JsonValueIsFoundInFencesProseAndBraceGroups) {
    struct Case {
        const char* in;
        // An empty optional means that no JSON was found, which is different from finding a JSON
        // null.
        std::optional<nlohmann::json> out;
    };
    // The whole text may be any JSON value, such as an array or a number; inside prose a brace
    // group is looked for. A group that closes but does not parse does not end the search: "{not
    // json}" is passed over and {"a":2} is returned. A group that never closes gives nothing.
    const Case cases[] = {
        {"```json\n{\"a\":1}\n```", nlohmann::json{{"a", 1}}},
        {"```json{\"a\":1}```", nlohmann::json{{"a", 1}}},
        {"Sure, here it is: {\"a\":1} - hope it helps", nlohmann::json{{"a", 1}}},
        {"{not json} and then {\"a\":2}", nlohmann::json{{"a", 2}}},
        {"{\"a\":{\"b\":[1,2]}} trailing words", nlohmann::json::parse(R"({"a":{"b":[1,2]}})")},
        // A one-line object in a plain fence is kept: only the opening line's rest is a tag.
        {"```\n{\"a\":3}\n```", nlohmann::json{{"a", 3}}},
        {"```{\"a\":4}```", nlohmann::json{{"a", 4}}},
        {"[1, 2]", nlohmann::json::array({1, 2})},
        {"  42 ", nlohmann::json(42)},
        // A "}" before the first "{" sends the depth below zero: no group closes after it.
        {"} {\"a\":1}", std::nullopt},
        {"no json here", std::nullopt},
        {"{\"a\":", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(extract_json_value(c.in), c.out) << c.in;
}

TEST(CommitText, LineDecorationAndFirstCleanLine) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Leading marks go in a fixed order, dashes before asterisks, with no trimming in between:
    // "--**bold**" loses its dashes and then its leading asterisks, while the trailing asterisks
    // stay. Quotes and backticks are removed at both ends. A line made only of marks ends up
    // empty.
    const Case decorations[] = {
        {"- **Fix**", "**Fix**"},  // the blank after the dash stops the "*" removal
        {"* Fix it", "Fix it"},
        {"--**bold**", "bold**"},
        {"\"`fix: quoted`\"", "fix: quoted"},
        {"  ```  ", ""},
        {"---", ""},
        {"plain", "plain"},
    };
    for (const Case& c : decorations) EXPECT_EQ(strip_line_decoration(c.in), c.out) << c.in;

    // A line counts only if something is left after its decoration is gone. The opening fence
    // strips to nothing, so "feat: x" on the next line is taken; when every line strips to
    // nothing, the result is empty.
    const Case first_lines[] = {
        {"```\nfeat: x\n```", "feat: x"},
        {"\n - \n * \n\"\"\n", ""},
        {"\r\n  `chore: bump`  \r\nsecond", "chore: bump"},
        {"- `chore: bump`", "`chore: bump"},  // the blank after the dash keeps the opening tick
        {"", ""},
    };
    for (const Case& c : first_lines) EXPECT_EQ(first_clean_line(c.in), c.out) << c.in;
}

TEST(CommitText, ParseCommitMessage) {
    struct Case {
        const char* in;
        const char* subject;
        const char* body;
    };
    // Leading blank lines are skipped and the subject line is cleaned of its bullet. Just one
    // blank line after the subject is dropped as the separator: with two of them, the second stays
    // as a newline at the start of the body. Blank lines inside the body are kept, trailing
    // whitespace is cut, and Windows line ends become plain newlines.
    const Case cases[] = {
        {"\n\n- feat: x  \n\nbody one\n\n\nbody two   \n\n", "feat: x", "body one\n\n\nbody two"},
        {"feat: x\nsecond line directly under", "feat: x", "second line directly under"},
        {"feat: x\n\n\nafter two blanks", "feat: x", "\nafter two blanks"},
        {"feat: x\r\n\r\nbody\r\n", "feat: x", "body"},
        {"only a subject", "only a subject", ""},
        {"  \n \t\n", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The extra parentheses are needed: the preprocessor would otherwise split the macro
        // arguments at the comma inside the braces.
        EXPECT_EQ(parse_commit_message(c.in), (ParsedCommitMessage{c.subject, c.body})) << c.in;
    }
}

TEST(CommitText, TrailersAreTakenOnlyFromABlockBelowABlankLine) {
    using V = std::vector<std::string>;
    struct Case {
        const char* in;
        const char* body;
        V footers;
    };
    // The last block counts as trailers only if each of its lines does: one plain line, or a key
    // with a blank in it such as "Fixes #12", leaves the whole block in the body. A text that is
    // nothing but trailers gives an empty body. Accepted trailers are trimmed line by line, and
    // the blank lines above them leave the body.
    const Case cases[] = {
        {"Body line\n\nCo-Authored-By: Ann <ann@example.com>", "Body line", V{"Co-Authored-By: Ann <ann@example.com>"}},
        {"Body\n\n\nRefs: 12\n  Signed-off-by: B <b@x>  ", "Body", V{"Refs: 12", "Signed-off-by: B <b@x>"}},
        {"Signed-off-by: B <b@x>", "", V{"Signed-off-by: B <b@x>"}},
        // Not trailer blocks: the body comes back as it was, not trimmed.
        {"Body line\nCo-Authored-By: Ann <a@x>", "Body line\nCo-Authored-By: Ann <a@x>", V{}},
        {"Body\n\nFixes #12: crash", "Body\n\nFixes #12: crash", V{}},
        {"Body\n\nNote: a\nplain line", "Body\n\nNote: a\nplain line", V{}},
        {"Body\n\nKey: v\n  \n", "Body\n\nKey: v\n  \n", V{}},
        {"Body\n\n: no key", "Body\n\n: no key", V{}},
        {"", "", V{}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_trailers(c.in), (BodyAndTrailers{c.body, c.footers})) << c.in;
}

// Runs the steps tested above as one chain: the fence is removed, subject and body are separated,
// trailers leave the body, and the subject is clamped.
TEST(CommitText, ModelAnswersBecomeSuggestions) {
    using V = std::vector<std::string>;
    struct Case {
        std::string answer;
        std::string subject;
        std::string body;
        V footers;
    };
    // In the first row the fence and its tag go, the subject loses its full stop, and the last
    // paragraph moves to the footers. The bold subject keeps its closing asterisks, because only
    // leading ones are decoration. A blank answer yields an empty suggestion, not an error.
    const Case cases[] = {
        {"```text\nfeat(ui): add button.\n\nUsers asked for it.\n\nCo-Authored-By: Ann <ann@x>\n```",
         "feat(ui): add button", "Users asked for it.", V{"Co-Authored-By: Ann <ann@x>"}},
        {"```\nfix: crash on start\n```", "fix: crash on start", "", V{}},
        {"**feat: bold subject**\nbody", "feat: bold subject**", "body", V{}},
        {"feat: x\n\nline\n\nCo-Authored-By: B <b@x>", "feat: x", "line", V{"Co-Authored-By: B <b@x>"}},
        {repeat("x", 100), repeat("x", 72), "", V{}},
        {"\n\n", "", "", V{}},
    };
    for (const Case& c : cases) {
        const CommitSuggestion got = commit_suggestion_from_answer(c.answer);
        // The last three fields stay empty because the answer text alone does not supply them.
        EXPECT_EQ(got, (CommitSuggestion{c.subject, c.body, c.footers, "", "", ""})) << c.answer;
    }
}

TEST(CallFrame, ProviderIdsMatchExactlyAndEachFormWordsItsRefusal) {
    EXPECT_EQ(resolve_feature_provider("openai", FrameForm::commit), ProviderKind::open_ai);
    EXPECT_EQ(resolve_feature_provider("azure_openai", FrameForm::other), ProviderKind::azure_open_ai);
    // Case, surrounding blanks and underscores all count, since ids are neither trimmed nor
    // lower-cased.
    for (const char* id : {"OpenAI", " openai", "openai ", "", "open_ai"}) {
        // The commit form quotes the id as it came, so an empty id shows as a pair of backticks
        // with nothing between them; the other form leaves it out.
        EXPECT_EQ(error_of([&] { resolve_feature_provider(id, FrameForm::commit); }),
                  std::string("invalid argument: unknown provider `") + id + "`");
        EXPECT_EQ(error_of([&] { resolve_feature_provider(id, FrameForm::other); }),
                  "invalid argument: unknown provider");
    }
}

TEST(CallFrame, ModelChoiceOfBothForms) {
    using K = ProviderKind;
    struct Case {
        K kind;
        std::optional<std::string> requested;
        std::string commit_form;
        std::string other_form;
    };
    // The forms differ for a blank model: the commit form treats it as absent and takes the
    // provider's default, the other form sends it on unchanged. Only an absent model gives the
    // default in both. A name that is not blank is passed on with its surrounding blanks in either
    // form.
    const Case cases[] = {
        {K::open_ai, std::nullopt, "gpt-5.6-luna", "gpt-5.6-luna"},
        {K::open_ai, "", "gpt-5.6-luna", ""},
        {K::open_ai, " \t", "gpt-5.6-luna", " \t"},
        {K::open_ai, " gpt-5.6 ", " gpt-5.6 ", " gpt-5.6 "},
        {K::custom, std::nullopt, "custom", "custom"},
        {K::codex_local, std::nullopt, "account-default", "account-default"},
        {K::claude_local, "", "account-default", ""},
        {K::grok_local, std::nullopt, "account-default", "account-default"},
        {K::zorv_ai_core, std::nullopt, "zorvai:balanced", "zorvai:balanced"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_model(FrameForm::commit, c.requested, c.kind), c.commit_form);
        EXPECT_EQ(frame_model(FrameForm::other, c.requested, c.kind), c.other_form);
    }
}

TEST(CallFrame, RequestCarriesTheFeatureValuesAndSystemThenUserMessages) {
    FeaturePrompt prompt;
    prompt.feature = "ai-commit-msg";
    prompt.system = "sys";
    prompt.user = "usr";
    prompt.max_tokens = 450;
    prompt.temperature = 0.2F;
    prompt.repo = "/r";
    // The model name is a separate argument because the prompt holds only what belongs to the
    // feature.
    const CompletionRequest request = feature_completion_request("m", prompt);
    EXPECT_EQ(request.model, "m");
    // The order is part of the contract: the system message comes first, and tests elsewhere read
    // the user message at index 1.
    EXPECT_EQ(request.messages, (std::vector<Message>{{"system", "sys"}, {"user", "usr"}}));
    EXPECT_EQ(request.max_tokens, 450u);
    EXPECT_EQ(request.temperature, 0.2F);
    // The prompt sets no stop sequences and no template id, and the request must leave both unset
    // instead of sending empty values.
    EXPECT_EQ(request.stop, std::nullopt);
    EXPECT_EQ(request.repo, "/r");
    EXPECT_EQ(request.feature, "ai-commit-msg");
    EXPECT_EQ(request.template_id, std::nullopt);
}

TEST(CallFrame, PromptCutsNeverSplitACharacter) {
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    struct Case {
        std::string text;
        std::size_t max;
        std::string prefix;
    };
    // The limit counts bytes, unlike the subject clamp, which counts characters. "a" plus the euro
    // sign takes four bytes: limits 2 and 3 fall inside the sign and step back to "a", limit 4
    // holds it whole. A stray byte is a unit of its own, so a cut may stand right after it.
    const Case cases[] = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a" + euro, 2, "a"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {"a" + euro + "b", 4, "a" + euro},
        {"ab\xFF\xFE", 3, "ab\xFF"},  // bytes that are not UTF-8 count one each
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_prefix(c.text, c.max), c.prefix) << c.text << " " << c.max;

    // A text that fits exactly is not marked as truncated.
    EXPECT_EQ(truncate_for_prompt("abc", 3), "abc");
    // The limit applies to the kept text, not to the result: with a limit of 3 one byte is kept
    // and the 13-byte mark is added, which makes 14 bytes.
    EXPECT_EQ(truncate_for_prompt("a" + euro + "b", 3), "a\n[truncated]\n");
    EXPECT_EQ(kTruncationMark.size(), 13u);
}

TEST(CommitPrompt, UserMessageBlocksAppearOnlyWhenTheyHaveSomethingToSay) {
    // Written out in full because the model's reply is parsed by this layout: subject first, a
    // blank line, the body, then footers at the end.
    const std::string format_tail =
        "\n\nReturn EXACTLY this format, no preamble, no markdown fences:\n\n<subject line>\n<blank line>\n<optional "
        "body paragraphs>\n<optional blank line>\n<optional Co-Authored-By or other footer lines>\n\nThe subject "
        "line must be a single line. Footers (if any) go at the very end.";
    const std::string gitmoji = commit_style_instruction(CommitStyle::gitmoji, std::nullopt);

    // The rule is ignored for this style, the issue text is only whitespace, and there are no
    // authors, so the instruction, the format text and the diff follow one another with nothing
    // between them.
    const std::string bare = commit_message_user_prompt(CommitStyle::gitmoji, "rule", "  \n", {}, "DIFF");
    EXPECT_EQ(bare, gitmoji + format_tail + "\n\nStaged diff:\nDIFF");

    // The issue text has blanks and newlines around it; the block expected below shows that they
    // are trimmed away.
    const std::string full = commit_message_user_prompt(CommitStyle::gitmoji, std::nullopt,
                                                        "  Issue 7: Crash\n\n  ", {"A <a@x>", "B <b@x>"}, "DIFF");
    const std::string issue_block = "\n\nRelated issue context (use it for the body):\nIssue 7: Crash";
    ASSERT_NE(full.find(issue_block), std::string::npos);
    EXPECT_NE(full.find("A <a@x>, B <b@x>\n\nStaged diff:\nDIFF"), std::string::npos);
    // The authors are offered as the branch's recent authors, never as people who worked on the
    // changed files: nothing suggests them as co-authors of this change.
    EXPECT_NE(full.find("Recent authors of this branch"), std::string::npos);
    EXPECT_EQ(full.find("touched related files"), std::string::npos);
    // A text that is not found has the largest possible position, so this comparison alone would
    // also pass without the authors; the search for their heading above rules that out.
    EXPECT_LT(full.find(issue_block), full.find("Recent authors"));
}

TEST(CommitPrompt, IssueContextIsTrimmedPartByPartAndNeedsATitleOrADescription) {
    // Each part is trimmed on its own, so blanks inside the assembled text cannot come from the
    // edges of a field.
    EXPECT_EQ(issue_context_text(" 42 ", " Crash on start ", "\n Steps: open it \n"),
              "Issue 42: Crash on start\n\nSteps: open it");
    // With no description the separator still stands at the end; commit_message_user_prompt trims
    // the issue text when it builds its block.
    EXPECT_EQ(issue_context_text("42", "Only a title", "  "), "Issue 42: Only a title\n\n");
    // A description alone is enough. The heading is still written, with number and title left
    // empty.
    EXPECT_EQ(issue_context_text("", "", "desc"), "Issue : \n\ndesc");
    // Emptiness is judged after trimming, so a blank title and a lone tab count as empty, and the
    // number does not make up for them.
    EXPECT_EQ(error_of([] { issue_context_text("42", " ", "\t"); }),
              "invalid argument: issue title and description are both empty");
}

}  // namespace
}  // namespace qm::ai
