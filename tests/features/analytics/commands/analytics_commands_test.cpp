// The team analytics and interface-helper commands through the dispatcher: arguments read
// before anything runs, answers written as they go out, failures as the window sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "command_call.hpp"
#include "features/analytics/delight_records.hpp"
#include "files.hpp"
#include "git_numstat.hpp"
#include "git_repo.hpp"
#include "long_history.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using qm::test::GitRepo;
using qm::test::TempEnv;

namespace {

// The env member is built before the constructor body runs and destroyed after the destructor
// body, so both calls that forget loaded files happen while the temporary environment is in place.
// Values loaded by one test therefore do not reach the next.
struct Fresh {
    TempEnv env;
    Fresh() { qm::analytics::forget_delight_files(); }
    ~Fresh() { qm::analytics::forget_delight_files(); }
    fs::path dir() const { return env.program_data_dir() / "delight-analytics"; }
};

}  // namespace

TEST(AnalyticsCommands, ArgumentsAreReadBeforeAnythingRuns) {
    Fresh f;
    // Each row breaks one argument: a fraction or a negative number where a whole count is
    // expected, an array one element short, a record or call with a field left out. Only the start
    // of the answer is compared, because the reader's own detail may follow it. The paths need not
    // exist, since the answer has to name the argument and not the repository.
    const struct {
        std::string name;
        json args;
        std::string failure_start;
    } refused[] = {
        {"analytics_code_churn", {{"repo", "/r"}, {"days", 2.5}}, "invalid args `days` for command `analytics_code_churn`"},
        {"analytics_velocity_burndown", {{"repo", "/r"}, {"weeks", -1}}, "invalid args `weeks` for command `analytics_velocity_burndown`"},
        {"analytics_goals_set", {{"goals", {{"commits", 2.5}}}}, "invalid args `goals` for command `analytics_goals_set`"},
        {"analytics_kpi_upsert", {{"kpi", json::array({"a", "b", "c"})}}, "invalid args `kpi` for command `analytics_kpi_upsert`"},
        {"analytics_report_export", {{"req", {{"repo", "/r"}}}}, "invalid args `req` for command `analytics_report_export`"},
        {"ux_blame_at_line", {{"repo", "/r"}, {"file", "a"}}, "invalid args `line` for command `ux_blame_at_line`"},
        {"ux_closed_tabs_push", {{"repo", "/r"}}, "invalid args `tab` for command `ux_closed_tabs_push`"},
    };
    for (const auto& c : refused) {
        const std::string text = qm::test::failure(c.name, c.args);
        EXPECT_TRUE(text.starts_with(c.failure_start)) << c.name << ": " << text;
    }
    // Two of the refused calls would have saved goals or a KPI, so a missing file shows that
    // neither got as far as writing.
    EXPECT_FALSE(fs::exists(f.dir() / "analytics.toml"));
    EXPECT_EQ(qm::test::result("analytics_goals_get", json::object()).dump(), R"({"commits":0,"reviews":0,"focus_minutes":0})");
}

TEST(AnalyticsCommands, GoalsAndKpisAreSavedAndAnsweredInOrder) {
    Fresh f;
    // An empty object is accepted and each goal becomes zero. Comparing the dumped text checks key
    // order as well: focus_minutes follows reviews, which alphabetical keys would not give.
    EXPECT_EQ(qm::test::result("analytics_goals_set", {{"goals", json::object()}}).dump(),
              R"({"commits":0,"reviews":0,"focus_minutes":0})");
    // A record may also be given as an array, its fields taken by position: id, label, source,
    // target.
    EXPECT_EQ(qm::test::result("analytics_kpi_upsert", {{"kpi", json::array({"a", "b", "c", 5})}}).dump(),
              R"([{"id":"a","label":"b","source":"c","target":5}])");
    qm::test::result("analytics_kpi_upsert", {{"kpi", {{"id", "z"}, {"label", "Z"}, {"source", "s"}, {"target", -3}}}});
    // An id already in the list is replaced where it stands: "a" gets its new label and target and
    // still comes before "z", which was added after it.
    EXPECT_EQ(qm::test::result("analytics_kpi_upsert", {{"kpi", {{"id", "a"}, {"label", "B"}, {"source", "c"}, {"target", 6}}}}).dump(),
              R"([{"id":"a","label":"B","source":"c","target":6},{"id":"z","label":"Z","source":"s","target":-3}])");
    // Removing an id that is not there is no error; the answer is the unchanged list of two.
    EXPECT_EQ(qm::test::result("analytics_kpi_remove", {{"id", "nope"}}).size(), 2u);
    EXPECT_EQ(qm::test::result("analytics_kpi_remove", {{"id", "a"}}).dump(), R"([{"id":"z","label":"Z","source":"s","target":-3}])");
    EXPECT_EQ(qm::test::read_file(f.dir() / "analytics.toml"),
              "[[kpis]]\nid = \"z\"\nlabel = \"Z\"\nsource = \"s\"\ntarget = -3\n\n[goals]\ncommits = 0\nreviews = 0\nfocus_minutes = 0\n");

    // A save that fails changes nothing: the file is a folder now.
    fs::remove(f.dir() / "analytics.toml");
    fs::create_directory(f.dir() / "analytics.toml");
    EXPECT_TRUE(qm::test::failure("analytics_goals_set", {{"goals", {{"commits", 9}}}}).starts_with("io error: "));
    // The refused 9 must not linger in memory either, or the window would show a goal that was
    // never saved.
    EXPECT_EQ(qm::test::result("analytics_goals_get", json::object())["commits"], 0);
}

