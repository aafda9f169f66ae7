#pragma once
// The records of the navigation store: the bookmark bar, recent files, commands and actions, the
// quick-fix history, sticky notes, snippets, achievements, cached year summaries, the window state,
// the per-repository lists (bookmarks, quick actions, run scripts, pinned files, browser launchers)
// and the productivity settings, kept in "navigation.json" in the program's configuration folder.
//
// Older builds kept this record in "productivity.json", the file the productivity suite owns.
// When "navigation.json" is missing, its keys are imported from that file once and written to
// "navigation.json"; from then on the two stores never write each other's file. Three keys
// (`snippets`, `achievements`, `year_in_git`) are used by both records with elements of other
// shapes: a value that reads as the other store's shape is taken as absent, never as a reason
// to refuse the file. Every save writes all the keys in declaration order, an absent optional
// value as null.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/describe.hpp"
#include "core/records/fields.hpp"
#include "core/records/source.hpp"

namespace qm::records {
template <class T>
struct Codec;
}

namespace qm::productivity {

// ---- per-repository items ----

struct QuickAction {
    std::string id;
    std::string label;
    std::string command_id;
    std::optional<std::string> hotkey;

    bool operator==(const QuickAction&) const = default;
};

constexpr auto record_fields(const QuickAction*) {
    using namespace records;
    return record<QuickAction>("QuickAction",
                               req("id", &QuickAction::id),
                               req("label", &QuickAction::label),
                               req("command_id", &QuickAction::command_id),
                               def("hotkey", &QuickAction::hotkey));
}

struct RunScript {
    std::string id;
    std::string label;
    std::string command;
    std::optional<std::string> cwd;
    bool auto_detected = false;  // found by detection rather than entered by the user

    bool operator==(const RunScript&) const = default;
};

constexpr auto record_fields(const RunScript*) {
    using namespace records;
    return record<RunScript>("RunScript",
                             req("id", &RunScript::id),
                             req("label", &RunScript::label),
                             req("command", &RunScript::command),
                             def("cwd", &RunScript::cwd),
                             def("auto_detected", &RunScript::auto_detected));
}

struct PinnedFile {
    std::string id;
    std::string repo_path;
    std::string rel_path;
    std::optional<std::string> label;  // the array form must still hold it (null for none)

    bool operator==(const PinnedFile&) const = default;
};

constexpr auto record_fields(const PinnedFile*) {
    using namespace records;
    return record<PinnedFile>("PinnedFile",
                              req("id", &PinnedFile::id),
                              req("repo_path", &PinnedFile::repo_path),
                              req("rel_path", &PinnedFile::rel_path),
                              opt("label", &PinnedFile::label));
}

struct BrowserLauncher {
    std::string id;
    std::string label;
    std::string url_template;

    bool operator==(const BrowserLauncher&) const = default;
};

constexpr auto record_fields(const BrowserLauncher*) {
    using namespace records;
    return record<BrowserLauncher>("BrowserLauncher",
                                   req("id", &BrowserLauncher::id),
                                   req("label", &BrowserLauncher::label),
                                   req("url_template", &BrowserLauncher::url_template));
}

struct StickyNote {
    std::string id;
    std::string repo_path;
    std::string anchor;
    std::string body;
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;
    std::optional<std::string> color;

    bool operator==(const StickyNote&) const = default;
};

constexpr auto record_fields(const StickyNote*) {
    using namespace records;
    return record<StickyNote>("StickyNote",
                              req("id", &StickyNote::id),
                              req("repo_path", &StickyNote::repo_path),
                              req("anchor", &StickyNote::anchor),
                              req("body", &StickyNote::body),
                              def("created_ts", &StickyNote::created_ts),
                              def("updated_ts", &StickyNote::updated_ts),
                              def("color", &StickyNote::color));
}

struct RepoBookmark {
    std::string id;
    std::string kind;
    std::string label;
    std::string target;
    std::int64_t created_ts = 0;
    std::optional<std::string> color;

