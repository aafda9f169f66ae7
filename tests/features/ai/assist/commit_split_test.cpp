// Commit split against a real repository and a scripted model: the staged paths cross-checked
// with git, the prompt, and the proposals read from well-formed, fenced, malformed and empty
// answers with the one-commit fallback.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commit_proposals_fixture.hpp"
#include "features/ai/assist/commit_split.hpp"
#include "features/ai/assist/commit_text.hpp"
#include "features/ai/commands/commit_proposal_commands.hpp"

namespace qm::ai {
namespace {

using Json = call::Json;
using Paths = std::vector<std::string>;

// Tests that run the command script the model's answer with answer(), make the call through
// split_call, then read what the model was sent from last_request(). The proposal table needs
// neither the repository nor the model: it hands answers straight to commit_split_from_answer
// together with a list of staged paths.
class CommitSplitTest : public test::CommitProposalsTest {
protected:
    // Goes through the command handler rather than the split function, so the tests see what a
    // caller sees: ok plus a JSON value, which is the error text when the call is refused.
    test::CaptureResponder::Answer split_call(Json args) {
        return test::call_body("ai_commit_split", ai::commands::ai_commit_split, std::move(args));
    }
};

TEST_F(CommitSplitTest, AnswersToProposals) {
    const Paths staged{"src/a.cpp", "src/b.cpp", "README.md"};
    const std::string fallback_rationale = "AI did not return parseable groups; one-commit fallback.";
    // The expected fallback carries the whole staged list in its given order, so no staged file
    // drops out of the split when the answer cannot be read.
    auto fallback = [&](std::string subject) {
        return std::vector<SplitProposal>{{std::move(subject), "", staged, fallback_rationale}};
    };
    // An empty body and rationale are what the parser puts in for fields that are absent or of the
    // wrong type.
    auto proposal = [](std::string subject, Paths files) { return SplitProposal{std::move(subject), "", std::move(files), ""}; };
    const std::string one = R"({"proposals":[{"subject":"feat(parser): add depth","body":"Why.","files":["src/a.cpp","src/b.cpp"],"rationale":"Same API."}]})";
    const std::vector<SplitProposal> one_proposal{{"feat(parser): add depth", "Why.", {"src/a.cpp", "src/b.cpp"}, "Same API."}};
    // Eighty characters lie above the 72 limit, so this one string tells the two paths apart: a
    // JSON subject comes back with 72 characters, a fallback subject with all 80.
    const std::string long_subject(80, 's');
    struct Case {
        const char* name;
        std::string answer;
        std::vector<SplitProposal> proposals;
    };
    // The limit of five counts elements before blank subjects are dropped: of seven elements the
    // first five are read, the second is blank, and four proposals remain. Files are filtered by
    // exact match with the staged list, so "./src/a.cpp" does not match "src/a.cpp", while a
    // repeated path stays repeated. The fallback applies when no proposal is left, not when one
    // merely lost its files.
    const Case cases[] = {
        {"well-formed", one, one_proposal},
        {"fenced", "```json\n" + one + "\n```", one_proposal},
        {"prose around the object", "Proposal:\n" + one + "\nDone.", one_proposal},
        {"seven elements: only the first five are looked at, a blank subject is not replaced",
         R"({"proposals":[{"subject":"one"},{"subject":"  "},{"subject":"three"},{"subject":"four"},)"
         R"({"subject":"five"},{"subject":"six"},{"subject":"seven"}]})",
         {proposal("one", {}), proposal("three", {}), proposal("four", {}), proposal("five", {})}},
        {"unstaged paths leave an empty list, a path may stand in two proposals",
         R"({"proposals":[{"subject":"a","files":["other.txt","./src/a.cpp"]},{"subject":"b","files":["src/a.cpp","README.md","src/a.cpp"]},)"
         R"({"subject":"c","files":["README.md"]}]})",
         {proposal("a", {}), proposal("b", {"src/a.cpp", "README.md", "src/a.cpp"}), proposal("c", {"README.md"})}},
        {"subjects clamped, wrong types take defaults, elements without a subject dropped",
         R"({"proposals":[{"subject":")" + long_subject + R"(","body":3,"files":"src/a.cpp","rationale":null},"text",{"body":"b"},)"
         R"({"subject":"fix: typo...","files":[1,"README.md"]}]})",
         {proposal(std::string(72, 's'), {}), proposal("fix: typo", {"README.md"})}},
        {"malformed JSON: first clean line", "- feat: one commit {\"proposals\": [", fallback("feat: one commit {\"proposals\": [")},
        {"prose with a bullet first", "\n\n- Refactor the parser\nAll of it belongs together.", fallback("Refactor the parser")},
        {"fallback subject is not clamped", long_subject, fallback(long_subject)},
        {"empty", "", fallback("")},
        {"no usable proposal", R"({"proposals":[{"subject":""},{"files":["src/a.cpp"]}]})", fallback("{\"proposals\":[{\"subject\":\"\"},{\"files\":[\"src/a.cpp\"]}]}")},
        {"not the expected shape", R"({"commits":[{"subject":"x"}]})", fallback("{\"commits\":[{\"subject\":\"x\"}]}")},
    };
    for (const Case& c : cases) EXPECT_EQ(commit_split_from_answer(c.answer, staged), c.proposals) << c.name;
}

TEST_F(CommitSplitTest, SplitsTheStagedChangesOnly) {
    // All three files need a committed version first, so that the later edits show as changes
    // against it and src/lexer.cpp can be modified without being staged.
    commit_base({{"src/parser.cpp", "int parse();\n"}, {"src/lexer.cpp", "int lex();\n"}, {"README.md", "# Title\n"}});
    repo_.write("src/parser.cpp", "int parse(int depth);\n");
    repo_.write("README.md", "# Title\n\nUsage.\n");
    repo_.write("added.txt", "new\n");
    // The paths are added by name; adding everything would also stage whatever else lies in the
    // working tree.
    repo_.git({"add", "src/parser.cpp", "README.md", "added.txt"});
    repo_.write("src/lexer.cpp", "int lex(int mode);\n");  // changed, not staged

    // The first proposal names src/lexer.cpp, which is not staged, and has no body; the second has
    // no rationale. The expected result drops that path and fills both missing fields with empty
    // strings.
    answer(R"({"proposals":[{"subject":"feat: parser depth","files":["src/parser.cpp","src/lexer.cpp"],"rationale":"API."},)"
           R"({"subject":"docs: usage","body":"Explain usage.","files":["README.md","added.txt"]}]})");
    auto r = split_call(req({{"model", "qwen3:4b"}}));
    // On a refusal the value is a plain string, so the test must stop here before it is indexed by
    // key.
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(r.value["proposals"],
              Json::parse(R"([{"subject":"feat: parser depth","body":"","files":["src/parser.cpp"],"rationale":"API."},)"
                          R"({"subject":"docs: usage","body":"Explain usage.","files":["README.md","added.txt"],"rationale":""}])"));
    expect_audited(r.value, "ai-commit-split");
    EXPECT_EQ(r.value["model"], "qwen3:4b");

    // Kept as a named copy because the user message below is bound by reference into it.
    const CompletionRequest sent = last_request();
    EXPECT_EQ(sent.feature, "ai-commit-split");
    EXPECT_EQ(sent.max_tokens, 1200u);
    // The F suffix matters: 0.3 as a float and 0.3 as a double are different numbers and would not
    // compare equal.
    EXPECT_EQ(sent.temperature, 0.3F);
    EXPECT_EQ(sent.repo, repo_path());
    ASSERT_EQ(sent.messages.size(), 2u);
    EXPECT_EQ(sent.messages[0].content, kCommitSplitSystemPrompt);
    // The comparison with the constant holds for whatever wording the constant has; the length
    // makes an edit of the prompt show up here.
    EXPECT_EQ(kCommitSplitSystemPrompt.size(), 78u);
    // Without a style the conventional-commit instruction follows the opening sentence; the
    // staged diff ends the message and holds the staged files only.
    const std::string& user = sent.messages[1].content;
    EXPECT_TRUE(user.starts_with("Analyse the following staged diff and propose between 1 and 5 atomic commits, each "
                                 "touching only logically related files. " +
                                 commit_style_instruction(CommitStyle::conventional_commits, std::nullopt) +
                                 "\n\nReturn STRICT JSON, no fences:\n{\n  \"proposals\": [\n"))
        << user;
    // The first file header must follow the heading directly, with no text between them.
    EXPECT_NE(user.find("proposal.\n\nStaged diff:\n--- "), std::string::npos);
    // Each file's section is a header with the path followed by its removed and added lines.
    EXPECT_NE(user.find("--- src/parser.cpp ---\n-int parse();\n+int parse(int depth);\n"), std::string::npos);
    // The path is the only place where "lexer" could come from, as the file's own text says "lex";
    // its absence shows that the unstaged file stayed out.
    EXPECT_EQ(user.find("lexer"), std::string::npos);

    // The fallback lists exactly what git calls staged, in status order.
    answer("Just commit it all.");
    // No model and no style are given here, and the scripted answer holds no JSON, so its first
    // line becomes the subject.
    auto fallback = split_call(req());
    ASSERT_TRUE(fallback.ok) << fallback.value;
    ASSERT_EQ(fallback.value["proposals"].size(), 1u);
    EXPECT_EQ(fallback.value["proposals"][0]["subject"], "Just commit it all.");
    // An array comparison checks the order too: upper case sorts before lower case, so README.md
    // precedes added.txt.
    EXPECT_EQ(fallback.value["proposals"][0]["files"], Json::array({"README.md", "added.txt", "src/parser.cpp"}));
    // git_lines gives a set, so this checks which paths are staged, independently of the order
    // checked above.
    EXPECT_EQ(git_lines({"diff", "--cached", "--name-only"}),
              (std::set<std::string>{"README.md", "added.txt", "src/parser.cpp"}));
}

// The rule is sent with blanks on both sides to show that the prompt carries the same instruction
// text commit_style_instruction builds from it.
TEST_F(CommitSplitTest, CustomStyleCarriesTheUsersRule) {
    repo_.commit_file("a.txt", "1\n", "base");
    repo_.write("a.txt", "2\n");
    repo_.git({"add", "a.txt"});
    answer(R"({"proposals":[{"subject":"JIRA-1 change a","files":["a.txt"]}]})");
    auto r = split_call(req({{"style", "custom"}, {"custom_rule", "  Start with the ticket id.  "}}));
    ASSERT_TRUE(r.ok) << r.value;
    const std::string user = last_request().messages.at(1).content;
    const std::string instruction = commit_style_instruction(CommitStyle::custom, "  Start with the ticket id.  ");
    // Without this check the next one would also pass for an instruction that lost the rule.
    EXPECT_NE(instruction.find("Start with the ticket id."), std::string::npos);
    // Searching with the neighbouring text on both sides pins the place of the instruction as well
    // as its presence.
    EXPECT_NE(user.find("related files. " + instruction + "\n\nReturn"), std::string::npos) << user;
}

// A modified but unstaged file must not count as something to split.
TEST_F(CommitSplitTest, NothingStagedIsNothingToSplit) {
    repo_.commit_file("a.txt", "1\n", "base");
    repo_.write("a.txt", "2\n");  // only in the working tree
    auto r = split_call(req());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "invalid argument: no staged changes to split");
    // The refusal has to come before the model is asked, so an empty index costs no request.
    EXPECT_EQ(model_.calls(), 0u);
}

}  // namespace
}  // namespace qm::ai
