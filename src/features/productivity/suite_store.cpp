/*
 * Applies the edits of the productivity-suite commands to one shared store and reads a few
 * settings back. The rule functions work on a single list passed by reference and take the time as
 * an argument, so apart from a freshly drawn id their result depends on their input alone. The
 * suite_ functions that make changes wrap those rules, or plain field assignments, in changed or
 * changed_void, which hand the loaded store to a lambda. The two readers at the end only take a
 * snapshot.
 */
#include "features/productivity/suite_store.hpp"

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/platform/time_text.hpp"
#include "core/platform/uuid.hpp"

namespace qm::productivity {
namespace {

// Runs `apply` as one change of the store and returns what it produced.
template <class R, class F>
R changed(F apply) {
    // Filled inside the callback, so R must be default-constructible and assignable. When the
    // change throws, the exception passes through and the caller gets no result.
    R result{};
    (void)change_productivity_suite([&](ProductivitySuiteStore& store) { result = apply(store); });
    return result;
}

template <class F>
void changed_void(F apply) {
    (void)change_productivity_suite([&](ProductivitySuiteStore& store) { apply(store); });
}

// Replaces the first element with the same id in place, else appends.
template <class T>
void put_by_id(std::vector<T>& list, const T& item) {
    // Only the first match is replaced and it keeps its position, so an edit doesn't reorder the
    // list; remove_by_id, in contrast, drops every match.
    auto at = std::find_if(list.begin(), list.end(), [&](const T& stored) { return stored.id == item.id; });
    if (at != list.end()) *at = item;
    else list.push_back(item);
}

// An empty id asks for a new one, created now; `updated_ts` is always now.
template <class T>
void stamp_item(T& item, std::int64_t now) {
    // Must run before put_by_id, which searches by id. With a non-empty id, created_ts stays as
    // the caller sent it and put_by_id then overwrites the stored element whole, so an edit has to
    // carry the original created_ts to keep it.
    if (item.id.empty()) {
        item.id = uuid::new_v4();
        item.created_ts = now;
    }
    item.updated_ts = now;
}

}  // namespace

std::int64_t suite_now_ms() { return time_text::unix_now_ms(); }

Sticky upsert_sticky(std::vector<Sticky>& list, Sticky sticky, std::int64_t now) {
    stamp_item(sticky, now);
    if (sticky.color.empty()) sticky.color = kDefaultStickyColor;
    put_by_id(list, sticky);
    return sticky;
}

LibrarySnippet upsert_snippet(std::vector<LibrarySnippet>& list, LibrarySnippet snippet, std::int64_t now) {
    stamp_item(snippet, now);
    put_by_id(list, snippet);
    return snippet;
}

StreamDeckButton upsert_button(std::vector<StreamDeckButton>& list, StreamDeckButton button) {
    if (button.id.empty()) button.id = uuid::new_v4();
    put_by_id(list, button);
    return button;
}

std::vector<CrossRepoAchievement> merge_achievements(std::vector<CrossRepoAchievement>& list,
                                                     const std::vector<AchievementCandidate>& candidates,
                                                     std::int64_t now) {
    // The search also covers entries appended earlier in this loop: with a stored and candidates
    // b, b, a, one b is added. The return value is a copy of the whole list, taken after the
    // merge.
    for (const AchievementCandidate& c : candidates) {
        bool stored = std::any_of(list.begin(), list.end(), [&](const auto& a) { return a.key == c.key; });
        if (!stored) list.push_back({c.key, c.label, now, c.detail});
    }
    return list;
}

void touch_file(std::vector<SmartTouch>& list, const std::string& repo_path, const std::string& rel_path,
                std::int64_t now) {
    // An entry whose counter has reached the uint32 maximum is passed over, so the increment can't
    // wrap it to 0; the next touch appends a second entry for that file, starting at 1.
    auto at = std::find_if(list.begin(), list.end(), [&](const SmartTouch& t) {
        return t.repo_path == repo_path && t.rel_path == rel_path &&
               t.touches < std::numeric_limits<std::uint32_t>::max();
    });
    if (at != list.end()) {
        at->ts = now;
        ++at->touches;
    } else {
        list.push_back({repo_path, rel_path, now, 1});
    }
    // Entries are updated in place, so the front holds the oldest first touches, however recent
    // their ts. With 501 entries, end - 500 is begin + 1 and one entry goes. The size check comes
    // first because on a shorter list the subtraction would reach before begin.
    if (list.size() > kSmartTouchCap) list.erase(list.begin(), list.end() - kSmartTouchCap);
}

float clamp_reading_scale(float scale) {
    // A NaN compares false everywhere; it takes the lower bound rather than reaching the file.
    if (!(scale >= 0.5F)) return 0.5F;
    return std::min(scale, 4.0F);
}

Sticky suite_sticky_upsert(const Sticky& sticky) {
    // The clock is read inside the change, so the stamp dates from when the edit is applied, not
    // from before a wait for the file's lock.
    return changed<Sticky>([&](ProductivitySuiteStore& s) { return upsert_sticky(s.stickies, sticky, suite_now_ms()); });
}

void suite_sticky_remove(const std::string& id) {
    changed_void([&](ProductivitySuiteStore& s) { remove_by_id(s.stickies, id); });
}

LibrarySnippet suite_snippet_upsert(const LibrarySnippet& snippet) {
    return changed<LibrarySnippet>(
        [&](ProductivitySuiteStore& s) { return upsert_snippet(s.snippets, snippet, suite_now_ms()); });
}

void suite_snippet_remove(const std::string& id) {
    changed_void([&](ProductivitySuiteStore& s) { remove_by_id(s.snippets, id); });
}

StreamDeckButton suite_button_upsert(const StreamDeckButton& button) {
    return changed<StreamDeckButton>(
        [&](ProductivitySuiteStore& s) { return upsert_button(s.stream_deck_buttons, button); });
}

void suite_button_remove(const std::string& id) {
    changed_void([&](ProductivitySuiteStore& s) { remove_by_id(s.stream_deck_buttons, id); });
}

std::vector<CrossRepoAchievement> suite_achievements_merge(const std::vector<AchievementCandidate>& candidates) {
    return changed<std::vector<CrossRepoAchievement>>(
        [&](ProductivitySuiteStore& s) { return merge_achievements(s.achievements, candidates, suite_now_ms()); });
}

void suite_file_touch(const std::string& repo_path, const std::string& rel_path) {
    changed_void([&](ProductivitySuiteStore& s) { touch_file(s.smart_touches, repo_path, rel_path, suite_now_ms()); });
}

std::vector<std::string> suite_touch_bar_set(const std::vector<std::string>& items) {
    changed_void([&](ProductivitySuiteStore& s) { s.touch_bar_items = items; });
    return items;
}

ModeFlags suite_window_modes_set(const ModeFlags& flags) {
    changed_void([&](ProductivitySuiteStore& s) {
        s.mini_mode_on = flags.mini_mode_on;
        s.pip_status_on = flags.pip_status_on;
        s.widget_mode_on = flags.widget_mode_on;
        s.widget_repos = flags.widget_repos;
    });
    return flags;
}

ReadingPrefs suite_reading_prefs_set(const ReadingPrefs& prefs) {
    // Clamped before the change so that the returned value equals the stored one: a scale of 9 is
    // saved and reported as 4, a NaN as 0.5.
    ReadingPrefs stored{clamp_reading_scale(prefs.scale), prefs.two_column};
    changed_void([&](ProductivitySuiteStore& s) {
        s.reading_scale = stored.scale;
        s.reading_two_column = stored.two_column;
    });
    return stored;
}

YearInGit suite_year_put(const YearInGit& year) {
    changed_void([&](ProductivitySuiteStore& s) { s.year_in_git[year.year] = year; });
    return year;
}

void suite_weekly_summary_set(const std::string& markdown) {
    changed_void([&](ProductivitySuiteStore& s) {
        s.last_weekly_markdown = markdown;
        s.last_weekly_generated = suite_now_ms();
    });
}

void suite_streak_set(std::uint32_t days, const std::optional<std::string>& last_day) {
    changed_void([&](ProductivitySuiteStore& s) {
        s.streak_days = days;
        s.streak_last_day = last_day;
    });
}

ArchiveOutcome suite_archive(const std::vector<std::string>& paths) {
    return changed<ArchiveOutcome>([&](ProductivitySuiteStore& s) {
        ArchiveOutcome out;
        // One reading for the whole batch, so paths archived together carry equal stamps.
        const std::int64_t now = suite_now_ms();
        for (const std::string& path : paths) {
            // emplace leaves an existing entry alone, so a path archived before keeps its earlier
            // time stamp. A new path given twice in one call lands in both lists: archived first,
            // then already_archived.
            if (s.archived_repos.emplace(path, now).second) out.archived.push_back(path);
            else out.already_archived.push_back(path);
        }
        return out;
    });
}

std::vector<std::string> suite_unarchive(const std::vector<std::string>& paths) {
    return changed<std::vector<std::string>>([&](ProductivitySuiteStore& s) {
        std::vector<std::string> removed;
        // A path that wasn't archived is skipped without an error, and one given twice is reported
        // once, since the second erase finds nothing.
        for (const std::string& path : paths)
            if (s.archived_repos.erase(path) > 0) removed.push_back(path);
        return removed;
    });
}

void suite_drag_out_url_set(const std::string& url) {
    changed_void([&](ProductivitySuiteStore& s) { s.last_drag_out_url = url; });
}

void suite_cloud_push_stamp(std::int64_t when_ms, const std::string& dest_root) {
    changed_void([&](ProductivitySuiteStore& s) {
        s.last_cloud_sync_ts = when_ms;
        s.last_cloud_sync_dest = dest_root;
    });
}

void suite_shared_dir_set(const std::string& dir) {
    changed_void([&](ProductivitySuiteStore& s) { s.shared_workspace_dir = dir; });
}

ReadingPrefs suite_reading_prefs() {
    ProductivitySuiteStore s = productivity_suite_snapshot();
    return {s.reading_scale, s.reading_two_column};
}

ModeFlags suite_window_modes() {
    ProductivitySuiteStore s = productivity_suite_snapshot();
    return {s.mini_mode_on, s.pip_status_on, s.widget_mode_on, s.widget_repos};
}

}  // namespace qm::productivity
