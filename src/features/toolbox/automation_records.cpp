/*
 * Reads, changes and forgets one shared store file through the toolbox store functions; a failed
 * read is logged and answered as empty, while a failed change reaches the caller as AppError.
 */
#include "features/toolbox/automation_records.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {

ToolboxAutomationStore toolbox_automation_snapshot() {
    try {
        return toolbox_store_load<ToolboxAutomationStore>(toolbox_store_path(kAutomationStoreFile));
    } catch (const AppError& e) {
        log::logger("quillmoor_lib::toolbox").warn("toolbox automation store not loaded: {}", e.text());
        // An empty result can therefore mean a failed read, not that nothing is stored.
        return {};
    }
}

ToolboxAutomationStore toolbox_automation_update(const std::function<void(ToolboxAutomationStore&)>& change) {
    return toolbox_store_update<ToolboxAutomationStore>(kAutomationStoreFile, change);
}

void reset_toolbox_automation_for_tests() {
    try {
        store_detail::shared_at<ToolboxAutomationStore>(toolbox_store_path(kAutomationStoreFile)).forget();
    } catch (const AppError&) {
    }
}

}  // namespace qm::toolbox
