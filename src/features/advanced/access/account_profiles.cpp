/*
 * Keeps account profiles in a JSON file without a copy in memory, so every operation locks and
 * reads it anew. Setting and removing share one load, change and save step.
 */
#include "features/advanced/access/account_profiles.hpp"

#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"
#include "features/advanced/access/display_prefs.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

constexpr const char* kFile = "account-profiles.json";

AccountProfileStore load_at(const fs::path& path) {
    return records::load_store(
        path, [](std::string_view text) { return records::from_json<AccountProfileStore>(text); },
        [] { return AccountProfileStore{}; });
}

// Load, change and save under the file's lock: two changes at once both stay.
void change(const std::function<void(AccountProfileStore&)>& apply) {
    fs::path path = advanced_settings_config_path(kFile);
    // Held until the function returns, so it covers the save as well as the load.
    files::FileLock lock = records::lock_store_file(path);
    AccountProfileStore store = load_at(path);
    apply(store);
    records::save_json_store(path, store);
}

}  // namespace

AccountProfileStore account_profile_list() {
    try {
        fs::path path = advanced_settings_config_path(kFile);
        // Listing needs the lock too, because loading may set an unreadable file aside.
        files::FileLock lock = records::lock_store_file(path);
        return load_at(path);
    } catch (const AppError&) {
        // A failure looks like an empty store here, while set and remove let the same error
        // through.
        return {};
    }
}

AccountProfile account_profile_set(const AccountProfile& profile) {
    // An empty identifier also gives npos. Blanks around other text are kept as part of the key.
    if (profile.account_id.find_first_not_of(" \t\r\n\f\v") == std::string::npos)
        throw AppError::invalid("account_id is empty");
    change([&](AccountProfileStore& store) { store.profiles[profile.account_id] = profile; });
    return profile;
}

void account_profile_remove(const std::string& account_id) {
    // With an unknown identifier nothing is erased, but the save still runs.
    change([&](AccountProfileStore& store) { store.profiles.erase(account_id); });
}

}  // namespace qm::advanced
