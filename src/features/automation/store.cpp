#include "features/automation/store.hpp"

#include <optional>
#include <shared_mutex>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"

namespace qm::automation {
namespace fs = std::filesystem;
namespace {

struct Store {
    std::shared_mutex lock;
    std::optional<nlohmann::json> document;  // none until a load succeeds
};

Store& store() {
    static auto* s = new Store();  // never destroyed: scheduled tasks may run at exit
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
    auto& s = store();
    {
        std::shared_lock read(s.lock);
        if (s.document) return *s.document;
    }
    std::unique_lock write(s.lock);
    if (!s.document) {
        fs::path path = automation_store_path();
        s.document = records::load_store(
            path, [](std::string_view text) { return records::from_json<nlohmann::json>(text); },
            [] { return nlohmann::json::object(); });
    }
    return *s.document;
}

void init_automation() {
    automation_store_path();
    try {
        (void)automation_store_snapshot();
    } catch (const AppError&) {
    }
}

}  // namespace qm::automation
