#pragma once
// RFC 3339 time texts: read with any offset, written in UTC either in whole seconds with "Z" or
// with "+00:00" and only the fraction digits needed.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::time_text {

using UtcTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// A time stamp as read: whole seconds since the epoch in UTC, and the digits after the decimal
// point exactly as written (any number of them), for callers that compare beyond nanoseconds.
struct Rfc3339Parts {
    std::int64_t unix_seconds = 0;
    std::string fraction;
};

// "YYYY-MM-DD" then "T", "t" or a space, then "HH:MM:SS", an optional fraction of at least one
// digit, then "Z", "z" or "+HH:MM" / "-HH:MM". Nothing for any other text, an impossible date or
// a time stamp without an offset.
std::optional<Rfc3339Parts> parse_rfc3339_parts(std::string_view text);

// The same texts converted to UTC; fraction digits beyond the ninth are dropped.
std::optional<UtcTime> parse_rfc3339(std::string_view text);

// "%Y-%m-%dT%H:%M:%SZ" of a Unix time in whole seconds.
std::string utc_seconds_text(std::int64_t unix_seconds);

// RFC 3339 with the offset "+00:00" and a fraction of 0, 3, 6 or 9 digits, as few as hold it.
std::string utc_offset_text(UtcTime time);

// RFC 3339 in UTC with exactly three fraction digits (the time cut, not rounded, to the
// millisecond) and "Z": "2026-03-01T08:15:30.250Z".
std::string utc_millis_text(UtcTime time);

// The current Unix time in whole seconds.
std::int64_t unix_now();

// The current Unix time in milliseconds.
std::int64_t unix_now_ms();

}  // namespace qm::time_text
