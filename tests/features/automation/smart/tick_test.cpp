// The smart-workflow tick: due schedules start once per minute and not while a run of theirs is
// going, missed runs are noted, watchers fire on a change after their first sighting, the runs
// they start go through the workflow engine, and the smart-rules pass keeps its minute, pushes a
// due job once per pass and waits after a failure.
#include "features/automation/smart/tick.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <filesystem>

#include "features/automation/smart/pushes.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/store.hpp"
#include "clock.hpp"
#include "git_repo.hpp"
#include "recording_app.hpp"
#include "temp_env.hpp"

namespace qm::automation::smart {
namespace {
namespace fs = std::filesystem;
using automation::AutomationStore;
using automation::InflightSchedules;
using automation::Schedule;
using automation::WatcherRule;

using test::utc_ms;

class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TZ", "UTC");
        automation::reset_automation_workflows_for_tests();
        reset_tick_state_for_tests();
        root_ = fs::canonical(env_.root());
    }
    void TearDown() override { automation::reset_automation_workflows_for_tests(); }
    void store(const std::function<void(AutomationStore&)>& fill) {
        automation::change_automation_workflows([&](AutomationStore& s) {
            fill(s);
            return true;
        });
    }
    AutomationStore now_store() { return automation::automation_store_snapshot(); }

    // A workflow whose one shell step adds `word` as a line to `out`.
    static std::string appending_to(const fs::path& out, const std::string& word) {
        return "name: Nightly\nsteps:\n  - shell: 'echo " + word + " >> " + out.string() + "'\n";
    }

    test::TempEnv env_;
    fs::path root_;
    std::vector<std::function<void()>> started_;
    TaskStarter keep_ = [this](std::function<void()> task) { started_.push_back(std::move(task)); };
};

