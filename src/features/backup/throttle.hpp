#pragma once
// Bandwidth throttle rules: keeping the list and telling which rule is in force for a sync job at
// a local minute of the week.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"
#include "features/backup/mirroring_records.hpp"

namespace qm::backup {

// The rule in force for one job, and the local moment it was judged by.
struct ThrottleEvaluation {
    std::optional<std::string> rule_id;    // none: no rule in force
    std::optional<std::uint32_t> max_kbps;
    bool paused = false;                   // a rule in force with max_kbps 0
    std::uint16_t now_min = 0;             // local hour * 60 + minute
    std::uint8_t now_dow = 0;              // 0 Sunday .. 6 Saturday

    bool operator==(const ThrottleEvaluation&) const = default;
};

constexpr auto record_fields(const ThrottleEvaluation*) {
    using namespace records;
    using R = ThrottleEvaluation;
    return record<R>("ThrottleEvaluation",
                     opt("rule_id", &R::rule_id),
                     opt("max_kbps", &R::max_kbps),
                     req("paused", &R::paused),
                     req("now_min", &R::now_min),
                     req("now_dow", &R::now_dow));
}

// A minute of the local week.
struct LocalMinute {
    std::uint16_t minute = 0;  // 0 .. 1439
    std::uint8_t weekday = 0;  // 0 Sunday .. 6 Saturday
};

// The local wall-clock minute and weekday of an instant (milliseconds since the Unix epoch), with
// the zone's offset at that instant (TZ is read anew).
LocalMinute local_minute_at(std::int64_t utc_ms);

// Whether `rule` limits `job_id` at `at`: enabled, for every job or this one (byte for byte), on
// this weekday (no days: every day) and inside its window (end excluded; a start after the end
// runs past midnight; equal ends are empty).
bool throttle_rule_in_force(const ThrottleRule& rule, std::string_view job_id, LocalMinute at);

// The first rule in list order that is in force.
ThrottleEvaluation evaluate_throttle(const std::vector<ThrottleRule>& rules, std::string_view job_id, LocalMinute at);

// Refuses a blank id ("throttle id required") and minutes past the day ("minute-of-day out of
// range"), both Invalid, the id tested first.
void check_throttle_rule(const ThrottleRule& rule);

// Store operations; each answers the whole list as saved. Upsert checks the rule before the
// store is read; remove drops every rule of that id and saves even when none matched.
std::vector<ThrottleRule> list_throttle_rules();
std::vector<ThrottleRule> upsert_throttle_rule(const ThrottleRule& rule);
std::vector<ThrottleRule> remove_throttle_rule(const std::string& id);

// evaluate_throttle over the stored rules at the current local minute.
ThrottleEvaluation throttle_eval_now(std::string_view job_id);

}  // namespace qm::backup
