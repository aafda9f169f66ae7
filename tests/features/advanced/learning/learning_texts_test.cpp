// The built-in learning texts as the window receives them: the tables whole, their keys unique
// where the window looks them up, and the explainer lookup's exact matching.
#include <set>

#include "capture.hpp"
#include "features/advanced/learning/commands/learning_commands.hpp"

namespace qm::advanced::commands {
namespace {
using call::Json;

// Returns the body's value and fails the test if the call was refused. It uses EXPECT because
// GoogleTest's ASSERT macros work only in functions that return void, so after a refusal the test
// goes on with the error value.
Json answer(const std::string& name, call::BodyFn body, Json args = Json::object()) {
    auto a = test::call_body(name, body, std::move(args));
    EXPECT_TRUE(a.ok) << a.value;
    return a.value;
}

TEST(LearningTexts, TablesAreWholeAndInOrder) {
    Json sheet = answer("cheatsheet_get", cheatsheet_get);
    ASSERT_EQ(sheet.size(), 1u);
    std::vector<std::size_t> sizes;
    std::set<std::string> labels;
    std::size_t entries = 0;
    for (const Json& s : sheet["sections"]) {
        sizes.push_back(s["entries"].size());
        for (const Json& e : s["entries"]) {
            labels.insert(e["label"].get<std::string>());
            EXPECT_EQ(e.size(), 3u);
            ++entries;
        }
    }
    // The sizes fix both the number of sections and their order, so adding an entry to the sheet
    // means changing this list.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 3, 3, 3, 3}));
    // The set drops duplicates, so equal counts mean that no label occurs twice in the whole
    // sheet, across sections too. With the sizes above that is 16 labels.
    EXPECT_EQ(labels.size(), entries);
    EXPECT_EQ(sheet["sections"][0]["title"], "Daily moves");
    EXPECT_EQ(sheet["sections"][4]["entries"][2]["command"], "git push --force-with-lease");

    Json keys = answer("shortcut_bindings_list", shortcut_bindings_list);
    ASSERT_EQ(keys.size(), 34u);
    EXPECT_EQ(keys[0], Json::parse(R"({"keys":"Mod + K","label":"Open the command palette","category":"Navigation",
                                      "context":"Anywhere, text boxes too","advanced":false})"));
    EXPECT_EQ(keys[11]["keys"], "Mod + `");
    // Two bindings may share a label, so a label does not identify a row. The pair of keys and
    // context does, as checked below.
    EXPECT_EQ(keys[5]["label"], keys[6]["label"]);
    std::set<std::pair<std::string, std::string>> key_contexts;
    for (const Json& k : keys) {
        EXPECT_EQ(k["advanced"], false);
        key_contexts.insert({k["keys"].get<std::string>(), k["context"].get<std::string>()});
    }
    EXPECT_EQ(key_contexts.size(), 34u);  // "Enter" and "Esc" recur, each in another place

    Json voice = answer("voice_intents", voice_intents);
    ASSERT_EQ(voice.size(), 5u);
    EXPECT_EQ(voice[2], Json::parse(R"({"id":"fetch_all","phrases":["fetch all","fetch everything","fetch"],
                                       "label":"Fetch all","command":"qvx:fetch_all"})"));
    std::set<std::string> phrases;
    std::size_t phrase_count = 0;
    // Phrases are gathered over all commands together, so one phrase under two commands would make
    // the set smaller than the count. Unique phrases mean that a spoken one leads to a single
    // command.
    for (const Json& v : voice)
        for (const Json& p : v["phrases"]) phrases.insert(p.get<std::string>()), ++phrase_count;
    EXPECT_EQ(phrases.size(), phrase_count);
}

TEST(LearningTexts, ExplainersAreFoundByTheirExactKey) {
    // Blanks around the key are trimmed before the lookup, but case is kept: "Commit" below finds
    // nothing although "commit" does.
    EXPECT_EQ(answer("inline_explainer_get", inline_explainer_get, {{"key", " force_push "}}),
              Json::parse(R"J({"key":"force_push","topic":"Force push (with lease)",
                  "plain_english":"Overwrites the remote branch. With-lease refuses if it would lose someone else's work.",
                  "cli_equivalent":"git push --force-with-lease","destructive":true})J"));
    EXPECT_EQ(answer("inline_explainer_get", inline_explainer_get, {{"key", "rebase"}})["destructive"], false);
    EXPECT_EQ(answer("inline_explainer_get", inline_explainer_get, {{"key", "commit"}})["cli_equivalent"],
              "git commit -m \"...\"");
    // An unknown or blank key is a successful call with a null answer. Only a missing "key"
    // argument is refused.
    for (const char* key : {"Commit", "   ", "", "nothing"})
        EXPECT_TRUE(answer("inline_explainer_get", inline_explainer_get, {{"key", key}}).is_null()) << key;
    EXPECT_FALSE(test::call_body("inline_explainer_get", inline_explainer_get, Json::object()).ok);
    // A key only the Git concepts have answers from them; a shared one from the command table.
    Json concept_answer = answer("inline_explainer_get", inline_explainer_get, {{"key", "force-push"}});
    // "force-push" with a hyphen is a concept, while "force_push" with an underscore is in the
    // command table. The concept has no command line and is not marked destructive, though the
    // command table's entry is.
    EXPECT_EQ(concept_answer["topic"], "force push");
    EXPECT_TRUE(concept_answer["cli_equivalent"].is_null());
    EXPECT_EQ(concept_answer["destructive"], false);
    // The capital in "Stash" matters: it is the command table's topic that must come back here.
    EXPECT_EQ(answer("inline_explainer_get", inline_explainer_get, {{"key", "stash"}})["topic"], "Stash");
}

TEST(LearningTexts, TutorReadsACommandLineAndCitesItsConcepts) {
    struct Case {
        const char* command;
        bool safe;
        std::vector<std::string> citations;
        const char* plain;  // a part of the explanation
    };
    // One flag decides three fields of the answer: safe_to_run, its opposite destructive, and the
    // hint. Options count as well as the subcommand, with both forms of a forced push flagged. An
    // unknown subcommand is not flagged and cites nothing, while a blank line is flagged even
    // though there is nothing to run.
    const Case cases[] = {
        {"git pull --rebase", true, {"rebase", "fast-forward"}, "Fetches and merges changes"},
        {"  git push --force-with-lease ", false, {"force-push"}, "Sends your local commits"},
        {"git push --force", false, {"force-push"}, "Sends your local commits"},
        {"git reset --hard HEAD", false, {"reset-modes"}, "DESTROYS uncommitted changes"},
        {"git stash", true, {"stash"}, "Sets your current changes aside"},
        {"git checkout main", true, {"detached-head"}, "Switches your working tree"},
        {"git frobnicate", true, {}, "Runs the git command: git frobnicate. Read the docs"},
        {"   ", false, {}, "Empty command."},
    };
    for (const Case& c : cases) {
        Json t = answer("tutor_command_explain", tutor_command_explain, {{"command", c.command}});
        EXPECT_EQ(t["safe_to_run"], c.safe) << c.command;
        EXPECT_EQ(t["destructive"], !c.safe) << c.command;
        EXPECT_EQ(t["mode_hint"], c.safe ? "Safe to run as listed."
                                         : "Destructive: tutor will require a confirm step before this runs.");
        std::vector<std::string> ids;
        for (const Json& cite : t["citations"]) {
            EXPECT_EQ(cite.size(), 4u);
            ids.push_back(cite["id"]);
        }
        // Comparing the lists checks the order of the citations too: "rebase" has to come before
        // "fast-forward" for a pull with --rebase.
        EXPECT_EQ(ids, c.citations) << c.command;
        // Only a part of the explanation is compared, so the rest of its wording can change
        // freely.
        EXPECT_NE(t["plain_english"].get<std::string>().find(c.plain), std::string::npos) << t;
    }
    // The command is returned without its outer blanks, and a blank one comes back as an empty
    // string, not as null.
    EXPECT_EQ(answer("tutor_command_explain", tutor_command_explain, {{"command", "  git push --force-with-lease "}})["command"],
              "git push --force-with-lease");
    EXPECT_EQ(answer("tutor_command_explain", tutor_command_explain, {{"command", " "}})["command"], "");
}

}  // namespace
}  // namespace qm::advanced::commands
