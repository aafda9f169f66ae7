// The workbench commands as the window calls them: defaults and bounds of their numbers, the
// CSV separator and header flag, the refusals made before any work, and a git failure answered
// rather than rejected.
#include "features/insights/commands/workbench_commands.hpp"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/call/call.hpp"
#include "core/call/wrapper.hpp"
#include "core/error/app_error.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::insights::commands {
namespace {

// The answer as text; a refusal as "<text>" with the text the wrapper would answer.
std::string answer_of(call::BodyFn body, const char* name, call::Json args) {
    // A body can refuse in three ways: an error in its wire result, a thrown ArgError or a thrown
    // AppError. All three come back between angle brackets, so a test tells them from a JSON
    // object by the first character.
    call::Call call{name, call::Payload(std::move(args)), nullptr, nullptr};
    try {
        auto wire = body(call).wire();
        return wire ? *wire : "<" + wire.error() + ">";
    } catch (const call::ArgError& e) {
        return std::string("<") + e.what() + ">";
    } catch (const AppError& e) {
        return "<" + e.text() + ">";
    }
}

TEST(WorkbenchCommands, FrameAndCommitCountsAreBroughtInsideTheirBounds) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    // The content differs each time, so each call has something to commit and the history has
    // exactly three commits.
    for (int i = 0; i < 3; ++i) repo.commit_file("a", std::to_string(i), "c");
    const std::string p = repo.path().string();
    // The frame rows show a default of 30 and a range of 2 to 200: 0 and 1 become 2, 7 stays, 500
    // becomes 200. The number of frames does not depend on the history, as 30 come from three
    // commits. Graph nodes are also limited by the commits that exist, so 5000 gives 3, while 0 is
    // kept and gives none.
    struct Case {
        call::BodyFn body;
        const char* name;
        const char* key;
        call::Json value;  // null: the key left out
        const char* field;
        std::size_t size;
    } cases[] = {
        {viz_time_lapse, "viz_time_lapse", "frameCount", nullptr, "frames", 30},
        {viz_time_lapse, "viz_time_lapse", "frameCount", 0, "frames", 2},
        {viz_time_lapse, "viz_time_lapse", "frameCount", 1, "frames", 2},
        {viz_time_lapse, "viz_time_lapse", "frameCount", 7, "frames", 7},
        {viz_time_lapse, "viz_time_lapse", "frameCount", 500, "frames", 200},
        {viz_commit_graph_3d, "viz_commit_graph_3d", "maxCommits", nullptr, "nodes", 3},
        {viz_commit_graph_3d, "viz_commit_graph_3d", "maxCommits", 0, "nodes", 0},
        {viz_commit_graph_3d, "viz_commit_graph_3d", "maxCommits", 2, "nodes", 2},
        {viz_commit_graph_3d, "viz_commit_graph_3d", "maxCommits", 5000, "nodes", 3},
    };
    for (const auto& c : cases) {
        call::Json args = {{"path", p}};
        // A null value here means the key is absent; a key that is present with null is checked
        // after the loop.
        if (!c.value.is_null()) args[c.key] = c.value;
        auto text = answer_of(c.body, c.name, args);
        // Stops on a refusal, which could not be parsed as JSON on the next line.
        ASSERT_NE(text.front(), '<') << c.name << " " << args.dump() << " " << text;
        EXPECT_EQ(nlohmann::json::parse(text).at(c.field).size(), c.size) << c.name << " " << args.dump();
    }
    // An explicit null is treated like a missing key and gives the default of 30.
    EXPECT_EQ(nlohmann::json::parse(answer_of(viz_time_lapse, "viz_time_lapse", {{"path", p}, {"frameCount", nullptr}}))
                  .at("frames").size(), 30u);
    // Values that are not an unsigned 32-bit integer are refused, not brought inside the bounds: a
    // negative, 2^32 (one past the largest), a fraction and a string. The error names both the
    // argument and the command.
    for (call::Json bad : {call::Json(-1), call::Json(4294967296LL), call::Json(2.5), call::Json("3")})
        EXPECT_NE(answer_of(viz_time_lapse, "viz_time_lapse", {{"path", p}, {"frameCount", bad}})
                      .find("invalid args `frameCount` for command `viz_time_lapse`"),
                  std::string::npos) << bad.dump();
}

