/*
 * Keeps two small preference records as JSON files, each behind one shared store for its record
 * type. Loading finds the file's path and asks the store for the current value; setting hands the
 * store an edit together with the functions that read and write the file. Both begin with the
 * folder lookup, which may rename or create the folder. A load turns an AppError into the
 * defaults, while a setter lets it reach the caller.
 */
#include "features/advanced/maintenance/preferences.hpp"

#include <algorithm>
#include <system_error>

#include "core/config/folders.hpp"
#include "core/config/paths.hpp"
#include "core/error/app_error.hpp"
#include "core/records/shared_store.hpp"
#include "core/records/store.hpp"

namespace qm::advanced {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kLastHour = 23;
constexpr std::uint32_t kDefaultShallowDepth = 50;
constexpr std::uint32_t kDeepestShallowDepth = 10000;

template <class T>
records::SharedStore<T>& store() {
    static auto* s = new records::SharedStore<T>();  // used by tasks until the process ends
    return *s;
}

// Has no general body, so a new record type needs its own specialization before load or change can
// be used with it.
template <class T>
fs::path file_of();
template <>
fs::path file_of<GcSchedule>() {
    return advanced_settings_data_path() / "gc_schedule.json";
}
template <>
fs::path file_of<ShallowFetchPref>() {
    return advanced_settings_data_path() / "shallow_fetch.json";
}

// The file's value; the defaults when it is missing; a file that does not read is set aside.
// Throws AppError Io when it exists but cannot be read.
template <class T>
T read_file(const fs::path& path) {
    return records::load_store(path, [](std::string_view text) { return records::from_json<T>(text); },
                               [] { return T{}; });
}

template <class T>
T load() {
    // The folder lookup is inside the try too, so an unresolvable data folder also ends in the
    // defaults.
    try {
        const fs::path path = file_of<T>();
        return store<T>().current(path, [&] { return read_file<T>(path); }).copy();
    } catch (const AppError&) {
        return T{};
    }
}

template <class T, class Apply>
T change(Apply&& apply) {
    const fs::path path = file_of<T>();
    return store<T>().change(
        path, [&] { return read_file<T>(path); }, std::forward<Apply>(apply),
        [&](const T& value) { records::save_json_store(path, value); });
}

}  // namespace

fs::path advanced_settings_data_path() {
    const fs::path base = state::program_data_dir();
    const fs::path folder = base / "advanced-settings";
    std::error_code ec;
    // The old folder is considered only while the new one is absent. This must come before the
    // folder is created below, or the old settings would never be moved.
    if (!fs::exists(folder, ec)) {
        const fs::path legacy = base / "w9h";
        if (fs::is_directory(legacy, ec)) fs::rename(legacy, folder, ec);  // a failed move is ignored
    }
    state::create_folder_all(folder);
    return folder;
}

GcSchedule gc_schedule_load() { return load<GcSchedule>(); }

GcSchedule gc_schedule_set(bool enabled, const std::string& cadence, std::uint32_t hour) {
    const bool known = cadence == "daily" || cadence == "weekly" || cadence == "monthly";
    return change<GcSchedule>([&](GcSchedule& s) {
        // The edit touches these three fields only, which is how the stored last run survives. An
        // hour of 30 is saved as 23, and "Daily" as "weekly", because the match is exact.
        s.enabled = enabled;
        s.cadence = known ? cadence : "weekly";
        s.hour = std::min(hour, kLastHour);
    });
}

ShallowFetchPref shallow_fetch_load() { return load<ShallowFetchPref>(); }

ShallowFetchPref shallow_fetch_set(bool enabled, std::uint32_t depth) {
    return change<ShallowFetchPref>([&](ShallowFetchPref& p) {
        p.enabled = enabled;
        p.depth = depth == 0 ? kDefaultShallowDepth : std::min(depth, kDeepestShallowDepth);
    });
}

void reset_maintenance_preferences_for_tests() {
    store<GcSchedule>().forget();
    store<ShallowFetchPref>().forget();
}

}  // namespace qm::advanced
