// The auto-fetch loop's pass and period, and the analytics pass at start-up, over real
// repositories with a bare remote.
#include "app/background_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/platform/runtime.hpp"
#include "features/analytics/history_indexer.hpp"
#include "features/analytics/store.hpp"
#include "features/bridge/state.hpp"
#include "features/indexer/worker_pool.hpp"
#include "git_repo.hpp"
#include "log_capture.hpp"
#include "long_history.hpp"
#include "offline_scope.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"
#include "upstream_repos.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using app::AutoFetchPass;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Writes a complete config.toml, replacing the earlier one; extra is appended after the last key.
void write_config(const TempEnv& env, const std::vector<fs::path>& roots, bool auto_fetch, int interval,
                  const std::string& extra = "") {
    std::string list;
    // The empty check picks the separator: roots /a and /b become "/a", "/b" with no leading
    // comma.
    for (const auto& r : roots) list += (list.empty() ? "\"" : ", \"") + r.string() + "\"";
    write_file(env.program_config_dir() / "config.toml",
               "roots = [" + list + "]\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\n" +
                   "auto_fetch = " + (auto_fetch ? "true" : "false") + "\nauto_fetch_interval_secs = " +
                   std::to_string(interval) + "\ntheme = \"dark\"\n" + extra);
}

// A bare remote, a clone the test pushes from, and one or more clones under the root the settings name.
class AutoFetch : public ::testing::Test {
protected:
    // The tests call the pass directly, so the 60 second interval is never waited for.
    void SetUp() override { write_config(env_, {root_ / "src"}, true, 60); }

    // Placed under the configured root, so the pass finds the clone by discovery.
    GitRepo clone(const std::string& name) { return upstream_.clone(root_ / "src" / name); }
    void push_commits(int n) { upstream_.push_commits(n); }

    // The "auto_fetch::result" payloads of the last pass.
    std::vector<call::Json> results() {
        std::vector<call::Json> out;
        for (auto& [name, payload] : app_.events())
            if (name == "auto_fetch::result") out.push_back(payload);
        return out;
    }

    AutoFetchPass pass(Clock::time_point at) {
        // Clearing first means that events and notifications read afterwards belong to this pass
        // alone. state_ is kept, so known counts and the time of the last notification carry over.
        app_.clear();
        // The pass gets a clock that returns a fixed time, which lets a test move hours ahead
        // without sleeping.
        return app::auto_fetch_pass(state_, app_, &mcp_, [at] { return at; });
    }

    TempEnv env_;
    OfflineStoreScope offline_;
    // Members are built in declaration order, so env_ must come before root_, and root_ before
    // upstream_. The canonical form keeps path comparisons valid when the temporary folder lies
    // behind a symbolic link.
    fs::path root_ = fs::canonical(env_.root());
    UpstreamRepos upstream_{root_};
    RecordingApp app_;
    bridge::McpStateInner mcp_;
    app::AutoFetchState state_;
};

