// The editor's explanation and repository question through their commands: what the AI is sent,
// how its reply becomes the answer, what the window receives, and the order of the checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_call.hpp"
#include "core/records/record.hpp"
#include "features/ai/ide/ide_ai_answers.hpp"
#include "features/ai/providers/provider.hpp"
#include "features/ai/semantic_cache.hpp"
#include "git_repo.hpp"
#include "../scripted_provider.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using K = ai::ProviderKind;

// A reply that reads as the payload object gives its answer field; otherwise the whole reply,
// trimmed, becomes the answer and carries no citations. A code fence around the object is removed
// first.
TEST(IdeAiAnswerReading, TheReplyBecomesTheAnswer) {
    struct Case {
        std::string reply;
        std::string answer;
        std::size_t citations;
    };
    // The blanks inside the answer are deliberate: a non-blank answer field is kept exactly as
    // sent, while a plain prose reply is trimmed at both ends.
    const std::string object = R"j({"answer":"  It adds.  ","citations":[{"rel_path":"src/a.rs","line":2,"label":"add"}]})j";
    // One bad member rejects the whole object: a citation without rel_path, a negative line, a
    // repeated key or a null answer all leave the raw reply with 0 citations. A blank answer is
    // different: the trimmed reply replaces it, yet its 2 citations stay. An unknown key such as
    // extra is ignored.
    const Case cases[] = {
        {object, "  It adds.  ", 1},
        {"```json\n" + object + "\n```", "  It adds.  ", 1},
        {R"j( {"answer":" ","citations":[{"rel_path":"a"},{"rel_path":"b","line":null,"label":null}]} )j",
         R"j({"answer":" ","citations":[{"rel_path":"a"},{"rel_path":"b","line":null,"label":null}]})j", 2},
        {"  Plain prose.\n", "Plain prose.", 0},
        {R"j({"answer":"x","citations":[{"line":3}]})j", R"j({"answer":"x","citations":[{"line":3}]})j", 0},
        {R"j({"answer":"x","citations":[{"rel_path":"a","line":-3}]})j", R"j({"answer":"x","citations":[{"rel_path":"a","line":-3}]})j", 0},
        {R"j({"answer":"x","answer":"y"})j", R"j({"answer":"x","answer":"y"})j", 0},
        {R"j({"answer":null})j", R"j({"answer":null})j", 0},
        {R"j({"Answer":"x","n":1,"o":{}})j", R"j({"Answer":"x","n":1,"o":{}})j", 0},
        {R"j(["t",[["p",1,"l"]]])j", R"j(["t",[["p",1,"l"]]])j", 0},  // no object: the reply itself
        {R"j({"answer":"x","extra":{"a":1}})j", "x", 0},
    };
    for (const Case& c : cases) {
        const ai::AnswerPayload got = ai::parse_ide_ai_answer(c.reply);
        EXPECT_EQ(got.answer, c.answer) << c.reply;
        EXPECT_EQ(got.citations.size(), c.citations) << c.reply;
    }
    // The array form of the payload reads like the object form.
    EXPECT_EQ(records::from_json<ai::AnswerPayload>(R"j(["t",[["p",1,"l"]]])j"),
              (ai::AnswerPayload{"t", {{"p", 1, "l"}}}));
    // Elements missing from the array form take their default values, so an empty array equals a
    // default payload.
    EXPECT_EQ(records::from_json<ai::AnswerPayload>("[]"), ai::AnswerPayload{});
}

// Member order matters here. The repository is created below the temporary root, and the override
// takes the scripted provider, so each must be declared after what it uses; destruction then runs
// in the reverse order.
class IdeAiAnswerTest : public ::testing::Test {
protected:
    IdeAiAnswerTest() : repo_(env_.root() / "proj") {
        // The second line is indented by four blanks, so a selection starting at column 3 keeps
        // two of them.
        repo_.write("src/a.rs", "fn main() {\n    let total = add(1, 2);\n    println!(\"{}\", total);\n}\n");
        repo_.write("src/math.rs", "pub fn add(a: i32, b: i32) -> i32 {\n    a + b\n}\n");
    }
    // Commands answer with the resolved path, so expectations must resolve links in the temporary
    // directory too.
    std::string root() const { return fs::canonical(repo_.path()).string(); }
    // Returns the second message of the latest request, or an empty string before the first call.
    // A request with fewer than two messages makes at() throw, which fails the test.
    std::string sent_prompt() const {
        const auto seen = ollama_.seen();
        return seen.empty() ? std::string() : seen.back().request.messages.at(1).content;
    }

    TempEnv env_;
    GitRepo repo_;
    // The citation has no label, so the answer sent to the window must show it as null.
    ScriptedProvider ollama_{answering(
        K::ollama, R"j({"answer":"Adds two numbers.","citations":[{"rel_path":"src/math.rs","line":1}]})j")};
    ai::ProviderOverride installed_{K::ollama, ollama_};
};

