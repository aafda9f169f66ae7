/*
 * Resolves the path of the automation file in the user's configuration folder, creating the
 * program's folder on the way.
 */
#include "automation/store.hpp"

#include "error/app_error.hpp"
#include "platform/dirs.hpp"
#include "state/folders.hpp"

namespace qm::automation {
namespace fs = std::filesystem;

fs::path automation_store_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other("could not resolve OS config dir");
    fs::path dir = *base / "quillmoor";
    state::create_folder_all(dir);
    return dir / "automation.json";
}

// The path is dropped: the call is made for the folder it creates and the error it throws.
void init_automation() { automation_store_path(); }

}  // namespace qm::automation
