/*
 * Loads, checks and replaces the sync configuration file, and edits or searches a configuration
 * already in memory. Both saving functions take the file's lock and then go through write_at,
 * which serializes, checks that the present file still reads, and replaces it. load_sync_config
 * takes no lock and relies on the replacement being atomic. The upsert and the look-up work only
 * on the object passed in; storing a change is the caller's step.
 */
#include "features/sync/sync_config.hpp"

#include <set>
#include <system_error>

#include "core/config/folders.hpp"
#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/sync/destination_kinds.hpp"

namespace qm::sync {
namespace fs = std::filesystem;
namespace {

SyncConfig load_at(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    if (ec) return {};
    auto text = records::read_store_file(path);
    if (!text) return {};
    try {
        return records::from_toml_text<SyncConfig>(*text);
    } catch (const records::ReadError& e) {
        // Unreadable TOML must surface as an error and not as an empty configuration: write_at
        // counts on this throw to stop before replacing the file.
        throw AppError::toml_de(e.what());
    }
}

// The caller holds the file's lock.
void write_at(const fs::path& path, const SyncConfig& config) {
    // The text is complete before the disk is touched, so a serialization failure leaves the old
    // file in place.
    std::string text;
    try {
        text = records::to_toml(config);
    } catch (const records::WriteError& e) {
        throw AppError::toml_ser(e.what());
    }
    // A file the user still has to mend is never replaced unseen: its error is the save's.
    (void)load_at(path);
    records::atomic_replace(path, text);
}

}  // namespace

fs::path sync_config_path() {
    // Beside config.toml.
    fs::path folder = state::config_file_path().parent_path();
    // Loading comes through here as well, so even a read can create the folder.
    state::create_folder_if_absent(folder);
    return folder / "sync.toml";
}

SyncConfig load_sync_config() { return load_at(sync_config_path()); }

void save_sync_config(const SyncConfig& config) {
    fs::path path = sync_config_path();
    files::FileLock lock = records::lock_store_file(path);
    write_at(path, config);
}

SyncConfig change_sync_config(const std::function<void(SyncConfig&)>& apply) {
    fs::path path = sync_config_path();
    // Locked before loading: two changes starting from the same old content would otherwise lose
    // one of them. load_at and write_at are used directly because save_sync_config would take the
    // lock again.
    files::FileLock lock = records::lock_store_file(path);
    SyncConfig config = load_at(path);
    apply(config);
    write_at(path, config);
    return config;
}

// Blankness is judged on trimmed text, but nothing is trimmed in the record: an id with outer
// spaces passes and keeps them.
std::optional<std::string> validate_destination_config(const DestinationConfig& dest) {
    if (utf8::trim_white_space(dest.id).empty()) return "destination id cannot be empty";
    if (utf8::trim_white_space(dest.display_name).empty()) return "destination display_name cannot be empty";
    if (utf8::trim_white_space(dest.bucket_or_path).empty()) return "destination bucket_or_path cannot be empty";
    if (auto refused = password_in_address("bucket_or_path", dest.bucket_or_path)) return refused;
    if (dest.endpoint)
        if (auto refused = password_in_address("endpoint", *dest.endpoint)) return refused;
    return std::nullopt;
}

void upsert_destination_config(SyncConfig& config, DestinationConfig dest) {
    // Checked before the search, so a refused destination leaves the configuration unchanged.
    if (auto refused = validate_destination_config(dest)) throw AppError::invalid(*refused);
    for (DestinationConfig& existing : config.destinations) {
        if (existing.id == dest.id) {
            existing = std::move(dest);
            return;
        }
    }
    config.destinations.push_back(std::move(dest));
}

// With group g holding a and b, the ids b, g, a give b, then a: b is taken directly, g adds only
// a, and the last a was already seen. The results are copies, independent of the configuration.
std::vector<DestinationConfig> resolve_binding_destinations(const SyncConfig& config,
                                                            const std::vector<std::string>& ids) {
    std::vector<DestinationConfig> out;
    std::set<std::string> seen;
    auto destination = [&](const std::string& id) -> const DestinationConfig* {
        for (const DestinationConfig& d : config.destinations)
            if (d.id == id) return &d;
        return nullptr;
    };
    for (const std::string& id : ids) {
        const DestinationGroup* group = nullptr;
        for (const DestinationGroup& g : config.groups) {
            if (g.id == id) {
                group = &g;
                break;
            }
        }
        if (group) {
            for (const std::string& member : group->destination_ids) {
                if (!seen.insert(member).second) continue;
                if (const DestinationConfig* d = destination(member)) out.push_back(*d);
            }
            // A matching group ends the look-up for this id even if it contributed nothing, so a
            // destination sharing the group's id is not considered here.
            continue;
        }
        const DestinationConfig* d = destination(id);
        if (d && seen.insert(id).second) out.push_back(*d);
    }
    return out;
}

}  // namespace qm::sync
