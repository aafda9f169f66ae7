#pragma once
// Five-field cron expressions (minute hour day-of-month month day-of-week, numbers only, Sunday
// is 0): reading them, matching a local date and time, and finding the next matching minute.
// All calendar arithmetic is in the machine's local time zone (TZ is honoured); instants are
// Unix milliseconds. Day of month and day of week must both match when both are restricted.
//
// Clock changes: a local minute that a clock moved forward over does not exist and is passed
// over; a local minute that a clock moved back over exists twice and fires only the first time.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::automation {

// "*" (any value) or the allowed values, ascending without duplicates (possibly none).
struct CronField {
    bool any = false;
    std::vector<std::uint32_t> values;

    bool operator==(const CronField&) const = default;
};

struct CronExpr {
    CronField minute;  // 0-59
    CronField hour;    // 0-23
    CronField dom;     // 1-31
    CronField month;   // 1-12
    CronField dow;     // 0-6, 0 is Sunday

    bool operator==(const CronExpr&) const = default;
};

// A local wall-clock time.
struct LocalDateTime {
    int year = 1970;
    std::uint32_t month = 1;  // 1-12
    std::uint32_t day = 1;    // 1-31
    std::uint32_t hour = 0;
    std::uint32_t minute = 0;
    std::uint32_t second = 0;
    std::uint32_t weekday = 4;  // 0 Sunday .. 6 Saturday

    bool operator==(const LocalDateTime&) const = default;
};

// The expression, or the reason it cannot be read ("expected 5 fields (minute hour dom month
// dow), got N", or the first bad field's own text, which names no field).
std::expected<CronExpr, std::string> parse_cron(std::string_view text);

// One field within [lo, hi]: "*", or parts separated by "," each a number, a range "a-b" or a
// stepped range ("*/s", "a-b/s", "a/s"). Ranges are clipped to the bounds silently; a single
// number outside them fails with "value N out of range [lo-hi]".
std::expected<CronField, std::string> parse_cron_field(std::string_view text, std::uint32_t lo, std::uint32_t hi);

bool cron_field_matches(const CronField& field, std::uint32_t value);
bool cron_matches(const CronExpr& expr, const LocalDateTime& at);

// The first matching local minute after the minute holding `after_ms`, within seven days of
// minutes, as Unix milliseconds (a whole minute). Nothing when none matches in that week or the
// instant cannot be shown in local time.
std::optional<std::int64_t> cron_next_fire(const CronExpr& expr, std::int64_t after_ms);

// Whether a scheduler looking at the clock at `now_ms` should fire: the local minute matches and
// this is its first occurrence (not the repeat after a clock was set back).
bool cron_due_at(const CronExpr& expr, std::int64_t now_ms);

// The local date and time of an instant; nothing when it cannot be represented.
std::optional<LocalDateTime> local_date_time(std::int64_t utc_ms);

// The instants (Unix seconds, earliest first) at which the local clock shows that date at
// hour:minute:00: none for a time a clock change skips, two for one it shows twice.
std::vector<std::int64_t> local_instants(int year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                                         std::uint32_t minute);

// The instant in local time through strftime's format; empty when it cannot be represented.
std::string format_local_time(std::int64_t utc_ms, const char* format);

}  // namespace qm::automation