    bool operator==(const RepoBookmark&) const = default;
};

constexpr auto record_fields(const RepoBookmark*) {
    using namespace records;
    return record<RepoBookmark>("RepoBookmark",
                                req("id", &RepoBookmark::id),
                                req("kind", &RepoBookmark::kind),
                                req("label", &RepoBookmark::label),
                                req("target", &RepoBookmark::target),
                                def("created_ts", &RepoBookmark::created_ts),
                                def("color", &RepoBookmark::color));
}

struct Snippet {
    std::string id;
    std::string title;
    std::string language;
    std::string body;
    std::vector<std::string> tags;
    std::int64_t created_ts = 0;

    bool operator==(const Snippet&) const = default;
};

constexpr auto record_fields(const Snippet*) {
    using namespace records;
    return record<Snippet>("Snippet",
                           req("id", &Snippet::id),
                           req("title", &Snippet::title),
                           req("language", &Snippet::language),
                           req("body", &Snippet::body),
                           def("tags", &Snippet::tags),
                           def("created_ts", &Snippet::created_ts));
}

// ---- histories (no defaulted field: the array form holds every field) ----

struct RecentFile {
    std::string repo_path;
    std::string rel_path;
    std::int64_t ts = 0;

    bool operator==(const RecentFile&) const = default;
};

constexpr auto record_fields(const RecentFile*) {
    using namespace records;
    return record<RecentFile>("RecentFile",
                              req("repo_path", &RecentFile::repo_path),
                              req("rel_path", &RecentFile::rel_path),
                              req("ts", &RecentFile::ts));
}

struct RecentCommand {
    std::string command_id;
    std::string label;
    std::int64_t ts = 0;
    std::uint32_t uses = 0;

    bool operator==(const RecentCommand&) const = default;
};

constexpr auto record_fields(const RecentCommand*) {
    using namespace records;
    return record<RecentCommand>("RecentCommand",
                                 req("command_id", &RecentCommand::command_id),
                                 req("label", &RecentCommand::label),
                                 req("ts", &RecentCommand::ts),
                                 req("uses", &RecentCommand::uses));
}

struct RecentUserAction {
    std::string kind;
    std::string summary;
    std::optional<std::string> repo_path;
    std::int64_t ts = 0;  // milliseconds since the Unix epoch, like the workspace store's actions

    bool operator==(const RecentUserAction&) const = default;
};

constexpr auto record_fields(const RecentUserAction*) {
    using namespace records;
    return record<RecentUserAction>("RecentUserAction",
                                    req("kind", &RecentUserAction::kind),
                                    req("summary", &RecentUserAction::summary),
                                    opt("repo_path", &RecentUserAction::repo_path),
                                    req("ts", &RecentUserAction::ts));
}

struct QuickFixEntry {
    std::string id;
    std::optional<std::string> repo_path;
    std::string problem;
    std::string answer;
    std::string provider;
    std::string model;
    std::string audit_id;
    std::int64_t ts = 0;

    bool operator==(const QuickFixEntry&) const = default;
};

constexpr auto record_fields(const QuickFixEntry*) {
    using namespace records;
    return record<QuickFixEntry>("QuickFixEntry",
                                 req("id", &QuickFixEntry::id),
                                 opt("repo_path", &QuickFixEntry::repo_path),
                                 req("problem", &QuickFixEntry::problem),
                                 req("answer", &QuickFixEntry::answer),
                                 req("provider", &QuickFixEntry::provider),
                                 req("model", &QuickFixEntry::model),
                                 req("audit_id", &QuickFixEntry::audit_id),
                                 req("ts", &QuickFixEntry::ts));
}

struct Achievement {
    std::string id;
    std::string label;
    std::int64_t awarded_ts = 0;
    std::optional<std::string> detail;

    bool operator==(const Achievement&) const = default;
};

constexpr auto record_fields(const Achievement*) {
    using namespace records;
    return record<Achievement>("Achievement",
                               req("id", &Achievement::id),
                               req("label", &Achievement::label),
                               req("awarded_ts", &Achievement::awarded_ts),
                               opt("detail", &Achievement::detail));
}

// ---- the nested records of the store ----

struct WindowState {
    std::optional<std::int32_t> mini_x;
    std::optional<std::int32_t> mini_y;
    std::optional<std::uint32_t> mini_w;
    std::optional<std::uint32_t> mini_h;
    std::optional<std::string> last_main_repo;
    std::vector<std::string> multi_window_open;

