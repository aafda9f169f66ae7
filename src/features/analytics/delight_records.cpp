/*
 * Ties each of two TOML files to one shared-file object that lives as long as the process, and
 * sends every load, read and change of its record through that object. Callers get records by
 * value, so editing a result leaves the shared value alone; a change has to come in as a function.
 * Both paths come from one folder function, which also prepares the folder.
 */
#include "features/analytics/delight_records.hpp"

#include <system_error>

#include <fmt/format.h>

#include "core/config/folders.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/records/toml_shared_file.hpp"

namespace qm::analytics {
namespace fs = std::filesystem;
namespace {

// Each settings file of the folder is a records::TomlSharedFile: read when first used and again
// whenever another process has saved it since, changed and saved under the file's lock.
AppError encode_error(std::string message) { return AppError::other(fmt::format("encode: {}", message)); }

records::TomlSharedFile<UxPrefsFile>& ux_file() {
    // used until the process ends
    static auto* f = new records::TomlSharedFile<UxPrefsFile>(ux_prefs_path, encode_error);
    return *f;
}

records::TomlSharedFile<AnalyticsFile>& goals_file() {
    // The static is set up once, even when several threads make the first call together.
    static auto* f = new records::TomlSharedFile<AnalyticsFile>(analytics_file_path, encode_error);
    return *f;
}

}  // namespace

fs::path delight_analytics_dir() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other("could not resolve OS local data dir");
    fs::path parent = *base / "zorvharbor" / "quillmoor";
    fs::path dir = parent / "delight-analytics";
    std::error_code ec;
    // The move needs the new name to be free, so an existing new folder wins and the older one is
    // left untouched.
    if (!fs::exists(dir, ec) && fs::is_directory(parent / "w9j", ec)) fs::rename(parent / "w9j", dir, ec);
    // Has to follow the move: creating the folder first would make the exists check true, and the
    // older folder's files would never be taken over.
    state::create_folder_all(dir);
    return dir;
}

fs::path ux_prefs_path() { return delight_analytics_dir() / "ux_prefs.toml"; }
fs::path analytics_file_path() { return delight_analytics_dir() / "analytics.toml"; }

UxPrefsFile load_ux_prefs_file() { return ux_file().load(); }
AnalyticsFile load_analytics_file() { return goals_file().load(); }

UxPrefsFile ux_prefs() { return ux_file().current(); }
AnalyticsFile analytics_file() { return goals_file().current(); }

UxPrefsFile change_ux_prefs(const std::function<void(UxPrefsFile&)>& apply) { return ux_file().change_if_saved(apply); }
AnalyticsFile change_analytics_file(const std::function<void(AnalyticsFile&)>& apply) {
    return goals_file().change_if_saved(apply);
}

void save_ux_prefs_file() {
    (void)ux_file().change_if_saved([](UxPrefsFile&) {});
}
void save_analytics_file() {
    (void)goals_file().change_if_saved([](AnalyticsFile&) {});
}

void forget_delight_files() {
    ux_file().forget();
    goals_file().forget();
}

}  // namespace qm::analytics
