// The chart commands as the window calls them: defaults and bounds of their numbers, the
// refusals of ill-typed ones, a missing repository, and the bare list of pull-request ages.
#include "features/insights/commands/chart_commands.hpp"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fast_history.hpp"
#include "core/call/call.hpp"
#include "core/call/wrapper.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "temp_env.hpp"

namespace qm::insights::commands {
namespace {

// The answer as text; a refusal as "<text>" with the text the wrapper would answer.
std::string answer_of(call::BodyFn body, const char* name, call::Json args) {
    // There is no Reply, as the body is called directly and not through the wrapper; what it
    // throws therefore arrives in the handlers below.
    call::Call call{name, call::Payload(std::move(args)), nullptr, nullptr};
    try {
        auto wire = body(call).wire();
        // Refusals come in three ways: as an error in the answer, as an ArgError or as an
        // AppError. All three end up in angle brackets, which no JSON answer starts with, so
        // callers can tell them apart by the first character.
        return wire ? *wire : "<" + wire.error() + ">";
    } catch (const call::ArgError& e) {
        return std::string("<") + e.what() + ">";
    } catch (const AppError& e) {
        return "<" + e.text() + ">";
    }
}

TEST(ChartCommands, WindowsAndCapsAreBroughtInsideTheirBounds) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", "a\n", "one");
    const std::string p = repo.path().string();
    // size is the expected length of the array called field. Day and week series have one entry
    // more than the window: 0, -5 and 6 days are raised to 7 and give 8, 30 gives 31, and 36'601
    // is cut to 36,600 and gives 36'601. Weeks run from 4 to 5,200, giving 5 and 5'201. A null
    // daysBack acts like a missing one: 365 days, 366 entries.
    struct Case {
        call::BodyFn body;
        const char* name;
        call::Json args;
        const char* field;
        std::size_t size;
    } cases[] = {
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}}, "days", 366},
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", nullptr}}, "days", 366},
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", 0}}, "days", 8},
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", -5}}, "days", 8},
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", 6}}, "days", 8},
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", 30}}, "days", 31},
        {viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", 36'601}}, "days", 36'601},
        {viz_velocity_chart, "viz_velocity_chart", {{"path", p}, {"weeksBack", 0}}, "weeks", 5},
        {viz_contribution_waterfall, "viz_contribution_waterfall", {{"path", p}, {"weeksBack", 3}}, "weeks", 5},
        {viz_velocity_chart, "viz_velocity_chart", {{"path", p}, {"weeksBack", 1'000'000}}, "weeks", 5'201},
        {viz_author_heatmap, "viz_author_heatmap", {{"path", p}, {"topFiles", 0}, {"daysBack", -10}}, "files", 1},
        {viz_file_tree_heatmap, "viz_file_tree_heatmap", {{"path", p}}, "files", 1},
        {viz_freshness_map, "viz_freshness_map", {{"path", p}}, "files", 1},
    };
    for (const auto& c : cases) {
        auto text = answer_of(c.body, c.name, c.args);
        // Stops here on a refusal, since its text is not JSON and the parse below would throw.
        ASSERT_NE(text.front(), '<') << c.name << " " << c.args.dump() << " " << text;
        EXPECT_EQ(nlohmann::json::parse(text).at(c.field).size(), c.size) << c.name << " " << c.args.dump();
    }
}

TEST(ChartCommands, IllTypedArgumentsAndAMissingRepositoryAreRefused) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    const std::string p = repo.path().string();
    // A number written as a string is refused, not converted.
    EXPECT_EQ(answer_of(viz_calendar_heatmap, "viz_calendar_heatmap", {{"path", p}, {"daysBack", "30"}}),
              "<invalid args `daysBack` for command `viz_calendar_heatmap`: invalid type: string \"30\", expected i64>");
    // Unlike a negative daysBack, which is brought up to the minimum, a negative topFiles is
    // refused outright.
    EXPECT_NE(answer_of(viz_author_heatmap, "viz_author_heatmap", {{"path", p}, {"topFiles", -1}}).find("invalid args `topFiles`"),
              std::string::npos);
    EXPECT_NE(answer_of(viz_calendar_heatmap, "viz_calendar_heatmap", {{"daysBack", 3}}).find("missing required key path"),
              std::string::npos);
    // staged has no default, so leaving it out is an error, whereas daysBack may be left out.
    EXPECT_EQ(answer_of(viz_binary_pair, "viz_binary_pair", {{"path", p}, {"file", "a.png"}}),
              "<invalid args `staged` for command `viz_binary_pair`: command viz_binary_pair missing required key staged>");
    EXPECT_NE(answer_of(viz_binary_pair, "viz_binary_pair", {{"path", p}, {"file", "a.png"}, {"staged", 1}})
                  .find("invalid args `staged` for command `viz_binary_pair`: invalid type"),
              std::string::npos);
    const auto missing = (env.root() / "none").string();
    EXPECT_EQ(answer_of(viz_freshness_map, "viz_freshness_map", {{"path", missing}}),
              "<repo not found at " + missing + ">");

    // Timestamps must be whole numbers; 1.5 is refused and not rounded.
    EXPECT_NE(answer_of(viz_pr_aging, "viz_pr_aging", {{"req", {{"now_ts", 10}, {"opened_timestamps", {1.5}}}}}).find("invalid args `req`"),
              std::string::npos);
    EXPECT_NE(answer_of(viz_pr_aging, "viz_pr_aging", {{"req", {{"now_ts", 10}}}}).find("opened_timestamps"), std::string::npos);
    // Both ages, 100 and 50 seconds, are under a day, so the first bucket counts 2.
    auto as_object = answer_of(viz_pr_aging, "viz_pr_aging", {{"req", {{"now_ts", 100}, {"opened_timestamps", {0, 50}}}}});
    // The request may also come as an array with its fields in order: now_ts, then
    // opened_timestamps.
    auto as_array = answer_of(viz_pr_aging, "viz_pr_aging", {{"req", call::Json::array({100, {0, 50}})}});
    EXPECT_EQ(as_object, as_array);
    auto buckets = nlohmann::json::parse(as_object);
    ASSERT_TRUE(buckets.is_array());
    // All buckets are present, even the empty ones, in a bare array with no object around it.
    ASSERT_EQ(buckets.size(), 7u);
    EXPECT_EQ(buckets[0].dump(), R"({"count":2,"label":"<1 day","max_days":1,"min_days":0})");
    // The parsed form above sorts its keys by name, so only the raw text can show the order in
    // which they are really sent.
    EXPECT_EQ(as_object.substr(0, 50), R"([{"label":"<1 day","min_days":0,"max_days":1,"coun)");
}