    bool operator==(const WindowState&) const = default;
};

constexpr auto record_fields(const WindowState*) {
    using namespace records;
    return record<WindowState>("WindowState",
                               opt("mini_x", &WindowState::mini_x),
                               opt("mini_y", &WindowState::mini_y),
                               opt("mini_w", &WindowState::mini_w),
                               opt("mini_h", &WindowState::mini_h),
                               opt("last_main_repo", &WindowState::last_main_repo),
                               req("multi_window_open", &WindowState::multi_window_open));
}

// The member initializers are the default settings a store without `settings` takes; a
// `settings` object that is present must still name `one_key_commit`.
struct ProductivitySettings {
    std::string one_key_commit = "Mod+Enter";
    std::map<std::string, std::string> hotkeys;
    bool respawn_last_repo = true;
    bool tray_dirty_badge = true;
    bool tray_update_indicator = true;
    bool slim_sidebar = false;
    bool mini_always_on_top = false;
    bool stream_deck_enabled = false;
    float reading_mode_scale = 1.0F;

    bool operator==(const ProductivitySettings&) const = default;
};

constexpr auto record_fields(const ProductivitySettings*) {
    using namespace records;
    using S = ProductivitySettings;
    return record<S>("ProductivitySettings",
                     req("one_key_commit", &S::one_key_commit),
                     def("hotkeys", &S::hotkeys),
                     def("respawn_last_repo", &S::respawn_last_repo),
                     def("tray_dirty_badge", &S::tray_dirty_badge),
                     def("tray_update_indicator", &S::tray_update_indicator),
                     def("slim_sidebar", &S::slim_sidebar),
                     def("mini_always_on_top", &S::mini_always_on_top),
                     def("stream_deck_enabled", &S::stream_deck_enabled),
                     def("reading_mode_scale", &S::reading_mode_scale));
}

ProductivitySettings default_productivity_settings();

struct PerRepoState {
    std::vector<RepoBookmark> bookmarks;
    std::vector<QuickAction> quick_actions;
    std::vector<RunScript> run_scripts;
    std::vector<PinnedFile> pinned_files;
    std::vector<BrowserLauncher> browser_launchers;

    bool operator==(const PerRepoState&) const = default;
};

constexpr auto record_fields(const PerRepoState*) {
    using namespace records;
    return record<PerRepoState>("PerRepoState",
                                def("bookmarks", &PerRepoState::bookmarks),
                                def("quick_actions", &PerRepoState::quick_actions),
                                def("run_scripts", &PerRepoState::run_scripts),
                                def("pinned_files", &PerRepoState::pinned_files),
                                def("browser_launchers", &PerRepoState::browser_launchers));
}

using TopCount = std::pair<std::string, std::uint32_t>;

struct YearInGitCache {
    std::int32_t year = 0;
    std::int64_t generated_ts = 0;
    std::uint32_t commits = 0;
    std::uint32_t authors = 0;
    std::uint32_t repos = 0;
    std::vector<TopCount> top_repos;
    std::vector<TopCount> top_days;
    std::uint32_t streak_longest = 0;
    std::string summary_markdown;

    bool operator==(const YearInGitCache&) const = default;
};

constexpr auto record_fields(const YearInGitCache*) {
    using namespace records;
    using Y = YearInGitCache;
    return record<Y>("YearInGitCache",
                     req("year", &Y::year),
                     req("generated_ts", &Y::generated_ts),
                     req("commits", &Y::commits),
                     req("authors", &Y::authors),
                     req("repos", &Y::repos),
                     req("top_repos", &Y::top_repos),
                     req("top_days", &Y::top_days),
                     req("streak_longest", &Y::streak_longest),
                     req("summary_markdown", &Y::summary_markdown));
}

// ---- codecs shared with the productivity suite's record ----

// A map keyed by year: each JSON key is a signed 32-bit integer written inside the quotes and
// nothing else; written in ascending year order.
template <class V>
struct YearMapCodec {
    using Map = std::map<std::int32_t, V>;

