#pragma once
// What auto-commit keeps while the program runs: the application handle its events go through,
// the running watchers, the pending pushes, the times of the last fetch on focus, and the passes
// under way. One process-wide record (autocommit_runtime()); tests make their own, with a clock
// they drive by hand. Each member has its own lock; where two are held, the watcher table is
// taken before the handle slot, never the other way round.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "core/platform/wait_clock.hpp"

namespace qm::autocommit {

// One running watcher: waking `cancel` ends its task at its next step.
struct WatcherHandle {
    std::shared_ptr<timing::WakeSignal> cancel;
};

// One scheduled push: `id` names it in events; waking `cancel` ends its wait.
struct PendingPush {
    std::string id;
    std::shared_ptr<timing::WakeSignal> cancel;
};

// A repository's pass under way, and whether another was asked for meanwhile (with the paths the
// watcher listed then): passes of one repository run one after the other, never side by side.
struct PassSlot {
    bool again = false;
    std::optional<std::vector<std::string>> paths;
};

struct AutoCommitRuntime {
    explicit AutoCommitRuntime(std::shared_ptr<timing::WaitClock> c = timing::real_clock()) : clock(std::move(c)) {}

    std::shared_ptr<timing::WaitClock> clock;
    // A format command still running after this long is killed with everything it started.
    std::chrono::milliseconds format_command_limit = std::chrono::minutes(10);

    // Stored once at start-up; until then events go nowhere.
    std::mutex slot_lock;
    std::shared_ptr<call::AppHandle> app;

    std::mutex watchers_lock;
    std::map<std::string, WatcherHandle> watchers;

    std::mutex pushes_lock;
    std::map<std::string, PendingPush> pending_pushes;

    // Repository path -> when it was last fetched because the main window gained focus.
    std::mutex focus_lock;
    std::map<std::string, timing::Instant> focus_fetch_times;

    std::mutex passes_lock;
    std::map<std::string, PassSlot> passes;

    // The stored application handle, or none.
    std::shared_ptr<call::AppHandle> app_handle();
};

// The process-wide runtime, made on first use and never destroyed (tasks may outlive exit).
std::shared_ptr<AutoCommitRuntime> autocommit_runtime();

}  // namespace qm::autocommit
