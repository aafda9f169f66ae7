// Smart staging against a real repository and a scripted model: which changes are collected and
// how their patches are cut, the prompt's block, the groups read from well-formed, fenced,
// malformed and empty answers with their one fallback, and a proposed topic staged with git.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commit_proposals_fixture.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/call_frame.hpp"
#include "features/ai/assist/smart_stage.hpp"
#include "features/ai/commands/commit_proposal_commands.hpp"

namespace qm::ai {
namespace {

using Json = call::Json;
using Paths = std::vector<std::string>;

// Each test edits a scratch repository, then either calls the collector, prompt builder or answer
// parser directly or runs the whole command through smart_stage_call. Data flows one way: working
// tree changes become path and patch pairs, the pairs become a prompt block, and the answer is
// turned into groups limited to the collected paths. Tests that run the command script the model
// with answer() first, except where it must not be reached. Size tests commit files empty through
// change_committed, so that each patch holds nothing but added lines and its byte count follows
// from the content.
class SmartStageTest : public test::CommitProposalsTest {
protected:
    test::CaptureResponder::Answer smart_stage_call(Json args) {
        return test::call_body("ai_commit_smart_stage", ai::commands::ai_commit_smart_stage, std::move(args));
    }

    // Commits every file empty, then gives each the content.
    void change_committed(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::pair<std::string, std::string>> empty;
        for (const auto& [path, content] : files) empty.push_back({path, ""});
        commit_base(empty);
        for (const auto& [path, content] : files) repo_.write(path, content);
    }
};

TEST_F(SmartStageTest, CollectsUnstagedThenUntrackedWithWorkingTreePatches) {
    // All three files need a committed version, otherwise the later writes would leave them
    // untracked and without a patch.
    commit_base({{"a.txt", "a1\n"}, {"b.txt", "b1\n"}, {"c.txt", "c1\n"}});
    repo_.write("b.txt", "b2\n");  // staged only: not collected
    repo_.write("c.txt", "c-staged\n");
    repo_.git({"add", "b.txt", "c.txt"});
    repo_.write("c.txt", "c-again\n");  // staged and changed again
    repo_.write("a.txt", "a2\n");
    repo_.write("z-new.txt", "brand new\n");
    repo_.write("d/new.txt", "inside an untracked folder\n");
    // Read as a pattern, this name would match a.txt and c.txt and borrow their patches.
    repo_.write("[ac].txt", "pattern-like name\n");

    // Tracked changes come first, then untracked files in byte order: '[' sorts before 'd', which
    // sorts before 'z'.
    const std::vector<UnstagedFileDiff> files = collect_unstaged_diffs(repo_path());
    Paths paths;
    for (const auto& f : files) paths.push_back(f.path);
    EXPECT_EQ(paths, (Paths{"a.txt", "c.txt", "[ac].txt", "d/new.txt", "z-new.txt"}));

    // The same files git calls changed in the working tree or untracked.
    std::set<std::string> from_git = git_lines({"diff", "--name-only"});
    // ls-files names the file inside the untracked folder instead of the folder, which matches how
    // the collector reports d/new.txt.
    from_git.merge(git_lines({"ls-files", "--others", "--exclude-standard"}));
    // Sets drop the order, so this checks membership only; the order is pinned by the comparison
    // above.
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), from_git);

    ASSERT_EQ(files.size(), 5u);
    // A stored patch holds only its changed lines, with no file header and no hunk line.
    EXPECT_EQ(files[0].diff, "-a1\n+a2\n");
    EXPECT_EQ(files[1].diff, "-c-staged\n+c-again\n");  // against the index, not HEAD
    // Untracked files have nothing to compare against and carry an empty patch. A non-empty one
    // for [ac].txt would mean its name had been expanded as a pattern.
    for (std::size_t i = 2; i < files.size(); ++i) EXPECT_EQ(files[i].diff, "") << files[i].path;
}

