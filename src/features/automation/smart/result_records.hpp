/*
 * Plain reply records for the smart-rules commands, each paired with a constexpr record_fields
 * overload that binds literal key names to members. Data goes one way through them: a command
 * fills in a struct, and the records layer finds the overload by the struct's type and walks its
 * list of keys. Each std::optional member is listed with opt and each other member with req, in
 * the order the members are declared. Equality is memberwise, so a new member counts in
 * comparisons at once but needs its own entry in the list to be part of the record.
 */
#pragma once
// What the smart-rules commands answer: one record per reply, its keys in the order written.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::automation::smart {

// The outcome of one scheduled push. With fired left false, reason is the member meant to tell
// why, and the two output texts stay empty unless a command filled them.
struct CronPushFireResult {
    std::string id;
    bool fired = false;
    std::string reason;
    // stdout and stderr are macros in <cstdio>, but the key in the field list is a string literal,
    // so it stays "stdout" whatever the macro expands to.
    std::string stdout;
    std::string stderr;
    bool operator==(const CronPushFireResult&) const = default;
};
// The unnamed pointer is never read; its type alone selects the overload, and argument-dependent
// lookup finds it because the struct lives in this namespace. The using-directive stays inside the
// body so that req and opt don't leak into files that include this header.
constexpr auto record_fields(const CronPushFireResult*) {
    using namespace records;
    using R = CronPushFireResult;
    // The key text is independent of the member's name: renaming a member leaves the key alone,
    // while editing the literal changes what readers of the reply must look for.
    return record<R>("CronPushFireResult", req("id", &R::id), req("fired", &R::fired), req("reason", &R::reason),
                     req("stdout", &R::stdout), req("stderr", &R::stderr));
}

// A verdict on a cron expression. The default is invalid with no error text, so whoever fills it
// must set valid explicitly.
struct CronPushValidation {
    bool valid = false;
    std::optional<std::string> error;
    // The key names milliseconds, whereas CronPushJob::last_fire_epoch holds whole seconds:
    // 1700000000 there corresponds to 1700000000000 here, which is why 64 bits are needed.
    std::vector<std::int64_t> next_fires_ms;
    bool operator==(const CronPushValidation&) const = default;
};
constexpr auto record_fields(const CronPushValidation*) {
    using namespace records;
    using R = CronPushValidation;
    return record<R>("CronPushValidation", req("valid", &R::valid), opt("error", &R::error),
                     req("next_fires_ms", &R::next_fires_ms));
}

// Shows the stored count-push settings beside a live count. A default threshold here is 0, while a
// stored object that lacks the key reads as 5, so fill this from the loaded store and don't lean
// on the default.
struct CountPushStatus {
    bool enabled = false;
    std::uint32_t threshold = 0;
    // Absent means no anchor is set, which an empty string could not say clearly; since_anchor has
    // no such state and reads 0.
    std::optional<std::string> anchor_commit;
    std::uint32_t since_anchor = 0;
    bool operator==(const CountPushStatus&) const = default;
};
constexpr auto record_fields(const CountPushStatus*) {
    using namespace records;
    using R = CountPushStatus;
    return record<R>("CountPushStatus", req("enabled", &R::enabled), req("threshold", &R::threshold),
                     opt("anchor_commit", &R::anchor_commit), req("since_anchor", &R::since_anchor));
}

// The outcome of one count-push run. since_anchor is given whether or not a push happened, so a
// refusal can still show how far the count had come.
struct CountPushRunResult {
    bool pushed = false;
    std::string reason;
    std::uint32_t since_anchor = 0;
    // Optional because a run that doesn't push has no new anchor to report.
    std::optional<std::string> new_anchor;
    bool operator==(const CountPushRunResult&) const = default;
};
constexpr auto record_fields(const CountPushRunResult*) {
    using namespace records;
    using R = CountPushRunResult;
    return record<R>("CountPushRunResult", req("pushed", &R::pushed), req("reason", &R::reason),
                     req("since_anchor", &R::since_anchor), opt("new_anchor", &R::new_anchor));
}

