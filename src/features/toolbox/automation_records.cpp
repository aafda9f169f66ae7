#include "features/toolbox/automation_records.hpp"

#include <system_error>

#include "core/config/app_config.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/log.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::toolbox {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<ToolboxAutomationStore>;

Store& store() {
    static Store* s = new Store();  // used by detached tasks until the process ends
    return *s;
}

}  // namespace

fs::path toolbox_automation_path() {
    fs::path dir = state::app_config_dir_ensure();
    fs::path current = dir / "toolbox-automation.json";
    std::error_code ec;
    if (fs::exists(current, ec)) return current;
    fs::path legacy = dir / "z9i_automation.json";
    if (fs::exists(legacy, ec)) {
        fs::rename(legacy, current, ec);
        if (ec) throw AppError::io(ec.message());
    }
    return current;
}

ToolboxAutomationStore toolbox_automation_load() {
    return records::load_store(
        toolbox_automation_path(),
        [](std::string_view text) { return records::from_json<ToolboxAutomationStore>(text); },
        [] { return ToolboxAutomationStore{}; });
}

ToolboxAutomationStore toolbox_automation_snapshot() {
    try {
        return store().current(toolbox_automation_path(), toolbox_automation_load).copy();
    } catch (const AppError& e) {
        // Nothing is kept: the next use tries the file again, and a change reports the trouble.
        log::logger("quillmoor_lib::toolbox").warn("toolbox automation store not loaded: {}", e.text());
        return {};
    }
}

ToolboxAutomationStore toolbox_automation_update(const std::function<void(ToolboxAutomationStore&)>& change) {
    fs::path path = toolbox_automation_path();
    return store().change(path, toolbox_automation_load, change,
                          [&](const ToolboxAutomationStore& next) { records::save_json_store(path, next); });
}

void reset_toolbox_automation_for_tests() { store().forget(); }

}  // namespace qm::toolbox