TEST_F(SmartStageTest, LongPatchesAreCutOnACharacterAndTheTotalStopsCollection) {
    // A file committed empty and given one line of n bytes has the patch "+" line "\n" (n + 2).
    const std::string accent = "\xC3\xA9";  // two bytes
    // The names sort in the order written, so the indexes below follow this list. The third patch
    // is 1 + 3998 + 2 + 1 = 4002 bytes.
    change_committed({
        {"exact.txt", std::string(3998, 'x') + "\n"},        // 4000 bytes: whole
        {"over.txt", std::string(3999, 'y') + "\n"},         // 4001 bytes: cut
        {"split.txt", std::string(3998, 'z') + accent + "\n"},  // byte 4000 inside the accent
    });
    const std::vector<UnstagedFileDiff> files = collect_unstaged_diffs(repo_path());
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].diff, "+" + std::string(3998, 'x') + "\n");
    // Only the final newline falls past the limit. The mark is added after the cut, so the stored
    // text may exceed 4000: 4000 + 13 = 4013.
    EXPECT_EQ(files[1].diff, "+" + std::string(3999, 'y') + std::string(kTruncationMark));
    EXPECT_EQ(files[1].diff.size(), 4013u);
    // Byte 4000 is the first half of the accent, so the cut moves back to 3999 bytes and the
    // accent is dropped whole.
    EXPECT_EQ(files[2].diff, "+" + std::string(3998, 'z') + std::string(kTruncationMark));
    EXPECT_TRUE(utf8::is_valid(files[2].diff));
}

TEST_F(SmartStageTest, CollectionStopsOnceTheStoredPatchesReachTheBudget) {
    // Seventeen 4500-byte patches, each stored as 4013 bytes: fourteen make 56182, the fifteenth
    // is still taken and passes 60000, so the sixteenth and seventeenth are not.
    std::vector<std::pair<std::string, std::string>> changed;
    const std::string line = std::string(4498, 'q') + "\n";
    // Two-digit numbers keep name order equal to numeric order, so f24 is the fifteenth file.
    for (int i = 10; i < 27; ++i) changed.emplace_back("f" + std::to_string(i) + ".txt", line);
    change_committed(changed);
    const std::vector<UnstagedFileDiff> files = collect_unstaged_diffs(repo_path());
    // The total is tested before a file is taken, not after, so it can pass the budget by one
    // patch: 15 * 4013 = 60195.
    ASSERT_EQ(files.size(), 15u);
    EXPECT_EQ(files.back().path, "f24.txt");
    for (const auto& f : files) EXPECT_EQ(f.diff.size(), 4013u) << f.path;
}

TEST_F(SmartStageTest, PromptBlockIsCutAfterTheBudgetButEveryCollectedPathCounts) {
    // Long paths make each block entry about 4300 bytes, so the block passes 60000 bytes at the
    // fourteenth entry and the fifteenth file is collected but left out of the prompt.
    const std::string folder = std::string(60, 'd') + "/";
    const std::string line = std::string(4498, 'q') + "\n";
    std::vector<std::pair<std::string, std::string>> changed;
    for (int i = 10; i < 25; ++i)
        changed.emplace_back(folder + std::string(230, 'n') + std::to_string(i) + ".txt", line);
    change_committed(changed);
    const std::string left_out = changed.back().first;

    const std::vector<UnstagedFileDiff> files = collect_unstaged_diffs(repo_path());
    // The collection budget counts patches without their paths. Fourteen make 56182, still under
    // 60000, so the fifteenth is collected although the prompt has no room for it.
    ASSERT_EQ(files.size(), 15u);
    const std::string prompt = smart_stage_user_prompt(files);
    EXPECT_TRUE(prompt.ends_with(std::string(kTruncationMark))) << prompt.substr(prompt.size() - 40);
    EXPECT_NE(prompt.find(changed[13].first), std::string::npos);
    EXPECT_EQ(prompt.find(left_out), std::string::npos);

    // The answer names only the file that the prompt omitted. It must still be accepted, because
    // paths are checked against the collected list and not against the prompt text.
    answer(R"({"groups":[{"topic":"chore","label":"last","files":[")" + left_out + R"("]}]})");
    auto r = smart_stage_call(req());
    ASSERT_TRUE(r.ok) << r.value;
    ASSERT_EQ(r.value["groups"].size(), 1u);
    EXPECT_EQ(r.value["groups"][0]["files"], Json::array({left_out}));
}