// The first three members mirror the milestone fields of RepoPolicyStore; the rest are worked out
// for the moment of asking and have no place in the store.
struct MilestoneStatus {
    std::uint32_t commits_every = 0;
    std::uint32_t friday_every_nth = 0;
    std::int64_t last_tag_epoch = 0;
    std::uint32_t head_commit_count = 0;
    // The flag and the name are separate members and nothing here ties them together, so code that
    // fills this must set both. The defaults agree: no suggestion and no tag.
    bool tag_suggested = false;
    std::optional<std::string> suggested_tag;
    std::string reason;
    bool operator==(const MilestoneStatus&) const = default;
};
constexpr auto record_fields(const MilestoneStatus*) {
    using namespace records;
    using R = MilestoneStatus;
    return record<R>("MilestoneStatus", req("commits_every", &R::commits_every),
                     req("friday_every_nth", &R::friday_every_nth), req("last_tag_epoch", &R::last_tag_epoch),
                     req("head_commit_count", &R::head_commit_count), req("tag_suggested", &R::tag_suggested),
                     opt("suggested_tag", &R::suggested_tag), req("reason", &R::reason));
}

// The outcome of one tagging attempt. A tag name refused up front is reported by an exception, so
// tagged being false stands for an attempt that did not succeed.
struct MilestoneTagResult {
    bool tagged = false;
    std::string tag;
    std::string stdout;
    std::string stderr;
    bool operator==(const MilestoneTagResult&) const = default;
};
constexpr auto record_fields(const MilestoneTagResult*) {
    using namespace records;
    using R = MilestoneTagResult;
    return record<R>("MilestoneTagResult", req("tagged", &R::tagged), req("tag", &R::tag), req("stdout", &R::stdout),
                     req("stderr", &R::stderr));
}

// One local branch that pruning may remove, with the upstream it used to follow.
struct PruneCandidate {
    std::string branch;
    std::string upstream;
    // The one flag in these records that starts out true: a branch is listed as a candidate
    // precisely because its upstream is gone.
    bool gone = true;
    bool operator==(const PruneCandidate&) const = default;
};
constexpr auto record_fields(const PruneCandidate*) {
    using namespace records;
    using R = PruneCandidate;
    return record<R>("PruneCandidate", req("branch", &R::branch), req("upstream", &R::upstream), req("gone", &R::gone));
}

// Splits the requested names by outcome, so a partly successful run is an ordinary reply and not
// an error. failed holds names only, without a reason for each.
struct PruneApplyResult {
    std::vector<std::string> deleted;
    std::vector<std::string> failed;
    bool operator==(const PruneApplyResult&) const = default;
};
constexpr auto record_fields(const PruneApplyResult*) {
    using namespace records;
    using R = PruneApplyResult;
    return record<R>("PruneApplyResult", req("deleted", &R::deleted), req("failed", &R::failed));
}

// The reply of branch_prune_get and branch_prune_set.
struct AutoPruneSetting {
    // Off by default, the same as auto_prune_enabled in a fresh RepoPolicyStore.
    bool enabled = false;
    bool operator==(const AutoPruneSetting&) const = default;
};
constexpr auto record_fields(const AutoPruneSetting*) {
    using namespace records;
    return record<AutoPruneSetting>("AutoPruneSetting", req("enabled", &AutoPruneSetting::enabled));
}

// The outcome of firing one trigger; workflow_id is the same kind of id as
// TriggerRule::workflow_id, not the id of the trigger itself.
struct TriggerFireResult {
    bool fired = false;
    std::string workflow_id;
    std::string reason;
    bool operator==(const TriggerFireResult&) const = default;
};
constexpr auto record_fields(const TriggerFireResult*) {
    using namespace records;
    using R = TriggerFireResult;
    return record<R>("TriggerFireResult", req("fired", &R::fired), req("workflow_id", &R::workflow_id),
                     req("reason", &R::reason));
}

