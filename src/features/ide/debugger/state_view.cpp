/*
 * Turns stored debugger records and live adapter answers into one JSON tree. debug_state gathers
 * the environment, breakpoints and sessions, puts the sessions newest first and has
 * debug_session_detail build an object for each. That function copies the tail of the session's
 * event log, decides from it whether the program is paused, then asks the adapter for threads,
 * stack, scopes and variables in that order, because each request needs an id from the answer
 * before it. Small readers take members by type and give nothing on a mismatch, which ends as
 * null, a default or a skipped entry. Locks are held while a log is found and copied, not during
 * adapter requests.
 */
#include "features/ide/debugger/state_view.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/confine.hpp"
#include "core/records/record.hpp"
#include "features/ide/debugger/adapters.hpp"
#include "features/ide/debugger/breakpoints.hpp"
#include "features/ide/debugger/dap_transport.hpp"
#include "features/ide/path_gate.hpp"

namespace qm::ide::debugger {
namespace fs = std::filesystem;

namespace {

// How many of a session's newest log entries one view works from. Pause state, stop reason and
// both feeds come from this tail, so an older event no longer counts.
constexpr std::size_t kFetchedEvents = 200;

// An integer the protocol may use as an id: any negative one, or a non-negative one up to 2^63-1.
std::optional<std::int64_t> int_id(const Json& v) {
    // Unsigned has to be tested first: the library's is_number_integer is true for unsigned values
    // too, and reading 2^63 as a signed number would turn it negative.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// A missing key and a value of the wrong type both give nothing, so callers have one case to
// handle.
std::optional<std::int64_t> int_member(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? std::nullopt : int_id(*it);
}

// Used for frame lines and columns. 4294967295 passes; 4294967296, -1 and 12.0 all give nothing.
std::optional<std::uint32_t> u32_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return std::nullopt;
    // The sign is ruled out before the read as uint64, where -1 would otherwise wrap to a huge
    // number.
    if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return std::nullopt;
    const auto u = it->get<std::uint64_t>();
    if (u > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(u);
}

std::optional<std::string> str_member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Writes an absent value as JSON null, so the key stays in the object and its shape does not
// depend on the data.
template <class T>
Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Serves both an adapter's "kind" and a configuration's "type", so the two agree for the same
// adapter id. An id without its own name becomes "debug".
std::string kind_of_adapter(std::string_view id) {
    if (id == "php") return "php-xdebug";
    if (id == "node") return "node";
    if (id == "python") return "python";
    return "debug";
}

// The array `key` of an answer's body, when the request got one.
const Json* body_array(const std::optional<DapResponse>& response, const char* key) {
    // The pointer returned leads into `response`, so callers keep the answer in a named variable
    // for as long as they read the array.
    if (!response || !response->body || !response->body->is_object()) return nullptr;
    auto it = response->body->find(key);
    return it != response->body->end() && it->is_array() ? &*it : nullptr;
}

// An AppError becomes an empty answer, so a failed request leaves its part of the view empty
// instead of failing the whole. Later parts that need its ids stay empty as well. Other exception
// types still pass through.
std::optional<DapResponse> try_request(const std::string& session_id, const char* command, Json arguments) {
    try {
        return dap_send_request(session_id, command, std::move(arguments));
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// The kind is checked as well as the name, so a console entry that happens to be named "stopped"
// does not count as a change of state.
bool is_event(const DebugEvent& e, std::string_view name) {
    return e.name == name && (e.kind == "execution" || e.kind == "lifecycle");
}

// The log's tail and its resume mark, copied under one lock so that both describe the same moment.
struct FetchedLog {
    std::vector<DebugEvent> events;
    // Carried beside the events because a resume noted here need not appear among the copied
    // entries.
    std::uint64_t resumed_through = 0;
};

FetchedLog fetch_events(const std::string& session_id) {
    std::shared_ptr<SessionEvents> events;
    {
        auto& registry = debug_session_registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.sessions.find(session_id);
        // An unknown session gives an empty log and a mark of 0, which is_paused reads as not
        // paused.
        if (it == registry.sessions.end()) return {};
        // The shared pointer keeps the log alive once the registry lock is released, even if the
        // session is removed meanwhile. The registry lock ends with this block, so the two locks
        // are not held together.
        events = it->second.events;
    }
    FetchedLog out;
    std::lock_guard lock(events->lock);
    const auto& entries = events->log.entries;
    // The comparison keeps the unsigned subtraction from wrapping: 250 entries skip 50, 120
    // entries skip none.
    const std::size_t skip = entries.size() > kFetchedEvents ? entries.size() - kFetchedEvents : 0;
    out.events.assign(entries.begin() + static_cast<std::ptrdiff_t>(skip), entries.end());
    out.resumed_through = events->log.resumed_through;
    return out;
}

// The session id is part of the key because debug_state merges several sessions' feeds, where
// equal sequence numbers can meet.
std::string entry_id(const DebugEvent& e) { return fmt::format("{}:{}", e.session_id, e.seq); }

Json adapter_object(const DebugAdapterInfo& a, std::size_t position) {
    // With a detail text this flag comes from the text and not from `available`: either phrase
    // below makes it false, otherwise it is true. An unavailable adapter can thus still show its
    // runtime as present.
    bool runtime_available = a.available;
    if (a.detail)
        runtime_available = a.detail->find("runtime missing") == std::string::npos &&
                            a.detail->find("CLI and") == std::string::npos;
    // One flat array, the program first and its arguments after it, or null when the adapter has
    // no command.
    Json adapter_command = nullptr;
    if (a.command) {
        adapter_command = Json::array({a.command->program});
        for (const auto& arg : a.command->args) adapter_command.push_back(arg);
    }
    Json blockers = Json::array();
    // Without a setup hint the message falls back to "Install" and the label, while fix_hint stays
    // null.
    if (!a.available)
        blockers.push_back({{"id", fmt::format("adapter-missing:{}", a.id)},
                            {"message", a.setup_hint.value_or(fmt::format("Install {}", a.label))},
                            {"severity", "warning"},
                            {"adapter_id", a.id},
                            {"fix_hint", or_null(a.setup_hint)}});
    // The JSON library reads a braced list as an object when each element is a pair that starts
    // with a string; an element of another form would turn the whole into an array.
    return {{"id", a.id},
            {"label", a.label},
            {"kind", kind_of_adapter(a.id)},
            {"priority", position},
            {"available", a.available},
            {"runtime_available", runtime_available},
            {"adapter_available", a.command.has_value()},
            {"runtime_command", Json::array({a.runtime})},
            {"adapter_command", adapter_command},
            {"version", nullptr},
            {"detail", or_null(a.detail)},
            {"setup_hint", or_null(a.setup_hint)},
            {"blockers", blockers}};
}

// The description is used twice, as the configuration's source and as the blocker's fix hint. The
// args and env written here are empty whatever the configuration holds.
Json config_object(const DebugLaunchConfig& c) {
    Json blockers = Json::array();
    if (!c.ready)
        blockers.push_back({{"id", fmt::format("config-blocked:{}", c.id)},
                            {"message", fmt::format("{} adapter is not ready", c.adapter_label)},
                            {"severity", "warning"},
                            {"adapter_id", c.adapter_id},
                            {"config_id", c.id},
                            {"fix_hint", c.description}});
    return {{"id", c.id},
            {"label", c.label},
            {"adapter_id", c.adapter_id},
            {"type", kind_of_adapter(c.adapter_id)},
            {"request", c.request},
            {"program", or_null(c.program)},
            {"cwd", c.cwd},
            {"args", Json::array()},
            {"env", Json::object()},
            {"source", c.description},
            {"status", c.ready ? "ready" : "blocked"},
            {"blockers", blockers}};
}

}  // namespace

// Walks from the newest event back and passes over a stop that has neither a reason nor a text:
// after a stop with reason "breakpoint" and a later bare one, the result is "breakpoint". It tells
// why the program last stopped, not that it is stopped now.
std::optional<std::string> latest_stop_reason(const std::vector<DebugEvent>& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->name != "stopped") continue;
        if (it->body && it->body->is_object())
            if (auto reason = str_member(*it->body, "reason")) return reason;
        if (it->text) return it->text;
    }
    return std::nullopt;
}

// Compares the highest sequence numbers, so the order of the vector does not matter. A stop at 12
// with a continue at 10 and a mark of 11 is paused; with a mark of 12 it is not, since the
// comparison is strict. No events at all means not paused.
bool is_paused(const std::vector<DebugEvent>& events, std::uint64_t resumed_through) {
    std::uint64_t stopped = 0;
    std::uint64_t resumed = resumed_through;
    for (const auto& e : events) {
        if (is_event(e, "stopped")) stopped = std::max(stopped, e.seq);
        else if (is_event(e, "continued") || is_event(e, "exited") || is_event(e, "terminated"))
            resumed = std::max(resumed, e.seq);
    }
    return stopped > resumed;
}

Json debug_session_detail(const DebugSession& session, Json& console, Json& events) {
    FetchedLog log = fetch_events(session.id);
    // Built apart from the shared lists because the same entries go both into this session's
    // object and onto the caller's lists.
    Json own_console = Json::array();
    Json own_events = Json::array();
    for (const auto& e : log.events) {
        // Output entries are added to the console feed and then to the event feed too, which takes
        // every entry.
        if (e.kind == "stderr" || e.kind == "console") {
            std::string category = "console";
            // A stderr entry keeps that category whatever its body says; a console entry takes the
            // body's category when that is a string.
            if (e.kind == "stderr") category = "stderr";
            else if (e.body && e.body->is_object())
                if (auto c = str_member(*e.body, "category")) category = *c;
            own_console.push_back({{"id", entry_id(e)},
                                   {"session_id", e.session_id},
                                   {"category", category},
                                   {"text", e.text.value_or(e.name)},
                                   {"timestamp", e.timestamp},
                                   {"source", e.name}});
        }
        own_events.push_back({{"id", entry_id(e)},
                              {"session_id", e.session_id},
                              {"event", e.name},
                              {"body", e.body.value_or(Json(nullptr))},
                              {"timestamp", e.timestamp}});
    }
    for (const auto& c : own_console) console.push_back(c);
    for (const auto& e : own_events) events.push_back(e);

    // An adapter that has ended holds no stopped program, whatever its log last said.
    const bool paused = session.status == "running" && is_paused(log.events, log.resumed_through);
    // The thread the program stopped in, while it is stopped.
    std::optional<std::int64_t> stopped_thread;
    // A stop whose body has no usable threadId is passed over. If none has one, the choice below
    // falls back to the first listed thread.
    if (paused)
        for (auto it = log.events.rbegin(); it != log.events.rend() && !stopped_thread; ++it)
            if (it->name == "stopped" && it->body && it->body->is_object())
                stopped_thread = int_member(*it->body, "threadId");
    const std::optional<std::string> stop_reason = latest_stop_reason(log.events);

    Json threads = Json::array(), stack = Json::array(), scopes = Json::array(), variables = Json::array();
    std::vector<std::int64_t> thread_ids, frame_ids, scope_refs;
    const auto thread_answer = try_request(session.id, "threads", Json::object());
    if (const Json* list = body_array(thread_answer, "threads")) {
        for (const auto& t : *list) {
            if (!t.is_object()) continue;
            auto id = int_member(t, "id");
            // Entries without a usable id are dropped, since the id is what the stack request
            // needs.
            if (!id) continue;
            thread_ids.push_back(*id);
            // An empty optional equals no id, so no thread is marked stopped unless the program is
            // paused. The reason belongs to the session and is the same in each entry.
            threads.push_back({{"id", *id},
                               {"name", str_member(t, "name").value_or("Thread")},
                               {"stopped", stopped_thread == *id},
                               {"reason", or_null(stop_reason)}});
        }
    }
    // The stack shown is the stopped thread's while the program is stopped (a multi-threaded
    // program stops in whichever thread hit the breakpoint), else the first thread's.
    std::optional<std::int64_t> shown_thread;
    // With threads 1, 4 and 7 listed, a stop in 4 shows 4, while a stop in 9 shows 1, because the
    // adapter no longer lists 9.
    if (!thread_ids.empty())
        shown_thread = stopped_thread && std::find(thread_ids.begin(), thread_ids.end(), *stopped_thread) != thread_ids.end()
                           ? *stopped_thread
                           : thread_ids.front();
    if (shown_thread) {
        auto answer = try_request(session.id, "stackTrace",
                                  Json{{"threadId", *shown_thread}, {"startFrame", 0}, {"levels", 50}});
        std::optional<fs::path> root;
        try {
            root = fs::path(session_repo_path(session.id));
        } catch (const AppError&) {
        }
        // Without the repository path the frames could not be placed, so the stack stays empty
        // even if the adapter answered, and scopes and variables with it.
        const Json* list = root ? body_array(answer, "stackFrames") : nullptr;
        // The conditional gives a temporary copy that the range-for keeps alive until the loop
        // ends; a null list simply loops zero times.
        for (const Json& f : list ? *list : Json::array()) {
            if (!f.is_object()) continue;
            auto id = int_member(f, "id");
            if (!id) continue;
            std::optional<std::string> source_path, rel_path;
            if (auto source = f.find("source"); source != f.end() && source->is_object())
                source_path = str_member(*source, "path");
            // Frames from outside the repository, such as library code, keep their source_path but
            // have a null rel_path. `root` is set whenever this loop has entries.
            if (source_path && confine::is_within(*root, fs::path(*source_path)))
                rel_path = to_repo_rel_path(*root, fs::path(*source_path).lexically_normal());
            frame_ids.push_back(*id);
            stack.push_back({{"id", *id},
                             {"name", str_member(f, "name").value_or("frame")},
                             {"rel_path", or_null(rel_path)},
                             {"source_path", or_null(source_path)},
                             {"line", or_null(u32_member(f, "line"))},
                             {"column", or_null(u32_member(f, "column"))},
                             {"raw", f}});
        }
    }
    if (!frame_ids.empty()) {
        // Only the first frame kept is opened, the same one reported as active_frame_id.
        auto answer = try_request(session.id, "scopes", Json{{"frameId", frame_ids.front()}});
        if (const Json* list = body_array(answer, "scopes")) {
            for (const auto& s : *list) {
                if (!s.is_object()) continue;
                auto name = str_member(s, "name");
                auto ref = int_member(s, "variablesReference");
                if (!name || !ref) continue;
                auto expensive = s.find("expensive");
                scope_refs.push_back(*ref);
                // The variables reference doubles as the scope's id. A missing or non-boolean
                // "expensive" counts as false.
                scopes.push_back({{"id", *ref},
                                  {"variables_reference", *ref},
                                  {"name", *name},
                                  {"expensive", expensive != s.end() && expensive->is_boolean() && expensive->get<bool>()},
                                  {"raw", s}});
            }
        }
    }
    if (!scope_refs.empty()) {
        auto answer = try_request(session.id, "variables", Json{{"variablesReference", scope_refs.front()}});
        if (const Json* list = body_array(answer, "variables")) {
            for (const auto& v : *list) {
                if (!v.is_object()) continue;
                auto name = str_member(v, "name");
                if (!name) continue;
                // A missing reference becomes 0, which in the debug adapter protocol means the
                // value has no children to fetch.
                variables.push_back({{"name", *name},
                                     {"value", str_member(v, "value").value_or("")},
                                     {"type", or_null(str_member(v, "type"))},
                                     {"evaluate_name", or_null(str_member(v, "evaluateName"))},
                                     {"variables_reference", int_member(v, "variablesReference").value_or(0)},
                                     {"scope_id", nullptr},
                                     {"raw", v}});
            }
        }
    }

    const bool ended = session.status == "stopped" || session.status == "exited";
    // "paused" exists only in this view; the session record itself still says "running". The stop
    // time is the last activity of a session that has ended, and null before that.
    return {{"id", session.id},
            {"config_id", session.config_id},
            {"adapter_id", session.adapter_id},
            {"label", session.label},
            {"status", paused ? std::string("paused") : session.status},
            {"started_at", session.started_at},
            {"stopped_at", ended ? Json(session.last_activity_at) : Json(nullptr)},
            {"stop_reason", or_null(stop_reason)},
            {"active_thread_id", or_null(shown_thread)},
            {"active_frame_id", frame_ids.empty() ? Json(nullptr) : Json(frame_ids.front())},
            {"threads", threads},
            {"stack", stack},
            {"scopes", scopes},
            {"variables", variables},
            {"console", own_console},
            {"events", own_events},
            {"last_error", or_null(session.last_error)}};
}

Json debug_state(std::string_view repo_path) {
    DebugEnvironment env = build_debug_environment(repo_path);
    // Lookups use the path the environment returned, not the caller's argument, so breakpoints and
    // sessions are matched by the same spelling.
    std::vector<DebugBreakpoint> breakpoints = list_breakpoints(env.repo_path);
    std::vector<DebugSession> sessions = list_repo_sessions(env.repo_path);
    // This order also decides the merged feeds and the active session, so it has to come before
    // the loop. Sessions with equal start times keep their listed order.
    std::stable_sort(sessions.begin(), sessions.end(),
                     [](const DebugSession& a, const DebugSession& b) { return a.started_at > b.started_at; });

    Json console = Json::array(), events = Json::array(), session_objects = Json::array();
    // Each call sends its adapter up to four requests, one session after another. The merged feeds
    // are therefore grouped by session and not sorted by time.
    for (const auto& s : sessions) session_objects.push_back(debug_session_detail(s, console, events));

    Json adapters = Json::array();
    for (std::size_t i = 0; i < env.adapters.size(); ++i) adapters.push_back(adapter_object(env.adapters[i], i + 1));
    Json configs = Json::array();
    Json selected = nullptr;
    for (const auto& c : env.launch_configs) {
        configs.push_back(config_object(c));
        // The first ready configuration in listed order is preselected; it stays null when none is
        // ready.
        if (c.ready && selected.is_null()) selected = c.id;
    }
    Json blockers = Json::array();
    for (const auto& b : env.blockers)
        blockers.push_back({{"id", b.code},
                            {"message", b.message},
                            {"severity", b.severity},
                            {"adapter_id", nullptr},
                            {"config_id", nullptr},
                            {"fix_hint", nullptr}});
    Json bp_list = Json::array();
    // The record serialiser's result is parsed again so that the breakpoint is embedded as an
    // object and not as a quoted string.
    for (const auto& bp : breakpoints) bp_list.push_back(Json::parse(records::to_json(bp)));

    return {{"repo_path", env.repo_path},
            {"checked_at", env.checked_at},
            {"adapters", adapters},
            {"launch_configs", configs},
            {"selected_config_id", selected},
            {"sessions", session_objects},
            {"active_session_id", sessions.empty() ? Json(nullptr) : Json(sessions.front().id)},
            {"breakpoints", bp_list},
            {"blockers", blockers},
            {"console", console},
            {"events", events}};
}

}  // namespace qm::ide::debugger