TEST(AnalyticsCommands, HistoryFiguresAsTheyGoOut) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", "1\n2\n", "one");
    const std::string path = repo.path().string();
    // The commit was made a moment ago and still counts with days at 0. Its file has two lines,
    // hence two additions.
    EXPECT_EQ(qm::test::result("analytics_code_churn", {{"repo", path}, {"days", 0}}).dump(),
              R"([{"file":"a.txt","commits":1,"additions":2,"deletions":0}])");
    // No samples gives zeros instead of a division by zero, and the hours stay floating point
    // (0.0) in the JSON while the count is an integer.
    EXPECT_EQ(qm::test::result("analytics_pr_cycle_time", {{"repo", path}, {"days", 7}}).dump(),
              R"({"samples":0,"avg_hours":0.0,"p50_hours":0.0,"p90_hours":0.0})");
    // Base and head are the same commit, so the formula has nothing to add up: 0*2 + 0*0.2 + 0*0.3
    // = 0.
    EXPECT_EQ(qm::test::result("analytics_risk_summary", {{"repo", path}, {"base", "HEAD"}, {"head", "HEAD"}}).dump(),
              R"({"files_changed":0,"lines_added":0,"lines_removed":0,"score":0,"level":"low","explanation":"files*2 + adds*0.2 + dels*0.3 (capped at 100) = 0"})");
    // A revision starting with a dash could be taken by git as an option, so it is refused with a
    // message of its own.
    EXPECT_EQ(qm::test::failure("analytics_risk_summary", {{"repo", path}, {"base", "-x"}, {"head", "HEAD"}}),
              "invalid argument: base must be a revision, not an option: -x");
    EXPECT_EQ(qm::test::result("analytics_team_rollup", {{"repos", json::array({path})}}).dump(),
              R"({"total_repos":1,"total_commits_30d":1,"active_authors":1,"per_author":[{"author":"Test User","commits":1}]})");
    const auto report = env.root() / "r.csv";
    EXPECT_EQ(qm::test::result("analytics_report_export",
                               {{"req", json::array({path, "csv", report.string(), false, false, false, 1, 1})}})
                  .dump(),
              fmt::format(R"({{"path":"{}","bytes":86}})", report.string()));
    EXPECT_EQ(qm::test::result("ux_blame_at_line", {{"repo", path}, {"file", "a.txt"}, {"line", 2}})["content"], "2");
    EXPECT_EQ(qm::test::failure("ux_blame_at_line", {{"repo", path}, {"file", "none.txt"}, {"line", 1}}),
              "git blame failed: fatal: no such path 'none.txt' in HEAD");
}

TEST(AnalyticsCommands, ClosedTabsAndClassifiers) {
    Fresh f;
    // With nothing closed, a pop answers null and does not fail.
    EXPECT_TRUE(qm::test::result("ux_closed_tabs_pop", json::object()).is_null());
    EXPECT_TRUE(qm::test::result("ux_closed_tabs_push", {{"repo", "/r"}, {"tab", "history"}}).is_null());
    const auto list = qm::test::result("ux_closed_tabs_list", json::object());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].begin().key(), "repo");
    EXPECT_EQ(qm::test::result("ux_closed_tabs_pop", json::object())["tab"], "history");
    // The spaces around the address do not keep it from being recognised as a URL.
    EXPECT_EQ(qm::test::result("ux_dnd_classify", {{"payload", " https://x.test/o/r.git "}, {"surface", "repos"}}).dump(),
              R"({"action":"clone","note":"URL detected on surface repos"})");
    // The line number is the first of the two trailing numbers, and what stands before it is kept
    // whole as the file, "at f (" included. The line without numbers gives no entry. The raw
    // string needs its j delimiter because the text itself contains a parenthesis followed by a
    // quote.
    EXPECT_EQ(qm::test::result("ux_paste_stacktrace", {{"text", "at f (/app/x.js:10:5)\nnothing"}}).dump(),
              R"j([{"file":"at f (/app/x.js","line":10,"frame":"at f (/app/x.js:10:5)"}])j");
}

// Closing a repository (what the closed-tab list records) ends the helper runs its views are
// waiting for: the History tab's first page and an Insights card of a long history.
TEST(AnalyticsCommands, ClosingARepositoryEndsWhatItsViewsAskedTheHistoryHelperFor) {
    qm::test::LongHistory h(300);
    auto& [env, repo, path, calls] = h;
    // Notes each start, then hangs (far longer than any test runs).
    qm::test::HelperScope helper(qm::test::noting_helper(env, calls, "exec sleep 3600\n"));
    // Both calls block until their helper ends, so each gets a thread of its own while this one
    // closes repositories.
    auto page = std::async(std::launch::async, [&] {
        return qm::test::failure("commit_graph_page", {{"path", path}, {"all", false}, {"skip", 0}, {"limit", 200}, {"lanes", json::array()}});
    });
    auto card = std::async(std::launch::async, [&] { return qm::test::failure("repo_insights_tech_debt", {{"path", path}}); });
    while (std::ranges::count(qm::test::calls_of(calls), '\n') < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Two noted starts mean both helpers are running by now. Closing some other repository must
    // leave them alone.
    EXPECT_TRUE(qm::test::result("ux_closed_tabs_push", {{"repo", env.root().string() + "/other"}, {"tab", "history"}}).is_null());
    // A wait of zero seconds only asks for the state: timeout means the page is still pending.
    EXPECT_EQ(page.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_TRUE(qm::test::result("ux_closed_tabs_push", {{"repo", path}, {"tab", "history"}}).is_null());
    // The helper would sleep for an hour, so an answer here can only come from the close having
    // ended it.
    EXPECT_EQ(page.get(), "the graph walk was cancelled");
    EXPECT_EQ(card.get(), "the insights helper was cancelled");
}