TEST_F(SmartStageTest, PromptHoldsTheInstructionsAndOneEntryPerFile) {
    const std::string prompt = smart_stage_user_prompt({{"a.txt", "+one\n"}, {"new.txt", ""}});
    // Each entry is a header line, the patch and one more newline. The patch's own newline
    // therefore leaves a blank line, and an empty patch leaves just the header and a blank line.
    const std::string block = "--- a.txt ---\n+one\n\n--- new.txt ---\n\n";
    ASSERT_TRUE(prompt.ends_with("Unstaged diffs:\n" + block)) << prompt;
    // The count covers everything before the block, including the "Unstaged diffs:" line, so a
    // changed word in the instructions is noticed even where no text is compared.
    EXPECT_EQ(prompt.size() - block.size(), 469u);  // the fixed text is ASCII: bytes are characters
    EXPECT_TRUE(prompt.starts_with("Group these unstaged file changes by topic so the user can stage one topic at a "
                                   "time. Common topics: refactor,"));
    EXPECT_NE(prompt.find("      \"topic\": \"refactor|bugfix|feature|docs|test|build|ci|chore|style|perf|security|"
                          "other\",\n"),
              std::string::npos);
    EXPECT_EQ(kSmartStageSystemPrompt.size(), 82u);
}

TEST_F(SmartStageTest, AnswersToGroups) {
    // The allow-list for the parser: a path in an answer counts only if it equals one of these
    // exactly.
    const Paths sent{"src/a.cpp", "src/b.cpp", "docs/x.md"};
    // The fallback holds every sent path in the order sent.
    const SmartStageGroup fallback{"other", "Unsorted changes (AI grouping unavailable)", sent,
                                   "AI returned unparseable output; bucket-everything fallback."};
    struct Case {
        const char* name;
        std::string answer;
        std::vector<SmartStageGroup> groups;
    };
    const std::string two_groups =
        R"({"groups":[{"topic":"feature","label":"Parser","files":["src/a.cpp","src/b.cpp"],"rationale":"One change."},)"
        R"({"topic":"docs","label":"Docs","files":["docs/x.md"],"rationale":"Docs."}]})";
    const std::vector<SmartStageGroup> two{{"feature", "Parser", {"src/a.cpp", "src/b.cpp"}, "One change."},
                                           {"docs", "Docs", {"docs/x.md"}, "Docs."}};
    // The fallback applies only when no usable group is left. A partial answer is kept as it is:
    // in the case with dropped paths src/b.cpp ends up in no group and is not added back. Defaults
    // replace members of the wrong type, so topic 7 becomes "other", while an empty string topic
    // is valid and stays empty.
    const Case cases[] = {
        {"well-formed", two_groups, two},
        {"fenced", "```json\n" + two_groups + "\n```", two},
        {"prose around the object", "Here you go:\n" + two_groups + "\nHope it helps.", two},
        {"malformed JSON", R"({"groups":[{"topic":"feature","files":["src/a.cpp"]})", {fallback}},
        {"empty", "", {fallback}},
        {"plain prose", "Stage the parser first, then the docs.", {fallback}},
        {"not an object", R"([{"topic":"x","files":["src/a.cpp"]}])", {fallback}},
        {"groups not an array", R"({"groups":{"topic":"x","files":["src/a.cpp"]}})", {fallback}},
        {"only unsent paths", R"({"groups":[{"topic":"x","files":["./src/a.cpp","SRC/A.CPP","nope"]}]})", {fallback}},
        {"unsent paths dropped, order and repeats kept",
         R"({"groups":[{"topic":"fix","label":"L","files":["docs/x.md","./src/a.cpp","src/a.cpp","docs/x.md",3],"rationale":"R"}]})",
         {{"fix", "L", {"docs/x.md", "src/a.cpp", "docs/x.md"}, "R"}}},
        {"wrong member types take defaults",
         R"({"groups":[{"topic":7,"label":null,"files":["src/a.cpp"],"rationale":["x"]},{"topic":"","files":["src/b.cpp"]}]})",
         {{"other", "", {"src/a.cpp"}, ""}, {"", "", {"src/b.cpp"}, ""}}},
        {"unusable elements skipped, a path in two groups",
         R"({"groups":["text",{"topic":"a","files":"src/a.cpp"},{"topic":"b","files":[]},)"
         R"({"topic":"c","files":["src/a.cpp"]},{"topic":"d","files":["src/a.cpp","src/b.cpp"]}]})",
         {{"c", "", {"src/a.cpp"}, ""}, {"d", "", {"src/a.cpp", "src/b.cpp"}, ""}}},
    };
    // Groups are compared as ordered lists, so both the order of groups and the order of files
    // within each one matter.
    for (const Case& c : cases) EXPECT_EQ(smart_stage_groups_from_answer(c.answer, sent), c.groups) << c.name;
}

