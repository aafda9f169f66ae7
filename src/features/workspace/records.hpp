#pragma once
// The records of the workspace store ("workspace.json"): workspaces, per-repository metadata with
// its todos, journal and pins, smart filters, in-app notifications, focus mode, pomodoro and the
// recent actions. Every key is always written, in declaration order, an absent optional value as
// null; the same records go to the front end written compactly.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/fields.hpp"

namespace qm::workspace {

// A named view over the user's repositories.
struct Workspace {
    std::string id;
    std::string name;
    std::optional<std::string> color;
    std::optional<std::string> icon;
    std::vector<std::string> included_repos;
    std::vector<std::string> tags_filter;
    std::string sort_key = "recent";  // "alpha", "recent", "dirtiest" or "custom"
    std::vector<std::string> custom_order;
    std::optional<std::string> default_status_filter;
    std::int64_t created_ts = 0;  // milliseconds since the Unix epoch; 0: not stamped yet

    bool operator==(const Workspace&) const = default;
};

// A workspace as the front end saves it: the keys of a stored one without `created_ts` (a
// `created_ts` it sends is ignored like any unknown key, so every save stamps its own), and a
// `sort_key` that may also come as null. Null or missing, the workspace is sorted "recent".
struct WorkspaceSaveReq : Workspace {};

namespace detail {

struct SortKeyOrRecent {
    template <class Src>
    static void read(Src& src, std::string& out) {
        if (src.take_null()) out = "recent";
        else src.read_string(out, "a string");
    }
    template <class W>
    static void write(W& w, const std::string& v) {
        w.string(v);
    }
};

// The keys a stored workspace and a save request share, in written order, around `sort_key`.
template <class W, class SortKey, class... Tail>
constexpr auto workspace_record(std::string_view name, SortKey sort_key, Tail... tail) {
    using namespace records;
    return record<W>(name, req("id", &W::id), req("name", &W::name), opt("color", &W::color), opt("icon", &W::icon),
                     def("included_repos", &W::included_repos), def("tags_filter", &W::tags_filter), sort_key,
                     def("custom_order", &W::custom_order), opt("default_status_filter", &W::default_status_filter),
                     tail...);
}

}  // namespace detail

constexpr auto record_fields(const Workspace*) {
    using W = Workspace;
    return detail::workspace_record<W>("Workspace", records::def("sort_key", &W::sort_key),
                                       records::def("created_ts", &W::created_ts));
}

constexpr auto record_fields(const WorkspaceSaveReq*) {
    using R = WorkspaceSaveReq;
    return detail::workspace_record<R>("WorkspaceSaveReq",
                                       records::def("sort_key", &R::sort_key).codec<detail::SortKeyOrRecent>());
}

struct TodoItem {
    std::string id;  // "todo-" and 32 hexadecimal digits
    std::string body;
    bool done = false;
    std::int64_t created_ts = 0;
    std::optional<std::int64_t> completed_ts;  // the last change to done; none while not done

    bool operator==(const TodoItem&) const = default;
};

constexpr auto record_fields(const TodoItem*) {
    using namespace records;
    using T = TodoItem;
    return record<T>("TodoItem", req("id", &T::id), req("body", &T::body), def("done", &T::done),
                     def("created_ts", &T::created_ts), def("completed_ts", &T::completed_ts));
}

struct JournalEntry {
    std::string id;    // "j-" and 32 hexadecimal digits
    std::string date;  // the day it is filed under, normally "%Y-%m-%d"
    std::string body;
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;

    bool operator==(const JournalEntry&) const = default;
};

constexpr auto record_fields(const JournalEntry*) {
    using namespace records;
    using J = JournalEntry;
    return record<J>("JournalEntry", req("id", &J::id), req("date", &J::date), req("body", &J::body),
                     req("created_ts", &J::created_ts), req("updated_ts", &J::updated_ts));
}

struct PinnedDoc {
    std::string id;  // "pin-" and 32 hexadecimal digits
    std::string label;
    std::string url;
    std::int64_t created_ts = 0;

    bool operator==(const PinnedDoc&) const = default;
};

constexpr auto record_fields(const PinnedDoc*) {
    using namespace records;
    using P = PinnedDoc;
    return record<P>("PinnedDoc", req("id", &P::id), req("label", &P::label), req("url", &P::url),
                     req("created_ts", &P::created_ts));
}

// What the user keeps about one repository. A default-constructed value is the empty entry.
struct RepoMeta {
    std::vector<std::string> tags;
    std::optional<std::string> color;
    std::optional<std::string> icon;
    std::string notes;
    std::vector<TodoItem> todos;
    std::vector<JournalEntry> journal;
    std::vector<PinnedDoc> pins;
    std::int64_t focus_seconds = 0;
    std::optional<std::int64_t> last_focused_ts;

    bool operator==(const RepoMeta&) const = default;
};

constexpr auto record_fields(const RepoMeta*) {
    using namespace records;
    using M = RepoMeta;
    return record<M>("RepoMeta", def("tags", &M::tags), def("color", &M::color), def("icon", &M::icon),
                     def("notes", &M::notes), def("todos", &M::todos), def("journal", &M::journal),
                     def("pins", &M::pins), def("focus_seconds", &M::focus_seconds),
                     def("last_focused_ts", &M::last_focused_ts));
}

struct SmartFilter {
    std::string id;  // "filt-" and 32 hexadecimal digits
    std::string name;
    std::string expression;  // kept as text; nothing here evaluates it
    std::int64_t created_ts = 0;

