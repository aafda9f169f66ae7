#pragma once
// Workflow triggers of a repository: each binds one kind of event to an automation workflow.
// They fire from the command that fires one by hand, from the tick (time of day, file change,
// network back online), from losing the window's focus and from the pipeline watch (post-CI).
// One trigger never runs twice at the same time.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/call/call.hpp"
#include "features/automation/smart/result_records.hpp"
#include "features/automation/smart/rules_records.hpp"

namespace qm::automation::smart {

using TriggerEvent = std::map<std::string, std::string>;

// The five kinds a trigger may have.
bool is_trigger_kind(const std::string& kind);

// Whether the rule accepts the event (its `enabled` is not looked at).
bool trigger_rule_matches(const TriggerRule& rule, const TriggerEvent& event);

// Runs the rule's workflow when it is on, accepts the event and its workflow exists; the stored
// rule's `last_fired_epoch` is stamped before the run. Throws only the store's AppError.
TriggerFireResult fire_trigger_rule(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                    const TriggerRule& rule, const TriggerEvent& event);

// fire_trigger_rule, reported as "autocommit::rule_ran" under the label "Workflow". Never throws.
void fire_and_report(const std::shared_ptr<call::AppHandle>& app, const std::string& repo, const TriggerRule& rule,
                     const TriggerEvent& event);

// The commands' steps.
std::vector<TriggerRule> workflow_triggers_list(const std::string& repo);
TriggerRule workflow_triggers_upsert(const std::string& repo, TriggerRule rule);
bool workflow_triggers_delete(const std::string& repo, const std::string& id);
TriggerFireResult workflow_triggers_fire(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                         const std::string& id, const TriggerEvent& payload);

// What the pipeline watch calls when a repository's pipeline changed status: every enabled
// "post_ci" rule of the repository fires with {"status": status}, each reported. Never throws.
void fire_post_ci_triggers(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                           const std::string& status);

// ---- the tick's checks ----

// "HH:MM" with white space allowed around either number and the colon.
std::optional<std::pair<int, int>> parse_hhmm(std::string_view text);
// True when that local time of today or of yesterday falls in (since, now] (epoch seconds) and
// exists exactly once that day.
bool time_of_day_in_window(int hour, int minute, std::int64_t since, std::int64_t now);
// The newest modification time (epoch ms) of a file, or of the regular files below a folder
// (depth 8, the first 20 000 entries, links not followed); none when there is none.
std::optional<std::int64_t> newest_mtime(const std::filesystem::path& path);
// Host and port of a remote URL ("scheme://[user@]host[:port]/..." or "[user@]host:path").
std::optional<std::pair<std::string, std::uint16_t>> remote_host_port(std::string_view url);

// How long a reachability probe may take: name resolution, then the connection.
struct ProbeLimits {
    std::chrono::milliseconds resolve{4000};
    std::chrono::milliseconds connect{4000};
};
void set_probe_limits(ProbeLimits limits);
// Whether a TCP connection to the host can be made within the limits.
bool tcp_reachable(const std::string& host, std::uint16_t port);
// Whether the "origin" remote's host answers; false while offline mode is on (no probe is made).
bool network_online_check(const std::string& repo);

// Time and state the checks carry from pass to pass (kept by the smart-rules pass).
struct TriggerCheckState {
    std::map<std::string, std::int64_t> file_times;
    std::map<std::string, bool> online;
};

// The tick's check of a repository's "time_of_day", "file_change" and "network_online" rules.
// A rule that fires runs in a task of its own, so a long workflow never holds up the tick;
// `detach` false runs it in place (tests).
void run_trigger_checks(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                        const std::vector<TriggerRule>& triggers, std::int64_t now, std::int64_t since,
                        bool detach = true);

}  // namespace qm::automation::smart