// The outcome of one pull on focus. ran being false covers the skipped cases, such as the switch
// being off or the tree not being clean, and reason tells them apart.
struct FocusPullResult {
    bool ran = false;
    std::string reason;
    std::string stdout;
    std::string stderr;
    // Kept apart from ran, so test ran first: the default false also stands in a reply where no
    // pull took place.
    bool fast_forward = false;
    bool operator==(const FocusPullResult&) const = default;
};
constexpr auto record_fields(const FocusPullResult*) {
    using namespace records;
    using R = FocusPullResult;
    return record<R>("FocusPullResult", req("ran", &R::ran), req("reason", &R::reason), req("stdout", &R::stdout),
                     req("stderr", &R::stderr), req("fast_forward", &R::fast_forward));
}

// Pairs the switch with the stored time of the last run, which starts at 0 in RepoPolicyStore too,
// so 0 is what a repository with no recorded run shows.
struct FocusPullSetting {
    bool enabled = false;
    std::int64_t last_run_epoch = 0;
    bool operator==(const FocusPullSetting&) const = default;
};
constexpr auto record_fields(const FocusPullSetting*) {
    using namespace records;
    using R = FocusPullSetting;
    return record<R>("FocusPullSetting", req("enabled", &R::enabled), req("last_run_epoch", &R::last_run_epoch));
}

// Joins the stored archive settings with the age of the last commit. stale_days is 0 here by
// default but 60 when a stored object lacks the key.
struct StaleArchiveStatus {
    std::uint32_t stale_days = 0;
    bool archived = false;
    // 0 stands for a commit time that could not be read. Check it before using the day count: at
    // clock time 1700000000, counting whole days from 0 would give 19675 and make the repository
    // look long abandoned.
    std::int64_t last_commit_epoch = 0;
    std::int64_t days_since_last_commit = 0;
    bool operator==(const StaleArchiveStatus&) const = default;
};
constexpr auto record_fields(const StaleArchiveStatus*) {
    using namespace records;
    using R = StaleArchiveStatus;
    return record<R>("StaleArchiveStatus", req("stale_days", &R::stale_days), req("archived", &R::archived),
                     req("last_commit_epoch", &R::last_commit_epoch),
                     req("days_since_last_commit", &R::days_since_last_commit));
}

// One hit of a scan over several repositories, hence the repo member that StaleArchiveStatus does
// without.
struct StaleRepo {
    std::string repo;
    // Signed 64-bit beside an unsigned 32-bit limit: comparing the two widens the limit, so a
    // negative age, as from a commit dated in the future, stays negative and below it.
    std::int64_t days_since_last_commit = 0;
    std::uint32_t stale_days = 0;
    bool operator==(const StaleRepo&) const = default;
};
constexpr auto record_fields(const StaleRepo*) {
    using namespace records;
    using R = StaleRepo;
    return record<R>("StaleRepo", req("repo", &R::repo), req("days_since_last_commit", &R::days_since_last_commit),
                     req("stale_days", &R::stale_days));
}

// A verdict on a flow document. Errors are a list, unlike the single error of CronPushValidation,
// so several problems can be reported at once.
struct FlowValidation {
    bool valid = false;
    std::vector<std::string> errors;
    // One count for each node kind that FlowNode lists: nodes of kinds trigger, action and action
    // would make 1, 2 and 0.
    std::uint64_t trigger_count = 0;
    std::uint64_t action_count = 0;
    std::uint64_t condition_count = 0;
    bool operator==(const FlowValidation&) const = default;
};
constexpr auto record_fields(const FlowValidation*) {
    using namespace records;
    using R = FlowValidation;
    return record<R>("FlowValidation", req("valid", &R::valid), req("errors", &R::errors),
                     req("trigger_count", &R::trigger_count), req("action_count", &R::action_count),
                     req("condition_count", &R::condition_count));
}

