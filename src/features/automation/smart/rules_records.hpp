#pragma once
// The stored smart rules: one RepoPolicyStore per repository ("repo-{hash}.json") and one
// GlobalPolicyStore for the whole installation ("global.json"), with the parts they hold.
//
// Every key is written, in the order below, an absent optional value as null. Readers take keys in
// any order and skip keys they do not know (so a save drops them); a key given twice fails the
// read. The default member values are what a missing or blank file stands for; the two counts
// that a stored object lacks read as 5 and 60 instead (the third argument of `def`).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::automation::smart {

// One scheduled push of a repository.
struct CronPushJob {
    std::string id;
    std::string repo;
    std::string cron;
    bool enabled = false;
    std::int64_t last_fire_epoch = 0;         // whole seconds, 0 for never
    std::optional<std::string> last_outcome;  // "ok" or "fail"

    bool operator==(const CronPushJob&) const = default;
};

constexpr auto record_fields(const CronPushJob*) {
    using namespace records;
    using R = CronPushJob;
    return record<R>("CronPushJob", req("id", &R::id), req("repo", &R::repo), req("cron", &R::cron),
                     req("enabled", &R::enabled), def("last_fire_epoch", &R::last_fire_epoch),
                     def("last_outcome", &R::last_outcome));
}

// One workflow trigger of a repository.
struct TriggerRule {
    std::string id;
    std::string kind;  // "post_ci", "file_change", "focus_loss", "time_of_day", "network_online"
    std::map<std::string, std::string> params;
    std::string workflow_id;
    bool enabled = true;
    std::int64_t last_fired_epoch = 0;

    bool operator==(const TriggerRule&) const = default;
};

constexpr auto record_fields(const TriggerRule*) {
    using namespace records;
    using R = TriggerRule;
    return record<R>("TriggerRule", req("id", &R::id), req("kind", &R::kind), def("params", &R::params),
                     req("workflow_id", &R::workflow_id), def("enabled", &R::enabled),
                     def("last_fired_epoch", &R::last_fired_epoch));
}

struct FlowNode {
    std::string id;
    std::string kind;  // "trigger", "action", "condition"
    std::string label;
    std::map<std::string, std::string> params;
    float x = 0;
    float y = 0;

    bool operator==(const FlowNode&) const = default;
};

constexpr auto record_fields(const FlowNode*) {
    using namespace records;
    using R = FlowNode;
    return record<R>("FlowNode", req("id", &R::id), req("kind", &R::kind), req("label", &R::label),
                     def("params", &R::params), def("x", &R::x), def("y", &R::y));
}

struct FlowEdge {
    std::string from;
    std::string to;

    bool operator==(const FlowEdge&) const = default;
};

constexpr auto record_fields(const FlowEdge*) {
    using namespace records;
    using R = FlowEdge;
    return record<R>("FlowEdge", req("from", &R::from), req("to", &R::to));
}

// The flow composer's document of a repository.
struct FlowDoc {
    std::string name;
    std::vector<FlowNode> nodes;
    std::vector<FlowEdge> edges;

    bool operator==(const FlowDoc&) const = default;
};

constexpr auto record_fields(const FlowDoc*) {
    using namespace records;
    using R = FlowDoc;
    return record<R>("FlowDoc", req("name", &R::name), req("nodes", &R::nodes), req("edges", &R::edges));
}

// The rules of one repository.
struct RepoPolicyStore {
    std::string repo;  // the path the file belongs to, as the callers name it
    bool focus_pull_enabled = false;
    std::int64_t focus_pull_last_run_epoch = 0;
    bool count_push_enabled = false;
    std::uint32_t count_push_threshold = 0;
    std::optional<std::string> count_push_anchor_commit;
    std::uint32_t milestone_commits_every = 0;
    std::uint32_t milestone_friday_every_nth = 0;
    std::int64_t milestone_last_tag_epoch = 0;
    bool auto_prune_enabled = false;
    std::uint32_t archive_stale_days = 0;
    bool archive_archived = false;
    bool lint_enabled = false;
    std::optional<std::string> lint_command;
    std::optional<std::string> lint_quickfix_command;
    std::string rules_yaml;
    std::vector<TriggerRule> triggers;
    std::optional<FlowDoc> flow_doc;

    bool operator==(const RepoPolicyStore&) const = default;
};

inline constexpr std::uint32_t kStoredCountPushThreshold = 5;
inline constexpr std::uint32_t kStoredArchiveStaleDays = 60;

constexpr auto record_fields(const RepoPolicyStore*) {
    using namespace records;
    using R = RepoPolicyStore;
    return record<R>("RepoPolicyStore", def("repo", &R::repo), def("focus_pull_enabled", &R::focus_pull_enabled),
                     def("focus_pull_last_run_epoch", &R::focus_pull_last_run_epoch),
                     def("count_push_enabled", &R::count_push_enabled),
                     def("count_push_threshold", &R::count_push_threshold, kStoredCountPushThreshold),
                     def("count_push_anchor_commit", &R::count_push_anchor_commit),
                     def("milestone_commits_every", &R::milestone_commits_every),
                     def("milestone_friday_every_nth", &R::milestone_friday_every_nth),
                     def("milestone_last_tag_epoch", &R::milestone_last_tag_epoch),
                     def("auto_prune_enabled", &R::auto_prune_enabled),
                     def("archive_stale_days", &R::archive_stale_days, kStoredArchiveStaleDays),
                     def("archive_archived", &R::archive_archived), def("lint_enabled", &R::lint_enabled),
                     def("lint_command", &R::lint_command), def("lint_quickfix_command", &R::lint_quickfix_command),
                     def("rules_yaml", &R::rules_yaml), def("triggers", &R::triggers), def("flow_doc", &R::flow_doc));
}

// The rules that span repositories.
struct GlobalPolicyStore {
    std::vector<CronPushJob> cron_jobs;
    std::uint32_t stale_pr_days = 0;
    std::uint32_t stale_review_days = 0;
    std::map<std::string, std::int64_t> stale_dismissed;  // "{repo}#{number}" -> dismissal time

    bool operator==(const GlobalPolicyStore&) const = default;
};

constexpr auto record_fields(const GlobalPolicyStore*) {
    using namespace records;
    using R = GlobalPolicyStore;
    return record<R>("GlobalPolicyStore", def("cron_jobs", &R::cron_jobs), def("stale_pr_days", &R::stale_pr_days),
                     def("stale_review_days", &R::stale_review_days), def("stale_dismissed", &R::stale_dismissed));
}

}  // namespace qm::automation::smart
