// The two graph commands as the front end calls them: arguments by key, the answer as JSON.
#include <gtest/gtest.h>

#include "capture.hpp"
#include "features/repo/graph/combine.hpp"
#include "features/repo/graph/graph.hpp"
#include "features/repo/graph/commands/graph_commands.hpp"
#include "graph_fixture.hpp"

namespace qm::repo {
namespace {
using test::call_body;
using Json = nlohmann::json;

TEST(GraphCommands, PageAnswersTheRecordOfTheWalk) {
    test::GraphRepo fx;
    const std::string lane = fx.head();
    // A null among the lanes has to reach the walk as std::nullopt, and "x", which is no commit
    // id, is passed on as it stands.
    auto answer = call_body("commit_graph_page", &commit_graph_page,
                       {{"path", fx.path()}, {"all", true}, {"skip", 2}, {"limit", 4}, {"lanes", {lane, nullptr, "x"}}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, Json::parse(records::to_json(build_commit_graph_page(fx.path(), true, 2, 4, {lane, std::nullopt, "x"}))));
    // The comparison above would also hold for two empty pages. Four rows after skipping two need
    // a history of at least six commits.
    EXPECT_EQ(answer.value["rows"].size(), 4u);
}

TEST(GraphCommands, PreviewAnswersTheRecordAndFailuresAnswerTheirText) {
    test::GraphRepo fx;
    auto answer = call_body("commit_graph_combine_preview", &commit_graph_combine_preview, {{"path", fx.path()}, {"source", "topic/x"}});
    ASSERT_TRUE(answer.ok) << answer.value;
    EXPECT_EQ(answer.value, Json::parse(records::to_json(build_combine_preview(fx.path(), "topic/x"))));
    EXPECT_EQ(answer.value["incoming"], 2);

    auto failed = call_body("commit_graph_combine_preview", &commit_graph_combine_preview, {{"path", fx.path()}, {"source", "nope"}});
    EXPECT_FALSE(failed.ok);
    // The prefix gives the kind of the error; the wording after it is left open.
    EXPECT_TRUE(failed.value.get<std::string>().starts_with("git error: ")) << failed.value;
}

TEST(GraphCommands, ArgumentsOfTheWrongTypeOrRangeFailBeforeTheBodyRuns) {
    // Each case below spoils one key of these. The path names no repository, so a body that ran
    // would fail with another text than the argument error expected.
    const Json good = {{"path", "/nonexistent"}, {"all", false}, {"skip", 0}, {"limit", 1}, {"lanes", Json::array()}};
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold, and must be refused
    // rather than wrapped to 0.
    const struct {
        std::string key;
        Json value;  // null: the key is left out
    } cases[] = {
        {"path", nullptr}, {"path", 5},          {"all", "yes"},    {"skip", -1},         {"limit", 4294967296},
        {"limit", 1.5},    {"lanes", nullptr},   {"lanes", "none"}, {"lanes", {1, 2}},    {"all", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value.dump());
        Json args = good;
        // A null in the table takes the key away, so what is tested is a missing key and not a
        // JSON null.
        if (c.value.is_null()) args.erase(c.key);
        else args[c.key] = c.value;
        auto answer = call_body("commit_graph_page", &commit_graph_page, args);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `" + c.key + "` for command `commit_graph_page`: "))
            << answer.value;
    }
}

}  // namespace
}  // namespace qm::repo
