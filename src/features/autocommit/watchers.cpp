#include "features/autocommit/watchers.hpp"

#include <optional>
#include <vector>

namespace qm::autocommit {

AutocommitWatcherRegistry& autocommit_watcher_registry() {
    static auto* registry = new AutocommitWatcherRegistry();  // never destroyed: watchers may outlive exit
    return *registry;
}

void stop_autocommit_watcher(const std::string& repo) {
    std::optional<AutocommitWatcher> stopped;
    {
        auto& registry = autocommit_watcher_registry();
        std::lock_guard guard(registry.lock);
        auto it = registry.watchers.find(repo);
        if (it == registry.watchers.end()) return;
        stopped = std::move(it->second);
        registry.watchers.erase(it);
    }
    stopped->cancelled->store(true);
    if (stopped->app) stopped->app->emit("autocommit::watch_stopped", ipc::Json{{"repo", repo}});
}

void stop_all_autocommit_watchers() {
    std::vector<std::string> keys;
    {
        auto& registry = autocommit_watcher_registry();
        std::lock_guard guard(registry.lock);
        for (const auto& [key, watcher] : registry.watchers) keys.push_back(key);
    }
    for (const auto& key : keys) stop_autocommit_watcher(key);
}

}  // namespace qm::autocommit
