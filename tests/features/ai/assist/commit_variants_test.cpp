// Commit message variants against a real repository and a scripted model: the prompt, and the
// variants read from well-formed, fenced, plain-text, malformed and empty answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commit_proposals_fixture.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/assist/commit_variants.hpp"
#include "features/ai/commands/commit_proposal_commands.hpp"

namespace qm::ai {
namespace {

using Json = call::Json;

// The variants table feeds answers straight to commit_variants_from_answer, while the other tests
// stage changes, script an answer and run the command through variants_call. What the model was
// sent is then read with last_request(), and a refused call must leave the model's call count at
// zero.
class CommitVariantsTest : public test::CommitProposalsTest {
protected:
    test::CaptureResponder::Answer variants_call(Json args) {
        return test::call_body("ai_commit_variants", ai::commands::ai_commit_variants, std::move(args));
    }
};

TEST_F(CommitVariantsTest, AnswersToVariants) {
    // All three variants share one subject on purpose: equal subjects are not merged, since the
    // tone and body set them apart.
    const std::string three =
        R"({"variants":[{"tone":"terse","subject":"fix: guard null","body":""},)"
        R"({"tone":"verbose","subject":"fix: guard null","body":"Checks the pointer."},)"
        R"({"tone":"with_rationale","subject":"fix: guard null","body":"Crashed on empty input."}]})";
    const std::vector<CommitVariant> three_variants{{"terse", "fix: guard null", ""},
                                                    {"verbose", "fix: guard null", "Checks the pointer."},
                                                    {"with_rationale", "fix: guard null", "Crashed on empty input."}};
    const std::string long_subject(90, 'v');
    struct Case {
        const char* name;
        std::string answer;
        std::vector<CommitVariant> variants;
    };
    // Unlike the commit split, elements are not dropped for lacking a subject. A missing tone
    // becomes "variant", a tone given as "" stays empty, and a number as subject or an array as
    // body becomes empty text. If the JSON gives no variant, the answer is read as a plain commit
    // message with the tone "single", and a blank answer gives an empty list. Subjects are clamped
    // on both paths.
    const Case cases[] = {
        {"well-formed", three, three_variants},
        {"fenced", "```json\n" + three + "\n```", three_variants},
        {"prose around the object", "Sure!\n" + three, three_variants},
        {"four: the first three",
         R"({"variants":[{"tone":"a","subject":"1"},{"tone":"b","subject":"2"},{"tone":"c","subject":"3"},{"tone":"d","subject":"4"}]})",
         {{"a", "1", ""}, {"b", "2", ""}, {"c", "3", ""}}},
        {"no element is dropped: a bare string, unknown and empty tones",
         R"({"variants":["fix: x",{"tone":"shouty","subject":"FIX."},{"tone":"","subject":7,"body":["b"]}]})",
         {{"variant", "", ""}, {"shouty", "FIX", ""}, {"", "", ""}}},
        {"long JSON subject clamped", R"({"variants":[{"subject":")" + long_subject + R"("}]})",
         {{"variant", std::string(72, 'v'), ""}}},
        {"empty array: the answer read as plain text", R"({"variants":[]})", {{"single", "{\"variants\":[]}", ""}}},
        {"plain one line", "feat: add the parser.", {{"single", "feat: add the parser", ""}}},
        {"plain message in a fence",
         "```text\n- feat: add the parser\n\nIt reads nested input.\n```",
         {{"single", "feat: add the parser", "It reads nested input."}}},
        {"long plain subject clamped", long_subject + "\n\nbody", {{"single", std::string(72, 'v'), "body"}}},
        {"malformed JSON", R"({"variants":[{"tone":"terse")", {{"single", "{\"variants\":[{\"tone\":\"terse", ""}}},  // the closing quote goes as decoration
        {"blank", "  \n\n ", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(commit_variants_from_answer(c.answer), c.variants) << c.name;
}

TEST_F(CommitVariantsTest, OffersVariantsOfTheStagedDiff) {
    repo_.commit_file("src/io.cpp", "void read();\n", "base");
    repo_.write("src/io.cpp", "void read(int fd);\n");
    repo_.git({"add", "src/io.cpp"});
    // An untracked file next to the staged one; the exact end of the prompt checked below leaves
    // no room for it.
    repo_.write("unstaged.txt", "not part of it\n");

    answer(R"({"variants":[{"tone":"terse","subject":":bug: take the fd","body":""}]})");
    auto r = variants_call(req({{"style", "gitmoji"}}));
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["variants"], Json::parse(R"([{"tone":"terse","subject":":bug: take the fd","body":""}])"));
    expect_audited(r.value, "ai-commit-variants");

    const CompletionRequest sent = last_request();
    EXPECT_EQ(sent.feature, "ai-commit-variants");
    // The call names no model, so this is the default.
    EXPECT_EQ(sent.model, "llama3.1:8b");
    EXPECT_EQ(sent.max_tokens, 800u);
    EXPECT_EQ(sent.temperature, 0.4F);
    ASSERT_EQ(sent.messages.size(), 2u);
    EXPECT_EQ(sent.messages[0].content, kCommitVariantsSystemPrompt);
    // Pins the prompt's length, because comparing the constant with itself in the request cannot
    // notice a change of wording.
    EXPECT_EQ(kCommitVariantsSystemPrompt.size(), 67u);
    const std::string& user = sent.messages[1].content;
    const std::string instruction = commit_style_instruction(CommitStyle::gitmoji, std::nullopt);
    // The style instruction opens the message, ahead of the request for variants.
    EXPECT_TRUE(user.starts_with(instruction + "\n\nProduce exactly 3 commit-message variants for the same staged "
                                               "diff, with these tones:\n  1. terse  - a one-liner"))
        << user;
    // Checking the very end shows that src/io.cpp is the last file in the diff and that nothing
    // follows its section.
    EXPECT_TRUE(user.ends_with("  ]\n}\n\nStaged diff:\n--- src/io.cpp ---\n-void read();\n+void read(int fd);\n\n"))
        << user;

    // A blank answer is no error: simply no variant.
    answer("\n");
    auto blank = variants_call(req());
    ASSERT_TRUE(blank.ok) << blank.value;
    // An explicit empty array is needed: a default-made Json is null, and null does not equal an
    // empty list.
    EXPECT_EQ(blank.value["variants"], Json::array());
}

TEST_F(CommitVariantsTest, NothingStagedIsNothingToSummarize) {
    repo_.commit_file("a.txt", "1\n", "base");
    // An untracked file is not in the index, so the staged diff stays empty.
    repo_.write("b.txt", "untracked\n");
    auto r = variants_call(req());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "invalid argument: no staged changes to summarize");
    // The staged changes are checked before the request goes out, so the model must not have been
    // called.
    EXPECT_EQ(model_.calls(), 0u);
}

}  // namespace
}  // namespace qm::ai