    template <class Src>
    static void read(Src& src, Map& out) {
        if (src.shape() != records::Shape::object) src.fail_invalid_type("a map");
        out.clear();
        auto obj = src.object();
        std::string_view key;
        while (obj.next_key(key)) {
            std::int32_t year = parse_year(obj, key);
            V& slot = out[year];
            slot = V{};  // a year met twice: the later value replaces the earlier
            auto&& value = obj.value();
            records::Codec<V>::read(value, slot);
        }
    }

    template <class W>
    static void write(W& w, const Map& v) {
        w.begin_object();
        for (const auto& [year, item] : v) {
            w.key(std::to_string(year));
            records::Codec<V>::write(w, item);
        }
        w.end_object();
    }

private:
    template <class Obj>
    static std::int32_t parse_year(Obj& obj, std::string_view key) {
        if (key.empty() || (key[0] != '-' && (key[0] < '0' || key[0] > '9')))
            obj.fail_key("invalid value: expected key to be a number in quotes");
        std::size_t i = key[0] == '-' ? 1 : 0;
        const std::size_t digits_from = i;
        while (i < key.size() && key[i] >= '0' && key[i] <= '9') ++i;
        if (i == digits_from) obj.fail_key("invalid number");
        if (i < key.size()) {
            // A fraction or exponent makes a number of another type; anything else is the end of
            // the key that a closing quote should have been.
            if (key[i] == '.' || key[i] == 'e' || key[i] == 'E') {
                double v = std::strtod(std::string(key).c_str(), nullptr);
                obj.fail_key(records::invalid_type_text(records::Unexpected::of_float(v), "i32"));
            }
            obj.fail_key("expected `\"`");
        }
        const bool negative = key[0] == '-';
        std::uint64_t magnitude = 0;
        bool overflow = false;
        for (std::size_t d = digits_from; d < key.size(); ++d) {
            if (magnitude > (UINT64_MAX - 9) / 10) overflow = true;
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(key[d] - '0');
        }
        const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
        if (overflow || magnitude > limit) {
            auto found = negative ? records::Unexpected::of_int(overflow ? INT64_MIN : -static_cast<std::int64_t>(magnitude))
                                  : records::Unexpected::of_uint(magnitude);
            obj.fail_key(records::invalid_value_text(found, "i32"));
        }
        return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                        : static_cast<std::int32_t>(magnitude);
    }
};

// A field whose key the navigation store and the productivity suite both use with elements of
// different shapes (`snippets`, `achievements`, `year_in_git`). A value that does not read as
// this record's shape but does read as `Other` is the other store's and reads as absent;
// anything else that fails to read fails the record as usual. With `OtherFirst`, a value that
// reads as `Other` is the other store's even when it would read as this one's too (the suite's
// snippets carry every key of the navigation store's, plus one the navigation store never
// writes). `OwnCodec` reads and writes the field's own shape.
template <class Own, class Other, class OwnCodec = records::Codec<Own>, class OtherCodec = records::Codec<Other>,
          bool OtherFirst = false>
struct SharedKeyCodec {
    template <class Src>
    static void read(Src& src, Own& out) {
        auto mark = src.mark();
        if constexpr (OtherFirst) {
            Other theirs{};
            try {
                OtherCodec::read(src, theirs);
                out = Own{};
                return;
            } catch (const std::exception&) {
                src.reset(mark);
            }
        }
        try {
            OwnCodec::read(src, out);
        } catch (const std::exception&) {
            src.reset(mark);
            Other theirs{};
            try {
                OtherCodec::read(src, theirs);
            } catch (const std::exception&) {
                src.reset(mark);
                out = Own{};
                OwnCodec::read(src, out);  // throws this store's own error again
            }
            out = Own{};
        }
    }
    template <class W>
    static void write(W& w, const Own& v) {
        OwnCodec::write(w, v);
    }
};

}  // namespace qm::productivity

