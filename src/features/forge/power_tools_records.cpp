#include "features/forge/power_tools_records.hpp"

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include "core/config/folders.hpp"
#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::forge {
namespace fs = std::filesystem;
namespace {

using Store = records::SharedStore<ForgePowerToolsStore>;

Store& shared() {
    static auto* s = new Store();  // used until the process ends
    return *s;
}

// A missing file gives the default store, a damaged one is set aside (and reported in the log)
// and gives it too; a file that exists but cannot be read throws AppError Io.
ForgePowerToolsStore read(const fs::path& path) {
    return records::load_store(
        path, [](std::string_view text) { return records::from_toml_text<ForgePowerToolsStore>(text); },
        [] { return ForgePowerToolsStore{}; });
}

// A reload after another process saved: a file that cannot be read keeps the store as it is.
ForgePowerToolsStore load_newest() {
    return shared().is_loaded() ? read(forge_tools_store_path()) : load_forge_power_tools_store();
}

void write(const fs::path& path, const ForgePowerToolsStore& store) {
    std::string text;
    try {
        text = records::to_toml(store);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    // What stands there must be readable (else the save fails and it is kept for the user); a
    // damaged file is set aside rather than written over.
    (void)read(path);
    records::atomic_replace(path, text);
}

}  // namespace

fs::path forge_tools_store_path() {
    fs::path dir = state::config_file_path().parent_path();
    fs::path path = dir / "forge-tools.toml";
    fs::path legacy = dir / "d9o_forge.toml";
    std::error_code ec;
    if (!fs::exists(path, ec) && fs::exists(legacy, ec)) {
        fs::rename(legacy, path, ec);
        if (ec) throw AppError::io_errno(ec.value());
    }
    return path;
}

ForgePowerToolsStore load_forge_power_tools_store() {
    try {
        return read(forge_tools_store_path());
    } catch (const AppError&) {
        return {};
    }
}

ForgePowerToolsStore forge_tools_store() {
    return shared().current_or_first(forge_tools_store_path, load_forge_power_tools_store, load_newest).copy();
}

void change_forge_tools_store(const std::function<void(ForgePowerToolsStore&)>& apply) {
    Store& s = shared();
    fs::path path;
    try {
        path = forge_tools_store_path();
        state::create_folder_all(path.parent_path());
    } catch (const AppError&) {
        // Without its file the store still lives on in this process, changed.
        s.loaded(load_forge_power_tools_store);
        {
            std::unique_lock lock(s.lock);
            apply(s.value);
        }
        throw;
    }
    auto access = s.writing(path, load_newest);
    apply(s.value);
    write(path, s.value);
}

void forge_tools_store_save(const ForgePowerToolsStore& store) {
    change_forge_tools_store([&](ForgePowerToolsStore& current) { current = store; });
}

void forget_forge_tools_store() { shared().forget(); }

}  // namespace qm::forge
