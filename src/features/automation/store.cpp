#include "features/automation/store.hpp"

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/config/folders.hpp"
#include "features/automation/workflow_records.hpp"

namespace qm::automation {
namespace fs = std::filesystem;
fs::path automation_store_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    state::create_folder_all(dir);
    return dir / "automation.json";
}

void init_automation() {
    automation_store_path();
    (void)automation_workflows_snapshot();
}

}  // namespace qm::automation
