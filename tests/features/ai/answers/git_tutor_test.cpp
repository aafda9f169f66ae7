// The Git tutor through its two commands: the plain-English reading of a command line, the
// verdict on running it as written, and the concepts it touches, in the order and shape the
// window shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "command_call.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

TEST(GitTutor, CommandLinesAreReadJudgedAndCited) {
    TempEnv env;
    struct Case {
        std::string command;
        // Only the start is compared, which leaves the rest of the wording free to change.
        std::string plain;  // the start of the explanation
        bool safe;
        // The ids in the order the window shows them, which is not alphabetical: a pull with
        // --rebase gives rebase before fast-forward.
        std::vector<std::string> concepts;
    };
    // The three results are independent of one another. A command can have no explanation of its
    // own and still be judged, like "git clean -fd", and a destructive one need not cite a
    // concept. An empty line is not fit to run either. In "git restore .." the second dot is the
    // full stop of the sentence.
    const Case cases[] = {
        {"", "Empty command.", false, {}},
        {"   ", "Empty command.", false, {}},
        {"  GIT STATUS  ", "Shows which files are modified", true, {}},
        {"git push -f", "Sends your local commits", false, {}},
        {"git push -f origin main", "Sends your local commits", false, {}},
        {"git push --force-with-lease", "Sends your local commits", false, {"force-push"}},
        {"git push -fu origin x", "Sends your local commits", true, {}},
        {"git branch -D old", "Runs the git command: git branch -D old.", false, {}},
        {"git branch -d", "Runs the git command", false, {}},
        {"git branch -dx", "Runs the git command", true, {}},
        {"git reset --hard HEAD~1", "DESTROYS uncommitted changes", false, {"reset-modes"}},
        {"git reset --soft HEAD~1", "Moves the branch pointer.", true, {"reset-modes"}},
        {"git restore .", "Runs the git command: git restore .. Read the docs", false, {}},
        {"git checkout -- .", "Switches your working tree", false, {"detached-head"}},
        {"git checkout main", "Switches your working tree", true, {"detached-head"}},
        {"git stash", "Sets your current changes aside", true, {"stash"}},
        {"git stash push -m wip", "Sets your current changes aside", true, {"stash"}},
        {"git stash pop", "Restores the most recently stashed", true, {"stash"}},
        {"git stash list", "Runs the git command", true, {"stash"}},
        {"git pull --rebase", "Fetches and merges", true, {"rebase", "fast-forward"}},
        {"git push -u origin feature", "Sends your local commits", true, {"upstream"}},
        {"git commit --amend", "Saves the staged files", true, {"amend"}},
        {"git cherry-pick abc123", "Runs the git command", true, {"cherry-pick"}},
        {"git clean -fd", "Runs the git command", false, {}},
    };
    // Taken before the first call and in whole seconds, the unit of generated_at, so an answer
    // made within the same second still passes the comparison.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (const Case& c : cases) {
        const Ordered e = result("ai_tutor_explain", {{"command", c.command}});
        // Keys are compared as a list, so their order is checked as well as their presence.
        EXPECT_EQ(keys_of(e), (std::vector<std::string>{"command", "plain_english", "safe_to_run"}));
        EXPECT_TRUE(e["plain_english"].get<std::string>().starts_with(c.plain)) << c.command << ": " << e;
        EXPECT_EQ(e["safe_to_run"], c.safe) << c.command;

        const Ordered t = result("ai_tutor_with_citations", {{"command", c.command}});
        EXPECT_EQ(keys_of(t), (std::vector<std::string>{"command", "plain_english", "safe_to_run", "destructive",
                                                        "mode_hint", "citations", "generated_at"}));
        // Both commands have to echo the same text and reach the same verdict, since the window
        // may show either.
        EXPECT_EQ(t["command"], e["command"]);
        // The two flags are exact opposites, so even the empty command counts as destructive and
        // gets the hint about a confirm step.
        EXPECT_EQ(t["destructive"], !c.safe);
        EXPECT_EQ(t["mode_hint"], c.safe ? "Safe to run as listed."
                                         : "Destructive: tutor will require a confirm step before this runs.");
        // Collected in answer order, without sorting, so a concept cited twice or out of place
        // fails the comparison.
        std::vector<std::string> ids;
        for (const auto& cite : t["citations"]) {
            EXPECT_EQ(keys_of(cite), (std::vector<std::string>{"id", "topic", "headline", "plain_english"}));
            ids.push_back(cite["id"]);
        }
        EXPECT_EQ(ids, c.concepts) << c.command;
        EXPECT_GE(t["generated_at"].get<std::int64_t>(), before);
    }
    // The echo loses the spaces around it but keeps its capitals, though the reading itself
    // ignores case, as the table row for this command shows.
    EXPECT_EQ(result("ai_tutor_explain", {{"command", "  GIT STATUS  "}})["command"], "GIT STATUS");
    // One citation is looked at in full, because the loop above compares ids and keys but no
    // texts. The topic is a readable label with a space, unlike the id "force-push".
    const Ordered force = result("ai_tutor_with_citations", {{"command", "git push --force"}});
    EXPECT_EQ(force["citations"][0]["topic"], "force push");
    EXPECT_EQ(force["citations"][0]["headline"], "Overwriting remote history. Dangerous.");
    EXPECT_TRUE(force["citations"][0]["plain_english"].get<std::string>().starts_with("A normal push refuses"));
    // A number is not turned into text; the call fails while its arguments are read, and the
    // message names the one at fault.
    EXPECT_TRUE(failure("ai_tutor_explain", {{"command", 3}}).starts_with("invalid args `command`"));
}

}  // namespace
}  // namespace qm::test
