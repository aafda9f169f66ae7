#include "features/automation/workflow_records.hpp"

#include <filesystem>

#include "core/platform/log.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "features/automation/store.hpp"

namespace qm::automation {
namespace fs = std::filesystem;
namespace {

spdlog::logger& lg() { return log::logger("quillmoor_lib::automation"); }

using Shared = records::SharedStore<AutomationStore>;

Shared& shared_store() {
    static Shared* shared = new Shared();  // never destroyed: scheduled tasks may run at exit
    return *shared;
}

AutomationStore failed_load(const std::string& why) {
    lg().warn("automation store load failed, starting empty: {}", why);
    return AutomationStore{};
}

// The load made when the file has changed since this process read or saved it: a file that cannot
// be read at all keeps the store as it is (the next save reports why) instead of emptying it.
AutomationStore load_newest() {
    if (shared_store().is_loaded()) (void)records::read_store_file(automation_store_path());
    return load_automation_store();
}

// The store as the newest file holds it; without a configuration folder it lives on as its first
// load (which logged why) left it.
Shared& current_store() {
    return shared_store().current_or_first(automation_store_path, load_automation_store, load_newest);
}

}  // namespace

AutomationStore default_automation_store() { return AutomationStore{.schema_version = 1}; }

AutomationStore parse_automation_store(std::string_view text) { return records::from_json<AutomationStore>(text); }

AutomationStore load_automation_store() {
    fs::path path;
    std::optional<std::string> text;
    try {
        path = automation_store_path();
        text = records::read_store_file(path);
    } catch (const AppError& e) {
        AutomationStore store = failed_load(e.text());
        // A file that is there but cannot be read must survive this run untouched.
        if (!path.empty()) store.unreadable = e;
        return store;
    }
    if (!text) {
        AutomationStore store = default_automation_store();
        try {
            save_automation_store(store);
        } catch (const AppError& e) {
            return failed_load(e.text());
        }
        return store;
    }
    try {
        return parse_automation_store(*text);
    } catch (const records::ReadError& e) {
        AutomationStore store = failed_load(AppError::json(e.what()).text());
        // Moved aside once, so that the next save does not destroy what the user may want back.
        try {
            records::set_aside_invalid(path, e);
        } catch (const AppError& moved) {
            store.unreadable = moved;
        }
        return store;
    }
}

void save_automation_store(const AutomationStore& store) {
    if (store.unreadable) throw *store.unreadable;
    records::save_json_store(automation_store_path(), store);
}

AutomationStore automation_store_snapshot() { return current_store().copy(); }

AutomationStore change_automation_workflows(const std::function<bool(AutomationStore&)>& apply) {
    fs::path path = automation_store_path();
    return shared_store().change(path, load_newest, apply, save_automation_store);
}

void reset_automation_workflows_for_tests() { shared_store().forget(); }

}  // namespace qm::automation