// The wire answer of a body run under the wrapper contract, as the page receives it.
call::WireAnswer wire_of(call::BodyFn body, const char* name, call::Json args) {
    // Keeps the delivered answer for the test. Unlike answer_of, this goes through run_body, so a
    // failure arrives as an answer with ok set to false and not as an exception.
    struct Capture : call::Responder {
        call::WireAnswer got;
        void deliver(const call::WireAnswer& a) override { got = a; }
    };
    auto capture = std::make_shared<Capture>();
    call::Call call{name, call::Payload(std::move(args)), std::make_shared<call::Reply>(name, capture), nullptr};
    call::run_body(call, body);
    call.reply.reset();
    return capture->got;
}

TEST(ChartCommands, MermaidLimitsNotebookFailuresAndFolderSizes) {
    test::TempEnv env;
    test::GitRepo repo(env.root() / "r");
    const std::string p = repo.path().string();
    // The content differs each time, so each of the eight commits has a change to record.
    for (int i = 0; i < 8; ++i) repo.commit_file("a", std::to_string(i), "c");
    // A null limit stands for leaving the argument out. 0 and 1 are raised to 5, 6 is taken as it
    // is, and 1000 still yields 8 because the history has no more.
    const std::pair<call::Json, std::size_t> limits[] = {{nullptr, 8}, {0, 5}, {1, 5}, {6, 6}, {1000, 8}};
    for (const auto& [n, want] : limits) {
        call::Json args = {{"path", p}};
        if (!n.is_null()) args["maxCommits"] = n;
        auto text = answer_of(viz_mermaid_commit_graph, "viz_mermaid_commit_graph", args);
        EXPECT_EQ(nlohmann::json::parse(text).at("commits_included"), want) << args.dump();
    }
    // A negative limit is refused, not raised to 5 as 0 is.
    EXPECT_NE(answer_of(viz_mermaid_commit_graph, "viz_mermaid_commit_graph", {{"path", p}, {"maxCommits", -1}})
                  .find("invalid args `maxCommits`"),
              std::string::npos);

    auto bad = wire_of(viz_notebook_diff, "viz_notebook_diff", {{"req", {{"a", "{}"}, {"b", "nope"}}}});
    EXPECT_FALSE(bad.ok);
    auto err = nlohmann::json::parse(bad.json);
    // This command reports a bad document as an object with the single key "error", not as a plain
    // string.
    ASSERT_TRUE(err.is_object()) << bad.json;
    EXPECT_EQ(err.size(), 1u);
    EXPECT_TRUE(err.at("error").get<std::string>().starts_with("not a valid .ipynb document: "));
    // Two empty objects pass as notebooks without cells, so there is nothing to list and they are
    // identical.
    auto good = wire_of(viz_notebook_diff, "viz_notebook_diff", {{"req", call::Json::array({"{}", "{}"})}});
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.json, R"({"cells":[],"identical":true})");
    // Here the request itself is incomplete, so the refusal names the field and no document is
    // compared.
    auto missing = wire_of(viz_notebook_diff, "viz_notebook_diff", {{"req", {{"a", "{}"}}}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.json.find("missing field `b`"), std::string::npos) << missing.json;

    // Not a repository: the folder is still measured; the branch graph refuses.
    std::filesystem::create_directories(env.root() / "plain");
    std::ofstream(env.root() / "plain" / "f.txt") << "12345";
    auto sizes = wire_of(viz_repo_size_breakdown, "viz_repo_size_breakdown", {{"path", (env.root() / "plain").string()}});
    EXPECT_EQ(sizes.json, R"({"entries":[{"name":"f.txt","bytes":5,"is_dir":false}],"total_bytes":5})");
    auto graph = wire_of(viz_branch_dep_graph, "viz_branch_dep_graph", {{"path", (env.root() / "plain").string()}});
    EXPECT_FALSE(graph.ok);
    // The answer begins with a quote character, so it is a JSON string and not an error object
    // like that of the notebook command.
    EXPECT_TRUE(graph.json.starts_with("\"repo not found at")) << graph.json << " (a plain string, the path sanitised)";
}

}  // namespace
}  // namespace qm::insights::commands
