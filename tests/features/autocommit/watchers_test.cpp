// Stopping the auto-commit watchers at exit.
#include <gtest/gtest.h>

#include "features/autocommit/watchers.hpp"

namespace qm::autocommit {
namespace {

// Records the events a watcher sends to the front end.
class Events : public ipc::AppHandle {
public:
    bool emit(std::string_view event, const ipc::Json& payload) override {
        std::lock_guard lock(mutex);
        sent.emplace_back(std::string(event), payload);
        return true;
    }
    std::optional<std::string> notify(std::string_view, std::string_view) override { return std::nullopt; }
    void show_main_window() override {}
    bool main_window_exists() override { return false; }
    bool main_window_focused() override { return false; }
    void request_exit(int) override {}
    ipc::ManagedState& managed() override { return state; }

    std::mutex mutex;
    std::vector<std::pair<std::string, ipc::Json>> sent;
    ipc::ManagedState state;
};

TEST(AutocommitWatchers, StoppingAllCancelsEachAndEmitsOneEventPerWatcher) {
    auto events = std::make_shared<Events>();
    std::vector<std::shared_ptr<std::atomic<bool>>> flags;
    {
        auto& registry = autocommit_watcher_registry();
        std::lock_guard lock(registry.lock);
        for (const char* repo : {"/r/b", "/r/a", "/r/c"}) {
            AutocommitWatcher w;
            w.app = events;
            flags.push_back(w.cancelled);
            registry.watchers.emplace(repo, w);
        }
    }
    stop_all_autocommit_watchers();
    for (const auto& f : flags) EXPECT_TRUE(f->load());
    EXPECT_TRUE(autocommit_watcher_registry().watchers.empty());
    ASSERT_EQ(events->sent.size(), 3u);
    for (const auto& [event, payload] : events->sent) EXPECT_EQ(event, "autocommit::watch_stopped");
    EXPECT_EQ(events->sent[0].second, (ipc::Json{{"repo", "/r/a"}}));

    // Nothing running: nothing to stop, no event.
    stop_autocommit_watcher("/r/a");
    stop_all_autocommit_watchers();
    EXPECT_EQ(events->sent.size(), 3u);
}

}  // namespace
}  // namespace qm::autocommit
