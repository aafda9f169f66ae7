#pragma once
// Pushes the smart rules make by themselves: scheduled pushes (cron jobs of the global rules) and
// the push after a number of new commits (a repository's rule, counted from an anchor commit).
// Both push the checked-out branch by name through the push gate.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/automation/smart/result_records.hpp"
#include "features/automation/smart/rules_records.hpp"

namespace qm::automation::smart {

// ---- scheduled pushes ----

std::vector<CronPushJob> cron_push_list();
// Parses the whole cron text (Invalid with the parser's message), gives a blank id a fresh
// "cron-{seconds}" one, replaces the job of the same id in place or appends it; answers it.
CronPushJob cron_push_upsert(CronPushJob job);
// Removes every job of that id; the file is written either way. True when one went.
bool cron_push_delete(const std::string& id);
// The first five pieces of the text: whether they parse, and up to five next firing instants.
CronPushValidation cron_push_validate(const std::string& cron, std::int64_t now_ms);
// Runs the job now: a disabled job answers "job disabled"; a gate refusal, an offline-queued or
// unstartable push is a result with that text; the job's last run and outcome are stored.
// Throws Invalid "cron job not found: {}" and the store's errors.
CronPushFireResult fire_cron_push_job(const std::string& id);

// ---- push after N commits ----

// Commits from the anchor to HEAD; 0 without an anchor or when they cannot be counted.
std::uint32_t commits_since_anchor(const std::string& repo, const std::optional<std::string>& anchor);
CountPushStatus count_push_get(const std::string& repo);
// Stores the switch and the threshold (at least 1); switching on without an anchor anchors at
// HEAD, but only when HEAD resolves.
CountPushStatus count_push_set(const std::string& repo, bool enabled, std::uint32_t threshold);
// Pushes once the count reaches the threshold and moves the anchor to the new HEAD. Throws the
// store's errors, the gate's refusal and the offline gate's message.
CountPushRunResult count_push_run(const std::string& repo);

}  // namespace qm::automation::smart
