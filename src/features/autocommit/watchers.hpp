#pragma once
// The running auto-commit watchers, one per repository, and stopping them.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/call/call.hpp"

namespace qm::autocommit {

// One running watcher: it ends when `cancelled` turns true; `app` receives its events.
struct AutocommitWatcher {
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<ipc::AppHandle> app;
};

// The process-wide map from repository key to its running watcher, created on first use.
struct AutocommitWatcherRegistry {
    std::mutex lock;
    std::map<std::string, AutocommitWatcher> watchers;
};
AutocommitWatcherRegistry& autocommit_watcher_registry();

// Cancels and removes the repository's watcher and, when one was running, emits
// "autocommit::watch_stopped" with {repo}. Takes the registry lock itself.
void stop_autocommit_watcher(const std::string& repo);

// Stops every running watcher, one after another, without holding the registry lock while it
// does (stop_autocommit_watcher takes it).
void stop_all_autocommit_watchers();

}  // namespace qm::autocommit
