#pragma once
// The offline gate: while offline mode is on, pull, push and fetch are queued in the offline
// queue (features/offline/offline_queue.hpp) instead of run; start-up installs it as git::run_git's gate.
#include <functional>
#include <string>
#include <vector>

namespace qm::offline {

// Called by run_git for a first argument of "pull", "push" or "fetch" (`op`). False when offline
// mode is off (the run goes on). True when the run is held back: a new entry was queued and saved,
// or an equal one (same repository path byte for byte, same operation and arguments) was already
// queued. `before_hold` runs first when offline mode is on; what it throws ends the run with
// nothing queued. Throws the save's AppError (the new entry stays queued in memory).
bool queue_if_offline(const std::string& repo_path, const std::string& op, const std::vector<std::string>& args,
                      const std::function<void()>& before_hold = {});

}  // namespace qm::offline
