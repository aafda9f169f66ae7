// Schedules on a private automation store: the refusals in their order, what create and update
// store, deletion, the validation list, and the firing bodies' marks (a schedule is released
// only after its run, a watcher run gets the configured path and coalesces repeated firings).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/automation/scheduler/schedules.hpp"
#include "features/automation/store.hpp"
#include "features/automation/workflow/firing.hpp"
#include "clock.hpp"
#include "temp_env.hpp"

namespace qm::automation {
namespace {

using test::utc_ms;

// The definitions and the store outlive a single test, so they are reset both before and after
// each one. wf-1 has to exist because schedules naming an unknown workflow are refused.
class Schedules : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("TZ", "Europe/Berlin");
        reset_automation_workflows_for_tests();
        add_workflow_def({"wf-1", "one", "name: one\nsteps:\n  - run: qvx.echo\n", 1, 1, {}});
    }
    void TearDown() override { reset_automation_workflows_for_tests(); }
    test::TempEnv env_;
    // Passed in as the current time, so expected firings are fixed. Being half a minute past
    // 10:00, it makes 10:01:00 the next firing of an every-minute schedule.
    const std::int64_t now_ = utc_ms(2026, 6, 10, 8, 0, 30);  // 10:00:30 in Berlin
};

TEST_F(Schedules, CreateRefusesBadInputAndStoresTheNextFiringTime) {
    EXPECT_EQ(test::error_of([&] { create_schedule({"wf-1", "61 * * * *"}, now_); }),
              "invalid argument: bad cron: value 61 out of range [0-59]");
    EXPECT_EQ(test::error_of([&] { create_schedule({"wf-404", "* * * * *"}, now_); }),
              "invalid argument: workflow wf-404 not found");
    // Neither refused call may leave a schedule behind.
    EXPECT_TRUE(list_schedules().empty());

    const Schedule off = create_schedule({"wf-1", "0 12 * * *", false}, now_);
    EXPECT_TRUE(off.id.starts_with("sched-"));
    EXPECT_EQ(off.id.size(), 6u + 32u);
    EXPECT_FALSE(off.enabled);
    // A disabled schedule still gets its next firing time: noon in Berlin is 10:00 UTC in June.
    EXPECT_EQ(off.next_fire_ts, utc_ms(2026, 6, 10, 10, 0));
    // An expression that never matches is valid and is stored, only without a next firing time.
    const Schedule never = create_schedule({"wf-1", "0 0 31 2 *"}, now_);
    EXPECT_EQ(never.next_fire_ts, std::nullopt);
    EXPECT_EQ(list_schedules(), (std::vector<Schedule>{off, never}));
}

TEST_F(Schedules, UpdateChecksInOrderAndKeepsWhatIsNotGiven) {
    Schedule s = create_schedule({"wf-1", "0 12 * * *"}, now_);
    // Leaves an error and a firing time on the schedule and takes its next firing away, so that
    // the update below can show what it clears, keeps and works out again.
    mark_schedule_fired(s.id, false, "boom", std::nullopt);
    const auto fired = list_schedules().front();
    ASSERT_TRUE(fired.last_fired_ts);

    // The id is unknown in all three calls, yet a bad expression or a missing workflow is reported
    // first. The schedule is looked up only once the given values hold.
    EXPECT_EQ(test::error_of([&] { update_schedule_checked({"nope", "x", std::nullopt, std::nullopt}, now_); }),
              "invalid argument: bad cron: expected 5 fields (minute hour dom month dow), got 1");
    EXPECT_EQ(test::error_of([&] { update_schedule_checked({"nope", std::nullopt, true, "wf-2"}, now_); }),
              "invalid argument: workflow wf-2 not found");
    EXPECT_EQ(test::error_of([&] { update_schedule_checked({"nope", std::nullopt, true, std::nullopt}, now_); }),
              "invalid argument: schedule nope not found");

    // An absent value means keep the stored one, so only enabled changes here.
    const Schedule changed = update_schedule_checked({s.id, std::nullopt, false, std::nullopt}, now_);
    EXPECT_EQ(changed.cron, "0 12 * * *");
    EXPECT_EQ(changed.workflow_id, "wf-1");
    EXPECT_FALSE(changed.enabled);
    // An update clears the last error but keeps the time of the last firing. The next firing is
    // computed again from the stored expression, even though no new one was given and the schedule
    // is now off.
    EXPECT_EQ(changed.last_error, std::nullopt);
    EXPECT_EQ(changed.last_fired_ts, fired.last_fired_ts);
    EXPECT_EQ(changed.next_fire_ts, utc_ms(2026, 6, 10, 10, 0));
    EXPECT_EQ(list_schedules().front(), changed);
}

// Deleting an unknown id, or the same id twice, answers false and does not throw.
TEST_F(Schedules, DeleteAnswersWhetherOneWasThere) {
    Schedule s = create_schedule({"wf-1", "* * * * *"}, now_);
    EXPECT_FALSE(delete_schedule("other"));
    EXPECT_TRUE(delete_schedule(s.id));
    EXPECT_FALSE(delete_schedule(s.id));
}

