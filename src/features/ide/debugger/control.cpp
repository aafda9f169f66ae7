/*
 * Turns the panel's control actions and evaluations into adapter requests and shapes the answers
 * as JSON. An action or evaluation first settles on a session, then works out a thread or frame
 * from that session's event log, then sends the request and waits for it. The registry lock guards
 * the session table and each session's own lock guards its log; neither is held while a request is
 * under way, so a session can vanish between two steps and is looked up again each time. Stopping
 * takes a separate path that also ends the adapter's processes.
 */
#include "features/ide/debugger/control.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/debugger/dap_transport.hpp"
#include "features/ide/debugger/session.hpp"
#include "features/ide/debugger/state_view.hpp"

namespace qm::ide::debugger {

namespace {

// One row of the table that maps a panel action to an adapter command, so "step_over" is sent as
// "next".
struct ThreadAction {
    std::string_view action;
    std::string_view command;
    bool resumes;  // a success means the program runs again
};

constexpr ThreadAction kThreadActions[] = {
    {"continue", "continue", true}, {"pause", "pause", false},    {"step_over", "next", true},
    {"step_in", "stepIn", true},    {"step_out", "stepOut", true},
};

// Absent, empty and white-space-only text all count as blank, so a session id of "  " is treated
// as not given.
bool blank(const std::optional<std::string>& text) { return !text || utf8::trim_white_space(*text).empty(); }

// Copies the shared pointer under the registry lock, so the log stays alive for the caller even if
// the session is erased right after. Null when the session is not registered.
std::shared_ptr<SessionEvents> session_events(std::string_view session_id) {
    auto& registry = debug_session_registry();
    std::lock_guard lock(registry.lock);
    auto it = registry.sessions.find(std::string(session_id));
    return it == registry.sessions.end() ? nullptr : it->second.events;
}

Json stop_session(const std::string& session_id) {
    try {
        // Asks the adapter to end the program in good order and gives it 2.5 seconds. The registry
        // is not locked meanwhile, so other sessions carry on.
        dap_send_request(session_id, "disconnect", Json{{"restart", false}, {"terminateDebuggee", true}}, 2500);
    } catch (const AppError&) {
        // Whatever the adapter says, or whether it says anything, the session ends.
    }
    DebugSession record;
    {
        auto& registry = debug_session_registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.sessions.find(session_id);
        // An unknown id is reported here, since the failed request above was swallowed. It also
        // catches a second stop that removed the session while this one was waiting.
        if (it == registry.sessions.end())
            throw AppError::invalid(fmt::format("debug session '{}' not found", session_id));
        // Taken out of the registry before the processes are killed. The lock is held to the end
        // of the block, so no other call finds a half-stopped session.
        DebugSessionEntry entry = std::move(it->second);
        registry.sessions.erase(it);
        if (entry.child) {
            // The whole group: the adapter and the program it started.
            entry.child->kill_group();
            (void)entry.child->wait();
        }
        record = debug_session_snapshot(entry, "stopped");
    }
    return {{"message", "Debug session stopped"}, {"session", debug_session_view(record)}, {"status", "stopped"}};
}

}  // namespace

namespace {

// The thread the newest "stopped" event names (1 when it names none, or there is none).
std::int64_t newest_stopped_thread(const std::deque<DebugEvent>& entries) {
    // Searched from the back: with stops in thread 3 and later in thread 5, the answer is 5. The
    // caller must hold the log's lock.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // The kind is checked too, because the log also holds adapter requests under their command
        // name, and one called "stopped" would not be a stop.
        if (it->name != "stopped" || it->kind != "execution") continue;
        if (it->body && it->body->is_object()) {
            auto id = it->body->find("threadId");
            if (id != it->body->end() && id->is_number_integer()) return id->get<std::int64_t>();
        }
        return 1;
    }
    return 1;
}

}  // namespace

// Gives a usable thread id in every case: an unknown session yields 1, just like a log without a
// stop.
std::int64_t active_thread_id(std::string_view session_id) {
    auto events = session_events(session_id);
    if (!events) return 1;
    std::lock_guard lock(events->lock);
    return newest_stopped_thread(events->log.entries);
}

// The fields that need a live adapter (threads, stack, scopes, variables) are present but empty,
// so the shape stays the same. The last error fills both "stop_reason" and "last_error".
Json debug_session_view(const DebugSession& record) {
    const Json reason = record.last_error ? Json(*record.last_error) : Json(nullptr);
    return {{"id", record.id},
            {"config_id", record.config_id},
            {"adapter_id", record.adapter_id},
            {"label", record.label},
            {"status", record.status},
            {"started_at", record.started_at},
            {"stopped_at", nullptr},
            {"stop_reason", reason},
            {"active_thread_id", nullptr},
            {"active_frame_id", nullptr},
            {"threads", Json::array()},
            {"stack", Json::array()},
            {"scopes", Json::array()},
            {"variables", Json::array()},
            {"console", Json::array()},
            {"events", Json::array()},
            {"last_error", reason}};
}

