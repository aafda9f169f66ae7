/*
 * Delivers auto-commit events to the window and builds the outcome of a skipped pass. Events sent
 * through the runtime share its stored handle and slot_lock, and a failed delivery comes back as
 * text. Rule reports use a handle the caller passes and take no lock here.
 */
#include "features/autocommit/events.hpp"

#include "git/status.hpp"

namespace qm::autocommit {

std::optional<std::string> emit_autocommit_event(AutoCommitRuntime& runtime, const std::string& event,
                                                 const call::Json& payload) {
    // Held for the whole emit, so events leave one after another.
    std::lock_guard lock(runtime.slot_lock);
    // A missing handle gives the same empty answer as a delivered event, so callers cannot tell
    // the two apart.
    if (!runtime.app) return std::nullopt;
    try {
        if (runtime.app->emit(event, payload)) return std::nullopt;
        return "the window did not take the event " + event;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

AutoCommitOutcome autocommit_skip(AutoCommitRuntime& runtime, const std::string& repo, const std::string& reason,
                                  bool emit) {
    // The delivery result is dropped: the outcome carries the reason whether or not the window
    // heard of it.
    if (emit) (void)emit_autocommit_event(runtime, "autocommit::skipped", call::Json{{"repo", repo}, {"reason", reason}});
    AutoCommitOutcome out;
    out.repo = repo;
    out.skipped = reason;
    return out;
}

void emit_rule_ran(call::AppHandle* app, const std::string& repo, const std::string& rule, bool ok,
                   const std::string& message) {
    if (!app) return;
    try {
        (void)app->emit("autocommit::rule_ran",
                        call::Json{{"repo", repo}, {"rule", rule}, {"ok", ok}, {"message", message}});
    } catch (...) {
    }
}

std::string path_display_name(const std::string& path) { return git::last_path_name(path).value_or(path); }

}  // namespace qm::autocommit
