#pragma once
// Five-field cron expressions (minute hour day-of-month month day-of-week) matched against local
// time. A minute matches when all five fields match: day of month and day of week must both
// agree, so "0 9 13 * 5" means Friday the 13th only. Local minutes that a daylight-saving change
// skips never match; a minute shown twice (clocks turned back) counts only the first time.
//
// A field is "*", a number, a range "a-b", a step "*/n", "a-b/n" or "a/n" (from a to the field's
// end), or a comma-separated list of those.
#include <bitset>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::automation {

struct CronExpr {
    std::bitset<60> minutes;
    std::bitset<24> hours;
    std::bitset<32> days_of_month;  // 1..31
    std::bitset<13> months;         // 1..12
    std::bitset<7> days_of_week;    // 0 (Sunday) .. 6

    bool operator==(const CronExpr&) const = default;
};

// The text split at white space. Any number of fields other than five fails with "expected 5
// fields (minute hour dom month dow), got {}"; a bad field fails with "invalid {name} field
// '{text}': {why}".
std::expected<CronExpr, std::string> parse_cron(std::string_view text);

// A local wall-clock minute.
struct LocalMinute {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int weekday = 4;  // 0 (Sunday) .. 6

    bool operator==(const LocalMinute&) const = default;
};

bool cron_matches(const CronExpr& expr, const LocalMinute& at);

// The local minute an instant falls in (TZ as the process sees it now); none when it cannot be
// told.
std::optional<LocalMinute> local_minute_at(std::int64_t epoch_ms);

// Every instant (epoch seconds) whose local time is that date at hour:minute:00, earliest first:
// none for a time a daylight-saving change skips, two for one it shows twice.
std::vector<std::int64_t> local_instants(int year, int month, int day, int hour, int minute);

// True when the instant's local minute was not already shown by an earlier instant (it is not the
// second pass of a minute the clocks were turned back over).
bool first_showing_of_local_minute(std::int64_t epoch_ms);

// True when the expression is due at the minute of `epoch_ms`: it matches that local minute and
// this is the minute's first showing.
bool cron_due_at(const CronExpr& expr, std::int64_t epoch_ms);

// The first minute strictly after `after_ms` (epoch milliseconds) at which the expression is
// due, looking at most 10080 minutes (seven days) ahead; none when nothing is due within them.
std::optional<std::int64_t> cron_next_fire(const CronExpr& expr, std::int64_t after_ms);

// "%Y-%m-%d %H:%M" of the instant's local time; empty when it cannot be told.
std::string local_minute_label(std::int64_t epoch_seconds);

}  // namespace qm::automation