Json debug_control(const ControlInput& input) {
    const std::string session_id = blank(input.session_id) ? first_session_id(input.repo_path) : *input.session_id;
    // Handled before the table, as stopping is more than one thread request and must work even
    // when the adapter no longer answers.
    if (input.action == "stop") return stop_session(session_id);
    const ThreadAction* action = nullptr;
    for (const auto& a : kThreadActions)
        if (a.action == input.action) action = &a;
    // Checked before anything is sent, so a misspelt action leaves the program and the log as they
    // were.
    if (!action) throw AppError::invalid(fmt::format("unsupported debugger control action '{}'", input.action));

    DapResponse response =
        dap_send_request(session_id, action->command, Json{{"threadId", active_thread_id(session_id)}});
    if (response.success && action->resumes) {
        // A "stopped" logged before the request went out belongs to the stop just left.
        if (auto events = session_events(session_id)) {
            std::lock_guard lock(events->lock);
            // The mark is the log position from before the send, not the present one. If the
            // request went out at 12 and the step's own "stopped" is already logged as 14, marking
            // 12 keeps that new stop visible. The maximum keeps a slower, older request from
            // moving the mark back.
            events->log.resumed_through = std::max(events->log.resumed_through, response.events_before_send);
        }
    }
    DebugSession record = debug_session_summary(session_id);
    // A refusal by the adapter is not thrown: it comes back as status "error" with the adapter's
    // message and raw answer.
    return {{"message", response.message ? Json(*response.message) : Json(nullptr)},
            {"raw", response.response},
            {"session", debug_session_view(record)},
            {"status", response.success ? "running" : "error"}};
}

namespace {

// The thread the program is stopped in, while it is stopped.
std::optional<std::int64_t> paused_thread_id(std::string_view session_id) {
    auto events = session_events(session_id);
    if (!events) return std::nullopt;
    std::lock_guard lock(events->lock);
    const auto& entries = events->log.entries;
    // The pause test and the thread lookup run under one lock, so both see the same log.
    if (!is_paused({entries.begin(), entries.end()}, events->log.resumed_through)) return std::nullopt;
    return newest_stopped_thread(entries);
}

// The top frame of the stopped thread: what the panel shows as the active frame. Adapters
// evaluate locals only in a frame, so an evaluation without one would name nothing the user sees.
std::optional<std::int64_t> active_frame_id(std::string_view session_id) {
    auto thread = paused_thread_id(session_id);
    if (!thread) return std::nullopt;
    // Only one frame is asked for, as the top one is enough. A refusal or an odd answer means no
    // frame, but a timeout or a lost session throws on to the caller.
    DapResponse answer =
        dap_send_request(session_id, "stackTrace", Json{{"threadId", *thread}, {"startFrame", 0}, {"levels", 1}});
    if (!answer.success || !answer.body || !answer.body->is_object()) return std::nullopt;
    auto frames = answer.body->find("stackFrames");
    if (frames == answer.body->end() || !frames->is_array()) return std::nullopt;
    for (const auto& f : *frames) {
        if (!f.is_object()) continue;
        auto id = f.find("id");
        if (id != f.end() && id->is_number_integer()) return id->get<std::int64_t>();
    }
    return std::nullopt;
}

// The adapter's own words for a refused request: its message and its error object's format.
std::string refusal_text(const DapResponse& response) {
    std::string format;
    if (response.body && response.body->is_object())
        if (auto error = response.body->find("error"); error != response.body->end() && error->is_object())
            if (auto f = error->find("format"); f != error->end() && f->is_string()) format = f->get<std::string>();
    std::string message = response.message ? std::string(utf8::trim_white_space(*response.message)) : std::string();
    // With message "failed" and format "x is undefined" the text is "failed: x is undefined"; when
    // both are equal the words appear once.
    if (message.empty()) return format.empty() ? std::string("no reason given") : format;
    return format.empty() || format == message ? message : fmt::format("{}: {}", message, format);
}

}  // namespace

Json debug_evaluate(const EvaluateInput& input) {
    const std::string expression(utf8::trim_white_space(input.expression));
    if (expression.empty()) throw AppError::invalid("expression is required");
    std::string session_id;
    // A given session id wins over the repository, which is only used to find its first session.
    if (!blank(input.session_id)) session_id = *input.session_id;
    else if (input.repo_path) session_id = first_session_id(*input.repo_path);
    else throw AppError::invalid("session_id is required");

    // A frame id from the caller is taken as it is. Otherwise a paused program costs one extra
    // "stackTrace" request, and a running one is evaluated without a frame.
    const std::optional<std::int64_t> frame_id = input.frame_id ? input.frame_id : active_frame_id(session_id);
    Json arguments = {{"expression", expression}, {"context", input.context.value_or("repl")}};
    if (frame_id) arguments["frameId"] = *frame_id;
    DapResponse response = dap_send_request(session_id, "evaluate", std::move(arguments));
    if (!response.success)
        throw AppError::invalid(fmt::format("the debug adapter refused the evaluation: {}", refusal_text(response)));

    const Json body = response.body.value_or(Json(nullptr));
    // Reads one member leniently: a missing member, one of the wrong type or a body that is no
    // object gives null instead of an exception.
    auto member = [&](const char* key, bool want_string) -> Json {
        if (!body.is_object()) return nullptr;
        auto it = body.find(key);
        if (it == body.end()) return nullptr;
        if (want_string ? it->is_string() : it->is_number()) return *it;
        return nullptr;
    };
    // "result" is a string in every answer, empty when the adapter sent none, while the other
    // members may be null.
    Json result = member("result", true);
    return {{"expression", expression},
            {"result", result.is_string() ? result : Json("")},
            {"type", member("type", true)},
            {"variables_reference", member("variablesReference", false)},
            {"named_variables", member("namedVariables", false)},
            {"indexed_variables", member("indexedVariables", false)},
            {"frame_id", frame_id ? Json(*frame_id) : Json(nullptr)},
            {"raw", response.body ? *response.body : Json(nullptr)}};
}

}  // namespace qm::ide::debugger