// Carries the text together with its parse error, so text that doesn't parse can still be handed
// back for editing.
struct RulesYamlReport {
    std::string yaml;
    std::optional<std::string> parse_error;
    // 0 fits both an empty rule list and text that failed to parse; parse_error is what separates
    // them.
    std::uint64_t rule_count = 0;
    bool operator==(const RulesYamlReport&) const = default;
};
constexpr auto record_fields(const RulesYamlReport*) {
    using namespace records;
    using R = RulesYamlReport;
    return record<R>("RulesYamlReport", req("yaml", &R::yaml), opt("parse_error", &R::parse_error),
                     req("rule_count", &R::rule_count));
}

// Keeps the configured commands apart from the detected ones, so a detected command can be shown
// without passing for the user's own choice. Only the configured pair and the switch have fields
// in RepoPolicyStore.
struct CommitLintSettings {
    bool enabled = false;
    std::optional<std::string> command;
    std::optional<std::string> quickfix_command;
    std::optional<std::string> detected_command;
    std::optional<std::string> detected_quickfix;
    bool operator==(const CommitLintSettings&) const = default;
};
constexpr auto record_fields(const CommitLintSettings*) {
    using namespace records;
    using R = CommitLintSettings;
    return record<R>("CommitLintSettings", req("enabled", &R::enabled), opt("command", &R::command),
                     opt("quickfix_command", &R::quickfix_command), opt("detected_command", &R::detected_command),
                     opt("detected_quickfix", &R::detected_quickfix));
}

// The outcome of one lint run. passed is meaningful only together with ran: both start false, and
// a lint that never ran must not be shown as a failed one.
struct CommitLintRunResult {
    bool ran = false;
    bool passed = false;
    std::string stdout;
    std::string stderr;
    // A plain string here, though optional in CommitLintSettings, so having no command shows as
    // empty text.
    std::string command;
    bool quickfix_offered = false;
    std::optional<std::string> quickfix_command;
    bool operator==(const CommitLintRunResult&) const = default;
};
constexpr auto record_fields(const CommitLintRunResult*) {
    using namespace records;
    using R = CommitLintRunResult;
    return record<R>("CommitLintRunResult", req("ran", &R::ran), req("passed", &R::passed), req("stdout", &R::stdout),
                     req("stderr", &R::stderr), req("command", &R::command),
                     req("quickfix_offered", &R::quickfix_offered), opt("quickfix_command", &R::quickfix_command));
}

// A proposal only, with nothing stashed yet. The branch is a required key even when no ticket or
// label could be derived from it.
struct TicketStashSuggestion {
    std::optional<std::string> suggested_label;
    std::optional<std::string> detected_ticket;
    std::string branch;
    bool operator==(const TicketStashSuggestion&) const = default;
};
constexpr auto record_fields(const TicketStashSuggestion*) {
    using namespace records;
    using R = TicketStashSuggestion;
    return record<R>("TicketStashSuggestion", opt("suggested_label", &R::suggested_label),
                     opt("detected_ticket", &R::detected_ticket), req("branch", &R::branch));
}

// The outcome of the stash itself, with the label as plain text because a stash attempt has one
// settled label.
struct TicketStashResult {
    bool stashed = false;
    std::string label;
    std::string stdout;
    std::string stderr;
    bool operator==(const TicketStashResult&) const = default;
};
constexpr auto record_fields(const TicketStashResult*) {
    using namespace records;
    using R = TicketStashResult;
    return record<R>("TicketStashResult", req("stashed", &R::stashed), req("label", &R::label),
                     req("stdout", &R::stdout), req("stderr", &R::stderr));
}

// Mirrors the two counts of GlobalPolicyStore, so it applies to the whole installation and not to
// one repository. Both read as 0 when the store lacks them.
struct StalePrPolicy {
    std::uint32_t stale_pr_days = 0;
    std::uint32_t stale_review_days = 0;
    bool operator==(const StalePrPolicy&) const = default;
};
constexpr auto record_fields(const StalePrPolicy*) {
    using namespace records;
    using R = StalePrPolicy;
    return record<R>("StalePrPolicy", req("stale_pr_days", &R::stale_pr_days),
                     req("stale_review_days", &R::stale_review_days));
}