TEST_F(SmartStageTest, ProposedTopicStagesExactlyItsFiles) {
    commit_base({{"src/parser.cpp", "int parse();\n"}, {"src/lexer.cpp", "int lex();\n"}, {"README.md", "# Title\n"}});
    repo_.write("src/parser.cpp", "int parse(int depth);\n");
    repo_.write("src/lexer.cpp", "int lex(int mode);\n");
    repo_.write("README.md", "# Title\n\nUsage.\n");
    // This file stays untracked, so it reaches the prompt as a header without a patch.
    repo_.write("notes/todo.md", "- more\n");

    answer("```json\n"
           R"({"groups":[{"topic":"feature","label":"Parser depth","files":["src/parser.cpp","src/lexer.cpp"],)"
           R"("rationale":"Both take a new argument."},{"topic":"docs","label":"Docs","files":["README.md","notes/todo.md"]}]})"
           "\n```");
    // A model of spaces only is treated like no model at all.
    auto r = smart_stage_call(req({{"model", "   "}}));
    ASSERT_TRUE(r.ok) << r.value;

    // What was sent: the frame's request for this feature, the default model for a blank one.
    const CompletionRequest sent = last_request();
    EXPECT_EQ(sent.model, "llama3.1:8b");
    EXPECT_EQ(sent.feature, "ai-smart-stage");
    EXPECT_EQ(sent.max_tokens, 900u);
    EXPECT_EQ(sent.temperature, 0.2F);
    EXPECT_EQ(sent.stop, std::nullopt);
    EXPECT_EQ(sent.template_id, std::nullopt);
    ASSERT_EQ(sent.messages.size(), 2u);
    EXPECT_EQ(sent.messages[0].role, "system");
    EXPECT_EQ(sent.messages[0].content, kSmartStageSystemPrompt);
    EXPECT_EQ(sent.messages[1].role, "user");
    EXPECT_NE(sent.messages[1].content.find("--- src/parser.cpp ---\n-int parse();\n+int parse(int depth);\n\n"),
              std::string::npos);
    EXPECT_NE(sent.messages[1].content.find("--- notes/todo.md ---\n\n"), std::string::npos);
    expect_audited(r.value, "ai-smart-stage");
    EXPECT_EQ(r.value["model"], "llama3.1:8b");

    // Nothing was staged by the proposal; staging its first topic stages exactly those files.
    EXPECT_TRUE(git_lines({"diff", "--cached", "--name-only"}).empty());
    ASSERT_EQ(r.value["groups"].size(), 2u);
    // The scripted second group has no rationale, and a missing one is returned as an empty
    // string.
    EXPECT_EQ(r.value["groups"][1]["rationale"], "");
    // The "--" makes git read what follows as paths, even a name that starts with a dash.
    std::vector<std::string> add{"add", "--"};
    for (const auto& f : r.value["groups"][0]["files"]) add.push_back(f.get<std::string>());
    repo_.git(add);
    EXPECT_EQ(git_lines({"diff", "--cached", "--name-only"}), (std::set<std::string>{"src/lexer.cpp", "src/parser.cpp"}));
    EXPECT_EQ(git_lines({"diff", "--name-only"}), (std::set<std::string>{"README.md"}));
}

TEST_F(SmartStageTest, UnusableAnswerGivesEveryCollectedPath) {
    repo_.commit_file("a.txt", "1\n", "base");
    repo_.write("a.txt", "2\n");
    repo_.write("b.txt", "new\n");
    answer("I would put everything in one commit.");
    // An answer without JSON is not an error for the caller: the call succeeds and returns one
    // group with both the tracked and the untracked file.
    auto r = smart_stage_call(req());
    ASSERT_TRUE(r.ok) << r.value;
    // The js delimiter is needed because the label contains a closing parenthesis followed by a
    // quote, which would end a plain raw string.
    EXPECT_EQ(r.value["groups"],
              Json::parse(R"js([{"topic":"other","label":"Unsorted changes (AI grouping unavailable)",)js"
                          R"js("files":["a.txt","b.txt"],"rationale":"AI returned unparseable output; bucket-everything fallback."}])js"));
}

TEST_F(SmartStageTest, OnlyStagedChangesAreNothingToGroup) {
    repo_.commit_file("a.txt", "1\n", "base");
    repo_.write("a.txt", "2\n");
    // After the add the working tree equals the index, so the collector finds nothing although the
    // file differs from HEAD.
    repo_.git({"add", "a.txt"});
    auto r = smart_stage_call(req());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "invalid argument: no unstaged changes to group");
    // The empty collection is refused before any request is made.
    EXPECT_EQ(model_.calls(), 0u);
}

}  // namespace
}  // namespace qm::ai
