#pragma once
// The smart-workflow tick: one background task for the life of the program. Every 15 seconds it
// starts the automation schedules that are due and the watchers whose files changed (each run a
// task of its own), notes schedule runs that were missed, and runs the smart-rules pass, which
// acts at most once a minute: scheduled pushes, push after N commits, milestone tags, pruning
// and the repositories' time, file-change and network triggers.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/call/call.hpp"
#include "features/automation/smart/rules_records.hpp"
#include "features/automation/smart/triggers.hpp"
#include "features/automation/workflow/firing.hpp"
#include "features/automation/workflow_records.hpp"

namespace qm::automation::smart {

// ---- the smart-rules pass ----

// What the pass keeps in memory, under one lock held only to read or change one entry.
struct SmartTickState {
    std::optional<std::int64_t> last_pass;
    std::map<std::string, std::int64_t> failures;     // step key -> last failure (epoch seconds)
    std::map<std::string, std::int64_t> prune_times;  // repository -> last automatic prune
    TriggerCheckState triggers;
};

// Changes the process-wide state under its lock.
void tick_state_update(const std::function<void(SmartTickState&)>& change);
// Back to the empty state (tests only).
void reset_tick_state_for_tests();

bool failed_recently(const std::string& key, std::int64_t now);
void record_rule_outcome(const std::string& key, bool ok, std::int64_t now);

// One pass at `now` (epoch seconds): nothing when the last pass began less than 60 s before.
// Never throws.
void smart_rules_pass(const std::shared_ptr<call::AppHandle>& app, std::int64_t now, bool detach_triggers = true);
// The per-repository steps of a pass.
void repo_rules_pass(const std::shared_ptr<call::AppHandle>& app, const RepoPolicyStore& rules, std::int64_t now,
                     std::int64_t since, bool detach_triggers = true);

// ---- schedules and watchers ----

// How the passes start a run: detached tasks in the program, in place in tests.
using TaskStarter = std::function<void(std::function<void()>)>;

// Due schedules started (each run is automation::fire_scheduled_workflow, which lets the
// schedule go from `inflight` when it ends), missed runs noted; `now_ms` is the cycle's clock.
void schedule_pass(const std::shared_ptr<call::AppHandle>& app, const automation::AutomationStore& snapshot,
                   std::map<std::string, std::int64_t>& schedule_starts,
                   const std::shared_ptr<automation::InflightSchedules>& inflight, std::int64_t now_ms,
                   const TaskStarter& start);
// Watchers whose fingerprint changed since the last cycle started, each run through
// automation::fire_watcher_workflow.
void watcher_pass(const std::shared_ptr<call::AppHandle>& app, const automation::AutomationStore& snapshot,
                  std::map<std::string, std::int64_t>& watcher_times, const TaskStarter& start);

// The newest modification time (ms) of a watched file or tree, or the reason it cannot be read.
std::expected<std::int64_t, std::string> watcher_fingerprint(const automation::WatcherRule& watcher);
// '?' one character, '*' any run, others equal ignoring ASCII case; the whole name must match.
bool watcher_glob_match(std::string_view glob, std::string_view name);

// The task: sleeps 15 s, runs a cycle, and so on. `sleep` waits and answers whether to go on
// (the program's never stops); `now_ms` is the clock. Never throws.
void smart_workflows_tick(const std::shared_ptr<call::AppHandle>& app,
                          const std::function<bool(std::chrono::milliseconds)>& sleep,
                          const std::function<std::int64_t()>& now_ms);
// The task as the program starts it once at start-up.
void start_smart_workflows_tick(const std::shared_ptr<call::AppHandle>& app);

}  // namespace qm::automation::smart
