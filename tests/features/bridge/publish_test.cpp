// The front end's view state and operation-log entries as the bridge keeps them.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/call/call.hpp"
#include "features/bridge/commands/publish_commands.hpp"
#include "core/records/record.hpp"
#include "features/bridge/publish.hpp"
#include "features/bridge/ui_state_records.hpp"

namespace qm::bridge {
namespace {
using namespace std::chrono;

// The window shell as far as these commands see it: the managed bridge state.
class StateOnlyApp : public call::AppHandle {
public:
    bool emit(std::string_view, const call::Json&) override { return true; }
    std::optional<std::string> notify(std::string_view, std::string_view) override { return std::nullopt; }
    void show_main_window() override {}
    bool main_window_exists() override { return false; }
    bool main_window_focused() override { return false; }
    void request_exit(int) override {}
    // The commands reach their state through this registry, so a test has to put an McpStateInner
    // in it with manage() before it runs a command.
    call::ManagedState& managed() override { return managed_; }

private:
    call::ManagedState managed_;
};

// Builds the call a command receives. The arguments are moved into the payload, and the app handle
// is shared, so one app and its managed state can serve many calls in a row.
call::Call call_with(const std::string& name, call::Json args, std::shared_ptr<call::AppHandle> app) {
    return call::Call{name, call::Payload(std::move(args)), nullptr, std::move(app)};
}

LogEntry entry(std::string id) {
    LogEntry e;
    e.id = std::move(id);
    return e;
}

TEST(PublishTime, ShowsOnlyTheFractionDigitsNeeded) {
    sys_days day = 2026y / 12 / 18;
    // Takes the seconds and their fraction as one duration past 10:02. 3120 ms is 3 s and 120 ms,
    // shown as ".120" with its last zero kept, because the fraction comes in groups of three
    // digits; 3000001 us needs six digits and 3000000007 ns all nine.
    auto at = [&](nanoseconds since) { return sys_time<nanoseconds>(day) + hours(10) + minutes(2) + since; };
    EXPECT_EQ(utc_offset_time_text(at(seconds(3))), "2026-12-18T10:02:03+00:00");
    EXPECT_EQ(utc_offset_time_text(at(milliseconds(3120))), "2026-12-18T10:02:03.120+00:00");
    EXPECT_EQ(utc_offset_time_text(at(microseconds(3000001))), "2026-12-18T10:02:03.000001+00:00");
    EXPECT_EQ(utc_offset_time_text(at(nanoseconds(3000000007))), "2026-12-18T10:02:03.000000007+00:00");
}

TEST(PublishState, ReplacesTheWholeStateAndStampsIt) {
    auto app = std::make_shared<StateOnlyApp>();
    auto state = std::make_shared<McpStateInner>();
    app->managed().manage(state);

    // The window sends a last_updated of its own, which the command must overwrite with its own
    // time stamp.
    auto call = call_with("mcp_publish_state",
                          {{"ui", {{"view", "repos"}, {"search", "abc"}, {"last_updated", "from the window"}}}}, app);
    auto before = system_clock::now();
    bridge::commands::mcp_publish_state(call);
    ASSERT_EQ(state->ui_state.view, "repos");
    ASSERT_TRUE(state->ui_state.last_updated);
    // The fraction is optional in the pattern, since a stamp that falls on a whole second has
    // none.
    EXPECT_TRUE(std::regex_match(*state->ui_state.last_updated,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
        << *state->ui_state.last_updated;
    // Thirteen characters reach through the hour, as in "2026-12-18T10", so the seconds that pass
    // during the command do not matter.
    EXPECT_EQ(state->ui_state.last_updated->substr(0, 13),
              utc_offset_time_text(floor<seconds>(before)).substr(0, 13));

    // With no fields sent, the view and search from the first call must go back to their defaults,
    // which shows that nothing is merged.
    auto empty = call_with("mcp_publish_state", {{"ui", call::Json::object()}}, app);
    bridge::commands::mcp_publish_state(empty);
    McpUiState only_stamp;
    only_stamp.last_updated = state->ui_state.last_updated;
    EXPECT_EQ(records::to_json(state->ui_state), records::to_json(only_stamp));
}

TEST(PublishLog, NewestFirstCappedAtFiveHundred) {
    auto app = std::make_shared<StateOnlyApp>();
    auto state = std::make_shared<McpStateInner>();
    app->managed().manage(state);
    // The time stamps run downwards from 501 to 1 while the ids go up, so a log sorted by time
    // would put id 0 first and fail here. With 501 entries and room for 500, exactly one is
    // dropped.
    for (int i = 0; i < 501; ++i) {
        auto call = call_with("mcp_publish_log_entry",
                              {{"entry", {{"id", std::to_string(i)}, {"ts", 501 - i}, {"repo", "/r"}, {"op", "fetch"},
                                          {"stage", "done"}, {"stdout", ""}, {"stderr", ""}}}},
                              app);
        bridge::commands::mcp_publish_log_entry(call);
    }
    ASSERT_EQ(state->op_log.size(), 500u);
    EXPECT_EQ(state->op_log.front().id, "500");  // by arrival, not by time stamp
    EXPECT_EQ(state->op_log.back().id, "1");     // the first one went
    // The log is already full, so this push drops id "1" at the back and the size stays at 500.
    push_op_log(*state, entry("500"));           // the bridge's own, same id kept twice
    EXPECT_EQ(state->op_log[0].id, "500");
    EXPECT_EQ(state->op_log[1].id, "500");
    EXPECT_EQ(state->op_log.size(), 500u);
}

TEST(PublishLog, ConcurrentWritersNeverOverfillTheLog) {
    McpStateInner state;
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            // Eight writers push 200 entries each, 1600 in all, so the log is trimmed many times.
            // The writers take no lock themselves: push_op_log has to add and trim under one
            // exclusive hold of state.lock, or the reader could see 501 entries.
            for (int i = 0; i < 200; ++i) push_op_log(state, entry(std::to_string(t)));
        });
    std::atomic<bool> over{false};
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            std::shared_lock lock(state.lock);
            if (state.op_log.size() > kOpLogCapacity) over = true;
        }
    });
    // All threads are joined before the size is read below without the lock.
    for (auto& w : writers) w.join();
    reader.join();
    EXPECT_FALSE(over);
    EXPECT_EQ(state.op_log.size(), kOpLogCapacity);
}

}  // namespace
}  // namespace qm::bridge