TEST_F(Tick, ADueScheduleStartsOncePerMinuteAndNotWhileItRuns) {
    const fs::path out = root_ / "ran.txt";
    store([&](AutomationStore& s) {
        s.workflows.push_back({"wf", "Nightly", appending_to(out, "ran"), 0, 0, {}});
        s.schedules.push_back({"every", "wf", "* * * * *", true, std::nullopt, std::nullopt, std::nullopt});
        s.schedules.push_back({"off", "wf", "* * * * *", false, std::nullopt, std::nullopt, std::nullopt});
        s.schedules.push_back({"orphan", "gone", "* * * * *", true, std::nullopt, std::nullopt, std::nullopt});
        s.schedules.push_back({"broken", "wf", "* * *", true, std::nullopt, std::nullopt, std::nullopt});
    });
    std::map<std::string, std::int64_t> starts;
    auto inflight = std::make_shared<InflightSchedules>();
    const std::int64_t t0 = utc_ms(2026, 6, 1, 10, 0, 5);
    schedule_pass(nullptr, now_store(), starts, inflight, t0, keep_);
    schedule_pass(nullptr, now_store(), starts, inflight, t0 + 15'000, keep_);
    EXPECT_EQ(started_.size(), 1u);
    // The next minute comes while the first run still goes: nothing new, nothing missed.
    schedule_pass(nullptr, now_store(), starts, inflight, t0 + 60'000, keep_);
    EXPECT_EQ(started_.size(), 1u);
    const AutomationStore after = now_store();
    EXPECT_EQ(after.schedules[1].last_error, std::nullopt);  // a disabled schedule is not examined
    EXPECT_EQ(after.schedules[2].last_error, "The workflow for this schedule no longer exists.");
    EXPECT_EQ(after.schedules[3].last_error, "cron parse: expected 5 fields (minute hour dom month dow), got 3");
    EXPECT_TRUE(after.run_log.empty());

    // The run goes through the workflow engine: its step runs, the run is logged under "cron",
    // the schedule is marked and free again.
    started_[0]();
    EXPECT_FALSE(inflight->contains("every"));
    EXPECT_EQ(test::read_file(out), "ran\n");
    const AutomationStore ran = now_store();
    ASSERT_EQ(ran.run_log.size(), 1u);
    EXPECT_EQ(ran.run_log[0].trigger, "cron");
    EXPECT_EQ(ran.run_log[0].workflow_id, "wf");
    EXPECT_TRUE(ran.run_log[0].success);
    const Schedule every = ran.schedules[0];
    EXPECT_TRUE(every.last_fired_ts);
    EXPECT_EQ(every.last_error, std::nullopt);
    EXPECT_EQ(every.next_fire_ts, t0 + 60'000 - 5'000);
    schedule_pass(nullptr, now_store(), starts, inflight, t0 + 120'000, keep_);
    EXPECT_EQ(started_.size(), 2u);
}

TEST_F(Tick, AMissedRunIsNotedOnceItIsNinetySecondsPast) {
    const std::int64_t due = utc_ms(2026, 6, 1, 9, 0);
    store([&](AutomationStore& s) {
        s.workflows.push_back({"wf", "Nightly", "steps: []", 0, 0, {}});
        s.schedules.push_back({"s", "wf", "0 9 * * *", true, due - 86'400'000, due, std::nullopt});
    });
    std::map<std::string, std::int64_t> starts;
    auto inflight = std::make_shared<InflightSchedules>();
    schedule_pass(nullptr, now_store(), starts, inflight, due + 60'000, keep_);
    EXPECT_FALSE(now_store().schedules[0].last_error);
    schedule_pass(nullptr, now_store(), starts, inflight, due + 91'000, keep_);
    const Schedule s = now_store().schedules[0];
    EXPECT_EQ(s.last_error,
              "The run at 2026-06-01 09:00 did not happen: the app was closed, the computer was asleep or the schedule was off.");
    EXPECT_EQ(s.next_fire_ts, due + 86'400'000);
    EXPECT_EQ(s.last_fired_ts, due - 86'400'000);
    EXPECT_TRUE(started_.empty());
}

TEST_F(Tick, WatchersFireOnAChangeAfterTheirFirstSighting) {
    const fs::path dir = root_ / "watched";
    fs::create_directories(dir / "node_modules");
    fs::create_directories(dir / "deep" / "er");
    // Every file is there before the first look, so that only their own times change later (a
    // new file would change the folder's time, which counts too).
    for (const fs::path& p : {dir / "a.TXT", dir / "node_modules" / "x.txt", dir / "deep" / "er" / "y.txt", dir / "b.md", dir / "c.txt"})
        test::write_file(p, "a");
    store([&](AutomationStore& s) {
        s.workflows.push_back({"wf", "Build", appending_to(root_ / "seen.txt", "${watched_path}"), 0, 0, {}});
        s.watchers.push_back({"w", "wf", dir.string(), false, "*.txt", true, std::nullopt, std::nullopt});
        s.watchers.push_back({"missing", "wf", (root_ / "nope").string(), true, std::nullopt, true, std::nullopt, std::nullopt});
    });
    std::map<std::string, std::int64_t> times;
    int bumps_ = 0;
    auto bump = [&](const fs::path& p) {
        test::write_file(p, "x");
        fs::last_write_time(p, fs::file_time_type::clock::now() + std::chrono::seconds(5 + ++bumps_));
    };
    watcher_pass(nullptr, now_store(), times, keep_);
    EXPECT_TRUE(started_.empty());
    EXPECT_EQ(now_store().watchers[1].last_error, "watcher path does not exist: " + (root_ / "nope").string());
    bump(dir / "node_modules" / "x.txt");   // skipped folder
    bump(dir / "deep" / "er" / "y.txt");    // too deep for a non-recursive watcher
    bump(dir / "b.md");                     // not matched by the glob
    watcher_pass(nullptr, now_store(), times, keep_);
    EXPECT_TRUE(started_.empty());
    bump(dir / "c.txt");
    watcher_pass(nullptr, now_store(), times, keep_);
    ASSERT_EQ(started_.size(), 1u);
    // The run goes through the workflow engine with the watched path as a variable.
    started_[0]();
    EXPECT_EQ(test::read_file(root_ / "seen.txt"), dir.string() + "\n");
    const AutomationStore ran = now_store();
    ASSERT_EQ(ran.run_log.size(), 1u);
    EXPECT_EQ(ran.run_log[0].trigger, "watcher");
    EXPECT_TRUE(ran.watchers[0].last_fired_ts);
    EXPECT_EQ(ran.watchers[0].last_error, std::nullopt);

    struct Glob {
        const char* glob;
        const char* name;
        bool match;
    } globs[] = {{"*.TXT", "a.txt", true}, {"a?c", "ac", false}, {"a?c", "abc", true}, {"*", "anything", true},
                 {"a*", "a", true},        {"*.rs", "main.rs.bak", false}, {"é?", "éa", true},
                 // Many '*' against a long name that fails at its end: answered at once.
                 {"*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}};
    for (const auto& g : globs) EXPECT_EQ(watcher_glob_match(g.glob, g.name), g.match) << g.glob << " " << g.name;
}

class Pass : public Tick {
protected:
    void SetUp() override {
        Tick::SetUp();
        remote_ = std::make_unique<test::GitRepo>(root_ / "remote.git", true);
        work_ = std::make_unique<test::GitRepo>(root_ / "work");
        work_->commit_file("a.txt", "a", "first");
        work_->git({"remote", "add", "origin", remote_->path().string()});
        work_->git({"push", "-q", "-u", "origin", "main"});
    }
    std::string repo() const { return work_->path().string(); }
    std::unique_ptr<test::GitRepo> remote_;
    std::unique_ptr<test::GitRepo> work_;
};

TEST_F(Pass, ADueJobPushesOncePerPassAndAFailureWaitsHalfAnHour) {
    cron_push_upsert({"every", repo(), "* * * * *", true, 0, std::nullopt});
    cron_push_upsert({"broken", repo(), "* * * * *", true, 0, std::nullopt});
    // A stored text that does not parse is passed over without a word.
    change_global_policy_store([](GlobalPolicyStore& g) { g.cron_jobs[1].cron = "nope"; });
    auto app = std::make_shared<test::RecordingApp>();
    const std::int64_t t0 = epoch_now();
    smart_rules_pass(app, t0, false);
    ASSERT_EQ(app->events().size(), 1u);
    EXPECT_EQ(app->events()[0].second, (nlohmann::json{{"repo", repo()}, {"rule", "push"}, {"ok", true}, {"message", "The scheduled push finished."}}));
    smart_rules_pass(app, t0 + 59, false);  // under a minute: nothing at all
    EXPECT_EQ(app->events().size(), 1u);

    // The remote refuses the next push: reported, then left alone for thirty minutes.
    fs::remove_all(remote_->path());
    smart_rules_pass(app, t0 + 60, false);
    ASSERT_EQ(app->events().size(), 2u);
    EXPECT_EQ(app->events()[1].second["ok"], false);
    EXPECT_TRUE(app->events()[1].second["message"].get<std::string>().starts_with("The scheduled push did not finish. the push did not finish: "));
    smart_rules_pass(app, t0 + 1800, false);
    EXPECT_EQ(app->events().size(), 2u);
    smart_rules_pass(app, t0 + 60 + 1800, false);
    EXPECT_EQ(app->events().size(), 3u);
}

TEST_F(Pass, TheCountRuleReportsOnlyAtItsThreshold) {
    count_push_set(repo(), true, 2);
    auto app = std::make_shared<test::RecordingApp>();
    work_->commit_file("a.txt", "b", "one");
    smart_rules_pass(app, 1000, false);
    EXPECT_TRUE(app->events().empty());
    work_->commit_file("a.txt", "c", "two");
    smart_rules_pass(app, 1060, false);
    ASSERT_EQ(app->events().size(), 1u);
    EXPECT_EQ(app->events()[0].second["message"], "Pushed after 2 new commits.");
}

TEST_F(Tick, TheTickLoopRunsItsCyclesUntilToldToStop) {
    const fs::path out = root_ / "ran.txt";
    store([&](AutomationStore& s) {
        s.workflows.push_back({"wf", "W", appending_to(out, "ran"), 0, 0, {}});
        s.schedules.push_back({"s", "wf", "* * * * *", true, std::nullopt, std::nullopt, std::nullopt});
    });
    int cycles = 0;
    std::vector<std::chrono::milliseconds> waits;
    const std::int64_t now = utc_ms(2026, 6, 1, 10, 0, 1);
    smart_workflows_tick(
        nullptr,
        [&](std::chrono::milliseconds d) {
            waits.push_back(d);
            return cycles++ < 2;
        },
        [&] { return now; });
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(15))));
    // The run is a task of its own; it marks the schedule when it ends.
    for (int i = 0; i < 250 && !now_store().schedules[0].last_fired_ts; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const AutomationStore ran = now_store();
    ASSERT_TRUE(ran.schedules[0].last_fired_ts);
    EXPECT_EQ(ran.schedules[0].next_fire_ts, now - 1'000 + 60'000);
    ASSERT_EQ(ran.run_log.size(), 1u);  // the second cycle saw the same minute
    EXPECT_EQ(ran.run_log[0].trigger, "cron");
    EXPECT_EQ(test::read_file(out), "ran\n");
}

}  // namespace
}  // namespace qm::automation::smart
