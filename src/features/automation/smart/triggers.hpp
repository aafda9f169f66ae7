#pragma once
// Smart-workflow triggers of a repository, as the rest of the program sees them: where a
// repository's rules file lives, its trigger rules, whether a rule fires for an event, and the
// post-CI firing the pipeline watch starts after a build changed status.
//
// This is the smallest layer that keeps those callers whole: rules are not stored yet, so every
// repository has no trigger and nothing fires. The matching and firing below already follow the
// rules' own logic, so only the store and the workflows behind it remain to be added.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/call/call.hpp"

namespace qm::smart {

struct TriggerRule {
    std::string id;
    std::string kind;  // "post_ci", ...
    std::map<std::string, std::string> params;
    std::string workflow_id;
    bool enabled = true;
    std::int64_t last_fired_epoch = 0;  // whole seconds since the epoch, 0 for never
};

// The rules of one repository (only its triggers so far).
struct RepoPolicyStore {
    std::vector<TriggerRule> triggers;
};

using EventParams = std::map<std::string, std::string>;

// "repo-{:016x}.json" (64-bit FNV-1a of the path's bytes) in the "smart-rules" folder beside
// config.toml. Creates nothing. Throws AppError Other "could not resolve OS config dir".
std::filesystem::path repo_smart_rules_path(std::string_view repo_path);

// The 64-bit FNV-1a hash of the bytes.
std::uint64_t fnv1a64(std::string_view bytes);

// The repository's rules. Rules are not stored yet: always the empty store.
RepoPolicyStore load_repo_smart_rules(const std::filesystem::path& rules_file);

// Whether the rule fires for the event. "post_ci": the rule's "status" (trimmed) is absent or
// blank, or equals the event's "status" ignoring ASCII letter case; never without an event
// status. Other kinds do not fire yet.
bool trigger_rule_matches(const TriggerRule& rule, const EventParams& event);

struct TriggerFired {
    bool ok = false;
    std::string message;
};

// Checks the rule again and runs its workflow. No workflow exists in this layer, so a rule that
// is on and matches answers "The workflow for this trigger no longer exists.".
TriggerFired fire_trigger_rule(ipc::AppHandle& app, const std::string& repo_path, const TriggerRule& rule,
                               const EventParams& event);

// The front-end event "autocommit::rule_ran" with {repo, rule, ok, message}; a failed delivery
// is ignored.
void emit_rule_ran(ipc::AppHandle& app, const std::string& repo_path, const std::string& rule_label, bool ok,
                   const std::string& message);

// Runs, one after another, every enabled "post_ci" rule of `rules` that matches the status, and
// reports each with emit_rule_ran under the label "Workflow". Never throws.
void fire_post_ci_triggers_from(ipc::AppHandle& app, const std::string& repo_path, const std::string& status,
                                const RepoPolicyStore& rules);

// The same with the repository's stored rules; when they cannot be found or read, nothing runs
// and nothing is reported. Never throws.
void fire_post_ci_triggers(ipc::AppHandle& app, const std::string& repo_path, const std::string& status);

}  // namespace qm::smart