// The productivity suite's element records, for telling its shape apart from this store's.
#include "features/productivity/suite_item_records.hpp"

namespace qm::productivity {

using NavigationYears = std::map<std::int32_t, YearInGitCache>;

// The navigation store. Every field is defaulted and none accepts null.
struct ProductivityStore {
    std::vector<std::string> bookmark_bar;
    std::vector<RecentFile> recent_files;
    std::vector<RecentCommand> recent_commands;
    std::vector<RecentUserAction> recent_actions;
    std::vector<QuickFixEntry> quick_fix_history;
    std::vector<StickyNote> sticky_notes;
    std::vector<Snippet> snippets;
    std::vector<Achievement> achievements;
    NavigationYears year_in_git;  // ordered by year
    WindowState window;
    std::map<std::string, PerRepoState> per_repo;  // ordered by key bytes
    ProductivitySettings settings;

    bool operator==(const ProductivityStore&) const = default;
};

constexpr auto record_fields(const ProductivityStore*) {
    using namespace records;
    using P = ProductivityStore;
    return record<P>(
        "ProductivityStore",
        def("bookmark_bar", &P::bookmark_bar),
        def("recent_files", &P::recent_files),
        def("recent_commands", &P::recent_commands),
        def("recent_actions", &P::recent_actions),
        def("quick_fix_history", &P::quick_fix_history),
        def("sticky_notes", &P::sticky_notes),
        def("snippets", &P::snippets)
            .codec<SharedKeyCodec<std::vector<Snippet>, std::vector<LibrarySnippet>, records::Codec<std::vector<Snippet>>,
                                  records::Codec<std::vector<LibrarySnippet>>, true>>(),
        def("achievements", &P::achievements)
            .codec<SharedKeyCodec<std::vector<Achievement>, std::vector<CrossRepoAchievement>>>(),
        def("year_in_git", &P::year_in_git)
            .codec<SharedKeyCodec<NavigationYears, std::map<std::int32_t, YearInGit>, YearMapCodec<YearInGitCache>,
                                  YearMapCodec<YearInGit>>>(),
        def("window", &P::window),
        def("per_repo", &P::per_repo),
        def("settings", &P::settings));
}

// Reads a ProductivityStore from the whole text of its file. Throws records::ReadError.
ProductivityStore parse_productivity_store(std::string_view text);

// "navigation.json" in the program's configuration folder (created when missing). Throws AppError.
std::filesystem::path navigation_store_path();

// Reads the store's file: a missing "navigation.json" is imported once from "productivity.json"
// (the suite's file, read through its path, which moves the legacy "w9f.json" first) and written;
// a missing or blank source gives the defaults. A "navigation.json" that does not read is set
// aside ("navigation.json.invalid") and reported, giving the defaults; so is a "productivity.json"
// whose navigation keys do not read (its text is kept as "navigation.json.invalid", the suite's file
// is left alone). Throws AppError "read productivity store: {}" when a file exists but cannot be
// read.
ProductivityStore load_navigation_store();

// Imports the navigation keys of "productivity.json" into "navigation.json" when that file is
// missing (as load_navigation_store does), so that a save of the productivity suite never drops
// data of an older build's file. The caller holds no lock of "navigation.json"; this takes it.
// Throws AppError.
void import_navigation_store_once();

// The process-wide store, loaded on first use and again when another process has saved the file
// since. When the file cannot be read the defaults are given (and the failure logged); a change
// then fails instead of overwriting it.
ProductivityStore navigation_store_snapshot();

// Loads the newest file, applies `apply` and saves, holding the file's cross-process lock
// throughout. Returns the saved value. Throws AppError (the file's, the lock's or the save's); the
// value then stays as the last load or save left it.
ProductivityStore change_navigation_store(const std::function<void(ProductivityStore&)>& apply);

// Forgets the loaded store so the next use reads the file again (tests only).
void reset_navigation_store_for_tests();

}  // namespace qm::productivity
