#pragma once
// Starting a debugging session: a built-in launch configuration picked for the repository, its
// debug adapter started as a child process with piped standard streams and the session's two
// reader threads, the session registered, and the adapter taken through the start-up requests.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/ide/debugger/records.hpp"

namespace qm::ide::debugger {

struct LaunchInput {
    std::string repo_path;
    std::string config_id;
    std::optional<std::string> rel_path;  // the file to debug
    std::optional<nlohmann::json> extra_arguments;  // launch arguments set over the configuration's
};

// The adapter is asked to initialize (answer awaited), sent the launch request, given up to
// 10 s to say it is initialized, then sent the repository's breakpoints, the exception filters
// and configurationDone; the launch answer is awaited last, since adapters answer it only once
// the configuration is done. Fails before anything starts with the trust gate's, the
// environment's and the configuration's errors; a failure after the session was registered
// leaves it registered, with its log, for the state view and the stop action.
DebugSession debug_launch(const LaunchInput& input);

// The arguments of "initialize", members in ascending order.
nlohmann::json dap_initialize_arguments(std::string_view adapter_id);

// Appends the session's "started" entry (lifecycle) while the registry is locked.
void push_session_started_event(std::string_view session_id, std::string text, nlohmann::json body);

}  // namespace qm::ide::debugger
