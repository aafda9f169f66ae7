#pragma once
// The analytics folder, the store's process-wide lock, its maintenance and start-up step.
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

namespace qm::analytics {

// "analytics" in the "quillmoor" folder of the user's configuration folder, created with its
// parents when nothing stands there. Throws AppError Other "could not resolve OS config dir", or Io.
std::filesystem::path analytics_dir();

// The lock of the analytics store, created on first use; its holder owns the store.
std::mutex& analytics_store_lock();

// Body of the maintenance thread: holds the store lock for its whole run. Never throws.
void analytics_store_prune() noexcept;

// Takes and releases the store lock, then starts a detached thread running
// analytics_store_prune. A thread that cannot be started is fatal.
void start_analytics_maintenance();

// The repository-insights cache: one process-wide value, loaded from "cache.json" in the
// analytics folder on its first use (its content kept as JSON). A file that is missing gives an
// empty cache; one that fails to load gives an empty cache and the log line "analytics cache load
// failed, starting empty: {}".
struct InsightsCache {
    std::mutex lock;
    nlohmann::json entries = nlohmann::json::object();
};
InsightsCache& insights_cache();

// Start-up step: the analytics folder (its AppError is thrown), the first use of the insights
// cache, then the maintenance start.
void init_analytics();

}  // namespace qm::analytics