// Runs one clone through a series of passes at chosen times. The behind count goes 3, 5, 7, 8, 9,
// then 0 after the merge and 4 after the last push.
TEST_F(AutoFetch, ReportsEveryRepositoryAndNotifiesOnGrowthAtMostEveryHalfHour) {
    GitRepo work = clone("work");
    const std::string path = work.path().string();
    const Clock::time_point t0 = Clock::now();

    push_commits(3);
    ASSERT_EQ(pass(t0), AutoFetchPass::Ran);
    ASSERT_EQ(results().size(), 1u);
    EXPECT_EQ(results()[0],
              (call::Json{{"path", path}, {"name", "work"}, {"ahead", 0}, {"behind", 3}, {"source", "auto"}}));
    EXPECT_TRUE(app_.notifications().empty()) << "the first status after start is only recorded";
    // The tracking ref only moves when a fetch happens, so equality with the pusher's HEAD proves
    // more than the reported count does.
    EXPECT_EQ(work.git({"rev-parse", "origin/main"}), upstream_.pusher().git({"rev-parse", "HEAD"})) << "it really fetched";

    push_commits(2);
    ASSERT_EQ(pass(t0 + 1min), AutoFetchPass::Ran);
    // The text gives the whole distance, 3 + 2 = 5, not the 2 commits that are new since the last
    // pass.
    EXPECT_EQ(app_.notifications(),
              (std::vector<RecordingApp::Notification>{{"work: new activity", "5 new commits on upstream"}}));
    const Clock::time_point notified = t0 + 1min;

    push_commits(2);
    ASSERT_EQ(pass(notified + 10min), AutoFetchPass::Ran);
    EXPECT_EQ(results().at(0)["behind"], 7);
    EXPECT_TRUE(app_.notifications().empty()) << "within half an hour of the last one";

    // A clock reading before the last notification is no reason to notify.
    push_commits(1);
    ASSERT_EQ(pass(notified - 1s), AutoFetchPass::Ran);
    EXPECT_TRUE(app_.notifications().empty());

    // Exactly half an hour later is enough.
    push_commits(1);
    ASSERT_EQ(pass(notified + app::kAutoFetchNotifyGap), AutoFetchPass::Ran);
    // 9 includes the commits of the two passes that stayed quiet: 5 + 2 + 1 + 1.
    EXPECT_EQ(app_.notifications(),
              (std::vector<RecordingApp::Notification>{{"work: new activity", "9 new commits on upstream"}}));

    // Counts that only fall are recorded without a word; a rise is measured from the lower value.
    work.git({"merge", "-q", "--ff-only", "origin/main"});
    ASSERT_EQ(pass(t0 + 3h), AutoFetchPass::Ran);
    EXPECT_EQ(results().at(0)["behind"], 0);
    EXPECT_TRUE(app_.notifications().empty());
    work.commit_file("mine.txt", "1", "local");
    // Behind is 0 and ahead rose from 0 to 1, so the text speaks of being ahead.
    ASSERT_EQ(pass(t0 + 4h), AutoFetchPass::Ran);
    EXPECT_EQ(app_.notifications(),
              (std::vector<RecordingApp::Notification>{{"work: new activity", "1 commits ahead of upstream"}}));
    // Ahead grows while behind stays above 0: the text tells what is new upstream.
    push_commits(4);
    // This pass only records behind as 4. The next one clears the recorder, so the notification
    // checked below comes from the rise of ahead from 1 to 2.
    ASSERT_EQ(pass(t0 + 5h), AutoFetchPass::Ran);
    work.commit_file("mine.txt", "2", "local");
    ASSERT_EQ(pass(t0 + 6h), AutoFetchPass::Ran);
    EXPECT_EQ(app_.notifications(),
              (std::vector<RecordingApp::Notification>{{"work: new activity", "4 new commits on upstream"}}));
}

