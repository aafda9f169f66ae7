#pragma once
// The productivity-suite store "productivity.json" in the program's configuration folder: sticky
// notes, the weekly summary and the digest's mail settings, tracked time, pomodoro lengths, the
// streak and achievements across repositories, yearly summaries, palette actions, window modes and
// the widget, Stream Deck and touch-bar items, hotkeys, the reading layout, the snippet library,
// file-touch counters, cloud sync and sharing, and archived repositories.
//
// The file's legacy name "w9f.json" is moved to "productivity.json" once. Older builds also kept
// the navigation store's keys in this file: those are skipped here, and a value under one of the
// three keys both records use (`snippets`, `achievements`, `year_in_git`) that reads as the
// navigation store's shape is taken as absent. Before the first save rewrites the file, the
// navigation store's keys are imported into "navigation.json", so nothing of either store is lost.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/productivity/navigation_records.hpp"
#include "features/productivity/suite_item_records.hpp"

namespace qm::productivity {

using SuiteYears = std::map<std::int32_t, YearInGit>;

// Every field is defaulted; the six optional ones also read null as none.
struct ProductivitySuiteStore {
    std::uint32_t schema_version = 0;
    std::vector<Sticky> stickies;
    std::optional<std::string> last_weekly_markdown;
    std::int64_t last_weekly_generated = 0;  // Unix milliseconds
    std::optional<DigestSmtp> digest_smtp;
    std::map<std::string, std::int64_t> time_totals;
    std::vector<TimeSession> time_sessions;
    std::uint32_t pomodoro_focus_min = 0;
    std::uint32_t pomodoro_short_break_min = 0;
    std::uint32_t pomodoro_long_break_min = 0;
    std::uint32_t streak_days = 0;
    std::optional<std::string> streak_last_day;
    std::vector<CrossRepoAchievement> achievements;
    SuiteYears year_in_git;
    std::vector<PaletteAction> palette_actions;
    bool mini_mode_on = false;
    bool pip_status_on = false;
    bool widget_mode_on = false;
    std::vector<std::string> widget_repos;
    std::vector<StreamDeckButton> stream_deck_buttons;
    std::vector<std::string> touch_bar_items;
    std::map<std::string, std::string> global_hotkeys;
    float reading_scale = 0.0F;
    bool reading_two_column = false;
    std::vector<LibrarySnippet> snippets;
    std::vector<SmartTouch> smart_touches;
    std::int64_t last_cloud_sync_ts = 0;
    std::optional<std::string> last_cloud_sync_dest;
    std::optional<std::string> shared_workspace_dir;
    std::optional<std::string> last_drag_out_url;
    std::map<std::string, std::int64_t> archived_repos;  // archived at, Unix milliseconds

    bool operator==(const ProductivitySuiteStore&) const = default;
};

constexpr auto record_fields(const ProductivitySuiteStore*) {
    using namespace records;
    using S = ProductivitySuiteStore;
    return record<S>(
        "ProductivitySuiteStore",
        def("schema_version", &S::schema_version),
        def("stickies", &S::stickies),
        def("last_weekly_markdown", &S::last_weekly_markdown),
        def("last_weekly_generated", &S::last_weekly_generated),
        def("digest_smtp", &S::digest_smtp),
        def("time_totals", &S::time_totals),
        def("time_sessions", &S::time_sessions),
        def("pomodoro_focus_min", &S::pomodoro_focus_min),
        def("pomodoro_short_break_min", &S::pomodoro_short_break_min),
        def("pomodoro_long_break_min", &S::pomodoro_long_break_min),
        def("streak_days", &S::streak_days),
        def("streak_last_day", &S::streak_last_day),
        def("achievements", &S::achievements)
            .codec<SharedKeyCodec<std::vector<CrossRepoAchievement>, std::vector<Achievement>>>(),
        def("year_in_git", &S::year_in_git)
            .codec<SharedKeyCodec<SuiteYears, NavigationYears, YearMapCodec<YearInGit>, YearMapCodec<YearInGitCache>>>(),
        def("palette_actions", &S::palette_actions).alias("palette_plugins"),
        def("mini_mode_on", &S::mini_mode_on),
        def("pip_status_on", &S::pip_status_on),
        def("widget_mode_on", &S::widget_mode_on),
        def("widget_repos", &S::widget_repos),
        def("stream_deck_buttons", &S::stream_deck_buttons),
        def("touch_bar_items", &S::touch_bar_items),
        def("global_hotkeys", &S::global_hotkeys),
        def("reading_scale", &S::reading_scale),
        def("reading_two_column", &S::reading_two_column),
        def("snippets", &S::snippets).codec<SharedKeyCodec<std::vector<LibrarySnippet>, std::vector<Snippet>>>(),
        def("smart_touches", &S::smart_touches),
        def("last_cloud_sync_ts", &S::last_cloud_sync_ts),
        def("last_cloud_sync_dest", &S::last_cloud_sync_dest),
        def("shared_workspace_dir", &S::shared_workspace_dir),
        def("last_drag_out_url", &S::last_drag_out_url),
        def("archived_repos", &S::archived_repos));
}

// Reads the record from the whole text of the file. Throws records::ReadError.
ProductivitySuiteStore parse_productivity_suite_store(std::string_view text);

// After a successful read: pomodoro lengths of 0 become 25, 5 and 15 minutes, and a reading scale
// not above 0 becomes 1.0.
void apply_suite_defaults(ProductivitySuiteStore& store);

// "productivity.json" in the program's configuration folder (created when missing); when it does
// not exist and "w9f.json" does, that file is moved to "productivity.json" first. Throws AppError
// when there is no configuration folder or the folder or the move fails.
std::filesystem::path productivity_suite_store_path();

// Reads the file: missing or blank gives the defaults (with schema_version 0, what a new file is
// written with); a file that does not read is set aside ("productivity.json.invalid") with a
// logged warning and gives the defaults; a file that reads gets apply_suite_defaults. Throws
// AppError when a file exists but cannot be read.
ProductivitySuiteStore productivity_suite_store_load();

// The process-wide store, loaded on first use and again when another process has saved the file
// since. When the file cannot be read the defaults are given (and the failure logged); a change
// then fails instead of overwriting it.
ProductivitySuiteStore productivity_suite_snapshot();

// Loads the newest file, applies `apply` and saves the whole record (pretty JSON, replaced in one
// step), holding the file's cross-process lock throughout; the navigation store's keys of an
// older file are imported first (import_navigation_store_once). Returns the saved value. Throws
// AppError; the value then stays as the last load or save left it.
ProductivitySuiteStore change_productivity_suite(const std::function<void(ProductivitySuiteStore&)>& apply);

// Forgets the loaded store so the next use reads the file again (tests only).
void reset_productivity_suite_for_tests();

}  // namespace qm::productivity