// One pull request found stale, with enough identity to show it and open it without a second
// lookup.
struct StalePr {
    std::string provider;
    std::string host;
    std::string repo;
    std::int64_t number = 0;
    std::string title;
    std::string author;
    std::string web_url;
    std::string updated_at;
    std::int64_t days_stale = 0;
    std::optional<std::string> review_decision;
    // Dismissals are stored under "{repo}#{number}", so repo and number must keep the exact form
    // used there: repo "a/b" with number 12 matches "a/b#12".
    bool dismissed = false;
    bool operator==(const StalePr&) const = default;
};
constexpr auto record_fields(const StalePr*) {
    using namespace records;
    using R = StalePr;
    return record<R>("StalePr", req("provider", &R::provider), req("host", &R::host), req("repo", &R::repo),
                     req("number", &R::number), req("title", &R::title), req("author", &R::author),
                     req("web_url", &R::web_url), req("updated_at", &R::updated_at), req("days_stale", &R::days_stale),
                     opt("review_decision", &R::review_decision), req("dismissed", &R::dismissed));
}

// Advice with the facts behind it, so a reader can check the rationale against the counts and
// flags. All of these facts default to zero or false, which looks the same as a branch level with
// its base.
struct StrategyAdvice {
    std::string strategy;
    std::string rationale;
    std::uint32_t commit_count_ahead = 0;
    std::uint32_t commit_count_behind = 0;
    bool has_merge_commits = false;
    bool touches_shared_history = false;
    bool operator==(const StrategyAdvice&) const = default;
};
constexpr auto record_fields(const StrategyAdvice*) {
    using namespace records;
    using R = StrategyAdvice;
    return record<R>("StrategyAdvice", req("strategy", &R::strategy), req("rationale", &R::rationale),
                     req("commit_count_ahead", &R::commit_count_ahead),
                     req("commit_count_behind", &R::commit_count_behind),
                     req("has_merge_commits", &R::has_merge_commits),
                     req("touches_shared_history", &R::touches_shared_history));
}

// current is optional because a repository may have no version yet, while suggested is required
// and so needs a value even then.
struct VersionBumpAdvice {
    std::optional<std::string> current;
    std::string suggested;
    std::string bump;
    std::string rationale;
    std::vector<std::string> signals;
    bool operator==(const VersionBumpAdvice&) const = default;
};
constexpr auto record_fields(const VersionBumpAdvice*) {
    using namespace records;
    using R = VersionBumpAdvice;
    return record<R>("VersionBumpAdvice", opt("current", &R::current), req("suggested", &R::suggested),
                     req("bump", &R::bump), req("rationale", &R::rationale), req("signals", &R::signals));
}

// One conflicted file with its classification and a preview of the outcome.
struct AutoConflictEntry {
    std::string path;
    std::string kind;
    bool resolved = false;
    std::string preview;
    bool operator==(const AutoConflictEntry&) const = default;
};
constexpr auto record_fields(const AutoConflictEntry*) {
    using namespace records;
    using R = AutoConflictEntry;
    return record<R>("AutoConflictEntry", req("path", &R::path), req("kind", &R::kind), req("resolved", &R::resolved),
                     req("preview", &R::preview));
}

// Answers for one path and repeats path and kind, so it can be matched to its AutoConflictEntry;
// the resolved text is not sent back.
struct AutoConflictApplyResult {
    std::string path;
    bool applied = false;
    std::string kind;
    bool operator==(const AutoConflictApplyResult&) const = default;
};
constexpr auto record_fields(const AutoConflictApplyResult*) {
    using namespace records;
    using R = AutoConflictApplyResult;
    return record<R>("AutoConflictApplyResult", req("path", &R::path), req("applied", &R::applied),
                     req("kind", &R::kind));
}

}  // namespace qm::automation::smart
