#pragma once
// The analytics folder, the store's process-wide lock, its maintenance and start-up step.
#include <filesystem>
#include <mutex>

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

// Start-up step: the analytics folder (its AppError is thrown), `load_insights_cache` (the
// first use of the repository-insights cache, which lives with the insights feature above this
// one), then the maintenance start.
void init_analytics(void (*load_insights_cache)());

}  // namespace qm::analytics
