#pragma once
// Everything the debugger panel shows for one repository in one call: the adapters and launch
// configurations with their blockers, the breakpoints, and every session with a live look into
// its adapter (threads, the stack of the thread that stopped or else of the first one, the top
// frame's scopes, the first scope's variables) plus the console and event feeds from the
// sessions' logs. Nothing is cached.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "features/ide/debugger/records.hpp"
#include "features/ide/debugger/session.hpp"

namespace qm::ide::debugger {

// The state object. Throws the environment's, the breakpoint list's and the session list's
// errors; nothing an adapter does (or fails to do) fails it.
nlohmann::json debug_state(std::string_view repo_path);

// One session's object; its console and event entries are appended to the two lists as well.
nlohmann::json debug_session_detail(const DebugSession& session, nlohmann::json& console, nlohmann::json& events);

// The reason of the newest "stopped" event that names one (its body's reason, else its text).
std::optional<std::string> latest_stop_reason(const std::vector<DebugEvent>& events);

// Whether the program is stopped now: the newest "stopped" event is later than every
// "continued", "exited" and "terminated" and than `resumed_through` (the last successful
// continue or step).
bool is_paused(const std::vector<DebugEvent>& events, std::uint64_t resumed_through);

}  // namespace qm::ide::debugger