// Side a is empty in each row, so the first row of the diff comes from b. Where a header is in
// force, "x;y" supplies the two headers and "1;2" is the first row; without one, "x;y" is itself
// the first row.
TEST(WorkbenchCommands, CsvSeparatorAndHeaderFlagFollowTheRequest) {
    struct Case {
        // The rows cover the fallbacks: an empty or null delimiter means a comma, a missing or
        // null has_header means true, and ";," still splits at the semicolon. The last row sends
        // the request as an array, whose values are taken in the order a, b, delimiter,
        // has_header.
        call::Json req;
        const char* first_cells;  // cells_b of the first row, joined by "|"
        std::size_t headers;
    } cases[] = {
        {{{"a", ""}, {"b", "x;y\n1;2"}, {"delimiter", ";"}}, "1|2", 2},
        {{{"a", ""}, {"b", "x;y\n1;2"}, {"delimiter", ";,"}, {"has_header", false}}, "x|y", 0},
        {{{"a", ""}, {"b", "x,y\n1,2"}, {"delimiter", ""}, {"has_header", nullptr}}, "1|2", 2},
        {call::Json::array({"", "x,y", nullptr, false}), "x|y", 0},
    };
    for (const Case& c : cases) {
        auto out = nlohmann::json::parse(answer_of(viz_csv_diff, "viz_csv_diff", {{"req", c.req}}));
        std::string joined;
        // The bar goes in only once something has been joined, so two cells give "1|2" with no bar
        // at either end.
        for (const auto& cell : out.at("rows").at(0).at("cells_b")) joined += (joined.empty() ? "" : "|") + cell.get<std::string>();
        EXPECT_EQ(joined, c.first_cells) << c.req.dump();
        EXPECT_EQ(out.at("headers_b").size(), c.headers) << c.req.dump();
    }
    // The text a has no default, unlike the delimiter and the header flag.
    EXPECT_NE(answer_of(viz_csv_diff, "viz_csv_diff", {{"req", {{"b", ""}}}}).find("missing field `a`"), std::string::npos);
}

TEST(WorkbenchCommands, RefusalsComeBeforeTheBodyAndGitFailuresAreAnswered) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    const std::string base = repo.commit_file("f", "base\n", "base");
    const std::string p = repo.path().string();
    // A base of blanks counts as empty.
    EXPECT_EQ(answer_of(viz_rebase_todo, "viz_rebase_todo", {{"path", p}, {"base", "  "}}),
              "<invalid argument: base ref is empty>");
    // A required key that is left out is reported by name, together with the command.
    EXPECT_EQ(answer_of(viz_pdf_pages, "viz_pdf_pages", {{"path", p}, {"file", "a.pdf"}}),
              "<invalid args `staged` for command `viz_pdf_pages`: command viz_pdf_pages missing required key staged>");
    // A branch name with a leading dash would be read by git as an option, so it is refused before
    // git runs.
    EXPECT_EQ(answer_of(viz_merge_branch, "viz_merge_branch", {{"path", p}, {"fromBranch", "--help"}}),
              "<invalid argument: fromBranch must not start with \"-\">");

    // The branches side and main each rewrite the single line of f from the same base, so picking
    // one onto the other must conflict.
    repo.git({"switch", "-q", "-c", "side"});
    const std::string theirs = repo.commit_file("f", "side\n", "side");
    repo.git({"switch", "-q", "main"});
    repo.commit_file("f", "main\n", "main");
    // The failed pick still has to return JSON, with ok false, and not a refusal, or the parse
    // would throw. A null noCommit adds no flag, as the command text checked below shows.
    auto answer = nlohmann::json::parse(answer_of(viz_cherry_pick_oid, "viz_cherry_pick_oid",
                                                  {{"path", p}, {"oid", theirs}, {"noCommit", nullptr}}));
    EXPECT_EQ(answer.at("ok"), false);
    EXPECT_EQ(answer.at("command"), "git cherry-pick " + theirs);
    // Compared as raw text, so the key order and the two spaces in "git tag  v1" are part of what
    // is checked.
    EXPECT_EQ(answer_of(viz_tag_oid, "viz_tag_oid", {{"req", {{"path", p}, {"oid", base}, {"name", "v1"}}}}),
              R"({"ok":true,"stdout":"tagged )" + base + R"( as v1","stderr":"","command":"git tag  v1 )" + base + "\"}");

    // Only the "main" commit lies between base and HEAD: the one on side is not reachable, and the
    // failed pick added none.
    auto todo = nlohmann::json::parse(answer_of(viz_rebase_todo, "viz_rebase_todo", {{"path", p}, {"base", base}}));
    EXPECT_EQ(todo.at("base"), base);
    EXPECT_EQ(todo.at("entries").size(), 1u);
    // No repositories is a valid request with an empty graph as its answer. Both sides are parsed,
    // so key order does not matter here.
    EXPECT_EQ(nlohmann::json::parse(answer_of(viz_cross_repo_deps, "viz_cross_repo_deps", {{"paths", call::Json::array()}})),
              nlohmann::json::parse(R"({"repos":[],"edges":[]})"));
}