    bool operator==(const SmartFilter&) const = default;
};

constexpr auto record_fields(const SmartFilter*) {
    using namespace records;
    using S = SmartFilter;
    return record<S>("SmartFilter", req("id", &S::id), req("name", &S::name), req("expression", &S::expression),
                     def("created_ts", &S::created_ts));
}

struct NotificationEntry {
    std::string id;    // "notif-" and 32 hexadecimal digits
    std::string kind;  // the sender's word: "success", "warning", "error", ...
    std::optional<std::string> repo;
    std::string title;
    std::string body;
    std::int64_t created_ts = 0;
    std::optional<std::int64_t> dismissed_ts;  // the last dismissal; none while active
    std::optional<std::string> link;

    bool operator==(const NotificationEntry&) const = default;
};

constexpr auto record_fields(const NotificationEntry*) {
    using namespace records;
    using N = NotificationEntry;
    return record<N>("NotificationEntry", req("id", &N::id), req("kind", &N::kind), opt("repo", &N::repo),
                     req("title", &N::title), req("body", &N::body), req("created_ts", &N::created_ts),
                     opt("dismissed_ts", &N::dismissed_ts), def("link", &N::link));
}

// On exactly when `repo` is set; focus_mode_set always sets both fields together.
struct FocusModeState {
    std::optional<std::string> repo;
    std::optional<std::int64_t> started_ts;

    bool operator==(const FocusModeState&) const = default;
};

constexpr auto record_fields(const FocusModeState*) {
    using namespace records;
    using F = FocusModeState;
    return record<F>("FocusModeState", opt("repo", &F::repo), opt("started_ts", &F::started_ts));
}

enum class PomodoroPhase { idle, focus, short_break, long_break };

constexpr auto keyword_spellings(const PomodoroPhase*) {
    using P = PomodoroPhase;
    return records::keyword<P>("PomodoroPhase", {
                                                    {P::idle, "idle"},
                                                    {P::focus, "focus"},
                                                    {P::short_break, "short_break"},
                                                    {P::short_break, "shortbreak"},
                                                    {P::long_break, "long_break"},
                                                    {P::long_break, "longbreak"},
                                                });
}

// The pomodoro timer as the front end runs it; stored as given, never checked here.
struct PomodoroState {
    PomodoroPhase phase = PomodoroPhase::idle;
    std::optional<std::int64_t> started_ts;
    std::int64_t planned_seconds = 1500;
    std::int32_t completed_focus_cycles = 0;

    bool operator==(const PomodoroState&) const = default;
};

constexpr auto record_fields(const PomodoroState*) {
    using namespace records;
    using P = PomodoroState;
    return record<P>("PomodoroState", req("phase", &P::phase), opt("started_ts", &P::started_ts),
                     req("planned_seconds", &P::planned_seconds),
                     req("completed_focus_cycles", &P::completed_focus_cycles));
}

struct RecentAction {
    std::int64_t ts = 0;  // milliseconds since the Unix epoch
    std::string op;       // a short word chosen by the caller: "commit", "switch", ...
    std::optional<std::string> repo;
    std::optional<std::string> detail;

    bool operator==(const RecentAction&) const = default;
};

constexpr auto record_fields(const RecentAction*) {
    using namespace records;
    using R = RecentAction;
    return record<R>("RecentAction", req("ts", &R::ts), req("op", &R::op), opt("repo", &R::repo),
                     opt("detail", &R::detail));
}

// The whole store. The two maps keep their keys in byte order, which is also their file order.
struct WorkspaceStore {
    std::uint32_t schema_version = 0;
    std::optional<std::string> active_workspace_id;
    std::vector<Workspace> workspaces;
    std::map<std::string, RepoMeta> repo_meta;
    std::vector<SmartFilter> smart_filters;
    std::vector<NotificationEntry> notifications;
    std::map<std::string, std::string> pipeline_watch;  // written only by the pipeline watcher
    PomodoroState pomodoro;
    FocusModeState focus_mode;
    std::vector<RecentAction> recent_actions;

    // Not part of the file. Set when workspace.json exists but could be neither read nor moved
    // aside: every save then fails with this error rather than overwrite what the user has.
    std::optional<AppError> unreadable;
};

constexpr auto record_fields(const WorkspaceStore*) {
    using namespace records;
    using S = WorkspaceStore;
    return record<S>("WorkspaceStore", def("schema_version", &S::schema_version),
                     opt("active_workspace_id", &S::active_workspace_id), def("workspaces", &S::workspaces),
                     def("repo_meta", &S::repo_meta), def("smart_filters", &S::smart_filters),
                     def("notifications", &S::notifications), def("pipeline_watch", &S::pipeline_watch),
                     def("pomodoro", &S::pomodoro), def("focus_mode", &S::focus_mode),
                     def("recent_actions", &S::recent_actions));
}

}  // namespace qm::workspace