TEST_F(Schedules, ValidateListsComingFiringTimes) {
    // Without a count, five times are listed.
    const CronValidateResult every = validate_cron("* * * * *", std::nullopt, now_);
    EXPECT_TRUE(every.valid);
    EXPECT_EQ(every.next_fires_human, (std::vector<std::string>{"2026-06-10 10:01:00", "2026-06-10 10:02:00",
                                                                 "2026-06-10 10:03:00", "2026-06-10 10:04:00",
                                                                 "2026-06-10 10:05:00"}));
    EXPECT_EQ(every.next_fires_ms.front(), utc_ms(2026, 6, 10, 8, 1));
    // The count is held between 1 and 20: 0 is raised to 1 and 50 is cut to 20.
    EXPECT_EQ(validate_cron("* * * * *", 0, now_).next_fires_ms.size(), 1u);
    EXPECT_EQ(validate_cron("* * * * *", 50, now_).next_fires_ms.size(), 20u);
    // A bad expression comes back inside the result, without the "bad cron" prefix that
    // create_schedule puts before the same text when it throws.
    const CronValidateResult bad = validate_cron("0 0 * * MON", 3, now_);
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.error, "invalid digit found in string");
    EXPECT_TRUE(bad.next_fires_ms.empty() && bad.next_fires_human.empty());
    const CronValidateResult never = validate_cron("0 0 31 2 *", 3, now_);
    EXPECT_TRUE(never.valid);
    EXPECT_TRUE(never.next_fires_ms.empty());
}

TEST_F(Schedules, AScheduledFiringMarksTheScheduleAndReleasesIt) {
    Schedule s = create_schedule({"wf-1", "* * * * *"}, now_);
    auto inflight = std::make_shared<InflightSchedules>();
    // The id is claimed before the firing starts, and fire_scheduled_workflow gives it back once
    // the run is over, even when the run fails.
    ASSERT_TRUE(inflight->try_add(s.id));
    EXPECT_FALSE(inflight->try_add(s.id)) << "a second start while the run goes is refused";
    // The text passed here is what runs, not the definition stored for wf-1. The value 1234 is
    // stored untouched as the next firing time.
    fire_scheduled_workflow(nullptr, "wf-1", "name: failing\nsteps:\n  - shell: exit 4\n", s.id, 1234, inflight);
    EXPECT_FALSE(inflight->contains(s.id));
    const auto store = automation_store_snapshot();
    const Schedule& marked = store.schedules.front();
    // Nothing follows the exit code because the command printed nothing.
    EXPECT_EQ(marked.last_error, "step 'shell' failed: exit 4: ");
    EXPECT_EQ(marked.next_fire_ts, 1234);
    ASSERT_TRUE(marked.last_fired_ts);
    EXPECT_EQ(store.run_log.front().trigger, "cron");
    EXPECT_EQ(store.run_log.front().workflow_id, "wf-1");

    // A successful run wipes the error left by the failed one.
    fire_scheduled_workflow(nullptr, "wf-1", "name: fine\n", s.id, std::nullopt, inflight);
    EXPECT_EQ(automation_store_snapshot().schedules.front().last_error, std::nullopt);
}

TEST_F(Schedules, AWatcherRunGetsTheWatchedPathAndFiringsDuringItMakeOneMoreRun) {
    // The count file shows how many runs have started and with which path; the gate file holds a
    // run open until the test creates it.
    test::TempDir dir;
    const std::string gate = (dir.path() / "gate").string();
    const std::string count = (dir.path() / "count").string();
    change_automation_workflows([&](AutomationStore& st) {
        st.watchers.push_back({"w1", "wf-1", "/watched/folder", false, std::nullopt, true, std::nullopt, std::nullopt});
        return true;
    });
    // Each run appends the path it was given, then waits for the gate file.
    const std::string yaml = "name: watch\nsteps:\n  - shell: 'echo \"${watched_path}\" >> " + count +
                             "; while [ ! -e " + gate + " ]; do sleep 0.05; done'\n";
    // The first firing blocks until the gate opens, so it needs a thread of its own. The loop
    // after it waits for the first line in the count file, which proves that the run is under way
    // before more firings arrive.
    std::thread first([&] { fire_watcher_workflow(nullptr, "wf-1", yaml, "w1", "/watched/folder"); });
    while (test::read_file(count).empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Three firings while the run goes: they return at once and make a single further run.
    for (int i = 0; i < 3; ++i) fire_watcher_workflow(nullptr, "wf-1", yaml, "w1", "/watched/folder");
    // Reached only if the three firings returned without waiting; had they blocked on the run, the
    // gate would never open.
    test::write_file(gate, "");
    // The further run must also be over by the time this thread ends, since the results are read
    // straight away. It finds the gate already there and does not wait.
    first.join();
    // Four firings give two lines: the first run, and one more standing for the three that came
    // during it.
    EXPECT_EQ(test::read_file(count), "/watched/folder\n/watched/folder\n");
    const auto store = automation_store_snapshot();
    EXPECT_EQ(store.run_log.size(), 2u);
    EXPECT_EQ(store.run_log.front().trigger, "watcher");
    EXPECT_TRUE(store.watchers.front().last_fired_ts);
    EXPECT_EQ(store.watchers.front().last_error, std::nullopt);
}

}  // namespace
}  // namespace qm::automation
