// What the three proposal commands share: the order of their checks (provider id, then the
// repository, then whether there is anything to send), the request record's own errors, and the
// engine's failure as the command's text.
#include <string>

#include <gtest/gtest.h>

#include "commit_proposals_fixture.hpp"
#include "features/ai/commands/commit_proposal_commands.hpp"

namespace qm::ai {
namespace {

using Json = call::Json;

// One row per command, so the tests can run the same steps on each of them. `nothing_to_send` is
// the text where their answers differ.
struct Command {
    const char* name;
    call::BodyFn body;
    const char* nothing_to_send;
};

// Smart staging works on what is not staged yet, the other two on the index. A clean repository
// therefore stops all three, each with its own words.
const Command kCommands[] = {
    {"ai_commit_smart_stage", ai::commands::ai_commit_smart_stage, "invalid argument: no unstaged changes to group"},
    {"ai_commit_split", ai::commands::ai_commit_split, "invalid argument: no staged changes to split"},
    {"ai_commit_variants", ai::commands::ai_commit_variants, "invalid argument: no staged changes to summarize"},
};

class CommitProposalCommandsTest : public test::CommitProposalsTest {};

TEST_F(CommitProposalCommandsTest, ChecksComeInOrderAndNothingIsSentOnFailure) {
    repo_.commit_file("a.txt", "1\n", "base");  // clean: nothing staged, nothing changed
    const std::string missing = (dir_.path() / "no-repo").string();
    struct Case {
        const char* name;
        Json req;
        std::string expected;  // "" for the command's own nothing-to-send text
    };
    // The first three cases break more than one rule at once, and the expected text tells which
    // check came first. In the third, a missing repository is reported rather than an absence of
    // changes.
    const Case cases[] = {
        {"unknown provider before a missing repository", {{"repo", missing}, {"provider", "Ollama"}},
         "invalid argument: unknown provider `Ollama`"},
        {"a blank around the id is not recognised", {{"repo", missing}, {"provider", " ollama"}},
         "invalid argument: unknown provider ` ollama`"},
        {"missing repository before anything to send", {{"repo", missing}, {"provider", "ollama"}},
         "repo not found at"},
        {"a clean repository has nothing to send", {{"repo", repo_path()}, {"provider", "ollama"}}, ""},
    };
    for (const Command& command : kCommands) {
        for (const Case& c : cases) {
            auto r = test::call_body(command.name, command.body, Json{{"req", c.req}});
            EXPECT_FALSE(r.ok) << command.name << " / " << c.name;
            // Only the beginning is compared, because the message about a missing repository goes
            // on after this prefix. A shorter answer makes `substr` return less, so the comparison
            // fails without throwing.
            const std::string expected = c.expected.empty() ? command.nothing_to_send : c.expected;
            EXPECT_EQ(r.value.get<std::string>().substr(0, expected.size()), expected) << command.name << " / " << c.name;
            // The path is kept out of the text the window shows.
            EXPECT_EQ(r.value.get<std::string>().find(missing), std::string::npos) << command.name;
        }
    }
    // Counted once after the twelve calls, four cases for each of three commands.
    EXPECT_EQ(model_.calls(), 0u);
}

TEST_F(CommitProposalCommandsTest, RequestRecordErrorsEndTheCallBeforeTheBody) {
    for (const Command& command : kCommands) {
        auto no_provider = test::call_body(command.name, command.body, Json{{"req", {{"repo", repo_path()}}}});
        EXPECT_FALSE(no_provider.ok) << command.name;
        // The text has to name the missing field, so that the caller can tell what to add.
        EXPECT_NE(no_provider.value.get<std::string>().find("provider"), std::string::npos) << no_provider.value;
    }
    // Style names are matched by exact case, so the capital letter makes the record unreadable.
    auto bad_style = test::call_body("ai_commit_split", ai::commands::ai_commit_split,
                                     req({{"style", "Plain"}}));
    EXPECT_FALSE(bad_style.ok);
    EXPECT_EQ(model_.calls(), 0u);
}

TEST_F(CommitProposalCommandsTest, EngineFailureIsTheEnginesText) {
    repo_.commit_file("a.txt", "1\n", "base");
    // Gives each command something to send: the staged a.txt serves splitting and variants, the
    // untracked b.txt serves smart staging. Without both, a command would stop at its own check
    // and leave the queued failure for the next.
    repo_.write("a.txt", "2\n");
    repo_.git({"add", "a.txt"});
    repo_.write("b.txt", "untracked\n");
    for (const Command& command : kCommands) {
        model_.queue(test::failing(AiError::budget("daily token limit reached")));
        auto r = test::call_body(command.name, command.body, req());
        EXPECT_FALSE(r.ok) << command.name;
        EXPECT_EQ(r.value, "budget exceeded: daily token limit reached") << command.name;
    }
    // Three calls show that the failures came from the engine and that none of them was tried
    // again.
    EXPECT_EQ(model_.calls(), 3u);
}

}  // namespace
}  // namespace qm::ai
