#pragma once
// The changes the productivity-suite commands make to "productivity.json", one function each.
// Every change runs through change_productivity_suite(): the newest file is loaded under the
// file's cross-process lock, the change is applied to it and the whole store is saved in one
// step before anyone else may save, so two changes that finish together both reach the file
// and an older value never replaces a newer one. The keys of the navigation store, which older
// builds kept in this same file, are moved to "navigation.json" before the first save.
//
// The list rules the changes apply (upserts, removal by identifier, the achievement merge and
// the capped file-touch list) are pure functions of one list, declared here so that they can be
// checked without a store. Readers take productivity_suite_snapshot() and copy what they need.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/productivity/suite_item_records.hpp"
#include "features/productivity/suite_records.hpp"

namespace qm::productivity {

// The reading view's layout, as the commands exchange it.
struct ReadingPrefs {
    float scale = 1.0F;
    bool two_column = false;

    bool operator==(const ReadingPrefs&) const = default;
};

constexpr auto record_fields(const ReadingPrefs*) {
    using namespace records;
    using R = ReadingPrefs;
    return record<R>("ReadingPrefs", req("scale", &R::scale), req("two_column", &R::two_column));
}

// The window-mode flags and the repositories the widget shows.
struct ModeFlags {
    bool mini_mode_on = false;
    bool pip_status_on = false;
    bool widget_mode_on = false;
    std::vector<std::string> widget_repos;

    bool operator==(const ModeFlags&) const = default;
};

constexpr auto record_fields(const ModeFlags*) {
    using namespace records;
    using R = ModeFlags;
    return record<R>("ModeFlags", req("mini_mode_on", &R::mini_mode_on), req("pip_status_on", &R::pip_status_on),
                     req("widget_mode_on", &R::widget_mode_on), req("widget_repos", &R::widget_repos));
}

// An achievement a command found earned; the merge stamps it.
struct AchievementCandidate {
    std::string key;
    std::string label;
    std::optional<std::string> detail;
};

// What an archive change did with each path it was given, in the order given.
struct ArchiveOutcome {
    std::vector<std::string> archived;
    std::vector<std::string> already_archived;

    bool operator==(const ArchiveOutcome&) const = default;
};

constexpr auto record_fields(const ArchiveOutcome*) {
    using namespace records;
    using R = ArchiveOutcome;
    return record<R>("ArchiveOutcome", req("archived", &R::archived), req("already_archived", &R::already_archived));
}

// The clock the suite stamps its records with: Unix milliseconds, the sub-millisecond part dropped.
std::int64_t suite_now_ms();

// The colour a sticky without one gets.
inline constexpr std::string_view kDefaultStickyColor = "#fde68a";

// At most this many touched files are kept; the ones first touched earliest go first.
inline constexpr std::size_t kSmartTouchCap = 500;

// ---- list rules (pure) ----------------------------------------------------------------------

// An empty id gets a new random one and `created_ts` now; `updated_ts` becomes now and an empty
// colour the default. Replaces the first sticky with the same id in place, else appends.
Sticky upsert_sticky(std::vector<Sticky>& list, Sticky sticky, std::int64_t now);
// The same without the colour rule.
LibrarySnippet upsert_snippet(std::vector<LibrarySnippet>& list, LibrarySnippet snippet, std::int64_t now);
// An empty id gets a new one; buttons carry no time stamps.
StreamDeckButton upsert_button(std::vector<StreamDeckButton>& list, StreamDeckButton button);

// Drops every element whose `id` equals `id`; an id that matches nothing is no error.
template <class T>
void remove_by_id(std::vector<T>& list, std::string_view id) {
    std::erase_if(list, [&](const T& item) { return item.id == id; });
}

// Appends each candidate whose key is not stored yet (earlier candidates included), stamped
// `now`; stored achievements keep their label and detail. Returns the whole list.
std::vector<CrossRepoAchievement> merge_achievements(std::vector<CrossRepoAchievement>& list,
                                                     const std::vector<AchievementCandidate>& candidates,
                                                     std::int64_t now);

// Counts one touch of a file, keeping the list in first-touch order and at most kSmartTouchCap long.
void touch_file(std::vector<SmartTouch>& list, const std::string& repo_path, const std::string& rel_path,
                std::int64_t now);

// Clamped to 0.5 ... 4.0.
float clamp_reading_scale(float scale);

// ---- changes (each saves the whole store; throws AppError when the save fails) ----------------

Sticky suite_sticky_upsert(const Sticky& sticky);
void suite_sticky_remove(const std::string& id);
LibrarySnippet suite_snippet_upsert(const LibrarySnippet& snippet);
void suite_snippet_remove(const std::string& id);
StreamDeckButton suite_button_upsert(const StreamDeckButton& button);
void suite_button_remove(const std::string& id);
std::vector<CrossRepoAchievement> suite_achievements_merge(const std::vector<AchievementCandidate>& candidates);
void suite_file_touch(const std::string& repo_path, const std::string& rel_path);
std::vector<std::string> suite_touch_bar_set(const std::vector<std::string>& items);
ModeFlags suite_window_modes_set(const ModeFlags& flags);
ReadingPrefs suite_reading_prefs_set(const ReadingPrefs& prefs);
YearInGit suite_year_put(const YearInGit& year);
void suite_weekly_summary_set(const std::string& markdown);
void suite_streak_set(std::uint32_t days, const std::optional<std::string>& last_day);
ArchiveOutcome suite_archive(const std::vector<std::string>& paths);
std::vector<std::string> suite_unarchive(const std::vector<std::string>& paths);
void suite_drag_out_url_set(const std::string& url);
void suite_cloud_push_stamp(std::int64_t when_ms, const std::string& dest_root);
void suite_shared_dir_set(const std::string& dir);

// ---- readers ------------------------------------------------------------------------------

ReadingPrefs suite_reading_prefs();
ModeFlags suite_window_modes();

}  // namespace qm::productivity
