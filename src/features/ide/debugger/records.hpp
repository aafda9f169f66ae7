#pragma once
// The two debugger records that cross the command channel: the summary of one debugging session
// and one source breakpoint. Written with their keys in declaration order, every absent optional
// value as null, so the front end always sees the same keys.
#include <cstdint>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::ide::debugger {

// One debugging session as the front end sees it: a snapshot of the registered session with its
// status at that moment ("running", "exited" or "stopped"), never stored.
struct DebugSession {
    std::string id;
    std::string repo_path;
    std::string adapter_id;
    std::string adapter_label;
    std::string config_id;
    std::string label;
    std::string status;
    std::optional<std::uint32_t> pid;
    std::string started_at;
    std::string last_activity_at;
    std::uint64_t idle_ms = 0;
    std::uint64_t event_count = 0;
    std::optional<std::string> last_error;

    bool operator==(const DebugSession&) const = default;
};

constexpr auto record_fields(const DebugSession*) {
    using namespace records;
    using R = DebugSession;
    return record<R>("DebugSession", req("id", &R::id), req("repo_path", &R::repo_path),
                     req("adapter_id", &R::adapter_id), req("adapter_label", &R::adapter_label),
                     req("config_id", &R::config_id), req("label", &R::label), req("status", &R::status),
                     opt("pid", &R::pid), req("started_at", &R::started_at),
                     req("last_activity_at", &R::last_activity_at), req("idle_ms", &R::idle_ms),
                     req("event_count", &R::event_count), opt("last_error", &R::last_error));
}

// One line breakpoint of a repository file. `verified` and `message` are the adapter's verdict,
// absent until an adapter answered for it.
struct DebugBreakpoint {
    std::string id;
    std::string repo_path;  // canonical root, "/" separators
    std::string rel_path;   // normalised, "/" separators
    std::string abs_path;   // root joined with rel_path, "/" separators
    std::uint32_t line = 1;
    std::optional<std::uint32_t> column;
    std::optional<std::string> condition;
    std::optional<std::string> hit_condition;
    std::optional<std::string> log_message;
    bool enabled = true;
    std::optional<bool> verified;
    std::optional<std::string> message;

    bool operator==(const DebugBreakpoint&) const = default;
};

constexpr auto record_fields(const DebugBreakpoint*) {
    using namespace records;
    using R = DebugBreakpoint;
    return record<R>("DebugBreakpoint", req("id", &R::id), req("repo_path", &R::repo_path),
                     req("rel_path", &R::rel_path), req("abs_path", &R::abs_path), req("line", &R::line),
                     opt("column", &R::column), opt("condition", &R::condition),
                     opt("hit_condition", &R::hit_condition), opt("log_message", &R::log_message),
                     req("enabled", &R::enabled), opt("verified", &R::verified), opt("message", &R::message));
}

}  // namespace qm::ide::debugger
