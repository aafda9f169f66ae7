/*
 * Hands out the one process-wide runtime and, under the slot lock, a shared copy of its stored
 * application handle.
 */
#include "features/autocommit/runtime.hpp"

namespace qm::autocommit {

std::shared_ptr<call::AppHandle> AutoCommitRuntime::app_handle() {
    std::lock_guard lock(slot_lock);
    return app;
}

std::shared_ptr<AutoCommitRuntime> autocommit_runtime() {
    static auto* runtime = new std::shared_ptr<AutoCommitRuntime>(std::make_shared<AutoCommitRuntime>());
    return *runtime;
}

}  // namespace qm::autocommit
