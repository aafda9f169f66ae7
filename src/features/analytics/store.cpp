#include "features/analytics/store.hpp"

#include <system_error>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/log.hpp"
#include "core/platform/panic.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"

namespace qm::analytics {
namespace fs = std::filesystem;

fs::path analytics_dir() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor" / "analytics";
    state::create_folder_if_absent(dir);
    return dir;
}

std::mutex& analytics_store_lock() {
    static auto* lock = new std::mutex();  // never destroyed: the detached pruner may outlive exit
    return *lock;
}

void analytics_store_prune() noexcept {
    std::lock_guard guard(analytics_store_lock());
}

void start_analytics_maintenance() {
    { std::lock_guard guard(analytics_store_lock()); }
    try {
        std::thread(analytics_store_prune).detach();
    } catch (const std::system_error& e) {
        panic::panic(std::string("failed to start the analytics maintenance thread: ") + e.what());
    }
}

void init_analytics(void (*load_insights_cache)()) {
    analytics_dir();
    load_insights_cache();
    start_analytics_maintenance();
}

}  // namespace qm::analytics