TEST_F(IdeAiAnswerTest, ASelectionIsExplained) {
    const Ordered got = result(
        "ide_ai_explain_selection",
        {{"req",
          {{"repo_path", repo_.path().string()}, {"rel_path", "./src/a.rs"}, {"range", {2, 3, 4, 2}},
           {"provider", "ollama"}, {"model", "m1"}}}});
    // Comparing the dumped text makes the order of the keys part of the check. The audit id is
    // copied from the result, so its value is not tested here.
    EXPECT_EQ(got.dump(), Ordered({{"repo_path", root()},
                                   {"rel_path", "src/a.rs"},
                                   {"answer", "Adds two numbers."},
                                   {"citations", {{{"rel_path", "src/math.rs"}, {"line", 1}, {"label", nullptr}}}},
                                   {"context_sources", Ordered::array()},
                                   {"provider", "ollama"},
                                   {"model", "m1"},
                                   {"audit_id", got["audit_id"]},
                                   {"provider_source", "request"},
                                   {"routed", false}})
                              .dump());
    // Selection and window differ on purpose: the selection is cut at its columns, while the
    // nearby context shows whole lines with their numbers.
    EXPECT_EQ(sent_prompt(),
              "File: src/a.rs\nLanguage: rust\nRange: 2:3 to 4:2\n\nSelection:\n  let total = add(1, 2);\n"
              "    println!(\"{}\", total);\n}\n\nNearby context:\n    1: fn main() {\n    2:     let total = add(1, 2);\n"
              "    3:     println!(\"{}\", total);\n    4: }\n\n\nExplain what this selection does, note inputs and "
              "outputs, and call out risks.");

    // The provider is chosen before the file is read; the selection checked after it.
    auto req = [&](Ordered fields) {
        // The base range starts and ends at 1:1, so it selects nothing. A case that adds just a
        // valid provider therefore reaches the empty selection error, and update() lets a case
        // replace any base field.
        Ordered r = {{"repo_path", repo_.path().string()}, {"rel_path", "src/a.rs"}, {"range", {1, 1, 1, 1}}};
        r.update(fields);
        return Ordered{{"req", r}};
    };
    // Both the provider and the path are wrong; the provider error wins, which shows which check
    // runs first.
    EXPECT_EQ(failure("ide_ai_explain_selection", req({{"provider", "OpenAI"}, {"rel_path", "../x"}})),
              "invalid argument: unknown provider 'OpenAI'");
    EXPECT_EQ(failure("ide_ai_explain_selection", req({{"provider", "ollama"}})),
              "invalid argument: selection is empty");
    // The range is empty here too, so the path rule must be applied before the selection is
    // judged.
    EXPECT_EQ(failure("ide_ai_explain_selection", req({{"provider", "ollama"}, {"rel_path", "src/.git/x"}})),
              "invalid argument: rel_path cannot target .git");
    EXPECT_EQ(failure("ide_ai_explain_selection", {{"request", 1}}),
              "invalid args `req` for command `ide_ai_explain_selection`: command ide_ai_explain_selection missing "
              "required key req");
    // A null req is reported as a wrong type, unlike the absent key above, which is reported as
    // missing.
    EXPECT_EQ(failure("ide_ai_explain_selection", {{"req", nullptr}}),
              "invalid args `req` for command `ide_ai_explain_selection`: invalid type: null, expected struct "
              "IdeAiSelectionReq");
    // The single call is the successful one at the top; none of the refused requests reached the
    // provider.
    EXPECT_EQ(ollama_.calls(), 1u);
}

TEST_F(IdeAiAnswerTest, AQuestionIsAnsweredFromTheIndexBuiltOnTheWay) {
    const std::string cache = ai::embeddings_cache_path(root()).string();
    // The index must not exist yet, or its presence after the question would prove nothing.
    ASSERT_FALSE(fs::exists(cache));
    auto ask = [&](const std::string& question) {
        return Ordered{{"req", {{"repo_path", repo_.path().string()}, {"question", question}, {"provider", "ollama"}}}};
    };
    const Ordered got = result("ide_ai_ask_repo_question", ask("  pub fn add i32  "));
    EXPECT_TRUE(fs::exists(cache));
    // The key is left out altogether for a repository question, not sent as null.
    EXPECT_FALSE(got.contains("rel_path"));
    ASSERT_FALSE(got["context_sources"].empty());
    EXPECT_EQ(got["context_sources"][0]["rel_path"], "src/math.rs");
    EXPECT_EQ(got["answer"], "Adds two numbers.");
    // The prompt holds the question without its outer blanks. Just the start is compared, up to
    // the first hit's number.
    const std::string prompt = sent_prompt();
    EXPECT_TRUE(prompt.starts_with("Repo: " + root() + "\nQuestion: pub fn add i32\n\nIndexed context:\n[1] "))
        << prompt;

    // No hit: the prompt says so and no source is answered.
    const Ordered none = result("ide_ai_ask_repo_question", ask("zzqx"));
    EXPECT_EQ(none["context_sources"], Ordered::array());
    EXPECT_NE(sent_prompt().find("Indexed context:\nNo indexed hits were found.\n\n"), std::string::npos);

    const auto calls = ollama_.calls();
    EXPECT_EQ(failure("ide_ai_ask_repo_question", ask("   ")), "invalid argument: question is required");
    fs::create_directory(env_.root() / "plain");
    // The directory is no repository and the question is blank; the repository error comes first.
    EXPECT_EQ(failure("ide_ai_ask_repo_question",
                      {{"req", {{"repo_path", (env_.root() / "plain").string()}, {"question", " "}}}}),
              "invalid argument: is not a git repo");
    EXPECT_EQ(ollama_.calls(), calls);
}

TEST(IdeAiIndexedContext, HitsAreWrittenWithTheirScores) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.write("a.py", "def needle():\n    return 1\n");
    const auto context = ai::gather_indexed_context(repo.path().string(), "needle");
    // Stops the test here if there is no hit, since the next line reads the first element.
    ASSERT_EQ(context.sources.size(), 1u);
    const auto& hit = context.sources[0];
    EXPECT_EQ(context.text, fmt::format("[1] a.py:1 score {:.3f}\n{}\n\n", hit.score, hit.preview));
    // Checks the number without relying on the format string above: "0." plus three digits makes 5
    // characters between "score " and the line end.
    EXPECT_EQ(context.text.substr(context.text.find("score ") + 6, 2), "0.");
    EXPECT_EQ(context.text.find('\n') - (context.text.find("score ") + 6), 5u);  // three decimals
}

}  // namespace
}  // namespace qm::test
