// Stopping the auto-commit watchers at exit.
#include <gtest/gtest.h>

#include "features/autocommit/watchers.hpp"
#include "recording_app.hpp"

namespace qm::autocommit {
namespace {

TEST(AutocommitWatchers, StoppingAllCancelsEachAndEmitsOneEventPerWatcher) {
    auto events = std::make_shared<test::RecordingApp>();
    AutoCommitRuntime runtime;
    runtime.app = events;
    std::vector<std::shared_ptr<timing::WakeSignal>> signals;
    {
        // The inner scope releases the lock before the stop call runs on this same thread.
        std::lock_guard lock(runtime.watchers_lock);
        for (const char* repo : {"/r/b", "/r/a", "/r/c"}) {
            WatcherHandle w{std::make_shared<timing::WakeSignal>()};
            // Keeping a share of each signal lets the test ask whether it was woken after the map
            // has dropped its handles.
            signals.push_back(w.cancel);
            runtime.watchers.emplace(repo, w);
        }
    }
    stop_all_autocommit_watchers(runtime);
    for (const auto& s : signals) EXPECT_TRUE(s->woken());
    EXPECT_TRUE(runtime.watchers.empty());
    auto sent = events->events();
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& [event, payload] : sent) EXPECT_EQ(event, "autocommit::watch_stopped");
    // The repos go in as b, a, c, yet the first event names `/r/a`: events follow the order of the
    // repo paths, not of insertion.
    EXPECT_EQ(sent[0].second, (call::Json{{"repo", "/r/a"}}));

    // Nothing running: nothing to stop, no event.
    stop_autocommit_watcher(runtime, "/r/a");
    stop_all_autocommit_watchers(runtime);
    // Reading the recording does not drain it, so a count still at three shows that neither call
    // added an event.
    EXPECT_EQ(events->events().size(), 3u);
}

}  // namespace
}  // namespace qm::autocommit
