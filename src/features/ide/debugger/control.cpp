#include "features/ide/debugger/control.hpp"

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/debugger/dap_transport.hpp"
#include "features/ide/debugger/session.hpp"

namespace qm::ide::debugger {

namespace {

struct ThreadAction {
    std::string_view action;
    std::string_view command;
    bool resumes;  // a success means the program runs again
};

constexpr ThreadAction kThreadActions[] = {
    {"continue", "continue", true}, {"pause", "pause", false},    {"step_over", "next", true},
    {"step_in", "stepIn", true},    {"step_out", "stepOut", true},
};

bool blank(const std::optional<std::string>& text) { return !text || utf8::trim_white_space(*text).empty(); }

std::shared_ptr<SessionEvents> session_events(std::string_view session_id) {
    auto& registry = debug_session_registry();
    std::lock_guard lock(registry.lock);
    auto it = registry.sessions.find(std::string(session_id));
    return it == registry.sessions.end() ? nullptr : it->second.events;
}

Json stop_session(const std::string& session_id) {
    try {
        dap_send_request(session_id, "disconnect", Json{{"restart", false}, {"terminateDebuggee", true}}, 2500);
    } catch (const AppError&) {
        // Whatever the adapter says, or whether it says anything, the session ends.
    }
    DebugSession record;
    {
        auto& registry = debug_session_registry();
        std::lock_guard lock(registry.lock);
        auto it = registry.sessions.find(session_id);
        if (it == registry.sessions.end())
            throw AppError::invalid(fmt::format("debug session '{}' not found", session_id));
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

std::int64_t active_thread_id(std::string_view session_id) {
    auto events = session_events(session_id);
    if (!events) return 1;
    std::lock_guard lock(events->lock);
    for (auto it = events->log.entries.rbegin(); it != events->log.entries.rend(); ++it) {
        if (it->name != "stopped" || it->kind != "execution") continue;
        if (it->body && it->body->is_object()) {
            auto id = it->body->find("threadId");
            if (id != it->body->end() && id->is_number_integer()) return id->get<std::int64_t>();
        }
        return 1;
    }
    return 1;
}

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
    if (input.action == "stop") return stop_session(session_id);
    const ThreadAction* action = nullptr;
    for (const auto& a : kThreadActions)
        if (a.action == input.action) action = &a;
    if (!action) throw AppError::invalid(fmt::format("unsupported debugger control action '{}'", input.action));

    DapResponse response =
        dap_send_request(session_id, action->command, Json{{"threadId", active_thread_id(session_id)}});
    if (response.success && action->resumes) {
        // A "stopped" logged before the request went out belongs to the stop just left.
        if (auto events = session_events(session_id)) {
            std::lock_guard lock(events->lock);
            events->log.resumed_through = std::max(events->log.resumed_through, response.events_before_send);
        }
    }
    DebugSession record = debug_session_summary(session_id);
    return {{"message", response.message ? Json(*response.message) : Json(nullptr)},
            {"raw", response.response},
            {"session", debug_session_view(record)},
            {"status", response.success ? "running" : "error"}};
}

Json debug_evaluate(const EvaluateInput& input) {
    const std::string expression(utf8::trim_white_space(input.expression));
    if (expression.empty()) throw AppError::invalid("expression is required");
    std::string session_id;
    if (!blank(input.session_id)) session_id = *input.session_id;
    else if (input.repo_path) session_id = first_session_id(*input.repo_path);
    else throw AppError::invalid("session_id is required");

    Json arguments = {{"expression", expression}, {"context", input.context.value_or("repl")}};
    if (input.frame_id) arguments["frameId"] = *input.frame_id;
    DapResponse response = dap_send_request(session_id, "evaluate", std::move(arguments));

    const Json body = response.body.value_or(Json(nullptr));
    auto member = [&](const char* key, bool want_string) -> Json {
        if (!body.is_object()) return nullptr;
        auto it = body.find(key);
        if (it == body.end()) return nullptr;
        if (want_string ? it->is_string() : it->is_number()) return *it;
        return nullptr;
    };
    Json result = member("result", true);
    return {{"expression", expression},
            {"result", result.is_string() ? result : Json("")},
            {"type", member("type", true)},
            {"variables_reference", member("variablesReference", false)},
            {"named_variables", member("namedVariables", false)},
            {"indexed_variables", member("indexedVariables", false)},
            {"frame_id", input.frame_id ? Json(*input.frame_id) : Json(nullptr)},
            {"raw", response.body ? *response.body : Json(nullptr)}};
}

}  // namespace qm::ide::debugger