// Rebase, am and cherry-pick make many commits in one second. Sorted by time alone they came out
// in no useful order (s6 ... s0, s7), and applying the proposal unchanged picked a child before
// its parent and stopped on a conflict. The proposal lists them as `git rebase -i` does, and
// applying it as proposed replays the branch cleanly.
TEST(WorkbenchCommands, CommitsMadeInOneSecondAreProposedInGitsOrderAndReplayCleanly) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    const std::string p = repo.path().string();
    const std::string base = repo.commit_file("story.txt", "start\n", "base");
    {
        // Both dates are fixed, so the eight commits tie on either timestamp and only their parent
        // links tell their order.
        env.set("GIT_AUTHOR_DATE", "2024-05-01T12:00:00Z");
        env.set("GIT_COMMITTER_DATE", "2024-05-01T12:00:00Z");
        std::string story = "start\n";
        for (int i = 0; i < 8; ++i) {
            // Each commit adds a line directly after the one before it, so picking any of them
            // ahead of its parent conflicts. That makes a wrong order visible when the list is
            // applied.
            story += "line " + std::to_string(i) + "\n";
            repo.commit_file("story.txt", story, "s" + std::to_string(i));
        }
    }
    // git's own list: the sequence editor copies the to-do list and refuses, so nothing runs.
    const std::filesystem::path copy = env.root() / "todo";
    const std::filesystem::path editor = env.root() / "copy-todo.sh";
    // git passes the path of its to-do list as the first argument. The non-zero exit makes git
    // give up the rebase after the copy is made.
    test::write_file(editor, "#!/bin/sh\ncp \"$1\" '" + copy.string() + "'\nexit 1\n");
    // git can start the script only if it is executable.
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    env.set("GIT_SEQUENCE_EDITOR", editor.string());
    (void)repo.git_result({"rebase", "-i", base});
    // Cleared so that a later rebase in this test does not run the copying script.
    env.set("GIT_SEQUENCE_EDITOR", std::nullopt);
    std::vector<std::string> gits;
    std::istringstream lines(test::read_file(copy));
    // Keeps the abbreviated id from lines such as "pick 1a2b3c4 s0": the id starts at 5, the next
    // space is at 12, so 7 characters are taken. Comments and blank lines do not start with "pick
    // " and are skipped.
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("pick ")) gits.push_back(line.substr(5, line.find(' ', 5) - 5));
    // Both lists must have eight entries before the loop below indexes them.
    ASSERT_EQ(gits.size(), 8u);

    auto todo = nlohmann::json::parse(answer_of(viz_rebase_todo, "viz_rebase_todo", {{"path", p}, {"base", base}}));
    ASSERT_EQ(todo.at("entries").size(), 8u);
    call::Json entries = call::Json::array();
    for (std::size_t i = 0; i < 8; ++i) {
        const auto& entry = todo.at("entries")[i];
        EXPECT_EQ(entry.at("message"), "s" + std::to_string(i));
        // git's list holds shortened ids and the proposal longer ones, so a prefix match is the
        // comparison.
        EXPECT_TRUE(entry.at("oid").get<std::string>().starts_with(gits[i])) << i;
        // The action and id go back exactly as proposed; the message is not sent.
        entries.push_back({{"action", entry.at("action")}, {"oid", entry.at("oid")}});
    }

    // Taken before applying. A commit id depends on its parent, content and dates, so an equal
    // HEAD afterwards means the whole chain is the same, not merely the final text.
    const std::string head = repo.git({"rev-parse", "HEAD"});
    auto applied = nlohmann::json::parse(
        answer_of(viz_rebase_apply, "viz_rebase_apply", {{"req", {{"path", p}, {"base", base}, {"entries", entries}}}}));
    EXPECT_EQ(applied.at("ok"), true) << applied.dump();
    EXPECT_EQ(repo.git({"rev-parse", "HEAD"}), head) << "picked in order onto the same base: the same commits";
    // An empty status shows that no conflict and no stray file was left behind.
    EXPECT_EQ(repo.git({"status", "--porcelain"}), "");
}

}  // namespace
}  // namespace qm::insights::commands
