#include "features/automation/store.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/record.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"

namespace qm::automation {
namespace fs = std::filesystem;
namespace {

records::SharedStore<nlohmann::json>& store() {
    static auto* s = new records::SharedStore<nlohmann::json>();  // never destroyed: scheduled tasks may run at exit
    return *s;
}

}  // namespace

fs::path automation_store_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    state::create_folder_all(dir);
    return dir / "automation.json";
}

nlohmann::json automation_store_snapshot() {
    return store()
        .loaded([] {
            return records::load_store(
                automation_store_path(),
                [](std::string_view text) { return records::from_json<nlohmann::json>(text); },
                [] { return nlohmann::json::object(); });
        })
        .copy();
}

void init_automation() {
    automation_store_path();
    try {
        (void)automation_store_snapshot();
    } catch (const AppError&) {
    }
}

}  // namespace qm::automation