TEST_F(AutoFetch, ARepositoryWhoseStatusFailsIsPassedOver) {
    GitRepo a = clone("a-work");
    // A ".git" file pointing nowhere: discovery finds it, Git and the status cannot read it.
    write_file(root_ / "src" / "b-broken" / ".git", "gitdir: /nonexistent/place\n");
    // Sorts after the broken one, so its result shows that the pass went on past the failure.
    GitRepo c = clone("c-work");
    ASSERT_EQ(pass(Clock::now()), AutoFetchPass::Ran);
    std::vector<std::string> names;
    for (auto& r : results()) names.push_back(r["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"a-work", "c-work"}));
    // The broken repository leaves no counts behind either.
    EXPECT_EQ(state_.last_counts.size(), 2u);
}

TEST_F(AutoFetch, SkipsWhileOfflineAndWhileTheUserWatchesABatch) {
    GitRepo work = clone("work");
    push_commits(1);
    // Compared again after each kind of skip or run: an unchanged ref means that nothing was
    // fetched.
    const std::string before = work.git({"rev-parse", "origin/main"});

    offline::set_offline_mode(true);
    EXPECT_EQ(pass(Clock::now()), AutoFetchPass::Offline);
    EXPECT_TRUE(app_.events().empty());
    EXPECT_EQ(work.git({"rev-parse", "origin/main"}), before);
    EXPECT_TRUE(offline::offline_queue_load().queue.empty()) << "nothing queued for later either";
    // Must be off again, or the next pass would report Offline instead of Busy.
    offline::set_offline_mode(false);

    // A batch of the window's own runs: skipped only while the window has the focus.
    mcp_.ui_state.batch_running = "fetch";
    app_.window_focused = true;
    EXPECT_EQ(pass(Clock::now()), AutoFetchPass::Busy);
    EXPECT_TRUE(app_.events().empty());
    // The batch is still marked as running; only the focus changes, which shows that both
    // conditions are needed for the skip.
    app_.window_focused = false;
    EXPECT_EQ(pass(Clock::now()), AutoFetchPass::Ran);
    EXPECT_EQ(results().size(), 1u);
    EXPECT_NE(work.git({"rev-parse", "origin/main"}), before);

    // Unreadable settings: no pass.
    write_file(env_.program_config_dir() / "config.toml", "roots = 1\n");
    // roots must be a list, so a number makes the settings unreadable, and that counts as having
    // no repositories.
    EXPECT_EQ(pass(Clock::now()), AutoFetchPass::NoRepos);
}

TEST_F(AutoFetch, EachFetchWaitsForAPermitOfTheWorkerPool) {
    // The pool is shared by the whole process, so it is reset here and again at the end to keep
    // the size of 1 away from other tests.
    indexer::reset_worker_pool_for_tests();
    indexer::worker_pool_resize(1);
    GitRepo work = clone("work");
    push_commits(1);
    // Held in an optional so that it can be given back in the middle of the test.
    std::optional<indexer::WorkerPermit> held(indexer::worker_pool_acquire());

    std::atomic<bool> done{false};
    // The pass blocks while waiting for the permit, so it needs its own thread, and it gets its
    // own state.
    std::thread runner([&] {
        app::AutoFetchState state;
        app::auto_fetch_pass(state, app_, &mcp_);
        done = true;
    });
    // The pass waits for the one permit the test holds, and fetches nothing meanwhile.
    for (int i = 0; i < 200 && indexer::worker_pool_waiting() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(indexer::worker_pool_waiting(), 1u);
    // Gives a pass that wrongly ignored the permit time to finish, which done would then show.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    EXPECT_TRUE(app_.events().empty());
    // The permit must be released before the join, which would otherwise wait forever.
    held.reset();
    runner.join();
    EXPECT_EQ(results().size(), 1u);
    // The pass has handed its permit back as well.
    EXPECT_EQ(indexer::worker_pool_in_use(), 0u);
    indexer::reset_worker_pool_for_tests();
}

// Only the pair of switch on and interval above 0 gives a period; 0 turns the loop off just as the
// switch does.
TEST(AutoFetchPeriod, OnlyWithTheSwitchOnAndAnInterval) {
    TempEnv env;
    struct Row {
        bool auto_fetch;
        int interval;
        std::optional<std::chrono::seconds> period;
    } rows[] = {{true, 60, 60s}, {false, 60, std::nullopt}, {true, 0, std::nullopt}, {false, 0, std::nullopt}};
    for (const auto& row : rows) {
        write_config(env, {}, row.auto_fetch, row.interval);
        EXPECT_EQ(app::auto_fetch_period(), row.period) << row.auto_fetch << " " << row.interval;
    }
    write_file(env.program_config_dir() / "config.toml", "roots = 1\n");
    EXPECT_EQ(app::auto_fetch_period(), std::nullopt);
}

TEST(AnalyticsBootIndex, ProgressPerRepositoryEvenWhenIndexingFails) {
    TempEnv env;
    fs::path src = fs::canonical(env.root()) / "src";
    // Each temporary object creates a repository that stays on disk for the pass to discover.
    for (const char* name : {"one", "two", "three"}) GitRepo(src / name);
    write_config(env, {src}, false, 0);
    RecordingApp app;
    LogCapture logs;
    std::vector<std::string> indexed;
    std::size_t events_before_finish = 0;
    app::analytics_boot_index(
        app,
        [&](const std::string& path) {
            indexed.push_back(fs::path(path).filename());
            // The second repository in order, "three", fails; "two" must still be indexed, and the
            // progress must still reach 3 of 3.
            if (indexed.size() == 2) throw std::runtime_error("index broke");
        },
        0ms, [&] { events_before_finish = app.events().size(); });
    // The order is by name, not by creation, so "three" comes before "two".
    EXPECT_EQ(indexed, (std::vector<std::string>{"one", "three", "two"}));
    // What the runs left waiting is written after the last one, before the pass says it is done.
    EXPECT_EQ(events_before_finish, 4u);
    using E = std::pair<std::string, call::Json>;
    // The failed repository counts as completed too. The finish callback saw the start event and
    // three progress events, hence 4, with the done event still to come.
    EXPECT_EQ(app.events(), (std::vector<E>{{"analytics::sync::batch_start", {{"total", 3}}},
                                            {"analytics::sync::batch_progress", {{"completed", 1}, {"total", 3}}},
                                            {"analytics::sync::batch_progress", {{"completed", 2}, {"total", 3}}},
                                            {"analytics::sync::batch_progress", {{"completed", 3}, {"total", 3}}},
                                            {"analytics::sync::batch_done", {{"total", 3}}}}));
    EXPECT_EQ(logs.messages(spdlog::level::info),
              (std::vector<std::string>{"analytics indexer boot pass done: 3 repos"}));

    // No repository (or no readable settings): no event, no line.
    for (const char* config : {"roots = []\nextra_paths = []\nmax_depth = 2\nrefresh_interval_secs = 60\n"
                               "auto_fetch = false\ntheme = \"dark\"\n",
                               "roots = 1\n"}) {
        write_file(env.program_config_dir() / "config.toml", config);
        RecordingApp quiet;
        LogCapture none;
        // The callback fails the test if it is called at all.
        app::analytics_boot_index(quiet, [](const std::string&) { FAIL(); }, 0ms);
        EXPECT_TRUE(quiet.events().empty());
        EXPECT_TRUE(none.messages(spdlog::level::info).empty());
    }
}

// A repository whose helper hangs (silent after its first progress line, or its job no longer
// advancing) holds the pass only until the stall limit: the next repository is indexed, and the
// failure is logged.
TEST(AnalyticsBootIndex, AHelperThatHangsIsEndedAndTheNextRepositoryIsIndexed) {
    // Each body is a helper script that hangs in its own way, and the whole scenario runs once for
    // each.
    for (const char* body : {"echo 'progress 500 500 0123 1'\nexec sleep 3600\n", "export QVX_TEST_HELPER_JOB=stuck\n"}) {
        TempEnv env;
        // Each round has its own TempEnv, so a store kept from before must be dropped here, and
        // the one opened in this round is dropped at the end.
        analytics::forget_analytics_store();
        // Shortens the stall limit so the test need not wait long; the same 400 ms appears in the
        // expected warning.
        env.set("QVX_TEST_HELPER_STALL_MS", "400");
        const fs::path src = fs::canonical(env.root()) / "src";
        // The names make the hanging repository sort first, so the small one is reached only if
        // the hang is ended.
        GitRepo hung(src / "a-long"), small(src / "b-small");
        make_history(hung, 600, 0);
        // Every commit writes different content, so there are six real changes, the number
        // expected in both the log line and the store.
        for (int i = 0; i < 6; ++i) small.commit_file("f.txt", std::to_string(i) + "\n", "change " + std::to_string(i));
        write_config(env, {src}, false, 0);
        HelperScope helper(noting_helper(env, env.root() / "calls", body));
        RecordingApp app;
        LogCapture logs;
        std::vector<std::string> indexed;
        app::analytics_boot_index(
            app,
            [&](const std::string& path) {
                indexed.push_back(path);
                // Errors are left to escape from the callback, since the pass has to survive them.
                analytics::analytics_sync_repo(path, {}, analytics::SyncAsker::program);
            },
            0ms);
        EXPECT_EQ(indexed, (std::vector<std::string>{hung.path().string(), small.path().string()})) << body;
        const auto warned = logs.messages(spdlog::level::warn);
        // Counts the whole message and expects it exactly once, so a repeated attempt that failed
        // again would show.
        EXPECT_EQ(std::ranges::count(warned, "analytics index of " + hung.path().string() +
                                                 " failed: the history index stopped answering: it said nothing for 400 ms and was ended"),
                  1)
            << body << fmt::format("{}", fmt::join(warned, "\n"));
        const auto info = logs.messages(spdlog::level::info);
        EXPECT_TRUE(std::ranges::any_of(info, [&](const std::string& m) {
            // Only the start of the line is compared, because the time taken differs from run to
            // run.
            return m.starts_with("analytics sync: " + small.path().string() + " +6 commits in ");
        })) << body << fmt::format("{}", fmt::join(info, "\n"));
        // Reads the rows themselves: the log line alone would not prove that the commits were
        // stored.
        EXPECT_EQ(analytics::with_analytics_store([&](sqlite::Database& db) {
            auto q = db.prepare("SELECT COUNT(*) FROM commits WHERE repo_path = ?1");
            // SQLite numbers bound parameters from 1 but result columns from 0.
            q.bind(1, small.path().string());
            q.step();
            return q.int64(0);
        }), 6) << body;
        analytics::forget_analytics_store();
    }
}

}  // namespace
}  // namespace qm::test
