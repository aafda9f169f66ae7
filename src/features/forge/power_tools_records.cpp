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

namespace {

// Whether the store ever lived under its current name: the file, a damaged copy set aside beside
// it, its lock. The legacy file moves in only before any of them exists, so a stale legacy file
// never takes the place of a store that was set aside.
bool current_name_used(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return true;
    const std::string prefix = path.filename().string();
    fs::directory_iterator it(path.parent_path(), ec), end;
    for (; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with(prefix)) return true;
    return false;
}

}  // namespace

fs::path forge_tools_store_path() {
    fs::path dir = state::config_file_path().parent_path();
    fs::path path = dir / "forge-tools.toml";
    fs::path legacy = dir / "d9o_forge.toml";
    std::error_code ec;
    if (fs::exists(legacy, ec) && !current_name_used(path)) {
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
