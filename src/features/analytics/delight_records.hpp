#pragma once
// The two settings files of the delight features in the "delight-analytics" data folder:
// "ux_prefs.toml" (branding, wallpapers, switches, tab layout and recently closed tabs) and
// "analytics.toml" (custom KPIs and weekly goals), their records, and the process-wide value of
// each, loaded on first use and saved whole after every change.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::analytics {

// The front end's branding; the native side only keeps it.
struct BrandingPref {
    std::string name;
    std::string accent;
    std::string logo_path;

    bool operator==(const BrandingPref&) const = default;
};

constexpr auto record_fields(const BrandingPref*) {
    using namespace records;
    return record<BrandingPref>("BrandingPref", def("name", &BrandingPref::name),
                                def("accent", &BrandingPref::accent), def("logo_path", &BrandingPref::logo_path))
        .settings_rules();
}

// One closed tab; `closed_at` in seconds since the Unix epoch (UTC).
struct ClosedTab {
    std::string repo;
    std::string tab;
    std::int64_t closed_at = 0;

    bool operator==(const ClosedTab&) const = default;
};

constexpr auto record_fields(const ClosedTab*) {
    using namespace records;
    return record<ClosedTab>("ClosedTab", req("repo", &ClosedTab::repo), req("tab", &ClosedTab::tab),
                             req("closed_at", &ClosedTab::closed_at))
        .settings_rules();
}

// The whole of "ux_prefs.toml". Only `recently_closed` (newest first) is changed by the program;
// the other fields are kept as read and written back with every save.
struct UxPrefsFile {
    BrandingPref branding;
    std::map<std::string, std::string> wallpapers;
    bool dyn_background_enabled = false;
    bool holiday_themes_enabled = false;
    bool mascot_enabled = false;
    std::map<std::string, std::vector<std::string>> tab_layout;
    std::vector<ClosedTab> recently_closed;

    bool operator==(const UxPrefsFile&) const = default;
};

constexpr auto record_fields(const UxPrefsFile*) {
    using namespace records;
    return record<UxPrefsFile>("UxPrefsFile", def("branding", &UxPrefsFile::branding),
                               def("wallpapers", &UxPrefsFile::wallpapers),
                               def("dyn_background_enabled", &UxPrefsFile::dyn_background_enabled),
                               def("holiday_themes_enabled", &UxPrefsFile::holiday_themes_enabled),
                               def("mascot_enabled", &UxPrefsFile::mascot_enabled),
                               def("tab_layout", &UxPrefsFile::tab_layout),
                               def("recently_closed", &UxPrefsFile::recently_closed))
        .settings_rules();
}

// One user-defined indicator; `source` is free text.
struct CustomKpi {
    std::string id;
    std::string label;
    std::string source;
    std::int64_t target = 0;

    bool operator==(const CustomKpi&) const = default;
};

constexpr auto record_fields(const CustomKpi*) {
    using namespace records;
    return record<CustomKpi>("CustomKpi", req("id", &CustomKpi::id), req("label", &CustomKpi::label),
                             req("source", &CustomKpi::source), req("target", &CustomKpi::target))
        .settings_rules();
}

// The user's weekly targets; no range is checked.
struct WeeklyGoals {
    std::int64_t commits = 0;
    std::int64_t reviews = 0;
    std::int64_t focus_minutes = 0;

    bool operator==(const WeeklyGoals&) const = default;
};

constexpr auto record_fields(const WeeklyGoals*) {
    using namespace records;
    return record<WeeklyGoals>("WeeklyGoals", def("commits", &WeeklyGoals::commits),
                               def("reviews", &WeeklyGoals::reviews),
                               def("focus_minutes", &WeeklyGoals::focus_minutes))
        .settings_rules();
}

// The whole of "analytics.toml".
struct AnalyticsFile {
    std::vector<CustomKpi> kpis;
    WeeklyGoals goals;

    bool operator==(const AnalyticsFile&) const = default;
};

constexpr auto record_fields(const AnalyticsFile*) {
    using namespace records;
    return record<AnalyticsFile>("AnalyticsFile", def("kpis", &AnalyticsFile::kpis),
                                 def("goals", &AnalyticsFile::goals))
        .settings_rules();
}

// "delight-analytics" in zorvharbor/quillmoor of the user's data folder. When it is missing and
// the older "w9j" stands beside it, that folder is moved to the new name first (a failed move is
// passed over); then the folder is created with its parents. Throws AppError Other "could not
// resolve OS local data dir", or Io.
std::filesystem::path delight_analytics_dir();

// The files in that folder. Throw delight_analytics_dir's AppError.
std::filesystem::path ux_prefs_path();
std::filesystem::path analytics_file_path();

// The file as it is now, never failing: a missing file, a folder that cannot be had or a file
// that cannot be read gives the defaults; a file that does not read as the record is set aside
// ("<name>.invalid", records::move_aside_invalid) with a logged warning and gives the defaults.
UxPrefsFile load_ux_prefs_file();
AnalyticsFile load_analytics_file();

// A copy of the process-wide value: loaded on first use, and again when another process has
// saved the file since.
UxPrefsFile ux_prefs();
AnalyticsFile analytics_file();

// Changes the process-wide value and saves it whole, as one step against other savers (this
// process's and others', the newest file loaded first); returns the saved value. The value
// changes only when the save succeeded: otherwise it stays as it was and this throws AppError:
// the folder's, Other "encode: {}" when the value cannot be written as TOML, Io when the file
// cannot be written, or when a file stands there that cannot be read (it is kept for the user; a
// damaged one is set aside before it is replaced).
UxPrefsFile change_ux_prefs(const std::function<void(UxPrefsFile&)>& apply);
AnalyticsFile change_analytics_file(const std::function<void(AnalyticsFile&)>& apply);

// Saves the process-wide value as it is (change_* without a change).
void save_ux_prefs_file();
void save_analytics_file();

// Back to nothing loaded, so the next use reads the file again (tests only).
void forget_delight_files();

}  // namespace qm::analytics
