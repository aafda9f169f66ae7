#include "features/backup/mirroring_records.hpp"

#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"

namespace qm::backup {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFileName = "sync_policies.toml";
constexpr const char* kLegacyName = "sync_w9d.toml";

// Saves of this process, one at a time; the file's lock keeps other processes out.
std::mutex& save_turn() {
    static auto* m = new std::mutex();
    return *m;
}

// The store a text holds; throws ReadError when it does not read as one.
BackupMirroringStore read_text(std::string_view text) {
    return records::from_toml_text<BackupMirroringStore>(text);
}

// Sets the file aside when it still holds `failed` (another process may have replaced it with a
// good one since it was read), so the damaged settings are kept for repair and never overwritten.
void set_aside_if_unchanged(const fs::path& path, const std::string& failed, const records::ReadError& why) {
    auto lock = records::lock_store_file(path);
    auto now = records::read_store_file(path);
    if (now && *now == failed) records::set_aside_invalid(path, why);
}

// The file's store. A damaged file is set aside before the TomlDe error is thrown: at once when the
// caller holds the file's lock, else under it and only while the file still holds what failed.
BackupMirroringStore load_at(const fs::path& path, bool holding_lock) {
    auto text = records::read_store_file(path);
    if (!text) return BackupMirroringStore{};
    try {
        return read_text(*text);
    } catch (const records::ReadError& e) {
        if (holding_lock) records::set_aside_invalid(path, e);
        else set_aside_if_unchanged(path, *text, e);
        throw AppError::toml_de(e.what());
    }
}

// Writes `store` over the file; the caller holds the file's lock. A file there that cannot be
// read fails the save; one that does not read as a store is set aside first.
void save_at(const fs::path& path, const BackupMirroringStore& store) {
    std::string text;
    try {
        // The pretty form: lists of plain values one element a line.
        text = records::to_toml(store, records::TomlFormat{.multiline_arrays = true});
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    if (auto old = records::read_store_file(path)) {
        try {
            (void)read_text(*old);
        } catch (const records::ReadError& e) {
            records::set_aside_invalid(path, e);
        }
    }
    records::atomic_replace(path, text);
}

}  // namespace

fs::path backup_mirroring_store_path() {
    const fs::path folder = state::sync_state_dir();
    fs::path path = folder / kFileName;
    const fs::path legacy = folder / kLegacyName;
    std::error_code ec;
    if (!fs::exists(path, ec) && fs::exists(legacy, ec)) {
        fs::rename(legacy, path, ec);
        // Another process may have moved it in the meantime: only a file still missing is a failure.
        if (ec && !fs::exists(path)) throw AppError::io(ec.message());
    }
    return path;
}

BackupMirroringStore load_backup_mirroring_store() { return load_at(backup_mirroring_store_path(), false); }

void save_backup_mirroring_store(const BackupMirroringStore& store) {
    std::lock_guard turn(save_turn());
    const fs::path path = backup_mirroring_store_path();
    auto lock = records::lock_store_file(path);
    save_at(path, store);
}

BackupMirroringStore change_backup_mirroring_store(const std::function<void(BackupMirroringStore&)>& apply) {
    std::lock_guard turn(save_turn());
    const fs::path path = backup_mirroring_store_path();
    auto lock = records::lock_store_file(path);
    BackupMirroringStore store = load_at(path, true);
    apply(store);
    save_at(path, store);
    return store;
}

}  // namespace qm::backup
