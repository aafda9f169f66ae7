/*
 * Judges which rule limits a job by turning an instant into a local minute and weekday and walking
 * the rules in list order until one applies. throttle_eval_now feeds the stored rules and the
 * current time into evaluate_throttle, which reads neither store nor clock and so gives the same
 * answer for the same arguments. Where rules overlap, their order in the list decides. Edits go
 * through change_backup_mirroring_store, and no state is kept here between calls.
 */
#include "features/backup/throttle.hpp"

#include <time.h>

#include <algorithm>

#include "core/error/app_error.hpp"
#include "core/platform/time_text.hpp"
#include "features/backup/policy_lists.hpp"

namespace qm::backup {

LocalMinute local_minute_at(std::int64_t utc_ms) {
    // Seconds rounded towards negative infinity, so an instant just before the epoch is still in
    // the minute before it.
    std::int64_t secs = utc_ms / 1000;
    // Division truncates towards zero: -1 ms gives 0 with remainder -1, and this step makes it
    // second -1, which in UTC is 23:59 and not 00:00.
    if (utc_ms % 1000 < 0) --secs;
    const time_t t = static_cast<time_t>(secs);
    ::tzset();
    std::tm tm{};
    // localtime_r need not read TZ itself, hence the tzset call before it. A failed conversion
    // answers minute 0 of weekday 0.
    if (::localtime_r(&t, &tm) == nullptr) return {};
    return {static_cast<std::uint16_t>(tm.tm_hour * 60 + tm.tm_min), static_cast<std::uint8_t>(tm.tm_wday)};
}

bool throttle_rule_in_force(const ThrottleRule& rule, std::string_view job_id, LocalMinute at) {
    if (!rule.enabled) return false;
    if (!rule.job_id.empty() && rule.job_id != job_id) return false;
    if (!rule.days.empty() && std::find(rule.days.begin(), rule.days.end(), at.weekday) == rule.days.end())
        return false;
    if (rule.start_min <= rule.end_min) return rule.start_min <= at.minute && at.minute < rule.end_min;
    // The window runs past midnight: with start 1320 and end 360, minutes 1380 and 300 are inside
    // and 720 is not.
    return at.minute >= rule.start_min || at.minute < rule.end_min;
}

ThrottleEvaluation evaluate_throttle(const std::vector<ThrottleRule>& rules, std::string_view job_id, LocalMinute at) {
    ThrottleEvaluation out;
    out.now_min = at.minute;
    out.now_dow = at.weekday;
    for (const ThrottleRule& rule : rules) {
        if (!throttle_rule_in_force(rule, job_id, at)) continue;
        out.rule_id = rule.id;
        out.max_kbps = rule.max_kbps;
        out.paused = rule.max_kbps == 0;
        break;
    }
    return out;
}

void check_throttle_rule(const ThrottleRule& rule) {
    require_key(rule.id, "throttle id required");
    // The end is excluded, so it may be 1440: 0 to 1440 covers the whole day, its last minute 1439
    // included.
    if (rule.start_min > 1439 || rule.end_min > 1440) throw AppError::invalid("minute-of-day out of range");
}

std::vector<ThrottleRule> list_throttle_rules() { return load_backup_mirroring_store().throttle_rules; }

std::vector<ThrottleRule> upsert_throttle_rule(const ThrottleRule& rule) {
    check_throttle_rule(rule);
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               upsert_by_key(s.throttle_rules, rule, &ThrottleRule::id);
           })
        .throttle_rules;
}

std::vector<ThrottleRule> remove_throttle_rule(const std::string& id) {
    return change_backup_mirroring_store([&](BackupMirroringStore& s) {
               std::erase_if(s.throttle_rules, [&](const ThrottleRule& r) { return r.id == id; });
           })
        .throttle_rules;
}

ThrottleEvaluation throttle_eval_now(std::string_view job_id) {
    const auto store = load_backup_mirroring_store();
    const std::int64_t now = time_text::unix_now_ms();
    return evaluate_throttle(store.throttle_rules, job_id, local_minute_at(now));
}

}  // namespace qm::backup
