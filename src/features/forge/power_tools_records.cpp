#include "features/forge/power_tools_records.hpp"

#include <system_error>

#include "core/config/folders.hpp"
#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/records/toml_shared_file.hpp"

namespace qm::forge {
namespace fs = std::filesystem;
namespace {

using File = records::TomlSharedFile<ForgePowerToolsStore>;

File& shared() {
    static auto* s = new File(forge_tools_store_path, &AppError::toml_ser);  // used until the process ends
    return *s;
}

// A change is saved into the settings folder, made first when it is missing.
fs::path path_to_save() {
    fs::path path = forge_tools_store_path();
    state::create_folder_all(path.parent_path());
    return path;
}

}  // namespace

fs::path forge_tools_store_path() {
    fs::path dir = state::config_file_path().parent_path();
    fs::path path = dir / "forge-tools.toml";
    fs::path legacy = dir / "d9o_forge.toml";
    std::error_code ec;
    if (!fs::exists(path, ec) && fs::exists(legacy, ec)) {
        fs::rename(legacy, path, ec);
        // Another process (or thread) that moved it first is no failure.
        std::error_code again;
        if (ec && !fs::exists(path, again)) throw AppError::io_errno(ec.value());
    }
    return path;
}

// A missing file gives the default store, a damaged one is set aside (and reported in the log)
// and gives it too; anything else going wrong gives the default store as well.
ForgePowerToolsStore load_forge_power_tools_store() { return shared().load(); }

ForgePowerToolsStore forge_tools_store() { return shared().current(); }

void change_forge_tools_store(const std::function<void(ForgePowerToolsStore&)>& apply) {
    (void)shared().change(apply, path_to_save);
}

void forge_tools_store_save(const ForgePowerToolsStore& store) {
    change_forge_tools_store([&](ForgePowerToolsStore& current) { current = store; });
}

void forget_forge_tools_store() { shared().forget(); }

}  // namespace qm::forge
